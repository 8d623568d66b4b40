#include "vault/Store.h"
