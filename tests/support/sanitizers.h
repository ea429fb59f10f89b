// Whether this build's allocator is a sanitizer's, whose memory figures and limits (address
// space, malloc statistics) are not the program's own: tests of those skip themselves then.
#pragma once

// GCC says so with a macro, clang with a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOVANEL_SANITIZED_ALLOCATOR
#endif
#endif

namespace tovanel::testing_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    defined(TOVANEL_SANITIZED_ALLOCATOR)
inline constexpr bool kSanitizedAllocator = true;
#else
inline constexpr bool kSanitizedAllocator = false;
#endif

}  // namespace tovanel::testing_support
