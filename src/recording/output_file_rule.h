#pragma once

#include <string>
#include <string_view>

#include "recording/file_refusal.h"
#include "recording/unique_fd.h"

namespace meter::recording {

/// The one rule for every file the programs write (recordings, traces,
/// reports, exports), so that no path given to them loses data or hangs them:
///   - a new or empty file is written;
///   - a file this program wrote of the same kind is appended to;
///   - any other file is refused, unless the operator confirmed replacing it
///     in a save dialog;
///   - a path that is no regular file (folder, FIFO, socket, device, a loop
///     of links, a link to nothing) or that cannot be written is refused.
/// Nothing on the way can block: the path is looked at with stat, opened with
/// O_NONBLOCK | O_NOCTTY and checked again with fstat before a byte is read.
enum class OutputAction { Create, Append, Replace, Refused };

/// What to do with an existing file that has contents.
enum class ExistingFile {
    Keep,     ///< append when it is ours, else refuse: the command line
    Replace,  ///< the operator confirmed replacing it
};

struct OutputFile {
    OutputAction action = OutputAction::Refused;
    FileProblem problem;
    /// Open for reading and writing, positioned at the end; blocking again.
    UniqueFd fd;
    /// The first line of a file appended to, without its line end or a byte
    /// order mark: its header.
    std::string firstLine;
};

/// Tells a file of ours by its first line (at most 4096 bytes, no line end).
using OwnFileTest = bool (*)(std::string_view firstLine);

OutputFile openOutputFile(const std::string& path, OwnFileTest isOurs, ExistingFile existing = ExistingFile::Keep);

/// What a save dialog has to ask about before the rule is applied: whether the
/// path is a regular file with contents, and whether it is ours. Looks
/// without blocking, as openOutputFile does; anything that is no regular
/// file with contents is Nothing (the rule then writes it or refuses it).
enum class ExistingContents { Nothing, Ours, Other };
ExistingContents existingContents(const std::string& path, OwnFileTest isOurs);

/// Whether the rule would write `path` as a file of its own, with nothing to
/// append to: nothing is there (the folder may still be missing), or an empty
/// regular file, a link to one included. What a run that never appends (a
/// test session's recording and report) checks before it starts.
bool isNewOrEmpty(const std::string& path);

} // namespace meter::recording
