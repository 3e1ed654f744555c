#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QString>

#include "recording/csv_format.h"
#include "recording/file_refusal.h"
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
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    /// What a recording came to once it stopped, however it stopped.
    struct Summary {
        QString path;
        std::uint64_t rows = 0;
        std::int64_t durationMs = 0;
        /// Times the line was away while recording, and how long in all.
        int gaps = 0;
        std::int64_t gapMs = 0;
        bool failed = false;
    };

    /// Empty: the steady clock.
    explicit RecordingSession(Clock clock = {});
    ~RecordingSession();

    /// `meter-YYYYMMDD-HHMMSS.csv` in the user's documents folder (the home
    /// folder when there is none).
    static QString defaultPath(const QDateTime& now);

    /// What to do with a file that has contents.
    enum class Existing {
        Keep,     ///< continue our own recording, refuse anything else
        Replace,  ///< the operator confirmed replacing it in the save dialog
    };
    /// Starts by the rule for every file written (openOutputFile): a new or
    /// empty file gets the header of `layout`, our own recording is continued
    /// in its own format, anything else is refused unless replacing was
    /// confirmed. False, with the reason in failure(), when the file is not
    /// written; the state is Failed.
    bool start(const QString& path, Existing existing = Existing::Keep,
               recording::CsvLayout layout = recording::CsvLayout::Replies);
    void stop();
    /// Writes the reading's row while recording; the first failure stops it.
    void record(const recording::Reading& reading);
    /// The line was away for `gap` while recording: nothing was recorded then.
    void noteGap(std::chrono::milliseconds gap);

    State state() const { return m_state; }
    const QString& path() const { return m_path; }
    std::uint64_t rows() const { return m_rows; }
    /// Why the recording stopped or was refused, in the program's language.
    QString failure() const;
    /// Whether start() continued an earlier recording.
    bool appended() const { return m_appended; }
    /// The last recording that stopped, until the next one starts.
    const std::optional<Summary>& summary() const { return m_summary; }

private:
    void takeState();

    Clock m_clock;
    std::int64_t m_startedMs = 0;
    int m_gaps = 0;
    std::int64_t m_gapMs = 0;
    std::optional<Summary> m_summary;

    std::unique_ptr<recording::CsvRecorder> m_recorder;
    State m_state = State::Idle;
    QString m_path;
    QString m_failure;
    std::uint64_t m_rows = 0;
    bool m_appended = false;
    /// Kept as a code, so that the text follows the language.
    recording::FileProblem m_refusal;
};

} // namespace meter::console
