#pragma once

namespace hl72test
{
// Makes X protocol errors non-fatal for this process, as GUI hosts do: without a handler, Xlib's
// default one ends the program on any error (for instance a property set with an atom that no
// client on a bare display has interned yet). Errors are counted instead.
void ignoreXErrors();
int xErrorCount();
} // namespace hl72test
