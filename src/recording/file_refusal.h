#pragma once

#include <string>

namespace meter::recording {

/// Why a path given to a program is not read or written. The programs turn
/// the code into their own words (the window translates them); englishText
/// is the command line's.
enum class FileRefusal {
    None,
    Missing,        ///< nothing at the path (reading)
    MissingFolder,  ///< the folder the file would go in is not there (writing)
    Folder,
    Fifo,
    Socket,
    Device,
    OtherKind,      ///< a path that is none of the above and no regular file
    LinkLoop,       ///< symbolic links that lead round in a circle
    DanglingLink,   ///< a symbolic link to nothing
    NoPermission,
    NotOurs,        ///< a file with contents that this program did not write (writing)
    SystemError,    ///< another error of the system: see errorNumber
};

struct FileProblem {
    FileRefusal refusal = FileRefusal::None;
    /// The system's error number behind it, 0 where there is none.
    int errorNumber = 0;

    explicit operator bool() const { return refusal != FileRefusal::None; }
    bool operator==(const FileProblem&) const = default;
};

/// "is a folder", "does not exist", ...: what follows the path in a message.
std::string englishText(const FileProblem& problem);

/// The kind of thing at the path, from stat's mode; None for a regular file.
FileRefusal refusalForMode(unsigned mode);
/// What an error of stat or open says about the path.
FileProblem problemOfError(const std::string& path, int errorNumber);
/// Follows the path's links without opening anything (so nothing can block):
/// None with `mode` and `size` set for a regular file, else why it is not one.
FileProblem inspectPath(const std::string& path, unsigned& mode, unsigned long long& size);
/// After open: that the descriptor is still a regular file (the path may have
/// been replaced since it was looked at).
FileProblem inspectOpened(int fd, unsigned long long& size);

} // namespace meter::recording
