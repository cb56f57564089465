// Whether the test runs in the sanitized build (scripts/test --sanitize).
//
// A few tests cannot work under AddressSanitizer: it reserves terabytes of
// address space for its shadow memory at start, so a test that caps the
// address space of its process (RLIMIT_AS) to make an allocation fail would
// fail the sanitizer's own mappings instead.  Such a test skips itself there,
// saying why.
//
// The leak check runs when the process ends.  A library unloaded before that
// (Mesa's software GL driver goes when the application closes its windows)
// leaves blocks that no module names any more, which no suppression can
// match: keep_loaded_libraries keeps every library of the process loaded to
// the end.  What remains of others' making is in leak_suppressions.txt.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_address_sanitizer = true;
#else
inline constexpr bool under_address_sanitizer = false;
#endif
#else
inline constexpr bool under_address_sanitizer = false;
#endif

// The reason a test that caps its address space gives for its skip.
inline constexpr const char* kAddressSpaceCapUnderSanitizer =
    "caps the address space of its process, which AddressSanitizer's shadow memory does not allow";

// Marks every library loaded now to stay loaded until the process ends.
// Does nothing outside the sanitized build.
void keep_loaded_libraries();

}  // namespace testing_support
