#pragma once

// Setting and clearing environment variables: the C runtime on Windows has no setenv or
// unsetenv, and an empty value there removes the variable.
#include <cstdlib>

namespace testenv
{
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
