#pragma once

// What the program knows of the meter's 35 holding registers, one text per
// list, entries joined by "//", entry b for register address b - 1.

inline constexpr const char* kDecimalsText = "...";
inline constexpr const char* kUnitsText = "...";
inline constexpr const char* kMaximaText = "...";
inline constexpr const char* kRemarksText = "...";
