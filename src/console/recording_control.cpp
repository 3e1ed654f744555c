#include "console/recording_control.h"

#include <algorithm>

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "console/recording_session.h"

namespace meter::console {

namespace {

/// A long file name gives way in the middle, the whole path is in the tool tip.
constexpr int kFileNameWidth = 190;
/// So is the reason a recording stopped, beside the strip's other controls.
constexpr int kReasonWidth = 110;
/// A stopped recording's summary says more beside its name: the name gives more way.
constexpr int kSummaryNameWidth = 90;
/// And the summary as a whole, with the line's gaps, stops short of the
/// strip's other controls; the status bar and the tool tip say all of it.
constexpr int kSummaryWidth = 300;

/// "1:02:03": hours, minutes and seconds, the same in either language.
QString duration(std::int64_t ms)
{
    const std::int64_t seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString RecordingControl::summaryText(const RecordingSession::Summary& summary, const QString& fileName)
{
    QString text = summary.failed ? tr("录制已停止 %1：%2 行，用时 %3") : tr("录制结束 %1：%2 行，用时 %3");
    text = text.arg(fileName).arg(summary.rows).arg(duration(summary.durationMs));
    if (summary.gaps > 0)
        text += tr("，断线 %1 次共 %2 秒未录制")
                    .arg(summary.gaps)
                    .arg(QString::number(static_cast<double>(summary.gapMs) / 1000.0, 'f', 1));
    return text;
}

RecordingControl::RecordingControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingControl"));
    m_record = new QToolButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setCheckable(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("recordStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_session = new QToolButton(this);
    m_session->setObjectName(QStringLiteral("sessionButton"));
    m_sessionStatus = new QLabel(this);
    m_sessionStatus->setObjectName(QStringLiteral("sessionStatus"));
    m_sessionStatus->setTextFormat(Qt::PlainText);
    m_sessionStatus->hide();
    m_trend = new QToolButton(this);
    m_trend->setObjectName(QStringLiteral("trendButton"));
    m_traffic = new QToolButton(this);
    m_traffic->setObjectName(QStringLiteral("trafficButton"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_record);
    layout->addWidget(m_status);
    layout->addWidget(m_session);
    layout->addWidget(m_sessionStatus);
    layout->addStretch(1);
    layout->addWidget(m_trend);
    layout->addWidget(m_traffic);

    connect(m_record, &QToolButton::clicked, this, &RecordingControl::recordClicked);
    connect(m_session, &QToolButton::clicked, this, &RecordingControl::sessionClicked);
    connect(m_trend, &QToolButton::clicked, this, &RecordingControl::trendClicked);
    connect(m_traffic, &QToolButton::clicked, this, &RecordingControl::trafficClicked);
    retranslateUi();
}

void RecordingControl::setLineNote(const QString& note)
{
    m_lineNote = note;
    if (m_shown)
        showSession(*m_shown);
}

void RecordingControl::showSession(const RecordingSession& session)
{
    if (session.state() != RecordingSession::State::Recording)
        m_lineNote.clear();
    m_shown = &session;
    const QString file = fontMetrics().elidedText(QFileInfo(session.path()).fileName(), Qt::ElideMiddle, kFileNameWidth);
    const QString path = QDir::toNativeSeparators(session.path());
    QString text;
    QString tip;
    QString style;
    switch (session.state()) {
    case RecordingSession::State::Idle:
        tip = tr("没有在录制");
        if (const auto& summary = session.summary()) {
            // Rows and duration stay whole; the line's gaps give way.
            const QString name = fontMetrics().elidedText(QFileInfo(session.path()).fileName(), Qt::ElideMiddle,
                                                          kSummaryNameWidth);
            RecordingSession::Summary withoutGaps = *summary;
            withoutGaps.gaps = 0;
            const int room = std::max(kSummaryWidth,
                                      fontMetrics().horizontalAdvance(summaryText(withoutGaps, name) + QChar(0x2026)) + 2);
            text = fontMetrics().elidedText(summaryText(*summary, name), Qt::ElideRight, room);
            tip = summaryText(*summary, path);
        }
        break;
    case RecordingSession::State::Recording:
        text = tr("录制中 %1：%2 行").arg(file).arg(session.rows());
        tip = tr("正在把每个有效应答写入 %1").arg(path);
        if (!m_lineNote.isEmpty()) {
            text += QStringLiteral(" · ") + m_lineNote;
            tip += QLatin1Char('\n') + m_lineNote;
        }
        break;
    case RecordingSession::State::Failed:
        // The reason can be a long system text: its whole is in the tool tip.
        text = tr("录制已停止：%1（已写入 %2 行）")
                   .arg(fontMetrics().elidedText(session.failure(), Qt::ElideRight, kReasonWidth))
                   .arg(session.rows());
        tip = tr("写入 %1 失败：%2。已写入的行仍然有效；轮询照常进行。").arg(path, session.failure());
        if (const auto& summary = session.summary())
            tip += QLatin1Char('\n') + summaryText(*summary, path);
        style = QStringLiteral("color: #c00000;");
        break;
    }
    const bool recording = session.state() == RecordingSession::State::Recording;
    m_record->setChecked(recording);
    m_record->setText(recording ? tr("停止录制") : tr("录制"));
    m_record->setToolTip(recording ? tr("停止录制，关闭文件") : tr("选择文件，开始把每个读数录制为 CSV"));
    // The row count changes with every reply. A label of fixed size repaints
    // without laying the strip out again; that is left for the few
    // times the text changes its length.
    const bool resized = text.size() != m_status->text().size();
    m_status->setText(text);
    if (resized)
        m_status->setFixedSize(m_status->sizeHint());
    m_status->setToolTip(tip);
    if (m_status->styleSheet() != style)
        m_status->setStyleSheet(style);
    m_status->setVisible(!text.isEmpty());
}

void RecordingControl::showSessionText(const QString& text, const QString& tip, bool running)
{
    m_sessionRunning = running;
    showSessionButton();
    const bool resized = text.size() != m_sessionStatus->text().size();
    m_sessionStatus->setText(text);
    if (resized)
        m_sessionStatus->setFixedSize(m_sessionStatus->sizeHint());
    m_sessionStatus->setToolTip(tip);
    m_sessionStatus->setVisible(!text.isEmpty());
}

void RecordingControl::showSessionButton()
{
    m_session->setText(m_sessionRunning ? tr("结束会话") : tr("会话…"));
    m_session->setToolTip(m_sessionRunning ? tr("结束测试会话：关闭记录文件，写报告")
                                           : tr("开始测试会话：停止条件、电池或电源路径、告警；结束时写报告"));
}

void RecordingControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void RecordingControl::retranslateUi()
{
    m_trend->setText(tr("趋势"));
    m_trend->setToolTip(tr("打开实时趋势窗口 (Ctrl+T)"));
    showSessionButton();
    m_traffic->setText(tr("通信监视"));
    m_traffic->setToolTip(tr("打开通信监视窗口：线路上的每一帧、判定和计数 (Ctrl+L)"));
    if (m_shown)
        showSession(*m_shown);
    else {
        m_record->setText(tr("录制"));
        m_record->setToolTip(tr("选择文件，开始把每个读数录制为 CSV"));
    }
}

} // namespace meter::console
