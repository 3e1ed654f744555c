/*
 * Checks how a COM number becomes a device path and how a "COMn=path" option is read. The path is
 * looked for in a fixed order: command line, settings file, an existing USB adapter, an existing
 * ACM device, then the built-in port. Rows describe the mappings and the devices present, and the
 * resolver asks a function given by the test instead of the file system. The Windows names are
 * checked on every platform, the rule that mappings do not change them only on Windows.
 */
#include "link/port_resolver.h"

#include <QSet>
#include <QStringList>
#include <QTest>

using namespace meter::link;

namespace {

/// "n=path" entries of a test row applied through the given setter.
template <typename Setter>
void applyPorts(const QStringList& entries, Setter set)
{
    // The entry is split at its first '=': "1=/dev/pts/7" gives port 1 and the path, "1=" gives
    // port 1 and an empty path, which the setters take as a removal.
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        set(entry.left(equals).toInt(), entry.mid(equals + 1));
    }
}

} // namespace

class PortResolverTest : public QObject {
    Q_OBJECT
private slots:
    void devicePathFollowsTheOrder_data();
    void devicePathFollowsTheOrder();
    void portOptionIsParsed_data();
    void portOptionIsParsed();
    void windowsKeepsItsComNames();
};

void PortResolverTest::devicePathFollowsTheOrder_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("expected");

    const QStringList none;
    // COM numbers start at 1 and device numbers at 0, so COM1 is ttyS0 and COM20 is ttyS19. USB
    // and ACM devices are counted the same way.
    QTest::newRow("nothing else: the built-in port") << none << none << none << 1 << "/dev/ttyS0";
    QTest::newRow("COM20") << none << none << none << 20 << "/dev/ttyS19";
    QTest::newRow("USB adapter") << none << none << QStringList{"/dev/ttyUSB2"} << 3 << "/dev/ttyUSB2";
    QTest::newRow("ACM device without USB adapter") << none << none << QStringList{"/dev/ttyACM0"} << 1 << "/dev/ttyACM0";
    // The ACM device is listed first, yet USB is expected: the kind of device decides, not the
    // order in the row.
    QTest::newRow("USB before ACM") << none << none << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0"} << 1 << "/dev/ttyUSB0";
    // Port 2 would need ttyUSB1 or ttyACM1; neither exists, so it falls back to ttyS1 instead of
    // taking a device of port 1.
    QTest::newRow("another number's adapter does not count")
        << none << none << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"} << 2 << "/dev/ttyS1";
    QTest::newRow("settings file before devices")
        << none << QStringList{"1=/dev/ttyXR0"} << QStringList{"/dev/ttyUSB0"} << 1 << "/dev/ttyXR0";
    QTest::newRow("settings file for another port")
        << none << QStringList{"2=/dev/ttyXR0"} << QStringList{"/dev/ttyUSB0"} << 1 << "/dev/ttyUSB0";
    QTest::newRow("command line before settings file")
        << QStringList{"1=/dev/pts/7"} << QStringList{"1=/dev/ttyXR0"} << QStringList{"/dev/ttyUSB0"} << 1 << "/dev/pts/7";
    QTest::newRow("command line for another port")
        << QStringList{"4=/dev/pts/7"} << QStringList{"1=/dev/ttyXR0"} << none << 1 << "/dev/ttyXR0";
    QTest::newRow("the last command line mapping wins")
        << QStringList{"1=/dev/pts/7", "1=/dev/pts/9"} << none << none << 1 << "/dev/pts/9";
    // Both mappings are set and then removed, so nothing is left before the built-in port. An
    // empty path that was kept as a mapping would be returned instead of ttyS0.
    QTest::newRow("an empty path removes a mapping")
        << QStringList{"1=/dev/pts/7", "1="} << QStringList{"1=/dev/ttyXR0", "1="} << none << 1 << "/dev/ttyS0";
}

void PortResolverTest::devicePathFollowsTheOrder()
{
    QFETCH(QStringList, commandLine);
    QFETCH(QStringList, configured);
    QFETCH(QStringList, existing);
    QFETCH(int, port);
    QFETCH(QString, expected);

    // The resolver's check refers to this set, so the set is declared first and outlives it.
    const QSet<QString> present(existing.begin(), existing.end());
    PortResolver resolver([&present](const QString& path) { return present.contains(path); });
    applyPorts(configured, [&](int n, const QString& path) { resolver.setConfiguredPort(n, path); });
    applyPorts(commandLine, [&](int n, const QString& path) { resolver.setCommandLinePort(n, path); });

    QCOMPARE(resolver.devicePathFor(port), expected);
}

void PortResolverTest::portOptionIsParsed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "COM1=/dev/ttyUSB0" << true << 1 << "/dev/ttyUSB0";
    QTest::newRow("lower case, two digits") << "com12=/dev/pts/3" << true << 12 << "/dev/pts/3";
    // Only the first '=' separates; later ones belong to the path.
    QTest::newRow("'=' inside the path") << "COM2=/dev/by-id/a=b" << true << 2 << "/dev/by-id/a=b";
    QTest::newRow("leading zero") << "COM07=/dev/ttyS6" << true << 7 << "/dev/ttyS6";
    // From here on, the port and path of invalid rows only fill their columns; the test does not
    // compare them.
    QTest::newRow("empty") << "" << false << 0 << "";
    QTest::newRow("no path") << "COM1" << false << 0 << "";
    QTest::newRow("empty path") << "COM1=" << false << 0 << "";
    QTest::newRow("no number") << "COM=/dev/ttyUSB0" << false << 0 << "";
    QTest::newRow("number 0") << "COM0=/dev/ttyUSB0" << false << 0 << "";
    QTest::newRow("negative number") << "COM-1=/dev/ttyUSB0" << false << 0 << "";
    QTest::newRow("space in the name") << "COM 1=/dev/ttyUSB0" << false << 0 << "";
    QTest::newRow("not a number") << "COMx=/dev/ttyUSB0" << false << 0 << "";
    // The number does not fit into a 32-bit int and must be refused, not wrapped into some other
    // port.
    QTest::newRow("too big a number") << "COM99999999999=/dev/ttyUSB0" << false << 0 << "";
    // The same numbers as meter-log's --port COMn and the settings' ports group.
    QTest::newRow("the highest port") << "COM255=/dev/ttyUSB0" << true << 255 << "/dev/ttyUSB0";
    QTest::newRow("past the highest port") << "COM256=/dev/ttyUSB0" << false << 0 << "";
    QTest::newRow("not a COM name") << "ttyUSB0=/dev/ttyUSB0" << false << 0 << "";
}

void PortResolverTest::portOptionIsParsed()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QFETCH(int, port);
    QFETCH(QString, path);

    const auto parsed = PortResolver::parsePortOption(value);
    QCOMPARE(parsed.has_value(), valid);
    // A refused option holds no value, so its parts may be read only in the valid rows.
    if (valid) {
        QCOMPARE(parsed->first, port);
        QCOMPARE(parsed->second, path);
    }
}

void PortResolverTest::windowsKeepsItsComNames()
{
    // Without the C++ escapes the name is \\.\COM1, the device form that Windows requires from
    // COM10 on; it is used for low numbers too.
    QCOMPARE(PortResolver::windowsDeviceName(1), QStringLiteral("\\\\.\\COM1"));
    QCOMPARE(PortResolver::windowsDeviceName(20), QStringLiteral("\\\\.\\COM20"));
#if defined(Q_OS_WIN)
    PortResolver resolver;
    // A mapping that would redirect COM3 to COM9 is set on purpose: on Windows the number alone
    // gives the name, so COM3 stays COM3.
    resolver.setCommandLinePort(3, QStringLiteral("COM9"));
    QCOMPARE(resolver.devicePathFor(3), QStringLiteral("\\\\.\\COM3"));
#endif
}

QTEST_GUILESS_MAIN(PortResolverTest)
#include "port_resolver_test.moc"
