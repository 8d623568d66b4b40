#include "vault/Export.h"
