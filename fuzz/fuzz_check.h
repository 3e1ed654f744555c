#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant must stop the run with a finding that libFuzzer keeps as a
// crash file; assert() would vanish in a release build.
#define FUZZ_REQUIRE(condition)                                                                       \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);    \
            std::abort();                                                                             \
        }                                                                                             \
    } while (false)

/// The reference rendering of a raw register value `v` with the decimal point
/// set `decimals` places from the right ('0.005' for 5 with 3), written apart
/// from the helpers under test.
inline std::string scaled(unsigned v, int decimals)
{
    std::string digits = std::to_string(v);
    if (decimals == 0)
        return digits;
    const auto places = static_cast<std::size_t>(decimals);
    if (digits.size() <= places)
        digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, ".");
    return digits;
}
