#pragma once
// OV_ASAN, OV_TSAN and OV_UBSAN: 1 when this unit is compiled for AddressSanitizer,
// ThreadSanitizer or UndefinedBehaviorSanitizer, else 0. g++ says so with __SANITIZE_*__
// macros, clang only through __has_feature; g++ has no macro for UndefinedBehaviorSanitizer,
// so the build defines OV_SANITIZE_UNDEFINED when it adds it.

#if defined(__SANITIZE_ADDRESS__)
#define OV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ASAN 1
#endif
#endif
#ifndef OV_ASAN
#define OV_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define OV_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OV_TSAN 1
#endif
#endif
#ifndef OV_TSAN
#define OV_TSAN 0
#endif

#if defined(OV_SANITIZE_UNDEFINED)
#define OV_UBSAN 1
#elif defined(__has_feature)
#if __has_feature(undefined_behavior_sanitizer)
#define OV_UBSAN 1
#endif
#endif
#ifndef OV_UBSAN
#define OV_UBSAN 0
#endif
