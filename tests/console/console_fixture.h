#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "widgets/link_indicator.h"
#include "console/main_window.h"
#include "sim/pty_bus_server.h"

namespace meter::console { class PeriodTimer; }
namespace meter::console { class RegisterTableView; }

/// Options for the simulated meters: no line pacing and frozen values, so the
/// tests run fast and compare exact numbers.
meter::sim::BusOptions fastBus(std::vector<int> addresses = {1, 2, 3});

/// Options with the link set up as this test's start-up finds it.
meter::console::ConsoleOptions testConsoleOptions();

struct FixtureSetup {
    meter::sim::BusOptions bus = fastBus();
    meter::console::ConsoleOptions console = testConsoleOptions();
    /// Every COM number opens the simulated bus (as --port COMn=... would).
    bool mapAllPorts = true;
    /// Runs once the bus serves, before the window is made.
    std::function<void(const std::string& devicePath)> beforeWindow;
};

/// COM1 alone, on `devicePath` (a line the test itself plays the meter on),
/// not on the simulated bus.
FixtureSetup onDevice(const QString& devicePath);

/// The real window on a simulated meter bus served on a pseudo-terminal.
class ConsoleFixture {
public:
    explicit ConsoleFixture(FixtureSetup setup = {});
    ~ConsoleFixture();

    bool isServing() const { return m_bus->isServing(); }
    meter::sim::PtyBusServer& bus() { return *m_bus; }
    meter::console::MainWindow& window() { return *m_window; }

    template <typename T>
    T* control(const char* objectName) const
    {
        return m_window->findChild<T*>(QString::fromUtf8(objectName));
    }

    meter::operation::LinkState linkState() const;
    meter::console::PeriodTimer& timer1() const;
    meter::console::PeriodTimer& timer2() const;
    meter::console::RegisterTableView& table() const;
    QString connectCaption() const;
    /// The link's whole status line. The label may shorten the device path in
    /// the middle to fit (a temporary folder's path is as long as the machine
    /// makes it); its tool tip holds the whole text, and the shown text keeps
    /// the reason at its start, which this checks.
    QString linkStatusText() const;
    /// Clicks a push button or check box by its object name.
    void click(const char* objectName) const;
    /// Waits until the port's pacing (the open delay, the pause after a
    /// reply) lets a read go out at once, as a click of the read button then
    /// does; false if it still holds after 10 s.
    bool waitForLinePacing() const;
    /// Every byte the meters have received, in order.
    QByteArray wire() const;

private:
    std::unique_ptr<meter::sim::PtyBusServer> m_bus;
    std::unique_ptr<meter::console::MainWindow> m_window;
};

/// The console's settings file, where this process keeps it.
class SettingsFile {
public:
    static QString path();
    /// Replaces the file; an empty text removes it.
    void write(const QByteArray& contents);
    /// Removes the file, or the folder that stands in its place.
    void remove();
    /// Puts a folder where the file belongs.
    void replaceWithFolder();
    /// A plain string value of the file, or a null string.
    QString stored(const QString& key) const;

private:
    // QSettings keeps parsed files in a process-wide cache and reads one again
    // only when its size or modification time differ: each write gets a
    // modification time of its own.
    int m_writes = 0;
};
