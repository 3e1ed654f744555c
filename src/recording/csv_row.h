#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recording/csv_format.h"
#include "recording/csv_problem.h"
#include "recording/reading.h"

namespace meter::recording {

/// What is wrong with a row's fields of a file in `layout` (not Rounds);
/// nullopt when `reading` now holds them.
std::optional<CsvProblem> readingFromCsvRow(const std::vector<std::string>& fields, CsvLayout layout,
                                            Reading& reading);

/// The readings of one round row, meter by meter, in the order they were
/// read; nullopt when they are all read.
std::optional<CsvProblem> roundFromCsvRow(const std::vector<std::string>& fields, std::vector<Reading>& readings);

} // namespace meter::recording
