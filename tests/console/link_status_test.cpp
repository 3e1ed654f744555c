/*
 * Compares the Chinese sentence statusText makes of a LinkStatus with the whole expected string,
 * and the group deviceGroup finds for a path with what the system says. The text rows get their
 * status from one helper, which fixes port and device. The group tests use ordinary files in a
 * temporary folder, so no serial adapter is needed.
 */
#include "console/link_status.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <unistd.h>

namespace {

// Leaves baudRate at its default, which the "opened" row expects to read as 9600.
LinkStatus status(LinkStatus::Kind kind, QString reason = {}, QString group = {})
{
    LinkStatus s;
    s.kind = kind;
    s.portNumber = 3;
    s.devicePath = QStringLiteral("/dev/ttyUSB2");
    s.reason = std::move(reason);
    s.group = std::move(group);
    return s;
}

} // namespace

class LinkStatusTest : public QObject {
    Q_OBJECT
private slots:
    void textNamesPortDeviceAndReason_data();
    void textNamesPortDeviceAndReason();
    void deviceGroupNamesTheOwningGroup();
    void deviceGroupWithoutANameIsItsNumber();
};

void LinkStatusTest::textNamesPortDeviceAndReason_data()
{
    using Kind = LinkStatus::Kind;
    QTest::addColumn<LinkStatus>("status");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing yet") << status(Kind::None) << QString();
    QTest::newRow("opened") << status(Kind::Opened) << QStringLiteral("COM3 (/dev/ttyUSB2) 已打开，9600 8N1");
    LinkStatus fast = status(Kind::Opened);
    fast.baudRate = 19200;
    QTest::newRow("opened at another rate") << fast << QStringLiteral("COM3 (/dev/ttyUSB2) 已打开，19200 8N1");
    // The system's reason is passed in but must not appear: this kind and Busy have fixed wording,
    // while OpenFailed quotes the reason as it stands.
    QTest::newRow("not found") << status(Kind::NotFound, QStringLiteral("No such file or directory"))
                               << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：设备不存在");
    QTest::newRow("busy") << status(Kind::Busy, QStringLiteral("Permission error while locking the device"))
                          << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：端口被其他程序占用");
    QTest::newRow("permission denied")
        << status(Kind::PermissionDenied, QStringLiteral("Permission denied"), QStringLiteral("dialout"))
        << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：没有权限。请把当前用户加入设备所属的组 dialout"
                          "（sudo usermod -aG dialout $USER），然后重新登录");
    // Without a group name the usermod command is left out as well, since it would have nothing to
    // name.
    QTest::newRow("permission denied, group unknown")
        << status(Kind::PermissionDenied, QStringLiteral("Permission denied"))
        << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：没有权限。请把当前用户加入设备所属的组，然后重新登录");
    QTest::newRow("other failure") << status(Kind::OpenFailed, QStringLiteral("Inappropriate ioctl for device"))
                                   << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：Inappropriate ioctl for device");
    QTest::newRow("other failure without a reason")
        << status(Kind::OpenFailed) << QStringLiteral("无法打开 COM3 (/dev/ttyUSB2)：原因不明");
    QTest::newRow("closed") << status(Kind::Closed) << QStringLiteral("COM3 (/dev/ttyUSB2) 已关闭");
    QTest::newRow("device lost") << status(Kind::DeviceLost, QStringLiteral("线路已挂断"))
                                 << QStringLiteral("COM3 (/dev/ttyUSB2) 设备已断开：线路已挂断");
    // The colon goes together with the missing reason, whereas OpenFailed puts a stock phrase in
    // its place.
    QTest::newRow("device lost without a reason")
        << status(Kind::DeviceLost) << QStringLiteral("COM3 (/dev/ttyUSB2) 设备已断开");
}

void LinkStatusTest::textNamesPortDeviceAndReason()
{
    // From here on status is the fetched value and hides the helper function of the same name.
    QFETCH(LinkStatus, status);
    QFETCH(QString, text);
    QCOMPARE(statusText(status), text);
}

void LinkStatusTest::deviceGroupNamesTheOwningGroup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QString group = QFileInfo(path).group();
    // Keeps the next comparison from passing on two empty strings.
    QVERIFY(!group.isEmpty());
    QCOMPARE(deviceGroup(path), group);
    QCOMPARE(deviceGroup(QStringLiteral("/dev/null")), QFileInfo(QStringLiteral("/dev/null")).group());
    // A path that does not exist gives an empty string.
    QCOMPARE(deviceGroup(dir.filePath(QStringLiteral("missing"))), QString());
}

void LinkStatusTest::deviceGroupWithoutANameIsItsNumber()
{
    // An ordinary user may give a file only to a group they belong to.
    if (::geteuid() != 0)
        QSKIP("giving a file to a group without a name needs root");
    // Counts up from 54321 to the first number the group database does not know, so the test holds
    // on machines where that one is taken.
    gid_t unnamed = 54321;
    while (::getgrgid(unnamed))
        ++unnamed;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An owner of -1 tells chown to leave the owner alone and change just the group.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), unnamed), 0);

    QCOMPARE(deviceGroup(path), QString::number(unnamed));
}

QTEST_GUILESS_MAIN(LinkStatusTest)
#include "link_status_test.moc"
