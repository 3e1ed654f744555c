#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant must stop the run with a finding that libFuzzer keeps as a
// crash file; assert() would vanish in a release build.
#define FUZZ_REQUIRE(condition)                                                                       \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                             \
        }                                                                                             \
    } while (false)
