#pragma once

#include <QObject>
#include <QTimer>

namespace meter::console {

/// A repeating timer driven by its period alone: a period of 0 or less stops
/// it, the period it already has changes nothing (the phase is kept), any
/// other period restarts it.
class PeriodTimer : public QObject {
    Q_OBJECT

public:
    explicit PeriodTimer(QObject* parent = nullptr);

    void setPeriod(int ms);
    /// 0 while stopped.
    int period() const { return m_period; }
    bool isRunning() const { return m_timer.isActive(); }
    /// Milliseconds to the next tick, -1 while stopped.
    int remainingTime() const { return m_timer.remainingTime(); }

signals:
    void ticked();

private:
    QTimer m_timer;
    int m_period = 0;
};

} // namespace meter::console
