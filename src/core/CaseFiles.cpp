#include "core/PluginProcessor.h"
