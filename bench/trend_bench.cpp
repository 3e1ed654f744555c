// trend_bench: the trend window under a day of readings. Three simulated
// meters (the simulator's own meters, ticked without pacing, 87 ms apart as at
// the line's full rate, round robin) give N replies; each becomes a Reading
// as in the console and goes into a live TrendWindow. Prints one JSON line:
//
//   feed_us_per_reading   adding one reading to the window's history
//   rss_kib_before/after  resident memory with the window built and shown,
//                         before and after the readings; history_mib the growth
//   repaint_ms_*          one refresh of the window at W px wide: the columns
//                         of every series sampled from the history and the plot
//                         drawn, each after one more reading (following, span
//                         "all" and then 24 h), and while panning a paused view
//
//   trend_bench [--readings N] [--width W] [--repaints R]

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include "cycle_stats.h"
#include "../measure/process_memory.h"
#include "protocol/reply_frame.h"
#include "recording/reading_from_frame.h"
#include "settings/settings_store.h"
#include "sim/simulated_meter.h"
#include "trend/trend_window.h"

using meter::measure::residentKib;
using namespace meter::protocol;
using namespace meter::recording;
using namespace meter::settings;
using namespace meter::sim;
using namespace meter::trend;

namespace {

constexpr std::int64_t kReadingSpacingMs = 87;

/// The readings the console would make of three meters read in turn.
class MeterFeed {
public:
    explicit MeterFeed(std::int64_t startMs) : m_nowMs(startMs)
    {
        for (int address = 1; address <= 3; ++address)
            m_meters.emplace_back(address, address - 1);
    }

    Reading next()
    {
        SimulatedMeter& meter = m_meters[m_turn];
        m_turn = (m_turn + 1) % m_meters.size();
        meter.tick(static_cast<double>(kReadingSpacingMs * 3) / 1000.0);
        const std::vector<std::uint8_t> reply = buildReadReply(meter.address(), meter.registers());
        std::array<std::uint8_t, 75> frame{};
        std::copy(reply.begin(), reply.end(), frame.begin());
        m_nowMs += kReadingSpacingMs;
        return readingFromFrame(frame, m_nowMs, m_nowMs);
    }

    std::int64_t nowMs() const { return m_nowMs; }

private:
    std::vector<SimulatedMeter> m_meters;
    std::size_t m_turn = 0;
    std::int64_t m_nowMs;
};

template <typename Step>
std::vector<double> timeRefreshes(TrendWindow& window, int count, Step step)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        step(i);
        QElapsedTimer timer;
        timer.start();
        window.refreshNow();
        window.plot()->repaint(); // onto the window, not only into the plot's buffer
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    long long readings = 1'000'000;
    int width = 1920;
    int repaints = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--readings")
            readings = std::atoll(argv[i + 1]);
        else if (arg == "--width")
            width = std::atoi(argv[i + 1]);
        else if (arg == "--repaints")
            repaints = std::atoi(argv[i + 1]);
        else {
            std::cerr << "usage: trend_bench [--readings N] [--width W] [--repaints R]\n";
            return 2;
        }
    }

    // The window remembers its choices: keep them out of the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    SettingsStore settings;
    TrendWindow window(TrendWindow::Mode::Live, settings);
    window.resize(width, 1080);
    window.show();
    QCoreApplication::processEvents();
    window.hide(); // fed hidden, as before the operator opens it: no refreshes
    const long rssBefore = residentKib();

    MeterFeed feed(1'766'390'400'000);
    QElapsedTimer feedTimer;
    feedTimer.start();
    for (long long i = 0; i < readings; ++i)
        window.addReading(feed.next());
    const double feedUs = static_cast<double>(feedTimer.nsecsElapsed()) / 1e3 / static_cast<double>(readings);
    const long rssAfter = residentKib();

    window.show();
    QCoreApplication::processEvents();
    auto* span = window.findChild<QComboBox*>(QStringLiteral("trendSpan"));
    span->setCurrentIndex(static_cast<int>(TrendViewport::Span::All));
    const auto addOne = [&](int) { window.addReading(feed.next()); };
    const std::vector<double> all = timeRefreshes(window, repaints, addOne);
    span->setCurrentIndex(static_cast<int>(TrendViewport::Span::OneDay));
    const std::vector<double> day = timeRefreshes(window, repaints, addOne);
    // Paused a day back, stepping an hour at a time.
    QCPAxis* time = window.plot()->axisRect(0)->axis(QCPAxis::atBottom);
    const std::vector<double> pan = timeRefreshes(window, repaints, [&](int) {
        time->setRange(time->range().lower - 3600.0 / 8, time->range().upper - 3600.0 / 8);
    });

    std::vector<double> drawOnly;
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.plot()->replot();
        window.plot()->repaint();
        drawOnly.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> every = all;
    every.insert(every.end(), day.begin(), day.end());
    every.insert(every.end(), pan.begin(), pan.end());
    bench::JsonLine json;
    json.text("tool", "trend_bench")
        .integer("readings", readings)
        .integer("width_px", window.plot()->width())
        .number("feed_us_per_reading", feedUs)
        .integer("rss_kib_before", rssBefore)
        .integer("rss_kib_after", rssAfter)
        .number("history_mib", static_cast<double>(rssAfter - rssBefore) / 1024.0)
        .number("repaint_ms_p50", bench::percentile(every, 50))
        .number("repaint_ms_p99", bench::percentile(every, 99))
        .number("repaint_ms_max", bench::percentile(every, 100))
        .number("repaint_all_ms_p99", bench::percentile(all, 99))
        .number("repaint_24h_ms_p99", bench::percentile(day, 99))
        .number("repaint_pan_ms_p99", bench::percentile(pan, 99))
        .number("draw_only_ms_p99", bench::percentile(drawOnly, 99));
    std::cout << json.str() << std::endl;
    return 0;
}
