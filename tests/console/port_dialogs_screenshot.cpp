// How docs/ports-dialog.png and docs/line-settings-dialog.png are made: the
// Ports dialog with an adapter, two gateways and a refused URL, and the line
// settings of a slow gateway, grabbed into the two files named on the
// command line, in Chinese or, with `en`, in English. The settings file is
// kept in a temporary folder of its own. Not a test; run by hand:
//   QT_QPA_PLATFORM=offscreen build/tests/console/port_dialogs_screenshot PORTS.png LINE.png [en]

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include "console/line_settings_dialog.h"
#include "console/ports_dialog.h"
#include "language/language_switcher.h"
#include "link/port_resolver.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"

using namespace meter;
using namespace std::chrono_literals;

int main(int argc, char* argv[])
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const bool english = argc == 4 && QByteArray(argv[3]) == "en";
    if (argc != 3 && !english) {
        std::fprintf(stderr, "usage: port_dialogs_screenshot PORTS.png LINE.png [en]\n");
        return 2;
    }
    language::LanguageSwitcher languages;
    languages.setLanguage(english ? registers::TextLanguage::English : registers::TextLanguage::Chinese);

    settings::SettingsStore store;
    settings::PortSettings ports(store);
    link::PortResolver resolver([](const QString& path) {
        return path == QLatin1String("/dev/ttyUSB0") || path == QLatin1String("/dev/ttyACM0");
    });
    // The machine's own adapters, if any, as the console would list them.
    console::PortsDialog dialog(ports, resolver, link::SystemRoots{});
    dialog.portEdit(2)->setEditText(QStringLiteral("rtu+tcp://192.168.1.50:4001"));
    dialog.portEdit(3)->setEditText(QStringLiteral("tcp://gateway.local"));
    dialog.portEdit(4)->setEditText(QStringLiteral("rtu+tcp://192.168.1.51"));
    dialog.resize(820, 420);
    dialog.show();

    operation::BusTiming slow;
    slow.requestGap = 50ms;
    slow.openDelay = 500ms;
    slow.replyTimeout = 1500ms;
    console::LineSettingsDialog line(2, slow);
    line.show();

    app.processEvents();
    const bool saved = dialog.grab().save(QString::fromLocal8Bit(argv[1])) &&
                       line.grab().save(QString::fromLocal8Bit(argv[2]));
    return saved ? 0 : 1;
}
