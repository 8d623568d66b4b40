#include "vault/TakeRecorder.h"
