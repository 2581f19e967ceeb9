#include "HostXErrors.h"

#include <X11/Xlib.h>

namespace
{
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void InstallHostXErrorHandler()
{
    XSetErrorHandler(ignoreXErrors);
}
