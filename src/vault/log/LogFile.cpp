#include "vault/log/LogFile.h"
