/*
 * Runs a real main window against a simulated meter bus and lets a test act on it and read it as
 * an operator would. A FixtureSetup goes into the constructor, which starts the bus first, because
 * the port mappings and the beforeWindow hook need its device path, and then makes the window.
 * Tests then click widgets by object name and read back captions and states, while wire() gives
 * the bus's side of the exchange. SettingsFile stands apart from the fixture and prepares or
 * inspects the file at the path SettingsStore reports.
 */
#include "console_fixture.h"

#include "widgets/status_line_label.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "console/period_timer.h"
#include "console/register_table_view.h"
#include "settings/settings_store.h"
#include "../support/test_link_setup.h"

using namespace meter::console;
using namespace meter::settings;
using namespace meter::widgets;
using namespace meter::operation;
using namespace meter::sim;

ConsoleOptions testConsoleOptions()
{
    ConsoleOptions options;
    options.link = testLinkSetup();
    return options;
}

// Switches off the pacing alone; the values are frozen later, by the fixture's constructor, once
// the bus has started.
BusOptions fastBus(std::vector<int> addresses)
{
    BusOptions options;
    options.addresses = std::move(addresses);
    options.pacing = false;
    return options;
}

// With mapAllPorts off the constructor adds no mappings of its own, so COM1 stays the sole one.
// The simulated bus still starts, but no mapping leads to it.
FixtureSetup onDevice(const QString& devicePath)
{
    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{1, devicePath}};
    return setup;
}

ConsoleFixture::ConsoleFixture(FixtureSetup setup)
{
    m_bus = std::make_unique<PtyBusServer>(setup.bus);
    std::string error;
    if (m_bus->start(&error)) {
        m_bus->setLiveValues(false);
        if (setup.mapAllPorts) {
            for (int n = 1; n <= 20; ++n)
                setup.console.commandLinePorts.emplace_back(n, QString::fromStdString(m_bus->devicePath()));
        }
        if (setup.beforeWindow)
            setup.beforeWindow(m_bus->devicePath());
    } else {
        // A failed start is no more than a warning here, and the window is still made, without the
        // mappings or the hook; isServing() lets a test ask about the bus.
        qWarning("simulated bus did not start: %s", error.c_str());
    }
    m_window = std::make_unique<MainWindow>(setup.console);
    m_window->show();
}

ConsoleFixture::~ConsoleFixture()
{
    // The window goes first, so that it does not see its line die under it while the bus stops.
    m_window.reset();
    m_bus->stop();
}

bool ConsoleFixture::waitForLinePacing() const
{
    return QTest::qWaitFor([this] { return m_window->poller().readWaitMs() == 0; }, 10000);
}

// Taken from the indicator widget rather than from the poller, so tests compare what the operator
// sees.
LinkState ConsoleFixture::linkState() const
{
    return control<LinkIndicator>("外形框1")->linkState();
}

PeriodTimer& ConsoleFixture::timer1() const
{
    return *control<PeriodTimer>("时钟1");
}

PeriodTimer& ConsoleFixture::timer2() const
{
    return *control<PeriodTimer>("时钟2");
}

RegisterTableView& ConsoleFixture::table() const
{
    return *control<RegisterTableView>("超级列表框1");
}

QString ConsoleFixture::connectCaption() const
{
    return control<QPushButton>("联机按钮")->text();
}

QString ConsoleFixture::linkStatusText() const
{
    const auto* label = control<QLabel>("linkStatus");
    const QString whole = label->toolTip();
    const QString shown = label->text();
    if (shown == whole)
        return whole;
    // Shortened: everything up to the path stands as it is.
    const auto* line = dynamic_cast<const StatusLineLabel*>(label);
    const QString reason = line ? line->line().message : QString();
    // U+2026 is the ellipsis that Qt puts where it cuts a text. If the label had to cut the
    // message itself, the shown text no longer starts with the whole reason and fails here. The
    // sentence returned then differs from the expected status, so the caller's comparison fails
    // and prints both texts.
    if (reason.isEmpty() || !shown.startsWith(reason) || !shown.contains(QChar(0x2026)))
        return QStringLiteral("shown \"%1\" is not a shortened \"%2\"").arg(shown, whole);
    return whole;
}

void ConsoleFixture::click(const char* objectName) const
{
    control<QAbstractButton>(objectName)->click();
}

QByteArray ConsoleFixture::wire() const
{
    const std::vector<std::uint8_t> bytes = m_bus->received();
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QString SettingsFile::path()
{
    return SettingsStore().location();
}

void SettingsFile::remove()
{
    const QString file = path();
    // QFile::remove() does not delete a folder, so a folder needs its own way out.
    if (QFileInfo(file).isDir())
        QDir(file).removeRecursively();
    else
        QFile::remove(file);
}

void SettingsFile::replaceWithFolder()
{
    remove();
    QDir().mkpath(path());
}

void SettingsFile::write(const QByteArray& contents)
{
    remove();
    if (contents.isEmpty())
        return;
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(file));
    // The bytes must reach the file before its time is set, or the later write at close() would
    // stamp it anew. setFileTime() also needs the file still open.
    out.flush();
    ++m_writes;
    out.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 - m_writes), QFileDevice::FileModificationTime);
    out.close();
}

QString SettingsFile::stored(const QString& key) const
{
    QSettings settings(path(), QSettings::IniFormat);
    const QVariant value = settings.value(key);
    // A missing key gives an invalid variant and a value such as a,b is read as a list; both come
    // back as a null string.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
