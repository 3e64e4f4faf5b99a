#pragma once
// OV_ASAN and OV_TSAN: 1 when this unit is compiled for AddressSanitizer or ThreadSanitizer,
// else 0. g++ says so with __SANITIZE_*__ macros, clang only through __has_feature.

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
