#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/csv_problem.h"

namespace meter::recording {

/// The fields of one line per RFC 4180; nullopt when it is well formed, else
/// what is wrong (field: 1-based).
std::optional<CsvProblem> splitCsvFields(std::string_view line, std::vector<std::string>& fields);

/// A field's text as a problem shows it: cut to 40 characters.
std::string shownCsvText(std::string_view text);

} // namespace meter::recording
