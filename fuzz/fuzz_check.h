#pragma once
// OV_FUZZ_CHECK: the property checks of the fuzz targets. A broken property prints the
// condition and its place, then aborts, so libFuzzer and the replay driver keep the input.

#include <cstdio>
#include <cstdlib>

#define OV_FUZZ_CHECK(condition)                                                                         \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                                \
        }                                                                                                \
    } while (0)
