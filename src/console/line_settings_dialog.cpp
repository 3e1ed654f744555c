/*
 * Builds three millisecond boxes from a given timing and reads them back in timing(). OK and
 * Cancel only set the dialog's result, and timing() returns what the boxes hold in either case, so
 * the caller has to look at the result before using it.
 */
#include "console/line_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace meter::console {

namespace {

using operation::BusTiming;

QSpinBox* msBox(QWidget* parent, const char* name, std::chrono::milliseconds low, std::chrono::milliseconds value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range goes before the value: a QSpinBox starts with 0 to 99, so a value of 500 set first
    // would be cut to 99 and stay there.
    box->setRange(static_cast<int>(low.count()), static_cast<int>(BusTiming::kLongestWait.count()));
    box->setSingleStep(10);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(static_cast<int>(value.count()));
    return box;
}

} // namespace

LineSettingsDialog::LineSettingsDialog(int port, const BusTiming& timing, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("lineSettingsDialog"));
    setWindowTitle(tr("COM%1 线路设置").arg(port));
    // One default timing feeds the tool tips and the restore button. The lambda below copies it,
    // since it runs after this constructor has returned.
    const BusTiming defaults;
    m_pause = msBox(this, "pauseBox", std::chrono::milliseconds(0), timing.requestGap);
    m_pause->setToolTip(tr("上一个应答结束（或超时）后，等多久才发下一个请求；默认 %1 ms")
                            .arg(defaults.requestGap.count()));
    m_openDelay = msBox(this, "openDelayBox", std::chrono::milliseconds(0), timing.openDelay);
    m_openDelay->setToolTip(tr("打开端口后，等多久才发第一个请求；默认 %1 ms").arg(defaults.openDelay.count()));
    m_replyTimeout = msBox(this, "replyTimeoutBox", BusTiming::kShortestReplyTimeout, timing.replyTimeout);
    m_replyTimeout->setToolTip(tr("等应答多久后算作没有应答；默认 %1 ms").arg(defaults.replyTimeout.count()));

    auto* form = new QFormLayout;
    form->addRow(tr("请求间隔："), m_pause);
    form->addRow(tr("打开后延时："), m_openDelay);
    form->addRow(tr("应答超时："), m_replyTimeout);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &LineSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LineSettingsDialog::reject);
    // This button emits neither accepted nor rejected, so it is connected by itself. It only
    // refills the boxes: the dialog stays open and Cancel still drops the change.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this, defaults] {
        m_pause->setValue(static_cast<int>(defaults.requestGap.count()));
        m_openDelay->setValue(static_cast<int>(defaults.openDelay.count()));
        m_replyTimeout->setValue(static_cast<int>(defaults.replyTimeout.count()));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

BusTiming LineSettingsDialog::timing() const
{
    // Starts from the defaults; the three fields that have a box are then overwritten.
    BusTiming t;
    t.requestGap = std::chrono::milliseconds(m_pause->value());
    t.openDelay = std::chrono::milliseconds(m_openDelay->value());
    t.replyTimeout = std::chrono::milliseconds(m_replyTimeout->value());
    return t;
}

} // namespace meter::console
