#pragma once

// A plug-in inside a host lives with the host's X error handler: JUCE installs one only in
// standalone apps. Xlib's default ends the process on any error, and on an X server
// without a window manager JUCE asks for a _NET_WM_PID atom that does not exist yet.
// Window tests install what a host would: a handler that ignores errors.
void InstallHostXErrorHandler();
