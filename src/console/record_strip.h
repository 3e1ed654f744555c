#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "console/recording_session.h"
#include "console/status_priority.h"
#include "recording/csv_format.h"

class QMainWindow;
class QToolBar;
namespace meter::recording { struct Reading; }
namespace meter::widgets { class MessageLabel; }

namespace meter::console {

class RecordingControl;

/// The window's one recording and the strip below the form that shows it:
/// the RecordingSession, the strip's RecordingControl, the questions asked
/// before a file with contents is touched and before the window closes while
/// recording, and the summary once a recording stops. It also holds the rule
/// of which alarm the status bar's alarm label shows: the end of the last
/// recording (why it failed, or what it came to) until the line has news of
/// its own or a recording starts again.
class RecordStrip : public QObject {
    Q_OBJECT

public:
    /// What the strip needs of the line's own alarm, to share the label.
    struct Line {
        std::function<QString()> alarmText;
        /// Goes up with every problem the line shows anew.
        std::function<std::uint64_t()> alarmEvents;
    };

    /// Adds the strip to the bottom of `window` and takes over `alarm`'s text.
    RecordStrip(QMainWindow& window, widgets::MessageLabel& alarm, Line line, RecordingSession::Clock clock = {});
    ~RecordStrip() override;

    QToolBar& toolBar() const { return *m_toolBar; }
    RecordingControl& control() const { return *m_control; }
    const RecordingSession& session() const { return *m_session; }
    bool recording() const { return m_session->state() == RecordingSession::State::Recording; }

    /// Starts recording to `path` by the rule for every file written (see
    /// RecordingSession); false, with the reason shown, when it is not written.
    bool start(const QString& path, RecordingSession::Existing existing = RecordingSession::Existing::Keep,
               recording::CsvLayout layout = recording::CsvLayout::Replies);
    /// The record button: stops a recording, or asks for a file and starts one.
    void onRecordClicked();
    void stop();
    /// The reading's row, while recording.
    void record(const recording::Reading& reading);
    /// The line was away for `gap` and is back: nothing was recorded then.
    void noteGap(std::chrono::milliseconds gap);

    /// Asked as the window is closed by hand: true when it may close. While
    /// recording the operator chooses between stopping and closing, or
    /// keeping the window and the recording.
    bool confirmClose();
    /// Stops a recording still running as the program ends (a terminating
    /// signal asks nothing: the file is flushed and kept). The summary of a
    /// recording ended by the closing, or empty.
    QString finish();

    /// The alarm label's message, as important as it is (StatusPriority).
    StatusRank alarmRank() const;

private:
    /// Asks before a file with contents is touched: for a recording of ours,
    /// Append or Replace; for any other file, Replace. None when cancelled.
    std::optional<RecordingSession::Existing> askAboutExistingFile(const QString& path);
    void shareAlarm(widgets::MessageLabel& alarm);
    void show();
    bool showsEnd() const;
    QString endText(const QString& fileName) const;

    QMainWindow& m_window;
    widgets::MessageLabel& m_alarm;
    Line m_line;
    std::unique_ptr<RecordingSession> m_session;
    RecordingControl* m_control = nullptr;
    QToolBar* m_toolBar = nullptr;
    /// The line's alarm count when the last recording ended (or failed to start).
    std::optional<std::uint64_t> m_endedAtAlarm;
    bool m_endedByClose = false;
};

} // namespace meter::console
