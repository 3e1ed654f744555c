#pragma once

#include <QComboBox>

#include "link/port_resolver.h"

namespace meter::widgets {

/// The COM number list: items "1" to "20" whose tool tips name the device
/// each number opens, looked up again whenever the list drops down, since
/// adapters come and go. Hovering the box shows its own tool tip and,
/// below it, what the chosen number opens.
class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kPorts = link::PortResolver::kPorts;

    explicit PortComboBox(QWidget* parent = nullptr);

    void setPortResolver(const link::PortResolver* resolver);
    void refreshToolTips();
    void showPopup() override;
    /// The tool tip the box shows: its own, then "COMn: what it opens".
    QString mappingToolTip() const;

protected:
    bool event(QEvent* event) override;

private:
    const link::PortResolver* m_resolver = nullptr;
};

} // namespace meter::widgets
