#pragma once

namespace meter::measure {

/// This process's resident memory in KiB, from /proc/self/statm; -1 when unknown.
long residentKib();

/// AddressSanitizer's quarantine holds freed memory back on purpose: under it
/// the resident size says nothing about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

} // namespace meter::measure
