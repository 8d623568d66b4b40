#include "vault/TakePreview.h"
