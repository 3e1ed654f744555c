// The real window on a line that plays a USB adapter (a made-up /sys, /dev
// and /proc, named to the link as the program names them, by
// METER_SYSTEM_ROOT, give the simulated bus's pseudo-terminal that name): the
// status bar says, with the fix, at every connect, when it is an FTDI adapter
// at its default latency timer and when another program has it open too.

#include <QLabel>
#include <QProcessEnvironment>
#include <QTest>

#include "console_fixture.h"
#include "link/link_setup.h"
#include "registers/text_language.h"
#include "../support/made_up_system.h"

using namespace meter::console;

class WindowAdapterTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void adapterNoticesAtEveryConnect_data();
    void adapterNoticesAtEveryConnect();

private:
    SettingsFile m_settings;
};

void WindowAdapterTest::adapterNoticesAtEveryConnect_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QByteArray>("latency");
    QTest::addColumn<QString>("holder");  ///< the program that has the port open beside us; empty: none
    QTest::addColumn<QString>("notice");  ///< the start of the status line; empty: no notice
    QTest::addColumn<QString>("fix");     ///< a part of the whole text
    using meter::registers::TextLanguage;
    const int chinese = static_cast<int>(TextLanguage::Chinese);
    const int english = static_cast<int>(TextLanguage::English);
    const QString tee = QStringLiteral("echo 1 | sudo tee ");
    QTest::newRow("Chinese, 16 ms") << chinese << QByteArray("16\n") << QString()
                                    << QStringLiteral("COM1 是 FTDI 适配器，延迟计时器为 16 ms") << tee;
    QTest::newRow("English, 16 ms") << english << QByteArray("16\n") << QString()
                                    << QStringLiteral("COM1 is an FTDI adapter with a latency timer of 16 ms") << tee;
    QTest::newRow("already at 1 ms") << english << QByteArray("1\n") << QString() << QString() << QString();
    QTest::newRow("Chinese, ModemManager beside us")
        << chinese << QByteArray("1\n") << QStringLiteral("ModemManager")
        << QStringLiteral("COM1 已打开，但 ModemManager（进程 4200000） 也打开了此端口") << QStringLiteral("sudo systemctl stop ModemManager");
    QTest::newRow("English, brltty beside us")
        << english << QByteArray("1\n") << QStringLiteral("brltty")
        << QStringLiteral("COM1 is open, but brltty (process 4200000) has the port open too") << QStringLiteral("sudo apt remove brltty");
    // Both: the other program is the worse news, and is said last.
    QTest::newRow("English, 16 ms and ModemManager")
        << english << QByteArray("16\n") << QStringLiteral("ModemManager")
        << QStringLiteral("COM1 is open, but ModemManager (process 4200000) has the port open too")
        << QStringLiteral("sudo systemctl stop ModemManager");
}

void WindowAdapterTest::adapterNoticesAtEveryConnect()
{
    QFETCH(int, language);
    QFETCH(QByteArray, latency);
    QFETCH(QString, holder);
    QFETCH(QString, notice);
    QFETCH(QString, fix);
    MadeUpSystem system;
    QVERIFY(system.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("METER_SYSTEM_ROOT"), system.root());
    FixtureSetup setup;
    setup.console.language = static_cast<meter::registers::TextLanguage>(language);
    setup.console.link = meter::link::LinkSetup::fromEnvironment(environment);
    bool played = false;
    setup.beforeWindow = [&](const std::string& device) {
        const QString node = QString::fromStdString(device);
        played = system.addUsbTty(QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), latency, deviceNumberOf(node)) &&
                 (holder.isEmpty() || system.addProcess(4200000 /* above any real pid: never ours */, holder, {node}));
    };
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    QVERIFY(played);

    for (int connect = 1; connect <= 2; ++connect) {
        console.click("联机按钮");
        QTRY_VERIFY(console.window().serialLink().isOpen());
        // A notice is longer than the status bar: what it is shows, the
        // whole of it with the fix is the label's tool tip.
        const auto* label = console.control<QLabel>("linkStatus");
        const QString shown = label->text();
        const QString whole = label->toolTip();
        if (notice.isEmpty()) {
            QVERIFY2(!whole.contains(QStringLiteral("FTDI")) && !whole.contains(QStringLiteral("sudo")), qPrintable(whole));
        } else {
            QVERIFY2(shown.startsWith(notice), qPrintable(shown));
            QVERIFY2(whole.startsWith(notice), qPrintable(whole));
            QVERIFY2(whole.contains(fix), qPrintable(whole));
            if (fix.startsWith(QStringLiteral("echo")))
                QVERIFY2(whole.contains(fix + system.path(QStringLiteral("sys/bus/usb-serial/devices/ttyUSB0/latency_timer"))),
                         qPrintable(whole));
        }
        console.click("联机按钮");
        QTRY_VERIFY(!console.window().serialLink().isOpen());
    }
}

QTEST_MAIN(WindowAdapterTest)
#include "window_adapter_test.moc"
