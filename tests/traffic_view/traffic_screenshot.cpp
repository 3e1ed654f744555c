// How docs/traffic.png is made: the window reads three paced simulated
// meters that drop, spoil and prefix some replies, with the traffic window
// open, and the traffic window is grabbed into the file named on the command
// line, in Chinese or, with `en`, in English. Not a test; run by hand:
//   QT_QPA_PLATFORM=offscreen build/tests/console/traffic_screenshot docs/traffic.png

#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include "../console/console_fixture.h"
#include "traffic_view/traffic_window.h"

using namespace meter::console;
using namespace meter::traffic_view;
using namespace meter::registers;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const bool english = argc == 3 && QByteArray(argv[2]) == "en";
    if (argc != 2 && !english) {
        std::fprintf(stderr, "usage: traffic_screenshot FILE.png [en]\n");
        return 2;
    }
    FixtureSetup setup;
    if (english)
        setup.console.language = TextLanguage::English;
    setup.bus.pacing = true;
    setup.bus.faults.corruptEvery = 5;
    setup.bus.faults.garbageBytes = 3;
    setup.bus.faults.garbageEvery = 7;
    setup.bus.faults.dropEvery = 11;
    ConsoleFixture console(setup);
    console.bus().setLiveValues(true);
    for (const char* name : {"选择框1", "选择框2", "选择框3"})
        console.click(name);
    console.click("联机按钮");
    console.control<QLineEdit>("隔几秒")->setText(QStringLiteral("0.2"));
    console.click("自动读取选择框");
    console.window().openTraffic();
    TrafficWindow& traffic = *console.window().trafficWindow();
    traffic.resize(1180, 640);

    const QString path = QString::fromLocal8Bit(argv[1]);
    int status = 1;
    QTimer::singleShot(16000, &app, [&] {
        status = traffic.grab().save(path) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}
