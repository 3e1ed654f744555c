#include "console/recording_control.h"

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
constexpr int kFileNameWidth = 320;

} // namespace

RecordingControl::RecordingControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingControl"));
    m_record = new QToolButton(this);
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setCheckable(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("recordStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_trend = new QToolButton(this);
    m_trend->setObjectName(QStringLiteral("trendButton"));
    m_traffic = new QToolButton(this);
    m_traffic->setObjectName(QStringLiteral("trafficButton"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_record);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addWidget(m_trend);
    layout->addWidget(m_traffic);

    connect(m_record, &QToolButton::clicked, this, &RecordingControl::recordClicked);
    connect(m_trend, &QToolButton::clicked, this, &RecordingControl::trendClicked);
    connect(m_traffic, &QToolButton::clicked, this, &RecordingControl::trafficClicked);
    retranslateUi();
}

void RecordingControl::showSession(const RecordingSession& session)
{
    m_shown = &session;
    const QString file = fontMetrics().elidedText(QFileInfo(session.path()).fileName(), Qt::ElideMiddle, kFileNameWidth);
    const QString path = QDir::toNativeSeparators(session.path());
    QString text;
    QString tip;
    QString style;
    switch (session.state()) {
    case RecordingSession::State::Idle:
        tip = tr("没有在录制");
        break;
    case RecordingSession::State::Recording:
        text = tr("录制中 %1：%2 行").arg(file).arg(session.rows());
        tip = tr("正在把每个有效应答写入 %1").arg(path);
        break;
    case RecordingSession::State::Failed:
        text = tr("录制已停止：%1（已写入 %2 行）").arg(session.failure()).arg(session.rows());
        tip = tr("写入 %1 失败：%2。已写入的行仍然有效；轮询照常进行。").arg(path, session.failure());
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
