#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace meter::traffic {

/// The `--trace` file: one line a frame, each flushed as it is written, so
/// that what the console saw is on disk however the run ends.
class TraceFile {
public:
    /// Creates or empties the file; false with the reason in `error` when it
    /// cannot be written.
    bool open(const std::string& path, std::string* error);
    bool isOpen() const { return m_file != nullptr; }
    /// Appends `line` and a line end; false once a write has failed.
    bool writeLine(const std::string& line);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    bool m_failed = false;
};

} // namespace meter::traffic
