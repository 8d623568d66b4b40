#include "vault/Handoff.h"
