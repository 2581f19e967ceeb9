#pragma once

// Setting and clearing environment variables: the C runtime on Windows has no setenv or
// unsetenv, and an empty value there removes the variable.
#include <cstdlib>

namespace testenv
{
// Where the plug-in keeps the user's presets and settings: tests point it at a folder of
// their own.
#if defined(_WIN32)
constexpr const char* kUserDataVariable = "APPDATA";
#elif defined(__APPLE__)
constexpr const char* kUserDataVariable = "HOME";
#else
constexpr const char* kUserDataVariable = "XDG_DATA_HOME";
#endif

inline void set(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void unset(const char* name)
{
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}
} // namespace testenv
