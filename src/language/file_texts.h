#pragma once

#include <QString>

#include "recording/csv_reader.h"
#include "recording/file_refusal.h"

namespace meter::language {

/// Why a path was refused, in the program's language, to follow the path:
/// "是文件夹，不是文件" / "is a folder, not a file". Both programs use it, so
/// the window and meter-log say the same.
QString fileRefusalText(const recording::FileProblem& problem);

/// A problem of a recorded file, in the program's language, without its line
/// number: "45 个字段，一行应有 48 个" / "45 fields, a row has 48".
QString csvProblemText(const recording::CsvProblem& problem);

} // namespace meter::language
