#pragma once

#include <array>

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "operation/link_state.h"

namespace meter::widgets {

/// The fill colour of each state, as RGB.
QColor linkStateColour(operation::LinkState state);

/// The small circle beside the connect button: a 1-pixel black outline filled
/// with the colour of the link state.
class LinkIndicator : public QWidget {
    Q_OBJECT

public:
    explicit LinkIndicator(QWidget* parent = nullptr);

    void setLinkState(operation::LinkState state);
    operation::LinkState linkState() const { return m_state; }

signals:
    void linkStateChanged(operation::LinkState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    operation::LinkState m_state = operation::LinkState::Unopened;
    std::array<QPixmap, 4> m_circles; // by state, drawn when first shown at this size
};

} // namespace meter::widgets
