// The real window on a line that plays an FTDI adapter at its default
// latency timer (a made-up /sys gives the simulated bus's pseudo-terminal
// that name): the status bar says so, with the fix, at every connect.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "console_fixture.h"
#include "registers/text_language.h"

using namespace meter::console;

namespace {

bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

/// <sys>/dev/char/M:m for the device, a USB tty called ttyUSB0 whose port has
/// `latency` in latency_timer.
bool playFtdiAdapter(const QString& sys, const std::string& device, const QByteArray& latency)
{
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0)
        return false;
    const QString port = sys + QStringLiteral("/devices/usb1/1-1/1-1:1.0/ttyUSB0");
    const QString tty = sys + QStringLiteral("/class/tty/ttyUSB0");
    const QString number = QStringLiteral("%1/dev/char/%2:%3").arg(sys).arg(::major(info.st_rdev)).arg(::minor(info.st_rdev));
    return writeFile(port + QStringLiteral("/latency_timer"), latency) &&
           writeFile(tty + QStringLiteral("/uevent"), "DEVNAME=ttyUSB0\n") && QDir().mkpath(QFileInfo(number).path()) &&
           QFile::link(port, tty + QStringLiteral("/device")) && QFile::link(tty, number);
}

} // namespace

class WindowAdapterTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void latencyNoticeAtEveryConnect_data();
    void latencyNoticeAtEveryConnect();

private:
    SettingsFile m_settings;
};

void WindowAdapterTest::latencyNoticeAtEveryConnect_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QByteArray>("latency");
    QTest::addColumn<QString>("notice"); ///< the start of the status line; empty: no notice
    using meter::registers::TextLanguage;
    QTest::newRow("Chinese, 16 ms") << static_cast<int>(TextLanguage::Chinese) << QByteArray("16\n")
                                    << QStringLiteral("COM1 是 FTDI 适配器，延迟计时器为 16 ms");
    QTest::newRow("English, 16 ms") << static_cast<int>(TextLanguage::English) << QByteArray("16\n")
                                    << QStringLiteral("COM1 is an FTDI adapter with a latency timer of 16 ms");
    QTest::newRow("already at 1 ms") << static_cast<int>(TextLanguage::English) << QByteArray("1\n") << QString();
}

void WindowAdapterTest::latencyNoticeAtEveryConnect()
{
    QFETCH(int, language);
    QFETCH(QByteArray, latency);
    QFETCH(QString, notice);
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    FixtureSetup setup;
    setup.console.language = static_cast<meter::registers::TextLanguage>(language);
    setup.console.link.roots.sys = sys.path();
    bool played = false;
    setup.beforeWindow = [&](const std::string& device) { played = playFtdiAdapter(sys.path(), device, latency); };
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    QVERIFY(played);

    for (int connect = 1; connect <= 2; ++connect) {
        console.click("联机按钮");
        QTRY_VERIFY(console.window().serialLink().isOpen());
        // The notice is longer than the status bar: what it is shows, the
        // whole of it with the fix is the label's tool tip.
        const auto* label = console.control<QLabel>("linkStatus");
        const QString shown = label->text();
        const QString whole = label->toolTip();
        if (notice.isEmpty()) {
            QVERIFY2(!whole.contains(QStringLiteral("FTDI")), qPrintable(whole));
        } else {
            QVERIFY2(shown.startsWith(notice), qPrintable(shown));
            QVERIFY2(whole.startsWith(notice), qPrintable(whole));
            QVERIFY2(whole.contains(QStringLiteral("echo 1 | sudo tee ") + sys.path() +
                                    QStringLiteral("/bus/usb-serial/devices/ttyUSB0/latency_timer")),
                     qPrintable(whole));
        }
        console.click("联机按钮");
        QTRY_VERIFY(!console.window().serialLink().isOpen());
    }
}

QTEST_MAIN(WindowAdapterTest)
#include "window_adapter_test.moc"
