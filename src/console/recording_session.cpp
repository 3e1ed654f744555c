/*
 * Drives one CsvRecorder and mirrors what it reports. start() and stop(), and record() while a
 * recording runs, end in takeState(), which copies the recorder's state, row count and reason for
 * failure. takeState() notices the end of a recording by comparing the old state with the new one
 * and builds the summary then, from the start time and gap totals kept here.
 */
#include "console/recording_session.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "language/file_texts.h"
#include "protocol/line_timing.h"
#include "recording/csv_recorder.h"

namespace meter::console {

RecordingSession::RecordingSession(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&protocol::steadyNowMs)),
      m_recorder(std::make_unique<recording::CsvRecorder>())
{
}
// Defined here because the header only declares CsvRecorder, and unique_ptr needs the complete
// type to delete it.
RecordingSession::~RecordingSession() = default;

QString RecordingSession::defaultPath(const QDateTime& now)
{
    const QString name = QStringLiteral("meter-%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // A save dialog shown a folder that is not there opens somewhere else
    // entirely: the home folder is nearer to what was meant.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(name);
}

bool RecordingSession::start(const QString& path, Existing existing, recording::CsvLayout layout)
{
    // takeState() writes the failure and the refusal only when the recorder has failed, so what
    // the last recording left must be cleared here.
    m_path = path;
    m_failure.clear();
    m_refusal = {};
    m_summary.reset();
    m_startedMs = m_clock();
    m_gaps = 0;
    m_gapMs = 0;
    const bool started = m_recorder->start(QFile::encodeName(path).toStdString(),
                                           existing == Existing::Replace ? recording::CsvRecorder::Mode::Replace
                                                                         : recording::CsvRecorder::Mode::Append,
                                           layout);
    m_appended = started && m_recorder->appended();
    takeState();
    return started;
}

void RecordingSession::stop()
{
    m_recorder->stop();
    takeState();
}

void RecordingSession::record(const recording::Reading& reading)
{
    // Readings that come while nothing is recorded are dropped. append() can fail, so the state is
    // taken again after each row.
    if (m_recorder->recording()) {
        m_recorder->append(reading);
        takeState();
    }
}

void RecordingSession::noteGap(std::chrono::milliseconds gap)
{
    if (m_state != State::Recording)
        return;
    ++m_gaps;
    m_gapMs += gap.count();
}

void RecordingSession::takeState()
{
    const bool wasRecording = m_state == State::Recording;
    switch (m_recorder->state()) {
    case recording::CsvRecorder::State::Idle:
        m_state = State::Idle;
        break;
    case recording::CsvRecorder::State::Recording:
        m_state = State::Recording;
        break;
    case recording::CsvRecorder::State::Failed:
        m_state = State::Failed;
        // The system's own words for it; the file is named beside them.
        m_refusal = m_recorder->refusal();
        m_failure = m_recorder->errorNumber() != 0
                        ? QString::fromLocal8Bit(std::strerror(m_recorder->errorNumber()))
                        : QString::fromStdString(m_recorder->error());
        break;
    }
    m_rows = m_recorder->rowsWritten();
    // Made only on the step out of Recording: a second stop() leaves the summary alone, and a
    // start refused from Idle makes none. Started at 10000 and stopped at 75000, the duration is
    // 65000 ms, gaps included.
    if (wasRecording && m_state != State::Recording)
        m_summary = Summary{m_path, m_rows, m_clock() - m_startedMs, m_gaps, m_gapMs, m_state == State::Failed};
}

QString RecordingSession::failure() const
{
    return m_refusal ? language::fileRefusalText(m_refusal) : m_failure;
}

} // namespace meter::console
