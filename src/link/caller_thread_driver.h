#pragma once

#include <functional>

#include <QSocketNotifier>
#include <QTimer>

#include "link/stepped_reader.h"

namespace meter::link {

/// Runs a SteppedReader from the event loop of the thread that made it, in
/// place of a reader thread: a socket notifier for its descriptor, one timer
/// for its rests and quiet waits. A program that has a thread of its own for
/// each line (meter-log) then wakes one thread a read, not two.
///
/// `afterStep` runs last in every step taken from the event loop, so that it
/// may close the link and destroy this driver; a write posted from outside
/// does not run it (the caller is in the middle of something).
class CallerThreadDriver {
public:
    CallerThreadDriver(SteppedReader& reader, std::function<void()> afterStep);
    CallerThreadDriver(const CallerThreadDriver&) = delete;
    CallerThreadDriver& operator=(const CallerThreadDriver&) = delete;

    /// A write was posted on the channel: it goes out now, on this thread.
    /// False when the device went away in it.
    bool writePosted();

private:
    void onInput();
    void onTimeout();
    /// Waits for what the reader asks for next; nothing once the device is gone.
    void arm(bool alive);

    SteppedReader& m_reader;
    std::function<void()> m_afterStep;
    QSocketNotifier m_input;
    QTimer m_timer;
    SteppedReader::Wait m_waiting;
};

} // namespace meter::link
