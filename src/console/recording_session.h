#pragma once

#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QString>

#include "recording/reading.h"

namespace meter::recording { class CsvRecorder; }

namespace meter::console {

/// The console's one recording, on the core's CsvRecorder: started on a file,
/// a row per accepted reply, stopped by the operator or by the first write
/// that fails. A failed recording keeps its file name, the rows written and
/// the reason until the next start, so that the operator sees what happened.
class RecordingSession {
public:
    enum class State { Idle, Recording, Failed };

    RecordingSession();
    ~RecordingSession();

    /// `meter-YYYYMMDD-HHMMSS.csv` in the user's documents folder (the home
    /// folder when there is none).
    static QString defaultPath(const QDateTime& now);

    /// Creates (or replaces) `path` and writes the header. False, with the
    /// reason in failure(), when the file cannot be made; the state is Failed.
    bool start(const QString& path);
    void stop();
    /// Writes the reading's row while recording; the first failure stops it.
    void record(const recording::Reading& reading);

    State state() const { return m_state; }
    const QString& path() const { return m_path; }
    std::uint64_t rows() const { return m_rows; }
    /// Why the recording stopped, as the system said it.
    const QString& failure() const { return m_failure; }

private:
    void takeState();

    std::unique_ptr<recording::CsvRecorder> m_recorder;
    State m_state = State::Idle;
    QString m_path;
    QString m_failure;
    std::uint64_t m_rows = 0;
};

} // namespace meter::console
