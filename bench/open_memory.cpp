// open_memory: a recorded file opened as --open opens it, in the real main
// window's file trend window, offscreen. While the file is read, samples the
// resident memory every 50 ms and how late a 20 ms timer of the window's
// thread comes (a click waits as long); prints one JSON line:
//
//   rows, file_mib           the file's size
//   rss_kib_before           with the main window built and shown
//   rss_kib_peak/after       the most while reading, and once read
//   growth_mib               peak - before: the bound is 400 MiB
//   load_s                   from open to the chart drawn
//   worst_gap_ms             the longest the window's thread was busy
//   said                     the window's message
//
//   open_memory FILE

#include <cstdio>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "../measure/process_memory.h"
#include "console/main_window.h"
#include "trend/trend_window.h"

using namespace meter::console;
using meter::measure::residentKib;
using namespace meter::trend;

namespace {

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_memory FILE\n");
        return 2;
    }
    // The window remembers its choices: keep them out of the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);

    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    const long before = residentKib();
    long peak = before;

    QElapsedTimer clock;
    clock.start();
    TrendWindow* trend = window.openRecordedFile(path);
    qint64 lastTick = clock.elapsed();
    qint64 worstGap = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    QTimer sample;
    sample.setInterval(50);
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, residentKib()); });
    double loadSeconds = 0;
    QString said;
    unsigned long long rows = 0;
    QObject::connect(trend, &TrendWindow::fileLoaded, [&] {
        trend->refreshNow();
        said = trend->findChild<QLabel*>(QStringLiteral("trendMessage"))->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        rows = trend->series().readings();
        loadSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        peak = std::max(peak, residentKib());
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    tick.start();
    sample.start();
    app.exec();

    const long after = residentKib();
    std::printf("{\"rows\":%llu,\"file_mib\":%.1f,\"rss_kib_before\":%ld,\"rss_kib_peak\":%ld,\"rss_kib_after\":%ld,"
                "\"growth_mib\":%.1f,\"load_s\":%.2f,\"worst_gap_ms\":%lld,\"said\":\"%s\"}\n",
                rows,
                static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0), before, peak, after,
                static_cast<double>(peak - before) / 1024.0, loadSeconds, static_cast<long long>(worstGap),
                qPrintable(said));
    return 0;
}
