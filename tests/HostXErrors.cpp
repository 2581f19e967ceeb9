#include "HostXErrors.h"

#if defined(__linux__)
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
#else
// Without an X server there is no error handler to stand in for.
void InstallHostXErrorHandler() {}
#endif
