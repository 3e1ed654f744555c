// The two small widgets' worth of behaviour the window relies on: the timer's
// period rules and the indicator's colours.

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "widgets/link_indicator.h"
#include "console/period_timer.h"

using namespace meter::console;
using namespace meter::widgets;
using namespace meter::operation;

class ConsolePartsTest : public QObject {
    Q_OBJECT

private slots:
    void periodRules();
    void ticksRepeat();
    void indicatorColours_data();
    void indicatorColours();
};

void ConsolePartsTest::periodRules()
{
    PeriodTimer timer;
    QVERIFY(!timer.isRunning());
    QCOMPARE(timer.period(), 0);

    timer.setPeriod(60000);
    QVERIFY(timer.isRunning());
    QCOMPARE(timer.period(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(timer.remainingTime() < 60000 - 50, 10000);

    // The same period again keeps the phase; a restart would start from 60000.
    const int before = timer.remainingTime();
    timer.setPeriod(60000);
    QVERIFY(timer.remainingTime() <= before);

    timer.setPeriod(120000);
    QCOMPARE(timer.period(), 120000);
    QVERIFY(timer.remainingTime() > 60000);

    timer.setPeriod(-5);
    QVERIFY(!timer.isRunning());
    QCOMPARE(timer.period(), 0);

    // Stopped, the old period starts it again.
    timer.setPeriod(120000);
    QVERIFY(timer.isRunning());
    timer.setPeriod(0);
    QVERIFY(!timer.isRunning());
}

void ConsolePartsTest::ticksRepeat()
{
    PeriodTimer timer;
    QSignalSpy ticks(&timer, &PeriodTimer::ticked);
    timer.setPeriod(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    timer.setPeriod(0);
    QVERIFY(!timer.isRunning());
}

void ConsolePartsTest::indicatorColours_data()
{
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<QRgb>("fill");
    QTest::newRow("Unopened black") << LinkState::Unopened << qRgb(0x00, 0x00, 0x00);
    QTest::newRow("Offline gray") << LinkState::Offline << qRgb(0x80, 0x80, 0x80);
    QTest::newRow("Ready green") << LinkState::Ready << qRgb(0x00, 0xFF, 0x00);
    QTest::newRow("Awaiting red") << LinkState::Awaiting << qRgb(0xFF, 0x00, 0x00);
}

void ConsolePartsTest::indicatorColours()
{
    QFETCH(LinkState, state);
    QFETCH(QRgb, fill);

    LinkIndicator indicator;
    QCOMPARE(indicator.objectName(), QStringLiteral("外形框1"));
    QCOMPARE(indicator.linkState(), LinkState::Unopened);
    indicator.resize(20, 20);
    indicator.setLinkState(state);
    QCOMPARE(indicator.linkState(), state);

    const QImage image = indicator.grab().toImage();
    QCOMPARE(image.pixel(10, 10) & 0xFFFFFF, fill & 0xFFFFFF);
    // The outline is black whatever the fill: the top of the circle is dark.
    QVERIFY2(qGray(image.pixel(10, 0)) < 0x60, qPrintable(QString::number(image.pixel(10, 0), 16)));
    QVERIFY2(qGray(image.pixel(0, 10)) < 0x60, qPrintable(QString::number(image.pixel(0, 10), 16)));
}

QTEST_MAIN(ConsolePartsTest)
#include "console_parts_test.moc"
