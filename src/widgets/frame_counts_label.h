#pragma once

#include <QLabel>

#include "widgets/piecewise_text.h"

namespace meter::widgets {

/// The status bar's frame counts, which open the traffic window when
/// clicked. The counts are the traffic's summary, and the fixed-width status
/// bar has no room for a button beside the port's state.
class FrameCountsLabel : public QLabel {
    Q_OBJECT
public:
    explicit FrameCountsLabel(QWidget* parent = nullptr);

    /// Shows `text` as one plain line. QLabel keeps the text of a label that
    /// takes focus in a text document, set up again on every change; the
    /// counts change with every reply, so they are set without one.
    void setCounts(const QString& text);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PiecewiseText m_pieces;
};

} // namespace meter::widgets
