#include "vault/Trash.h"
