#include "core/StateBlock.h"
