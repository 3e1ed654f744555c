#pragma once

#include <QLabel>

#include "link/link_status.h"

namespace meter::widgets {

/// The status bar's message. The message comes first and stays whole; the
/// device path after it gives way, shortened in the middle, so that a long
/// /dev/serial/by-id/... name never pushes the reason out of sight. The whole
/// text is the tool tip. The label takes the width the status bar gives it
/// and never asks for more, so it cannot push the frame counts aside.
class StatusLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLineLabel(QWidget* parent = nullptr);

    void setLine(const link::StatusLine& line);
    const link::StatusLine& line() const { return m_line; }

signals:
    void lineChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFitted();

    link::StatusLine m_line;
};

} // namespace meter::widgets
