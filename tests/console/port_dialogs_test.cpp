// The Ports dialog and the line-settings dialog: what the operator picks or
// types lands in the settings file and the resolver, a mapping the link
// would refuse stops the dialog with the reason beside its row, and the line
// settings come back as set.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include "console/line_settings_dialog.h"
#include "console/ports_dialog.h"
#include "link/port_resolver.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "widgets/port_combo_box.h"

using namespace meter;
using namespace std::chrono_literals;

class PortDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void presentAdaptersAreOffered();
    void aRefusedRowStopsTheDialogWithItsReason_data();
    void aRefusedRowStopsTheDialogWithItsReason();
    void lineSettingsComeBackAsSet();
    void thePortBoxSaysWhatItsNumberOpens();
};

namespace {

link::PortResolver fakeResolver()
{
    return link::PortResolver([](const QString& path) {
        return path == QLatin1String("/dev/ttyUSB0") || path == QLatin1String("/dev/ttyACM1");
    });
}

/// A made-up /dev and /sys: an FTDI adapter that udev named in by-id, and a
/// CDC ACM device that it did not.
struct FakeTree {
    QTemporaryDir dir;
    link::SystemRoots roots{dir.filePath(QStringLiteral("sys")), dir.filePath(QStringLiteral("dev")), {}};
    QString byId = dir.filePath(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));

    bool make()
    {
        QDir root(dir.path());
        if (!root.mkpath(QStringLiteral("dev/serial/by-id")) || !root.mkpath(QStringLiteral("sys/class/tty/ttyACM1")))
            return false;
        for (const char* node : {"dev/ttyUSB0", "dev/ttyACM1"}) {
            QFile file(dir.filePath(QLatin1String(node)));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return QFile::link(QStringLiteral("../../ttyUSB0"), byId);
    }
};

} // namespace

void PortDialogsTest::init()
{
    QFile::remove(settings::SettingsStore::location());
    QDir().mkpath(QFileInfo(settings::SettingsStore::location()).absolutePath());
}

void PortDialogsTest::presentAdaptersAreOffered()
{
    FakeTree tree;
    QVERIFY(tree.make());
    settings::SettingsStore store;
    settings::PortSettings ports(store);
    link::PortResolver resolver = fakeResolver();
    console::PortsDialog dialog(ports, resolver, tree.roots);
    QComboBox* edit = dialog.portEdit(3);
    QStringList offered;
    for (int i = 0; i < edit->count(); ++i)
        offered << edit->itemData(i).toString();
    // The link's list, the by-id name where udev made one.
    QCOMPARE(offered, (QStringList{QString(), tree.roots.dev + QStringLiteral("/ttyACM1"), tree.byId}));
    // An empty row says what the number opens without a mapping.
    QVERIFY2(dialog.portNote(1)->text().contains(QLatin1String("/dev/ttyUSB0")), qPrintable(dialog.portNote(1)->text()));
    QVERIFY2(dialog.portNote(3)->text().contains(QLatin1String("/dev/ttyS2")), qPrintable(dialog.portNote(3)->text()));

    // Each row asks for its own number's line settings.
    QSignalSpy asked(&dialog, &console::PortsDialog::lineSettingsRequested);
    dialog.lineButton(7)->click();
    dialog.lineButton(20)->click();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(0).at(0).toInt(), 7);
    QCOMPARE(asked.at(1).at(0).toInt(), 20);

    // Picking an adapter puts its path in the box; typing the node of one
    // that has a by-id name stores that name. OK stores both.
    edit->setCurrentIndex(2);
    emit edit->activated(2);
    QCOMPARE(edit->currentText(), tree.byId);
    dialog.portEdit(4)->setEditText(tree.roots.dev + QStringLiteral("/ttyUSB0"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ports.mapping(3), tree.byId);
    QCOMPARE(resolver.devicePathFor(3), tree.byId);
    QCOMPARE(ports.mapping(4), tree.byId);
    QCOMPARE(resolver.devicePathFor(4), tree.byId);
}

void PortDialogsTest::aRefusedRowStopsTheDialogWithItsReason_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refusal");
    using R = link::LinkAddress::Refusal;
    QTest::newRow("rtu+tcp without port") << "rtu+tcp://gw" << int(R::NoPort);
    QTest::newRow("other scheme") << "udp://gw:502" << int(R::UnknownScheme);
    QTest::newRow("port too big") << "tcp://gw:70000" << int(R::BadPort);
    QTest::newRow("no host") << "tcp://:502" << int(R::NoHost);
    QTest::newRow("bare ipv6") << "tcp://::1:502" << int(R::BadHost);
}

void PortDialogsTest::aRefusedRowStopsTheDialogWithItsReason()
{
    QFETCH(QString, text);
    QFETCH(int, refusal);
    settings::SettingsStore store;
    settings::PortSettings ports(store);
    link::PortResolver resolver = fakeResolver();
    console::PortsDialog dialog(ports, resolver, link::SystemRoots{});
    dialog.show();
    dialog.portEdit(2)->setEditText(QStringLiteral("tcp://127.0.0.1:1502"));
    dialog.portEdit(6)->setEditText(text);
    const QString reason = console::PortsDialog::refusalText(link::LinkAddress::Refusal(refusal));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(dialog.portNote(6)->text(), reason);
    QVERIFY(dialog.portNote(2)->text().isEmpty());

    // OK leaves the dialog open and stores no row, not even the good one.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QCOMPARE(ports.mapping(2), QString());
    QCOMPARE(ports.mapping(6), QString());
    QCOMPARE(resolver.devicePathFor(2), QStringLiteral("/dev/ttyACM1")); // its fallback, as before

    // Mended, it goes through.
    dialog.portEdit(6)->setEditText(QStringLiteral("rtu+tcp://[::1]:4001"));
    QVERIFY(dialog.portNote(6)->text().isEmpty());
    dialog.accept();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(settings::PortSettings(store).mapping(2), QStringLiteral("tcp://127.0.0.1:1502"));
    QCOMPARE(settings::PortSettings(store).mapping(6), QStringLiteral("rtu+tcp://[::1]:4001"));
    QCOMPARE(resolver.devicePathFor(6), QStringLiteral("rtu+tcp://[::1]:4001"));
}

void PortDialogsTest::lineSettingsComeBackAsSet()
{
    operation::BusTiming stored;
    stored.requestGap = 40ms;
    stored.openDelay = 2000ms;
    stored.replyTimeout = 500ms;
    console::LineSettingsDialog dialog(4, stored);
    QVERIFY(dialog.windowTitle().contains(QLatin1String("COM4")));
    QCOMPARE(dialog.pauseBox()->value(), 40);
    QCOMPARE(dialog.openDelayBox()->value(), 2000);
    QCOMPARE(dialog.replyTimeoutBox()->value(), 500);
    QCOMPARE(dialog.timing(), stored);

    // The boxes hold the line's bounds: no time-out below a reply's length.
    dialog.replyTimeoutBox()->setValue(5);
    QCOMPARE(dialog.timing().replyTimeout, operation::BusTiming::kShortestReplyTimeout);
    dialog.pauseBox()->setValue(-1);
    QCOMPARE(dialog.timing().requestGap, 0ms);

    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    buttons->button(QDialogButtonBox::RestoreDefaults)->click();
    QCOMPARE(dialog.timing(), operation::BusTiming());
}

void PortDialogsTest::thePortBoxSaysWhatItsNumberOpens()
{
    link::PortResolver resolver = fakeResolver();
    resolver.setConfiguredPort(2, QStringLiteral("rtu+tcp://10.0.0.8:4001"));
    widgets::PortComboBox box;
    box.setToolTip(QStringLiteral("COM port"));
    box.setPortResolver(&resolver);
    box.setCurrentIndex(1);
    QCOMPARE(box.mappingToolTip(), QStringLiteral("COM port\nCOM2: rtu+tcp://10.0.0.8:4001"));
    QCOMPARE(box.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("rtu+tcp://10.0.0.8:4001"));
    box.setCurrentIndex(0);
    QCOMPARE(box.mappingToolTip(), QStringLiteral("COM port\nCOM1: /dev/ttyUSB0"));
    // A mapping changed in the Ports dialog shows once the tips are refreshed.
    resolver.setConfiguredPort(1, QStringLiteral("tcp://gw"));
    box.refreshToolTips();
    QCOMPARE(box.mappingToolTip(), QStringLiteral("COM port\nCOM1: tcp://gw"));
    QCOMPARE(box.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("tcp://gw"));
}

QTEST_MAIN(PortDialogsTest)
#include "port_dialogs_test.moc"
