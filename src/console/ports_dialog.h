#pragma once

#include <array>

#include <QDialog>

#include "link/link_address.h"
#include "link/link_setup.h"
#include "link/port_resolver.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace meter::settings { class PortSettings; }

namespace meter::console {

/// The "Ports…" dialog: for COM1 to COM20 the device or gateway URL each
/// stands for, picked from the adapters that are there (the link's list,
/// under `roots`) or typed (a
/// /dev/serial/by-id/… name, rtu+tcp://HOST:PORT, tcp://HOST[:PORT]);
/// empty keeps the usual device. OK stores every row in the settings file
/// and hands it to the resolver, or, while a row is no address the link
/// could open, stores nothing and says what is wrong beside it. Each row's
/// "Line…" button asks for that number's line settings.
class PortsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPorts = link::PortResolver::kPorts;

    PortsDialog(settings::PortSettings& settings, link::PortResolver& resolver, link::SystemRoots roots,
                QWidget* parent = nullptr);

    /// The edit box of COM n's row.
    QComboBox* portEdit(int n) const { return m_edits[static_cast<std::size_t>(n - 1)]; }
    /// What is said beside COM n's row: its device, or why it is refused.
    QLabel* portNote(int n) const { return m_notes[static_cast<std::size_t>(n - 1)]; }

    /// The "Line…" button of COM n's row.
    QToolButton* lineButton(int n) const { return m_lineButtons[static_cast<std::size_t>(n - 1)]; }

    void accept() override;

signals:
    void lineSettingsRequested(int n);

public:
    /// Why an address is refused, in the operator's words.
    static QString refusalText(link::LinkAddress::Refusal refusal);

private:
    void showNote(int n);

    settings::PortSettings& m_settings;
    link::PortResolver& m_resolver;
    const link::SystemRoots m_roots;
    std::array<QComboBox*, kPorts> m_edits{};
    std::array<QLabel*, kPorts> m_notes{};
    std::array<QToolButton*, kPorts> m_lineButtons{};
};

} // namespace meter::console
