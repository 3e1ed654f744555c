// meter-log on simulated meters whose pseudo-terminal a made-up system
// (METER_SYSTEM_ROOT) names a USB adapter: it says on standard error, once,
// with the fix, when the adapter is an FTDI one at a slow latency timer and
// when another program has the port open beside it, and logs on as without.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <QString>

#include "logger_fixture.h"
#include "../support/made_up_system.h"

namespace {

// Above the kernel's largest pid (2^22): never this test's own, nor the
// program's, which the lookup rightly passes over. A real pid such as 812
// was, now and then, the program's own.
constexpr long kHolderPid = 4200000;

TEST(LoggerUsbAdapter, SaysTheAdapterNoticesOnceAndLogsOn)
{
    struct Case {
        const char* name;
        QByteArray latency;
        QString holder;          ///< the program with the port open beside us; empty: none
        bool latencyNotice;
        std::string holderNamed; ///< empty: no notice of another program
        std::string advice;      ///< a part of the advice for it; empty: none
    };
    const std::vector<Case> cases{
        {"FTDI at its default 16 ms", "16\n", {}, true, {}, {}},
        {"FTDI already at 1 ms", "1\n", {}, false, {}, {}},
        {"ModemManager beside us", "1\n", QStringLiteral("ModemManager"), false, "ModemManager（进程 4200000）",
         "sudo systemctl stop ModemManager"},
        {"brltty beside us", "1\n", QStringLiteral("brltty"), false, "brltty（进程 4200000）", "sudo apt remove brltty"},
        {"another program beside us, at 16 ms", "16\n", QStringLiteral("cutecom"), true, "cutecom（进程 4200000）", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerFixture f;
        ASSERT_TRUE(f.startBus({1, 2}));
        MadeUpSystem system;
        ASSERT_TRUE(system.isValid());
        const QString device = QString::fromStdString(f.bus().devicePath());
        ASSERT_TRUE(system.addUsbTty(QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), c.latency,
                                     deviceNumberOf(device)));
        if (!c.holder.isEmpty()) {
            ASSERT_TRUE(system.addProcess(kHolderPid, c.holder, {QStringLiteral("/dev/null"), device}));
        }

        const std::string root = system.root().toStdString();
        const auto run = f.run({"--port", f.link(), "--meters", "1,2", "--interval", "0.1", "--csv", f.file("a.csv")},
                               {"METER_SYSTEM_ROOT=" + root, "METER_SERIAL_LOCK_DIR=" + root + "/locks"});
        ASSERT_TRUE(run->waitForErr("已打开", kWait)) << run->err();
        ASSERT_TRUE(eventually([&] { return readCsv(f.file("a.csv")).rows.size() >= 6; })) << run->err();
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0);

        const std::string err = run->err();
        const std::string tee = "echo 1 | sudo tee " + root + "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
        EXPECT_EQ(countOf(err, "是 FTDI 适配器"), c.latencyNotice ? 1 : 0) << err;
        EXPECT_EQ(countOf(err, "延迟计时器为 16 ms"), c.latencyNotice ? 1 : 0) << err;
        EXPECT_EQ(countOf(err, tee), c.latencyNotice ? 1 : 0) << err;
        EXPECT_EQ(countOf(err, "也打开了此端口"), c.holderNamed.empty() ? 0 : 1) << err;
        if (!c.holderNamed.empty()) {
            EXPECT_NE(err.find(f.link() + " 已打开，但 " + c.holderNamed + " 也打开了此端口"), std::string::npos) << err;
            if (c.advice.empty()) {
                EXPECT_EQ(countOf(err, "sudo"), c.latencyNotice ? 1 : 0) << err;
            } else {
                EXPECT_EQ(countOf(err, c.advice), 1) << err;
            }
        }
        const CsvFile file = readCsv(f.file("a.csv"));
        EXPECT_EQ(file.badLines, 0);
        EXPECT_GE(file.rows.size(), 6u);
    }
}

} // namespace
