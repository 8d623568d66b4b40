#include "vault/EditsFile.h"
