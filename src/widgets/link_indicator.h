#pragma once

#include <QColor>
#include <QWidget>

#include "operation/link_state.h"

/// The fill colour of each state, as RGB.
QColor linkStateColour(LinkState state);

/// The small circle beside the connect button: a 1-pixel black outline filled
/// with the colour of the link state.
class LinkIndicator : public QWidget {
    Q_OBJECT

public:
    explicit LinkIndicator(QWidget* parent = nullptr);

    void setLinkState(LinkState state);
    LinkState linkState() const { return m_state; }

signals:
    void linkStateChanged(LinkState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinkState m_state = LinkState::Unopened;
};
