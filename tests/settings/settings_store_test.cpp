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
#include <QTest>

#include "settings/ini_file.h"

using namespace meter::settings;

namespace {

/// Run as `settings_store_test --hold PATH`: holds the lock file PATH, says
/// "held" on stdout, and lets go when its stdin closes.
int holdLock(const char* path)
{
    QLockFile lock(QString::fromLocal8Bit(path));
    if (!lock.tryLock(5000))
        return 1;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    out.write("held\n");
    out.flush();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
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
};

void SettingsStoreTest::init()
{
    QFile::remove(SettingsStore::location());
    QDir().mkpath(QFileInfo(SettingsStore::location()).absolutePath());
}

void SettingsStoreTest::aPostponedWriteIsReadBackUntilItLands()
{
    {
        SettingsStore before;
        QVERIFY(before.writeSetting(QString::fromLatin1(SettingsStore::kDeviceIdSetting), QStringLiteral("3")));
    }
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold"), IniFile(SettingsStore::location()).lockPath()});
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.waitForReadyRead(100), 10000);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    SettingsStore store;
    const QString name = QString::fromLatin1(SettingsStore::kDeviceIdSetting);
    QVERIFY(!store.writeSetting(name, QStringLiteral("7")));
    QCOMPARE(store.status().kind, SettingsStatus::Kind::Postponed);
    // The file still holds the old value; the store answers with the new one.
    QCOMPARE(SettingsStore().readSetting(name), QStringLiteral("3"));
    QCOMPARE(store.readSetting(name), QStringLiteral("7"));
    QCOMPARE(store.storedIndex(SettingsStore::kDeviceIdSetting), 7);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(store.status().kind, SettingsStatus::Kind::SavedLate, 10000);
    QCOMPARE(SettingsStore().readSetting(name), QStringLiteral("7"));
    QCOMPARE(store.readSetting(name), QStringLiteral("7"));
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0)
        return holdLock(argv[2]);
    QCoreApplication app(argc, argv);
    SettingsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_store_test.moc"
