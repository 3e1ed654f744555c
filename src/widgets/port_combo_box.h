#pragma once

#include <QComboBox>

namespace meter::link { class PortResolver; }

namespace meter::widgets {

/// The COM number list: items "1" to "20" whose tool tips name the device
/// each number opens, looked up again whenever the list drops down, since
/// adapters come and go.
class PortComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kPorts = 20;

    explicit PortComboBox(QWidget* parent = nullptr);

    void setPortResolver(const link::PortResolver* resolver);
    void refreshToolTips();
    void showPopup() override;

private:
    const link::PortResolver* m_resolver = nullptr;
};

} // namespace meter::widgets
