#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the fuzzer with a message when a property of the code under test does not hold, so that the input is
/// kept as a crash like any sanitizer report. Single-threaded use in the fuzz targets.
#define FUZZ_CHECK(condition)                                                                              \
    do {                                                                                                   \
        if (!(condition)) {                                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (false)
