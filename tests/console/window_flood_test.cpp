// A line that brings random bytes as fast as a pseudo-terminal carries them
// (tens of MB a second) for five seconds: the window keeps answering clicks,
// its memory stays bounded, the status bar says what the line does, and the
// close button closes.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "console_fixture.h"
#include "../../measure/process_memory.h"
#include "../support/serial_pty.h"
#include "widgets/status_line_label.h"

using namespace meter::widgets;
using namespace meter::measure;
using namespace meter::link;
using namespace meter::operation;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kFloodMs = 5000;
// A broken delivery (the whole queue in one turn) makes nearly every click wait
// seconds; a busy machine makes single clicks slow now and then. The median
// tells the two apart, the slowest only catches a window that stopped.
constexpr qint64 kMedianAnswerMs = 500;
constexpr qint64 kSlowestAnswerMs = 5000;


/// A click as the window system delivers it: through the event queue, so it
/// waits behind whatever the event loop is busy with.
void postClick(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

/// Writes pseudo-random bytes into the line from its own thread until stopped.
class Flood {
public:
    explicit Flood(SerialPty& line)
        : m_thread([this, &line] {
              QByteArray block(64 * 1024, '\0');
              std::uint32_t state = 2463534242u;
              while (!m_stop) {
                  for (char& byte : block) {
                      state ^= state << 13;
                      state ^= state >> 17;
                      state ^= state << 5;
                      byte = static_cast<char>(state);
                  }
                  if (line.write(block, 200))
                      m_written += static_cast<std::uint64_t>(block.size());
              }
          })
    {
    }
    ~Flood() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::uint64_t written() const { return m_written; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_written{0};
    std::thread m_thread;
};

} // namespace

class WindowFloodTest : public QObject {
    Q_OBJECT
private slots:
    void floodLeavesTheWindowAnswering();
};

void WindowFloodTest::floodLeavesTheWindowAnswering()
{
    SerialPty line;
    QVERIFY(line.isValid());
    FixtureSetup setup;
    setup.mapAllPorts = false;
    setup.console.commandLinePorts = {{1, line.slavePath()}};
    ConsoleFixture console(setup);
    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    auto* channel = console.control<QCheckBox>("选择框1");
    QVERIFY(channel);

    const long residentBefore = residentKib();
    long residentPeak = residentBefore;
    int clicksAnswered = 0;
    std::vector<qint64> answersMs;
    Flood flood(line);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < kFloodMs) {
        const bool wasChecked = channel->isChecked();
        QElapsedTimer answer;
        answer.start();
        postClick(channel);
        QTRY_VERIFY_WITH_TIMEOUT(channel->isChecked() != wasChecked, kWaitMs);
        answersMs.push_back(answer.elapsed());
        ++clicksAnswered;
        residentPeak = std::max(residentPeak, residentKib());
    }
    QVERIFY(flood.written() > 10'000'000u); // far beyond any meter
    QVERIFY(clicksAnswered > 1);
    // A slice of bytes per turn answers a click in tens of milliseconds here;
    // delivering the queue whole takes seconds. The bound leaves room for a
    // busy machine and the sanitizers.
    std::sort(answersMs.begin(), answersMs.end());
    const qint64 medianAnswerMs = answersMs[answersMs.size() / 2];
    const qint64 slowestAnswerMs = answersMs.back();
    QVERIFY2(medianAnswerMs < kMedianAnswerMs,
             qPrintable(QStringLiteral("half the clicks took %1 ms or more").arg(medianAnswerMs)));
    QVERIFY2(slowestAnswerMs < kSlowestAnswerMs, qPrintable(QStringLiteral("a click took %1 ms").arg(slowestAnswerMs)));
    const long grown = residentPeak - residentBefore;
    // Under AddressSanitizer only the bound on the queue (drops counted) shows it.
    if (!kUnderAddressSanitizer)
        QVERIFY2(grown < 50 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));

    const LinkStatus status = console.window().serialLink().lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Flooded);
    // The label may shorten the line to its width; it holds it whole.
    QCOMPARE(console.control<StatusLineLabel>("linkStatus")->line().text(), statusText(status));

    // The close button, still under the flood.
    postClick(console.control<QPushButton>("联机按钮"));
    QTRY_VERIFY_WITH_TIMEOUT(!console.window().serialLink().isOpen(), kWaitMs);
    QCOMPARE(console.connectCaption(), QStringLiteral("联机"));
    flood.stop();
}

QTEST_MAIN(WindowFloodTest)
#include "window_flood_test.moc"
