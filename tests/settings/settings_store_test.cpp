// The settings store on its own: a write that another process's lock holds
// back is what readSetting returns meanwhile, and it lands once the lock goes.

#include "settings/settings_store.h"

#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "link/port_resolver.h"
#include "settings/ini_file.h"

using namespace meter::settings;

namespace {

/// Run as `settings_store_test --hold PATH`: holds the lock file PATH, says
/// "held" on stdout, and lets go when its stdin closes.
int holdLock(const char* path)
{
    // The lock is released by the destructor on return, so the function has to stay in its read
    // loop for as long as the lock is wanted.
    QLockFile lock(QString::fromLocal8Bit(path));
    if (!lock.tryLock(5000))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write("held\n");
    // Output to a pipe is buffered; without the flush the parent would wait in vain for "held".
    out.flush();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    // Each read blocks until data or end of file comes. What is read is ignored, and the empty
    // result at end of file ends the loop.
    while (!in.atEnd() && !in.read(64).isEmpty()) {
    }
    return 0;
}

} // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aPostponedWriteIsReadBackUntilItLands();
    void aPortIsStoredByItsByIdName_data();
    void aPortIsStoredByItsByIdName();
};

void SettingsStoreTest::init()
{
    QFile::remove(SettingsStore::location());
    QDir().mkpath(QFileInfo(SettingsStore::location()).absolutePath());
}

void SettingsStoreTest::aPostponedWriteIsReadBackUntilItLands()
{
    {
        // The old value is stored while nobody holds the lock, and this store is gone before the
        // lock is taken.
        SettingsStore before;
        QVERIFY(before.writeSetting(QString::fromLatin1(SettingsStore::kDeviceIdSetting), QStringLiteral("3")));
    }
    QProcess holder;
    // The lock must belong to another process, so the test starts its own executable again; main()
    // sends that run to holdLock().
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), IniFile(SettingsStore::location()).lockPath()});
    QVERIFY(holder.waitForStarted());
    // Writing before the holder has the lock would succeed at once and test nothing. The 10 s
    // leave room for the 5 s that holdLock() may itself wait for the lock.
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.waitForReadyRead(100), 10000);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    SettingsStore store;
    const QString name = QString::fromLatin1(SettingsStore::kDeviceIdSetting);
    // False means the value is not in the file yet; the Postponed status tells that it is kept for
    // later.
    QVERIFY(!store.writeSetting(name, QStringLiteral("7")));
    QCOMPARE(store.status().kind, SettingsStatus::Kind::Postponed);
    // The file still holds the old value; the store answers with the new one.
    QCOMPARE(SettingsStore().readSetting(name), QStringLiteral("3"));
    QCOMPARE(store.readSetting(name), QStringLiteral("7"));
    // The numeric read must see the waiting value as well, not only readSetting().
    QCOMPARE(store.storedIndex(SettingsStore::kDeviceIdSetting), 7);

    // Closing the holder's stdin ends its read loop, and it exits with 0 after dropping the lock.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    // No second writeSetting() is made: the store must finish the write by itself while this macro
    // runs the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(store.status().kind, SettingsStatus::Kind::SavedLate, 10000);
    // A new store knows nothing of the waiting value, so 7 here proves that it is in the file.
    QCOMPARE(SettingsStore().readSetting(name), QStringLiteral("7"));
    QCOMPARE(store.readSetting(name), QStringLiteral("7"));
}

void SettingsStoreTest::aPortIsStoredByItsByIdName_data()
{
    QTest::addColumn<QString>("chosen");   ///< under the made-up /dev, or as it is
    QTest::addColumn<QString>("expected"); ///< the same
    const QString byId = QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0");
    // Only ttyUSB0 gets a by-id link in the made-up tree, so only this row expects a name other
    // than the chosen one.
    QTest::newRow("a node with a by-id name") << QStringLiteral("dev/ttyUSB0") << byId;
    QTest::newRow("the by-id name itself") << byId << byId;
    QTest::newRow("a node without one") << QStringLiteral("dev/ttyUSB1") << QStringLiteral("dev/ttyUSB1");
    QTest::newRow("a gateway") << QStringLiteral("tcp://10.0.0.7") << QStringLiteral("tcp://10.0.0.7");
}

void SettingsStoreTest::aPortIsStoredByItsByIdName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir tree(root.path());
    QVERIFY(tree.mkpath(QStringLiteral("dev/serial/by-id")));
    // Empty ordinary files stand in for the device nodes.
    for (const char* node : {"dev/ttyUSB0", "dev/ttyUSB1"}) {
        QFile file(tree.filePath(QString::fromLatin1(node)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The target is relative to the link's own directory: two levels up from dev/serial/by-id is
    // dev, which gives dev/ttyUSB0.
    QVERIFY(QFile::link(QStringLiteral("../../ttyUSB0"),
                        tree.filePath(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0"))));
    meter::link::SystemRoots roots;
    // Sends the by-id lookup to the temporary tree instead of the machine's /dev.
    roots.dev = tree.filePath(QStringLiteral("dev"));
    // Gateway addresses pass unchanged; paths get the temporary root in front, which is known only
    // at run time and so cannot be in the data rows.
    const auto inTree = [&tree](const QString& path) { return path.contains(QStringLiteral("://")) ? path : tree.filePath(path); };

    SettingsStore store;
    QVERIFY(store.storeConfiguredPort(3, inTree(chosen), roots));
    QCOMPARE(SettingsStore().readSetting(QStringLiteral("ports/COM3")), inTree(expected));
    meter::link::PortResolver resolver([](const QString&) { return false; });
    SettingsStore().loadConfiguredPorts(resolver);
    QCOMPARE(resolver.devicePathFor(3), inTree(expected));
}

int main(int argc, char** argv)
{
    // Checked before Qt Test sees the arguments, since --hold is meant for this program. It is
    // also why main() is written out here instead of using a QTEST macro.
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
        return holdLock(argv[2]);
    QCoreApplication app(argc, argv);
    SettingsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_store_test.moc"
