#pragma once

#include <string>

#include "recording/file_refusal.h"
#include "recording/unique_fd.h"

namespace meter::recording {

/// A file opened for reading by a path from outside, or why it was not: only
/// a regular file is opened, and nothing on the way can block (a FIFO with no
/// writer, a device such as /dev/zero, a socket are refused before any read).
struct InputFile {
    UniqueFd fd;
    FileProblem problem;
    /// Bytes in the file when it was opened.
    unsigned long long size = 0;
};

InputFile openInputFile(const std::string& path);

} // namespace meter::recording
