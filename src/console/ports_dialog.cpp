/*
 * Builds one row per COM number, with an editable address box, a button for its line settings and
 * a note, and stores the mappings when the dialog is accepted. Each edit runs showNote(), which
 * names the default device for an empty row or says why an address is refused. accept() puts the
 * rows to the same LinkAddress::refusal() check before it stores any of them. COM numbers count
 * from 1 and the member arrays from 0, so COM n is at index n - 1.
 */
#include "console/ports_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "link/serial_port_list.h"
#include "settings/port_settings.h"

namespace meter::console {

namespace {

QString rowText(QComboBox* edit)
{
    return edit->currentText().trimmed();
}

/// COM n's edit box: empty, the adapters present, and the stored mapping in it.
QComboBox* portEditFor(QWidget* parent, int n, const std::vector<link::SerialPortEntry>& present, const QString& mapping)
{
    auto* edit = new QComboBox(parent);
    edit->setObjectName(QStringLiteral("portEdit%1").arg(n));
    edit->setEditable(true);
    edit->setInsertPolicy(QComboBox::NoInsert);
    edit->setMinimumContentsLength(40);
    // The first item added to an empty combo box becomes the current one, so this blank entry
    // keeps an adapter from being chosen by itself.
    edit->addItem(QString());
    for (const link::SerialPortEntry& device : present)
        edit->addItem(device.path == device.node ? device.label()
                                                 : QStringLiteral("%1 – %2").arg(device.label(), device.path),
                      device.path);
    // Set after the items are in, because adding the first of them also sets the edit text.
    edit->setEditText(mapping);
    // A picked device stands in the box as its path alone.
    QObject::connect(edit, &QComboBox::activated, edit, [edit](int index) {
        // The blank entry carries no data, so picking it leaves the box empty, which means the
        // default device.
        if (const QString path = edit->itemData(index).toString(); !path.isEmpty())
            edit->setEditText(path);
    });
    return edit;
}

} // namespace

PortsDialog::PortsDialog(settings::PortSettings& settings, link::PortResolver& resolver, link::SystemRoots roots,
                         QWidget* parent)
    : QDialog(parent), m_settings(settings), m_resolver(resolver), m_roots(std::move(roots))
{
    setObjectName(QStringLiteral("portsDialog"));
    setWindowTitle(tr("端口"));
    auto* intro = new QLabel(tr("每个 COM 号对应的串口设备或网关地址（rtu+tcp://主机:端口，tcp://主机[:端口]）。"
                                "留空则用默认设备。"),
                             this);
    intro->setWordWrap(true);

    auto* rows = new QWidget(this);
    auto* grid = new QGridLayout(rows);
    // Listed once for all rows: an adapter plugged in while the dialog is open does not appear in
    // the boxes, though its path can still be typed.
    const std::vector<link::SerialPortEntry> present = link::listSerialPorts(m_roots);
    for (int n = 1; n <= kPorts; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        auto* name = new QLabel(QStringLiteral("COM%1").arg(n), rows);
        QComboBox* edit = portEditFor(rows, n, present, settings.mapping(n));
        // Connected after portEditFor() has filled in the mapping, so no signal reaches showNote()
        // before the row's note exists.
        connect(edit, &QComboBox::editTextChanged, this, [this, n] { showNote(n); });
        auto* note = new QLabel(rows);
        note->setObjectName(QStringLiteral("portNote%1").arg(n));
        grid->addWidget(name, n - 1, 0);
        grid->addWidget(edit, n - 1, 1);
        auto* line = new QToolButton(rows);
        line->setObjectName(QStringLiteral("lineButton%1").arg(n));
        line->setText(tr("线路…"));
        line->setToolTip(tr("COM%1 的请求间隔、打开后延时和应答超时").arg(n));
        connect(line, &QToolButton::clicked, this, [this, n] { emit lineSettingsRequested(n); });
        grid->addWidget(line, n - 1, 2);
        grid->addWidget(note, n - 1, 3);
        grid->setColumnStretch(3, 1);
        m_edits[i] = edit;
        m_notes[i] = note;
        m_lineButtons[i] = line;
        // showNote() finds its widgets through m_edits and m_notes, so both must be set for this
        // row first.
        showNote(n);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PortsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PortsDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    resize(760, 520);
}

void PortsDialog::showNote(int n)
{
    const QString text = rowText(portEdit(n));
    QLabel* note = portNote(n);
    if (text.isEmpty()) {
        // What the number falls back to without a mapping of its own.
        link::PortResolver fallback = m_resolver;
        // The mapping is cleared in a copy; m_resolver keeps its own until accept() stores the
        // row.
        fallback.setConfiguredPort(n, QString());
        note->setText(tr("默认：%1").arg(fallback.devicePathFor(n)));
        note->setStyleSheet(QString());
        return;
    }
    const link::LinkAddress::Refusal refusal = link::LinkAddress::refusal(text);
    note->setText(refusal == link::LinkAddress::Refusal::None ? QString() : refusalText(refusal));
    note->setStyleSheet(refusal == link::LinkAddress::Refusal::None ? QString() : QStringLiteral("color: #c00000"));
}

void PortsDialog::accept()
{
    // All rows or none: a half-stored table would be worse than none.
    bool allValid = true;
    for (int n = 1; n <= kPorts; ++n) {
        const QString text = rowText(portEdit(n));
        if (!text.isEmpty() && link::LinkAddress::refusal(text) != link::LinkAddress::Refusal::None) {
            // Every refused row gets its note, but only the first takes the focus: with COM2 and
            // COM5 refused, the cursor goes to COM2.
            showNote(n);
            if (allValid)
                portEdit(n)->setFocus();
            allValid = false;
        }
    }
    if (!allValid)
        return;
    // Reached only when each row is empty or a valid address. Unchanged rows are skipped, and an
    // emptied row counts as a change, so its empty text is passed on to replace the old mapping.
    for (int n = 1; n <= kPorts; ++n) {
        const QString text = rowText(portEdit(n));
        if (text != m_settings.mapping(n))
            m_settings.setMapping(n, text, m_resolver, m_roots);
    }
    QDialog::accept();
}

QString PortsDialog::refusalText(link::LinkAddress::Refusal refusal)
{
    using R = link::LinkAddress::Refusal;
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added reason. None leaves the switch and gives an empty text.
    switch (refusal) {
    case R::None:
        break;
    case R::Empty:
        return tr("没有地址");
    case R::UnknownScheme:
        return tr("只认 rtu+tcp:// 和 tcp://");
    case R::NoHost:
        return tr("缺少主机名");
    case R::BadHost:
        return tr("主机名不对（IPv6 地址要加方括号）");
    case R::NoPort:
        return tr("rtu+tcp:// 要写端口号");
    case R::BadPort:
        return tr("端口号应为 1–65535");
    }
    return {};
}

} // namespace meter::console
