// What the real window says about the line on the simulated meters: a read
// nobody answers, a run of bad checksums, a reply from another meter than the
// one asked, and values that no recent reply brought, drawn in grey.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include "console/channel_panel_view.h"
#include "console_fixture.h"
#include "widgets/message_label.h"
#include "console/register_table_view.h"
#include "widgets/stale_colour.h"

using namespace meter::console;
using namespace meter::widgets;
using namespace meter::operation;
using namespace meter::protocol;
using namespace meter::sim;

namespace {

constexpr int kWait = 10000;

QByteArray readRequest(int address)
{
    const RequestFrame frame = buildReadRequest(address);
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

QString alarm(ConsoleFixture& console)
{
    auto* label = console.control<MessageLabel>("lineAlarm");
    return label->isVisible() ? label->message() : QString();
}

QString port(ConsoleFixture& console)
{
    return QStringLiteral("COM%1").arg(console.window().serialLink().portNumber());
}

ChannelPanelView* panel(ConsoleFixture& console, int channel)
{
    return console.control<ChannelPanelView>(QByteArray("分组框" + QByteArray::number(channel)).constData());
}

/// Grey as drawn: the text colour of every value field of the panel.
bool panelGrey(ConsoleFixture& console, int channel)
{
    ChannelPanelView* view = panel(console, channel);
    int grey = 0;
    for (int line = 0; line < 6; ++line)
        grey += view->field(line)->palette().color(QPalette::Text) == staleTextColour() ? 1 : 0;
    if (grey != 0 && grey != 6)
        qWarning("panel %d: %d of 6 fields grey", channel, grey);
    return grey == 6;
}

bool tableGrey(ConsoleFixture& console)
{
    return console.table().palette().color(QPalette::Text) == staleTextColour();
}

/// Meter 1 alone on the line, with these faults, and the port open.
struct OneMeter {
    explicit OneMeter(const FaultOptions& faults) : console(setupWith(faults)) { console.click("联机按钮"); }

    static FixtureSetup setupWith(const FaultOptions& faults)
    {
        FixtureSetup setup;
        setup.bus = fastBus({1});
        setup.bus.faults = faults;
        return setup;
    }

    ConsoleFixture console;
};

/// One read, answered or not, once the line lets it out.
void readOnce(ConsoleFixture& console)
{
    const qsizetype before = console.wire().size();
    console.click("读取数据");
    QVERIFY(QTest::qWaitFor([&] { return console.wire().size() >= before + 8; }, kWait));
}

} // namespace

class WindowLineWatchTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void noReplyIsSaidAndCleared();
    void runOfBadChecksumsNamesTheCauses();
    void replyFromAnotherAddressIsRejected_data();
    void replyFromAnotherAddressIsRejected();
    void blankDeviceIdReadsNothing();
    void staleValuesAreGrey();
    void valuesGoGreyWhenTheLineCloses_data();
    void valuesGoGreyWhenTheLineCloses();

private:
    SettingsFile m_settings;
};

void WindowLineWatchTest::noReplyIsSaidAndCleared()
{
    OneMeter rig({.dropEvery = 1});
    ConsoleFixture& console = rig.console;
    QCOMPARE(alarm(console), QString());

    readOnce(console);
    // Said with the port, the address and the time, once a second has passed.
    const QRegularExpression said(QStringLiteral("^%1 地址 1 在 1000 ms 内无应答 \\(\\d\\d:\\d\\d:\\d\\d\\)$").arg(port(console)));
    QTRY_VERIFY_WITH_TIMEOUT(said.match(alarm(console)).hasMatch(), kWait);
    QCOMPARE(console.window().replyAssembler().framesAccepted(), 0u);

    // The next good reply clears it.
    console.bus().setFaults({});
    readOnce(console);
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), 1u, kWait);
    QCOMPARE(alarm(console), QString());
    QVERIFY(!console.control<QLabel>("lineAlarm")->isVisible());
}

void WindowLineWatchTest::runOfBadChecksumsNamesTheCauses()
{
    OneMeter rig({.corruptEvery = 1});
    ConsoleFixture& console = rig.console;
    for (std::uint64_t n = 1; n <= 3; ++n) {
        QCOMPARE(alarm(console), QString());
        readOnce(console);
        QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesRejected(), n, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    }
    const QString text = alarm(console);
    QVERIFY2(text.startsWith(port(console) + QStringLiteral(" 连续 3 次校验错误 (")), qPrintable(text));
    for (const char* cause : {"波特率", "接线", "主站"})
        QVERIFY2(text.contains(QString::fromUtf8(cause)), cause);
    QCOMPARE(console.table().rowCount(), 0);
}

void WindowLineWatchTest::replyFromAnotherAddressIsRejected_data()
{
    QTest::addColumn<int>("answering");

    QTest::newRow("0") << 0;
    QTest::newRow("4") << 4;
    QTest::newRow("247") << 247;
    QTest::newRow("255") << 255;
}

void WindowLineWatchTest::replyFromAnotherAddressIsRejected()
{
    QFETCH(int, answering);

    OneMeter rig({.replyAddress = answering});
    ConsoleFixture& console = rig.console;
    const ReplyAssembler& assembler = console.window().replyAssembler();
    // Nothing has been read yet.
    const QStringList designTexts = [&] {
        QStringList texts;
        for (int line = 0; line < ChannelPanelView::kLines; ++line)
            texts << panel(console, 1)->field(line)->text();
        return texts;
    }();

    readOnce(console);
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesRejected(), 1u, kWait);
    QCOMPARE(assembler.framesFromOtherAddress(), 1u);
    QCOMPARE(assembler.framesAccepted(), 0u);
    QCOMPARE(console.table().rowCount(), 0);
    for (int line = 0; line < ChannelPanelView::kLines; ++line)
        QCOMPARE(panel(console, 1)->field(line)->text(), designTexts[line]);
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 0 / 错误帧 1"));
    const QString text = alarm(console);
    QVERIFY2(text.startsWith(QStringLiteral("%1 地址 1 的请求收到地址 %2 的回复，已丢弃 (").arg(port(console)).arg(answering)),
             qPrintable(text));

    // The meter asked answers for itself: taken, and the alarm is over.
    console.bus().setFaults({});
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    readOnce(console);
    QTRY_COMPARE_WITH_TIMEOUT(assembler.framesAccepted(), 1u, kWait);
    QCOMPARE(console.table().rowCount(), 35);
    QCOMPARE(alarm(console), QString());
}

void WindowLineWatchTest::blankDeviceIdReadsNothing()
{
    // A kept setting of -1 leaves the device ID list blank.
    m_settings.write("[General]\nModbus_id=-1\n");
    ConsoleFixture console;
    QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QString());
    console.click("联机按钮");
    console.click("读取数据");
    QVERIFY(alarm(console).startsWith(QStringLiteral("设备ID 为空")));

    // The meter at 1 is read once a channel is ticked: only that is on the line.
    console.control<QCheckBox>("选择框1")->setChecked(true);
    console.click("读取数据");
    QTRY_COMPARE_WITH_TIMEOUT(console.window().replyAssembler().framesAccepted(), 1u, kWait);
    QCOMPARE(console.wire(), readRequest(1));
    QCOMPARE(alarm(console), QString());
}

void WindowLineWatchTest::staleValuesAreGrey()
{
    FixtureSetup setup;
    setup.bus = fastBus({1, 2});
    ConsoleFixture console(setup);
    auto* source = console.control<MessageLabel>("tableSource");
    // The design-time texts are not values.
    for (int channel = 1; channel <= 3; ++channel)
        QVERIFY(panelGrey(console, channel));
    QVERIFY(tableGrey(console));
    // No reply to name yet.
    QVERIFY(!source->isVisible());
    // Nothing ever writes the elapsed time.
    QCOMPARE(panel(console, 1)->field(6)->palette().color(QPalette::Text), staleTextColour());

    console.click("联机按钮");
    readOnce(console);
    QTRY_VERIFY_WITH_TIMEOUT(!panelGrey(console, 1), kWait);
    QVERIFY(!tableGrey(console));
    QVERIFY(panelGrey(console, 2) && panelGrey(console, 3));
    QVERIFY(QRegularExpression(QStringLiteral("^表格：地址 1 \\d\\d:\\d\\d:\\d\\d$")).match(source->message()).hasMatch());
    QCOMPARE(panel(console, 1)->field(6)->palette().color(QPalette::Text), staleTextColour());

    // Meter 1 falls silent. Reads the line holds back (it still awaits the
    // first one's reply) count as periods too: the third makes it grey.
    FaultOptions silent;
    silent.dropEvery = 1;
    console.bus().setFaults(silent);
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
    for (int period = 1; period <= 3; ++period) {
        QVERIFY(!panelGrey(console, 1) && !tableGrey(console));
        console.click("读取数据");
    }
    QVERIFY(panelGrey(console, 1));
    QVERIFY(tableGrey(console));
    QVERIFY(source->message().startsWith(QStringLiteral("表格：地址 1 ")));

    // And normal once it answers again.
    console.bus().setFaults({});
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.1"));
    console.click("自动读取选择框");
    QTRY_VERIFY_WITH_TIMEOUT(!panelGrey(console, 1) && !tableGrey(console), kWait);
    console.click("自动读取选择框");
}

void WindowLineWatchTest::valuesGoGreyWhenTheLineCloses_data()
{
    QTest::addColumn<bool>("operatorCloses");
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("operator disconnects") << true << false;
    QTest::newRow("line lost, no reconnect") << false << false;
    QTest::newRow("line lost, reopening") << false << true;
}

void WindowLineWatchTest::valuesGoGreyWhenTheLineCloses()
{
    QFETCH(bool, operatorCloses);
    QFETCH(bool, reconnect);
    FixtureSetup setup;
    setup.bus = fastBus({1});
    if (!operatorCloses)
        setup.bus.faults.hangUpAfter = 2; // the second reply, then the line is gone
    setup.console.reconnect = reconnect;
    ConsoleFixture console(setup);
    console.click("联机按钮");
    readOnce(console);
    QTRY_VERIFY_WITH_TIMEOUT(!panelGrey(console, 1), kWait);
    QVERIFY(!tableGrey(console));

    if (operatorCloses) {
        console.click("联机按钮");
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, kWait);
        console.click("读取数据");
    }
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Offline, 2 * kWait);
    // Well inside three periods: only the closed line makes them grey.
    QVERIFY(panelGrey(console, 1));
    QVERIFY(tableGrey(console));
}

QTEST_MAIN(WindowLineWatchTest)
#include "window_line_watch_test.moc"
