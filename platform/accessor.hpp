// A mark for the small functions that the numeric loops call for every entry
// they touch: the element accessors of the arrays, of a front matrix, of an
// element's matrix.
//
// The plain build inlines them by itself.  In the checking builds the
// sanitizers' checks make them too large for the compiler's own choice, and
// each call then went to a single out-of-line copy, the one the linker kept,
// perhaps from a library compiled with the fuzzer's comparison tracing: a
// sanitized calculation spent a sixth of its time in these calls.  There they
// are inlined by force, each with the checks of its caller's build.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ACCESSOR [[gnu::always_inline]]
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ACCESSOR [[gnu::always_inline]]
#endif
#endif
#ifndef PLATFORM_ACCESSOR
#define PLATFORM_ACCESSOR
#endif
