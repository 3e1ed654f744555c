#pragma once

#include <QDialog>

#include "operation/bus_timing.h"

class QSpinBox;

namespace meter::console {

/// The line settings of one COM number, for slow meters and gateways: the
/// pause between the end of a reply (or its time-out) and the next request,
/// the wait after opening before the first request, and the reply time-out,
/// in milliseconds. It only gathers them; the window stores and applies them.
class LineSettingsDialog : public QDialog {
    Q_OBJECT

public:
    LineSettingsDialog(int port, const operation::BusTiming& timing, QWidget* parent = nullptr);

    operation::BusTiming timing() const;

    QSpinBox* pauseBox() const { return m_pause; }
    QSpinBox* openDelayBox() const { return m_openDelay; }
    QSpinBox* replyTimeoutBox() const { return m_replyTimeout; }

private:
    QSpinBox* m_pause = nullptr;
    QSpinBox* m_openDelay = nullptr;
    QSpinBox* m_replyTimeout = nullptr;
};

} // namespace meter::console
