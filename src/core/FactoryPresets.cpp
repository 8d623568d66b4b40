#include "core/FactoryPresets.h"
