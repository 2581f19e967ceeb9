#pragma once

// Which sanitizer this test binary was built with, for the few checks that a sanitizer
// runtime makes meaningless (it owns malloc, and it keeps freed memory in quarantine).
#if defined(__has_feature)
#define TARVEL_HAS_FEATURE(x) __has_feature(x)
#else
#define TARVEL_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || TARVEL_HAS_FEATURE(address_sanitizer)
#define TARVEL_ADDRESS_SANITIZER 1
#else
#define TARVEL_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || TARVEL_HAS_FEATURE(thread_sanitizer)
#define TARVEL_THREAD_SANITIZER 1
#else
#define TARVEL_THREAD_SANITIZER 0
#endif
