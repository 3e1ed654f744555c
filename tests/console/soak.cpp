// The soak run: reads the simulated meter back to back through the real
// window (the read button, the serial link and its reader thread, the reply
// assembler, the decoder, the Qt register table and the panels) as often as
// asked, and watches the process's resident memory. After a warm-up it must
// stay flat. Under AddressSanitizer, whose quarantine holds freed memory back
// on purpose, the resident size says nothing; LeakSanitizer at exit checks for
// leaks instead.
//
//   soak [READS]     50000 when not given
//
// Prints one line of figures; the exit status is 0 when every read was
// answered and shown, and memory stayed flat.


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "console/main_window.h"
#include "../../measure/process_memory.h"
#include "console/register_table_view.h"
#include "traffic/traffic_log.h"
#include "recording/trend_series.h"
#include "trend/trend_window.h"
#include "sim/pty_bus_server.h"

using namespace meter::console;
using namespace meter::measure;
using namespace meter::recording;
using namespace meter::sim;
using namespace meter::traffic;
using namespace meter::trend;
using namespace meter::link;
using namespace meter::protocol;

namespace {

/// Growth allowed after the warm-up. Qt's and the allocator's caches settle
/// within the first reads; a leak of even a few bytes a read over 50,000
/// reads ends far above this.
constexpr long kAllowedGrowthKiB = 4096;
constexpr int kReplyWaitMs = 10000;

template <typename T>
T* control(const MainWindow& window, const char* objectName)
{
    return window.findChild<T*>(QString::fromUtf8(objectName));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The connect stores its choices: into a folder of the run's own, never
    // into the settings of whoever runs it.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const long reads = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 50000;
    if (reads < 1) {
        std::fprintf(stderr, "usage: soak [READS]\n");
        return 2;
    }

    // Live values: every read brings new texts into the table and panels.
    BusOptions bus;
    bus.addresses = {1};
    bus.pacing = false;
    PtyBusServer server(bus);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "soak: the simulated meter did not start: %s\n", error.c_str());
        return 1;
    }

    long failed = 0;
    long baselineKiB = 0;
    long peakKiB = 0;
    std::size_t historyBytesAtBaseline = 0;
    std::size_t historyBytesAtEnd = 0;
    double seconds = 0;
    bool tableWhole = true;
    {
        ConsoleOptions options;
        options.link = meter::link::LinkSetup::fromEnvironment(QProcessEnvironment::systemEnvironment());
        options.commandLinePorts = {{1, QString::fromStdString(server.devicePath())}};
        MainWindow window(options);
        window.show();
        control<QPushButton>(window, "联机按钮")->click();
        if (!window.serialLink().isOpen()) {
            std::fprintf(stderr, "soak: the link did not open\n");
            return 1;
        }
        auto* readButton = control<QPushButton>(window, "读取数据");
        const auto* table = control<RegisterTableView>(window, "超级列表框1");
        const ReplyAssembler& assembler = window.replyAssembler();

        // Each read goes out as soon as the previous reply has been shown:
        // the byte that completes a frame is handled by the window first,
        // then here. A reply that does not come within the watchdog's time
        // counts as failed, and the next read follows.
        // Two stores grow by design: the traffic log until it holds its frames
        // (two a read), the trend history by a level of buckets each time the
        // readings double, and the readings the trend keeps for an export
        // (bounded, 88 bytes each). A long run warms up until the log is full
        // and allows the history's own growth; anything else that grows is a leak.
        const long logFullAfter = static_cast<long>(TrafficLog::kDefaultCapacity / 2) + 500;
        const long warmUp = reads >= 2 * logFullAfter ? logFullAfter : std::min(1000L, std::max(1L, reads / 10));
        const auto historyBytes = [&window] { return window.trendWindow().historyBytes(); };
        long done = 0;
        std::uint64_t shown = assembler.framesAccepted();
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        watchdog.setInterval(kReplyWaitMs);
        const auto nextRead = [&] {
            tableWhole = tableWhole && (done == 0 || table->rowCount() == 35);
            if (done == warmUp) {
                baselineKiB = peakKiB = residentKib();
                historyBytesAtBaseline = historyBytes();
            }
            else if (done > warmUp && done % 500 == 0)
                peakKiB = std::max(peakKiB, residentKib());
            if (done == reads) {
                loop.quit();
                return;
            }
            readButton->click();
            watchdog.start();
        };
        QObject::connect(&window.serialLink(), &SerialLink::byteReceived, &loop, [&] {
            if (assembler.framesAccepted() == shown)
                return;
            shown = assembler.framesAccepted();
            ++done;
            QMetaObject::invokeMethod(&loop, nextRead, Qt::QueuedConnection);
        });
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            ++failed;
            ++done;
            nextRead();
        });
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(&loop, nextRead, Qt::QueuedConnection);
        loop.exec();
        seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        peakKiB = std::max(peakKiB, residentKib());
        historyBytesAtEnd = historyBytes();
        failed += static_cast<long>(assembler.framesRejected());
        control<QPushButton>(window, "联机按钮")->click();
    }
    server.stop();

    const long historyGrowthKiB =
        static_cast<long>((std::max(historyBytesAtEnd, historyBytesAtBaseline) - historyBytesAtBaseline) / 1024);
    const long growthKiB = peakKiB - baselineKiB - historyGrowthKiB;
    std::printf("soak: reads=%ld failed=%ld seconds=%.1f reads_per_second=%.0f rss_after_warmup_kib=%ld "
                "rss_peak_kib=%ld history_growth_kib=%ld growth_kib=%ld%s\n",
                reads, failed, seconds, static_cast<double>(reads) / std::max(seconds, 0.001), baselineKiB, peakKiB,
                historyGrowthKiB, growthKiB, kUnderAddressSanitizer ? " (AddressSanitizer: growth not judged, LeakSanitizer checks)" : "");
    bool ok = failed == 0 && tableWhole;
    if (!tableWhole)
        std::fprintf(stderr, "soak: the table lost rows\n");
    if (!kUnderAddressSanitizer && growthKiB > kAllowedGrowthKiB) {
        std::fprintf(stderr, "soak: resident memory grew by %ld KiB after the warm-up (allowed %ld)\n", growthKiB,
                     kAllowedGrowthKiB);
        ok = false;
    }
    return ok ? 0 : 1;
}
