#include "recording_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "recording/csv_format.h"

// Until the core's recorder is merged: a row written and flushed at a time.
class CsvRecorder {
public:
    explicit CsvRecorder(const QString& path) : m_file(std::fopen(QFile::encodeName(path).constData(), "wb")) {}
    ~CsvRecorder()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool write(const std::string& text)
    {
        if (!m_file) {
            m_error = std::strerror(errno);
            return false;
        }
        if (std::fputs(text.c_str(), m_file) < 0 || std::fflush(m_file) != 0) {
            m_error = std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string m_error;

private:
    std::FILE* m_file;
};

RecordingSession::RecordingSession() = default;
RecordingSession::~RecordingSession() = default;

QString RecordingSession::defaultPath(const QDateTime& now)
{
    const QString name = QStringLiteral("meter-%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
}

bool RecordingSession::start(const QString& path)
{
    stop();
    m_path = path;
    m_rows = 0;
    m_failure.clear();
    m_recorder = std::make_unique<CsvRecorder>(path);
    if (!m_recorder->write(csvHeader())) {
        fail(QString::fromLocal8Bit(m_recorder->m_error.c_str()));
        return false;
    }
    m_state = State::Recording;
    return true;
}

void RecordingSession::stop()
{
    m_recorder.reset();
    if (m_state == State::Recording)
        m_state = State::Idle;
}

void RecordingSession::record(const Reading& reading)
{
    if (m_state != State::Recording)
        return;
    if (!m_recorder->write(csvRow(reading))) {
        fail(QString::fromLocal8Bit(m_recorder->m_error.c_str()));
        return;
    }
    ++m_rows;
}

void RecordingSession::fail(const QString& reason)
{
    m_recorder.reset();
    m_failure = reason;
    m_state = State::Failed;
}
