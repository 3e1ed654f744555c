#include "link/caller_thread_driver.h"

#include <chrono>

namespace meter::link {

CallerThreadDriver::CallerThreadDriver(SteppedReader& reader, std::function<void()> afterStep)
    : m_reader(reader), m_afterStep(std::move(afterStep)), m_input(reader.descriptor(), QSocketNotifier::Read)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_input, &QSocketNotifier::activated, &m_input, [this] { onInput(); });
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { onTimeout(); });
    m_waiting = m_reader.nextWait();
    arm(true);
}

bool CallerThreadDriver::writePosted()
{
    const bool alive = m_reader.writePosted();
    arm(alive);
    return alive;
}

void CallerThreadDriver::onInput()
{
    arm(m_reader.readable());
    // Last: the link may close and destroy this driver in it.
    m_afterStep();
}

void CallerThreadDriver::onTimeout()
{
    m_reader.timedOut(m_waiting);
    arm(true);
    m_afterStep();
}

void CallerThreadDriver::arm(bool alive)
{
    if (!alive) {
        // The reader closed its descriptor: nothing is watched any more.
        m_input.setEnabled(false);
        m_timer.stop();
        return;
    }
    const SteppedReader::Wait next = m_reader.nextWait();
    if (m_input.isEnabled() != next.input)
        m_input.setEnabled(next.input);
    // A wait that reads input without a time-out, the usual one, costs no timer call.
    if (next.timeout)
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(*next.timeout));
    else if (m_waiting.timeout)
        m_timer.stop();
    m_waiting = next;
}

} // namespace meter::link
