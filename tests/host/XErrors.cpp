// Xlib lives in its own file: its macros (None, Bool, Status, ...) collide with JUCE and gtest.
#include "host/XErrors.h"

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<int> errors{0};

int countError(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}
} // namespace

namespace hl72test
{
void ignoreXErrors() { XSetErrorHandler(countError); }
int xErrorCount() { return errors.load(); }
} // namespace hl72test
