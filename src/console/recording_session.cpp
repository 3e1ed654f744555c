#include "console/recording_session.h"

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "recording/csv_recorder.h"

namespace meter::console {

RecordingSession::RecordingSession() : m_recorder(std::make_unique<recording::CsvRecorder>()) {}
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

bool RecordingSession::start(const QString& path)
{
    m_path = path;
    m_failure.clear();
    const bool started = m_recorder->start(path.toStdString());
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
    if (m_recorder->recording()) {
        m_recorder->append(reading);
        takeState();
    }
}

void RecordingSession::takeState()
{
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
        m_failure = m_recorder->errorNumber() != 0 ? QString::fromLocal8Bit(std::strerror(m_recorder->errorNumber()))
                                                   : QString::fromStdString(m_recorder->error());
        break;
    }
    m_rows = m_recorder->rowsWritten();
}

} // namespace meter::console
