#pragma once

#include <cstddef>
#include <string>

#include "recording/file_refusal.h"

namespace meter::recording {

/// A small file read whole by a path from outside (a configuration, a
/// password): by the rule of openInputFile, so that a FIFO cannot block and
/// /dev/zero cannot fill the memory, and at most `limit` bytes of it.
struct SmallFile {
    std::string text;
    FileProblem problem;
    /// The file holds more than the limit; `text` is empty then.
    bool tooLarge = false;
};

SmallFile readSmallFile(const std::string& path, std::size_t limit);

} // namespace meter::recording
