#include "vault/PreviewLoader.h"
