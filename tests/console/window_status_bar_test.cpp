// The real window's status bar when two messages want its width: the most
// important and newest is shown whole, the port's state keeps its message,
// and a message whose condition ended goes.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include "console_fixture.h"
#include "link/link_status.h"
#include "text_fit.h"
#include "widgets/message_label.h"
#include "widgets/status_line_label.h"

using namespace meter::console;
using namespace meter::link;
using namespace meter::operation;
using namespace meter::widgets;
using meter::registers::TextLanguage;

namespace {

constexpr int kWait = 10000;

struct Bar {
    explicit Bar(ConsoleFixture& console)
        : link(*console.control<StatusLineLabel>("linkStatus")), alarm(*console.control<MessageLabel>("lineAlarm")),
          statusBar(*console.window().statusBar())
    {
    }
    /// The port's message stands whole; only its device path may be shortened.
    bool linkMessageWhole() const
    {
        const QString message = link.line().message;
        return link.isVisible() && !message.isEmpty() &&
               (link.text() == link.line().text() || link.text().startsWith(message + QStringLiteral(" (")));
    }
    StatusLineLabel& link;
    MessageLabel& alarm;
    QStatusBar& statusBar;
};

} // namespace

class WindowStatusBarTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void portStateBesideANoReply_data();
    void portStateBesideANoReply();
    void cablePullSaysWhyAndDropsTheStaleAlarm_data();
    void cablePullSaysWhyAndDropsTheStaleAlarm();
    void aNoteLeavesThePortStateInSight_data();
    void aNoteLeavesThePortStateInSight();

private:
    SettingsFile m_settings;
};

void WindowStatusBarTest::portStateBesideANoReply_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void WindowStatusBarTest::portStateBesideANoReply()
{
    QFETCH(bool, english);
    FixtureSetup setup;
    setup.bus = fastBus({1});
    if (english)
        setup.console.language = TextLanguage::English;
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    Bar bar(console);
    auto* deviceId = console.control<QComboBox>("设备ID");
    deviceId->setCurrentIndex(1); // address 2: no meter there
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_VERIFY_WITH_TIMEOUT(!bar.alarm.message().isEmpty(), kWait);

    // Both said whole side by side, at the window's fixed width.
    QVERIFY(bar.alarm.isVisible());
    QCOMPARE(bar.alarm.text(), bar.alarm.message());
    QVERIFY2(bar.linkMessageWhole(), qPrintable(bar.link.text()));
    QVERIFY(bar.link.geometry().right() < bar.alarm.geometry().left());
    QStringList faults;
    QTRY_VERIFY2((faults = unfitTexts(&bar.statusBar)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // A reply ends the no-reply message; the port's message gets its room back.
    deviceId->setCurrentIndex(0);
    console.click("读取数据");
    QTRY_VERIFY_WITH_TIMEOUT(bar.alarm.message().isEmpty(), kWait);
    QTRY_VERIFY(!bar.alarm.isVisible());
    QTRY_VERIFY2(bar.link.text() == bar.link.line().text(), qPrintable(bar.link.text()));
}

void WindowStatusBarTest::cablePullSaysWhyAndDropsTheStaleAlarm_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void WindowStatusBarTest::cablePullSaysWhyAndDropsTheStaleAlarm()
{
    QFETCH(bool, english);
    FixtureSetup setup;
    setup.console.reconnect = false;
    if (english)
        setup.console.language = TextLanguage::English;
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    Bar bar(console);
    console.control<QComboBox>("设备ID")->setCurrentIndex(3); // address 4: silent
    console.click("联机按钮");
    console.click("读取数据");
    QTRY_VERIFY_WITH_TIMEOUT(!bar.alarm.message().isEmpty(), kWait);

    console.bus().stop(); // the cable pulled
    QTRY_COMPARE_WITH_TIMEOUT(console.window().serialLink().lastStatus().kind, LinkStatus::Kind::DeviceLost, kWait);
    const LinkStatus status = console.window().serialLink().lastStatus();
    // Why the link went is in the text itself, not only in a tool tip ...
    QVERIFY2(!status.reason.isEmpty(), "the link gave no reason");
    QTRY_VERIFY2(bar.linkMessageWhole(), qPrintable(bar.link.text()));
    QCOMPARE(bar.link.line().message, statusLine(status).message);
    // ... and the no-reply of a line that is gone no longer stands beside it.
    QTRY_VERIFY(bar.alarm.message().isEmpty());
    QVERIFY(!bar.alarm.isVisible());
    QStringList faults;
    QTRY_VERIFY2((faults = unfitTexts(&bar.statusBar)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void WindowStatusBarTest::aNoteLeavesThePortStateInSight_data()
{
    cablePullSaysWhyAndDropsTheStaleAlarm_data();
}

void WindowStatusBarTest::aNoteLeavesThePortStateInSight()
{
    // The note on an interval shorter than a read's time on the line comes
    // and goes beside the port's state and the counts, never over them.
    QFETCH(bool, english);
    FixtureSetup setup;
    if (english)
        setup.console.language = TextLanguage::English;
    ConsoleFixture console(setup);
    QVERIFY(console.isServing());
    Bar bar(console);
    auto& note = *console.control<MessageLabel>("statusNote");
    auto& counts = *console.control<QLabel>("frameCounts");
    console.click("联机按钮");
    QTRY_VERIFY2(bar.linkMessageWhole(), qPrintable(bar.link.text()));
    QVERIFY(note.message().isEmpty());

    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.01"));
    console.click("自动读取选择框");
    QTRY_VERIFY_WITH_TIMEOUT(!note.message().isEmpty(), kWait);
    QVERIFY2(note.message().contains(english ? QStringLiteral("0.0") : QStringLiteral("间隔短于")), qPrintable(note.message()));
    QTRY_VERIFY(note.isVisible() && !note.text().isEmpty());
    QVERIFY2(bar.linkMessageWhole(), qPrintable(bar.link.text()));
    QVERIFY(bar.link.geometry().right() < note.geometry().left());
    QVERIFY(counts.isVisible() && !counts.text().isEmpty());
    QVERIFY(bar.statusBar.currentMessage().isEmpty());
    QStringList faults;
    QTRY_VERIFY2((faults = unfitTexts(&bar.statusBar)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // An interval the line keeps up with takes the note away.
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("1"));
    QTRY_VERIFY(note.message().isEmpty());
    QTRY_VERIFY(!note.isVisible());
    QVERIFY2(bar.linkMessageWhole(), qPrintable(bar.link.text()));
    console.click("自动读取选择框");
}

QTEST_MAIN(WindowStatusBarTest)
#include "window_status_bar_test.moc"
