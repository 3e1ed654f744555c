#pragma once

namespace meter::cli {

/// The longest --interval either program takes: a day between reads is
/// already more than any run needs.
inline constexpr double kMaxIntervalSeconds = 86400.0;

} // namespace meter::cli
