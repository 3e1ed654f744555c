/*
 * Builds the form for a test session and turns its fields into a SessionRequest. The constructor
 * lays out the widgets and has buildConditions() fill m_conditions, the table that request() later
 * reads by Condition. OK leads to accept(), which closes the dialog only if request() can read
 * every alarm line; otherwise the error label says what was wrong and the dialog stays open.
 * Nothing is stored between calls: request() reads the widgets afresh each time.
 */
#include "console/session_dialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace meter::console {

namespace {

// The range and decimals are set before the value, because setValue() clamps and rounds to
// whatever is in force at that moment.
QDoubleSpinBox* spinBox(QWidget* parent, double value, double max, int decimals, const QString& suffix)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, max);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// `scale` is the number of milliseconds in one displayed unit: 1.5 min with 60000 gives 90000.
// Rounding, not truncating, keeps a product that lands just under a whole number from losing a
// millisecond. `box` must not be null.
std::int64_t milliseconds(const QDoubleSpinBox* box, double scale)
{
    return static_cast<std::int64_t>(std::llround(box->value() * scale));
}

} // namespace

SessionDialog::SessionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sessionDialog"));
    setWindowTitle(tr("测试会话"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("sessionName"));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("sessionNote"));
    m_roles = new QComboBox(this);
    m_roles->setObjectName(QStringLiteral("sessionRoles"));
    for (int meter = 1; meter <= 3; ++meter)
        m_roles->addItem(tr("仪表 %1 测电池").arg(meter), QString::number(meter));
    // The item's data, not its translated text, is what request() hands to parseRoles(): "1" to
    // "3" for a single battery meter, "1:2" for the power path.
    m_roles->addItem(tr("电源路径：仪表 1 输入，仪表 2 输出"), QStringLiteral("1:2"));

    auto* form = new QFormLayout;
    form->addRow(tr("名称"), m_name);
    form->addRow(tr("备注"), m_note);
    form->addRow(tr("仪表"), m_roles);

    // Called between the roles box and the alarms box because Qt's default tab order follows the
    // order in which widgets are created.
    QGridLayout* grid = buildConditions();
    m_alarms = new QPlainTextEdit(this);
    m_alarms->setObjectName(QStringLiteral("sessionAlarms"));
    m_alarms->setPlaceholderText(QStringLiteral("hot=1:temperature1>60,hysteresis=2,for=10\nlow=2:voltage<11"));
    m_alarms->setFixedHeight(70);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("sessionError"));
    m_error->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_error->setWordWrap(true);
    m_error->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SessionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SessionDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("停止条件（任一满足即结束）"), this));
    layout->addLayout(grid);
    layout->addWidget(new QLabel(tr("告警，每行一个：名称=地址:值>限值[,hysteresis=回差][,for=秒]，或 名称=地址:offline"), this));
    layout->addWidget(m_alarms);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

QGridLayout* SessionDialog::buildConditions()
{
    struct Row {
        const char* text;
        double value;
        double max;
        int decimals;
        const char* unit;
        bool held;
    };
    // The rows must stand in the order of the Condition enum, since the same index picks the row
    // here and the widgets in request().
    const Row rows[kConditions] = {
        {QT_TR_NOOP("电压不高于"), 10.5, 600, 3, " V", true},   {QT_TR_NOOP("|电流| 低于"), 0.05, 100, 3, " A", true},
        {QT_TR_NOOP("电量达到"), 1.0, 10000, 3, " Ah", false},  {QT_TR_NOOP("电能达到"), 10.0, 100000, 3, " Wh", false},
        {QT_TR_NOOP("时长"), 60.0, 100000, 1, " min", false},    {QT_TR_NOOP("仪表无应答"), 30.0, 3600, 1, " s", false},
    };
    auto* grid = new QGridLayout;
    for (int c = 0; c < kConditions; ++c) {
        ConditionRow& row = m_conditions[c];
        row.on = new QCheckBox(tr(rows[c].text), this);
        row.value = spinBox(this, rows[c].value, rows[c].max, rows[c].decimals, QString::fromLatin1(rows[c].unit));
        grid->addWidget(row.on, c, 0);
        grid->addWidget(row.value, c, 1);
        // Only the first two rows, kCutoff and kTail, get a hold box; for the others `hold` stays
        // null. A condition that request() reads a hold time from must therefore be marked `held`
        // above.
        if (rows[c].held) {
            row.hold = spinBox(this, 10, 3600, 1, QStringLiteral(" s"));
            grid->addWidget(new QLabel(tr("持续"), this), c, 2);
            grid->addWidget(row.hold, c, 3);
        }
    }
    return grid;
}

std::optional<SessionRequest> SessionDialog::request()
{
    SessionRequest request;
    session::SessionConfig& config = request.config;
    config.name = m_name->text().trimmed().toStdString();
    // A name of nothing but spaces is empty after trimming and gets the default too.
    if (config.name.empty())
        config.name = tr("测试会话").toStdString();
    config.note = m_note->text().toStdString();
    session::parseRoles(m_roles->currentData().toString().toStdString(), config.roles);
    const auto on = [this](Condition c) { return m_conditions[c].on->isChecked(); };
    session::StopConditions& stop = config.stop;
    // A condition without a tick is not written at all, so its field keeps the default that
    // SessionConfig gives it.
    if (on(kCutoff))
        stop.voltageCutoff = session::HeldLimit{m_conditions[kCutoff].value->value(), milliseconds(m_conditions[kCutoff].hold, 1000)};
    if (on(kTail))
        stop.currentTail = session::HeldLimit{m_conditions[kTail].value->value(), milliseconds(m_conditions[kTail].hold, 1000)};
    if (on(kCharge))
        stop.chargeAh = m_conditions[kCharge].value->value();
    if (on(kEnergy))
        stop.energyWh = m_conditions[kEnergy].value->value();
    // The box shows minutes: the preset 60.0 becomes 60 * 60000 = 3600000 ms.
    if (on(kDuration))
        stop.durationMs = milliseconds(m_conditions[kDuration].value, 60000);
    if (on(kSilence))
        stop.silenceMs = milliseconds(m_conditions[kSilence].value, 1000);

    const QStringList lines = m_alarms->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const auto parsed = session::parseAlarmSpec(line.trimmed().toStdString());
        // The first line that cannot be parsed ends the call, and the alarms already gathered are
        // dropped with the request.
        if (!parsed.spec) {
            m_error->setText(tr("告警没有看懂：%1").arg(QString::fromStdString(parsed.error)));
            m_error->show();
            return std::nullopt;
        }
        request.alarms.push_back(*parsed.spec);
    }
    // Takes away the message an earlier failed attempt may have left.
    m_error->hide();
    return request;
}

// Runs request() only as a check and discards the result; the widgets keep their values, so a
// later request() can gather them again.
void SessionDialog::accept()
{
    if (request())
        QDialog::accept();
}

} // namespace meter::console
