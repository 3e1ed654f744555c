// Each COM number's mapping and line timing in the settings file: what is
// stored is read back by a new store, a hand-edited value that the line
// could not use reads as the default, and a mapping the link would refuse
// is never stored.

#include "settings/port_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "link/port_resolver.h"
#include "settings/settings_store.h"

using namespace meter;
using namespace std::chrono_literals;
using settings::PortSettings;
using settings::SettingsStore;

// Qt Test calls init() before each test function and each data row, so no case sees a settings
// file left by another.
class PortSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timingIsRememberedPerPort();
    void storedTimingOutsideItsRangeReadsAsTheDefault_data();
    void storedTimingOutsideItsRangeReadsAsTheDefault();
    void mappingIsStoredOnlyWhenTheLinkTakesIt();
};

namespace {

void writeFile(const QByteArray& contents)
{
    QFile file(SettingsStore::location());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

} // namespace

void PortSettingsTest::init()
{
    QFile::remove(SettingsStore::location());
    // Opening a file for writing does not create its directory, so writeFile() depends on this.
    QDir().mkpath(QFileInfo(SettingsStore::location()).absolutePath());
}

void PortSettingsTest::timingIsRememberedPerPort()
{
    operation::BusTiming slow;
    slow.requestGap = 60ms;
    slow.openDelay = 1500ms;
    slow.replyTimeout = 300ms;
    {
        // This store is gone before the next one is made, so the checks after the block read what
        // reached the file.
        SettingsStore store;
        PortSettings ports(store);
        QCOMPARE(ports.timing(3), operation::BusTiming());
        ports.setTiming(3, slow);
        // Out of range on the way in: brought into it, not refused.
        operation::BusTiming wild;
        // Each field leaves its range at a different place: the gap goes up to 0, the time-out up
        // to its shortest value and the delay down to the longest wait.
        wild.requestGap = -5ms;
        wild.replyTimeout = 10ms;
        wild.openDelay = 10min;
        ports.setTiming(4, wild);
    }
    SettingsStore store;
    PortSettings ports(store);
    QCOMPARE(ports.timing(3), slow);
    QCOMPARE(ports.timing(4).requestGap, 0ms);
    QCOMPARE(ports.timing(4).replyTimeout, operation::BusTiming::kShortestReplyTimeout);
    QCOMPARE(ports.timing(4).openDelay, operation::BusTiming::kLongestWait);
    // Another port keeps the defaults.
    QCOMPARE(ports.timing(1), operation::BusTiming());
}

void PortSettingsTest::storedTimingOutsideItsRangeReadsAsTheDefault_data()
{
    // One text is written to both keys, but the two have different lower bounds: 99 is a valid
    // pause and too short a time-out, so that row expects 99 and the default.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("timeoutMs");
    const int defaultTimeout = int(operation::BusTiming::kDefaultReplyTimeout.count());
    QTest::newRow("good") << QByteArray("250") << 250 << 250;
    // The quotes belong to the text in the file, and the spaces inside them must not spoil the
    // number.
    QTest::newRow("spaces") << QByteArray("\" 250 \"") << 250 << 250;
    QTest::newRow("not a number") << QByteArray("fast") << 0 << defaultTimeout;
    QTest::newRow("negative") << QByteArray("-1") << 0 << defaultTimeout;
    // A fraction is not cut to 2; the whole value is rejected.
    QTest::newRow("fraction") << QByteArray("2.5") << 0 << defaultTimeout;
    QTest::newRow("below the shortest time-out") << QByteArray("99") << 99 << defaultTimeout;
    QTest::newRow("over a minute") << QByteArray("60001") << 0 << defaultTimeout;
}

void PortSettingsTest::storedTimingOutsideItsRangeReadsAsTheDefault()
{
    QFETCH(QByteArray, value);
    QFETCH(int, pauseMs);
    QFETCH(int, timeoutMs);
    // Written past PortSettings, because setTiming() would bring the value into range before it
    // was stored. The doubled backslash puts a single one in the file, as in COM2\pauseMs=99.
    writeFile("[line]\nCOM2\\pauseMs=" + value + "\nCOM2\\replyTimeoutMs=" + value + "\n");
    SettingsStore store;
    const operation::BusTiming timing = PortSettings(store).timing(2);
    QCOMPARE(int(timing.requestGap.count()), pauseMs);
    QCOMPARE(int(timing.replyTimeout.count()), timeoutMs);
    // The file has no key for the open delay, so it keeps its default whatever the other two hold.
    QCOMPARE(timing.openDelay, operation::BusTiming::kDefaultOpenDelay);
}

void PortSettingsTest::mappingIsStoredOnlyWhenTheLinkTakesIt()
{
    using R = link::LinkAddress::Refusal;
    // The predicate answers no for every path, so the expected device paths do not depend on the
    // machine through it.
    link::PortResolver resolver([](const QString&) { return false; });
    {
        SettingsStore store;
        PortSettings ports(store);
        // The spaces around the address are dropped before it is stored, as the reads below show.
        QCOMPARE(ports.setMapping(2, QStringLiteral(" rtu+tcp://127.0.0.1:4001 "), resolver), R::None);
        QCOMPARE(ports.setMapping(5, QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0"), resolver), R::None);
        // A tcp address is taken without a port, while rtu+tcp without one is refused below.
        QCOMPARE(ports.setMapping(7, QStringLiteral("tcp://10.0.0.9"), resolver), R::None);
        // Refused: nothing stored, the resolver keeps what it had.
        QCOMPARE(ports.setMapping(2, QStringLiteral("rtu+tcp://127.0.0.1"), resolver), R::NoPort);
        QCOMPARE(ports.setMapping(3, QStringLiteral("udp://gw:502"), resolver), R::UnknownScheme);
        // Emptied: back to the usual device.
        QCOMPARE(ports.setMapping(7, QString(), resolver), R::None);
    }
    // The resolver follows setMapping() at once, with no reload. The refused address for COM2 left
    // the earlier one in place, and a port without a mapping falls back to the serial device
    // numbered one lower: COM3 is /dev/ttyS2.
    QCOMPARE(resolver.devicePathFor(2), QStringLiteral("rtu+tcp://127.0.0.1:4001"));
    QCOMPARE(resolver.devicePathFor(3), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(resolver.devicePathFor(7), QStringLiteral("/dev/ttyS6"));

    // What a new run finds in the file.
    SettingsStore store;
    PortSettings ports(store);
    QCOMPARE(ports.mapping(2), QStringLiteral("rtu+tcp://127.0.0.1:4001"));
    // A port with nothing stored gives an empty mapping, not the path of its usual device; only
    // the resolver fills that in.
    QCOMPARE(ports.mapping(3), QString());
    QCOMPARE(ports.mapping(5), QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0"));
    QCOMPARE(ports.mapping(7), QString());
    // This resolver has seen no setMapping() call, so its mappings can come only from
    // loadConfiguredPorts().
    link::PortResolver fresh([](const QString&) { return false; });
    store.loadConfiguredPorts(fresh);
    QCOMPARE(fresh.devicePathFor(2), QStringLiteral("rtu+tcp://127.0.0.1:4001"));
    QCOMPARE(fresh.devicePathFor(5), QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0"));
    QCOMPARE(fresh.devicePathFor(7), QStringLiteral("/dev/ttyS6"));
}

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(PortSettingsTest)
#include "port_settings_test.moc"
