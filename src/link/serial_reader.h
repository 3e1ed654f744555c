#pragma once

#include <QString>

#include "link/link_failure.h"

namespace meter::link {

class SteppedReader;

/// One way of driving a serial port from a thread of its own; SerialLink runs
/// one at a time (see reader_choice.h). Both share their work with the UI
/// thread through a ReaderChannel they are given at construction.
///
/// The link makes the reader on the UI thread; the reader thread then calls
/// open() and, when it worked, serve(). serve() returns once the channel asks
/// it to stop, or after it reported the device lost through the channel.
/// Everything the reader creates for the port it creates and destroys on the
/// reader thread.
class SerialReader {
public:
    virtual ~SerialReader() = default;

    /// The device at 8N1 and `baudRate`, raw, no flow control, RTS on where the
    /// device has it, held so that no other program shares it.
    virtual LinkStatus open(const QString& path, int baudRate) = 0;
    virtual void serve() = 0;
    /// From the UI thread: a write was posted or a stop requested on the channel.
    virtual void wake() = 0;
    /// The same reader as steps for another event loop; none when it cannot.
    virtual SteppedReader* stepped() { return nullptr; }
};

} // namespace meter::link
