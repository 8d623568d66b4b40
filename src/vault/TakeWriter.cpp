#include "vault/TakeWriter.h"
