#pragma once

#include <QLabel>

namespace meter::widgets {

/// The status bar's frame counts, which open the traffic window when
/// clicked. The counts are the traffic's summary, and the fixed-width status
/// bar has no room for a button beside the port's state.
class FrameCountsLabel : public QLabel {
    Q_OBJECT
public:
    explicit FrameCountsLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace meter::widgets
