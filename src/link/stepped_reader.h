#pragma once

#include <chrono>
#include <optional>

namespace meter::link {

/// A reader that can also be driven one step at a time by an event loop that
/// is not its own (CallerThreadDriver): it names its descriptor and what to
/// wait for next, and does one step's work when that came. Its own serve()
/// loop takes the same steps, so both ways read, pace and hand over alike.
class SteppedReader {
public:
    /// What the next wait is for: input on the descriptor (not while the
    /// reader sleeps through a reply's bytes), a time-out, or both.
    struct Wait {
        bool input = true;
        std::optional<std::chrono::nanoseconds> timeout;
        bool operator==(const Wait&) const = default;
    };

    virtual ~SteppedReader() = default;

    virtual int descriptor() const = 0;
    virtual Wait nextWait() const = 0;
    /// The descriptor is readable or hung up. False when the device is gone:
    /// it is closed and the loss reported through the channel.
    virtual bool readable() = 0;
    /// The time-out of `waited` passed with nothing else happening.
    virtual void timedOut(const Wait& waited) = 0;
    /// Writes the write posted on the channel; false as readable().
    virtual bool writePosted() = 0;
};

} // namespace meter::link
