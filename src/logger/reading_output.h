#pragma once

#include <cstdio>
#include <string>

#include "logger/influx_stamps.h"
#include "logger/logger_options.h"
#include "recording/csv_recorder.h"

namespace meter::recording { struct Reading; }

namespace meter::logger {

/// Where the readings go as lines: standard output or a file, in the
/// recording's CSV columns, as its JSON lines or as InfluxDB line protocol. Every line is flushed as it
/// is written, so a crash loses at most the line being written. A CSV file is
/// the console's recording (recording::CsvRecorder), so either program opens it again.
class ReadingOutput {
public:
    explicit ReadingOutput(LoggerOptions::Format format) : m_format(format) {}
    ~ReadingOutput();
    ReadingOutput(const ReadingOutput&) = delete;
    ReadingOutput& operator=(const ReadingOutput&) = delete;

    /// `path` empty: standard output. A file goes by the rule for every file
    /// written (openOutputFile): new or empty, or one of ours of the same
    /// format continued, so a restarted service goes on in the same file (a
    /// CSV row cut off by a crash is removed first); anything else is refused.
    bool open(const std::string& path, std::string* error);
    /// False once a write has failed; the lines before it stay whole.
    /// `port` is the line the reading came from (InfluxDB's tag).
    bool write(const recording::Reading& reading, const std::string& port = {});
    void close();

    /// The file's name, or "stdout".
    const std::string& name() const { return m_name; }
    /// Why the last open or write failed.
    const std::string& error() const { return m_error; }
    /// Why open() refused the path, when it did.
    const meter::recording::FileProblem& refusal() const { return m_refusal; }

private:
    bool put(const std::string& line);

    LoggerOptions::Format m_format;
    recording::CsvRecorder m_recorder;
    bool m_usesRecorder = false;
    std::FILE* m_file = nullptr;
    bool m_ownsFile = false;
    bool m_failed = false;
    bool m_headerDue = false;
    std::string m_name;
    std::string m_error;
    meter::recording::FileProblem m_refusal;
    InfluxStamps m_stamps;
};

} // namespace meter::logger
