/*
 * Runs a recording session from a tool bar strip and reports its end in the alarm label it shares
 * with the line. A click either stops the running session or asks for a file and calls start();
 * readings then arrive through record(). These paths end in show(), which notices that a session
 * has ended and keeps the line's alarm count of that moment. While the count stays the same, the
 * label tells how the recording ended. When the window closes, confirmClose() asks first and
 * finish() gives the summary.
 */
#include "console/record_strip.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

#include "console/recording_control.h"
#include "recording/output_file_rule.h"
#include "widgets/message_label.h"

namespace meter::console {

RecordStrip::RecordStrip(QMainWindow& window, widgets::MessageLabel& alarm, Line line, RecordingSession::Clock clock)
    : QObject(&window), m_window(window), m_alarm(alarm), m_line(std::move(line)),
      m_session(std::make_unique<RecordingSession>(std::move(clock)))
{
    // A strip of its own below the fixed form: the status bar's width belongs
    // to the line's messages, which must not be cut short by a file name.
    m_control = new RecordingControl(&window);
    m_control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar = new QToolBar(&window);
    m_toolBar->setObjectName(QStringLiteral("recordingStrip"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->toggleViewAction()->setVisible(false);
    m_toolBar->addWidget(m_control);
    window.addToolBar(Qt::BottomToolBarArea, m_toolBar);
    m_control->showSession(*m_session);
    connect(m_control, &RecordingControl::recordClicked, this, &RecordStrip::onRecordClicked);
    shareAlarm(alarm);
}

RecordStrip::~RecordStrip() = default;

bool RecordStrip::start(const QString& path, RecordingSession::Existing existing, recording::CsvLayout layout)
{
    const bool started = m_session->start(path, existing, layout);
    // Without the reset, a start that fails after an earlier recording had ended would look to
    // show() like no change, and the label would not be refreshed.
    m_endedAtAlarm.reset(); // a failed start is news of its own
    show();
    return started;
}

void RecordStrip::stop()
{
    m_session->stop();
    show();
}

void RecordStrip::record(const recording::Reading& reading)
{
    if (!recording())
        return;
    m_session->record(reading);
    // If the session failed on this reading, show() is what brings the failure to the alarm label.
    show();
}

void RecordStrip::noteGap(std::chrono::milliseconds gap)
{
    m_session->noteGap(gap);
    // Shown in seconds with one decimal: a gap of 2500 ms reads 2.5.
    m_control->setLineNote(tr("线路断开 %1 秒，其间没有录制")
                               .arg(QString::number(static_cast<double>(gap.count()) / 1000.0, 'f', 1)));
}

void RecordStrip::onRecordClicked()
{
    if (recording()) {
        stop();
        return;
    }
    // The dialog's own overwrite question knows only Replace; ours offers
    // Append for a recording of this program.
    const QString perReply = tr("CSV 记录，每个应答一行 (*.csv)");
    const QString perRound = tr("CSV 记录，每轮一行，三个表并排 (*.csv)");
    QString filter = perReply;
    const QString path = QFileDialog::getSaveFileName(
        &m_window, tr("录制到文件"), RecordingSession::defaultPath(QDateTime::currentDateTime()),
        perReply + QStringLiteral(";;") + perRound + QStringLiteral(";;") + tr("所有文件 (*)"), &filter,
        QFileDialog::DontConfirmOverwrite);
    // An empty path means the file dialog was cancelled. It gives the same nullopt as cancelling
    // the question about an existing file, so one test covers both.
    const auto existing = path.isEmpty() ? std::nullopt : askAboutExistingFile(path);
    if (!existing) {
        m_control->showSession(*m_session);
        return;
    }
    // filter now holds the entry the operator picked. "All files" is not perRound, so it also
    // records one row per reply.
    start(path, *existing, filter == perRound ? recording::CsvLayout::Rounds : recording::CsvLayout::Replies);
}

// Keep stands for two cases: there is nothing in the file to lose, or the operator chose to
// append. The result is nullopt when the question is cancelled.
std::optional<RecordingSession::Existing> RecordStrip::askAboutExistingFile(const QString& path)
{
    const auto contents = recording::existingContents(QFile::encodeName(path).toStdString(), &recording::isCsvHeader);
    if (contents == recording::ExistingContents::Nothing)
        return RecordingSession::Existing::Keep;
    QMessageBox box(QMessageBox::Question, tr("文件已存在"), QString(), QMessageBox::Cancel, &m_window);
    box.setObjectName(QStringLiteral("existingFileQuestion"));
    const QString name = QFileInfo(path).fileName();
    QPushButton* append = nullptr;
    if (contents == recording::ExistingContents::Ours) {
        box.setText(tr("%1 是本程序的记录。接着录制（保留已有的行），还是替换它？").arg(name));
        append = box.addButton(tr("追加"), QMessageBox::AcceptRole);
        append->setObjectName(QStringLiteral("appendButton"));
    } else {
        box.setText(tr("%1 已存在，且不是本程序的记录。替换它（原有内容将丢失）？").arg(name));
    }
    QPushButton* replace = box.addButton(tr("替换"), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("replaceButton"));
    // append is set only for a recording of this program. For any other file Enter means Cancel,
    // so a hasty key press does not replace it.
    box.setDefaultButton(append != nullptr ? append : qobject_cast<QPushButton*>(box.button(QMessageBox::Cancel)));
    box.exec();
    if (append != nullptr && box.clickedButton() == append)
        return RecordingSession::Existing::Keep;
    if (box.clickedButton() == replace)
        return RecordingSession::Existing::Replace;
    return std::nullopt;
}

bool RecordStrip::confirmClose()
{
    if (!recording())
        return true;
    QMessageBox box(QMessageBox::Question, tr("正在录制"), QString(), QMessageBox::NoButton, &m_window);
    box.setObjectName(QStringLiteral("closeWhileRecordingQuestion"));
    box.setText(tr("正在录制到 %1（已写入 %2 行）。停止录制并关闭窗口？")
                    .arg(QFileInfo(m_session->path()).fileName())
                    .arg(m_session->rows()));
    box.setInformativeText(tr("停止时文件会写完并保留。"));
    QPushButton* close = box.addButton(tr("停止录制并关闭"), QMessageBox::AcceptRole);
    close->setObjectName(QStringLiteral("stopAndCloseButton"));
    // Keeping the recording is the answer that loses nothing: the default, and Esc.
    QPushButton* keep = box.addButton(tr("继续录制"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepRecordingButton"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() != close)
        return false;
    stop();
    // Remembered for finish(), which can no longer tell from recording() that the close ended this
    // session.
    m_endedByClose = true;
    return true;
}

// Gives a text only if closing the window ended the recording, here or in confirmClose(). A
// recording stopped earlier with the button gives an empty one.
QString RecordStrip::finish()
{
    if (recording()) {
        stop();
        m_endedByClose = true;
    }
    const auto& summary = m_session->summary();
    if (!m_endedByClose || !summary)
        return {};
    return RecordingControl::summaryText(*summary, QFileInfo(summary->path).fileName());
}

// The rank must match what the shared label shows at the moment: the line's alarm, a failed
// recording, or the plain news of a finished one.
StatusRank RecordStrip::alarmRank() const
{
    if (!showsEnd())
        return StatusRank::LineAlarm;
    return m_session->state() == RecordingSession::State::Failed ? StatusRank::WriteFailed : StatusRank::Info;
}

void RecordStrip::shareAlarm(widgets::MessageLabel& alarm)
{
    alarm.setRender(
        [this] { return showsEnd() ? endText(QFileInfo(m_session->path()).fileName()) : m_line.alarmText(); },
        [this](const QFontMetrics& metrics, int room) {
            if (!showsEnd())
                return metrics.elidedText(m_line.alarmText(), Qt::ElideRight, room);
            // The reason stays whole; a long file name gives up its middle.
            const QString name = QFileInfo(m_session->path()).fileName();
            // endText() with an empty name measures the fixed words. With a room of 300 and words
            // 220 wide, the name gets 80; if the words alone are too wide, the outer elidedText()
            // cuts the whole at its end.
            const int nameRoom = room - metrics.horizontalAdvance(endText(QString()));
            return metrics.elidedText(endText(metrics.elidedText(name, Qt::ElideMiddle, nameRoom)), Qt::ElideRight,
                                      room);
        });
}

void RecordStrip::show()
{
    m_control->showSession(*m_session);
    const bool ended = !recording() && (m_session->state() == RecordingSession::State::Failed || m_session->summary());
    // Only the step into or out of the ended state goes further. A later call must not take a new
    // count: if the end came at 4 and the line has since reached 5, storing 5 would push the newer
    // alarm off the label.
    if (ended == m_endedAtAlarm.has_value())
        return;
    m_endedAtAlarm = ended ? std::optional<std::uint64_t>(m_line.alarmEvents()) : std::nullopt;
    // Comes after m_endedAtAlarm is set, because the label's text functions read it through
    // showsEnd().
    m_alarm.refresh();
}

bool RecordStrip::showsEnd() const
{
    // A newer problem of the line takes the label back.
    return m_endedAtAlarm && *m_endedAtAlarm == m_line.alarmEvents() && !recording();
}

QString RecordStrip::endText(const QString& fileName) const
{
    // Failure is tested before the summary, so a failed session that also has a summary still
    // gives its reason.
    if (m_session->state() == RecordingSession::State::Failed)
        return tr("录制已停止：无法写入 %1（%2）").arg(fileName, m_session->failure());
    if (const auto& summary = m_session->summary())
        return RecordingControl::summaryText(*summary, fileName);
    return {};
}

} // namespace meter::console
