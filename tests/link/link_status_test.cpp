/*
 * Checks the wording a LinkStatus is given and the facts that wording rests on. statusText is
 * compared in full against rows built by a helper and then adjusted field by field. deviceGroup
 * and deviceGroupMayOpen are run on a file in a temporary folder, whose group and mode are changed
 * to fit the case, and on a path that does not exist. openFailure is given errno values and must
 * return the matching kind with a reason. Some group checks need root and are skipped or left out
 * without it.
 */
#include "link/link_status.h"

#include <cerrno>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/link_failure.h"

using namespace meter::link;

namespace {

// Port 3 and /dev/ttyUSB2 are fixed here, so the expected texts name COM3 and end in that path
// unless a row changes them. The baud rate keeps its default, which the texts show as 9600.
LinkStatus status(LinkStatus::Kind kind, QString reason = {}, QString group = {}, bool groupMayOpen = false)
{
    LinkStatus s;
    s.kind = kind;
    s.portNumber = 3;
    s.devicePath = QStringLiteral("/dev/ttyUSB2");
    s.reason = std::move(reason);
    s.group = std::move(group);
    s.groupMayOpen = groupMayOpen;
    return s;
}

/// A new empty file in `dir`, standing in for a device; empty when it cannot be made.
QString emptyFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile file(path);
    // Opening for writing creates the file, and nothing is written before the QFile closes it on
    // return.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return {};
    return path;
}

} // namespace

class LinkStatusTest : public QObject {
    Q_OBJECT
private slots:
    void textNamesPortDeviceAndReason_data();
    void textNamesPortDeviceAndReason();
    void deviceGroupNamesTheOwningGroup();
    void deviceGroupWithoutANameIsItsNumber();
    void groupMayOpenOnlyWithItsReadAndWriteBits();
    void openErrorsNameWhatWentWrong_data();
    void openErrorsNameWhatWentWrong();
};

void LinkStatusTest::textNamesPortDeviceAndReason_data()
{
    using Kind = LinkStatus::Kind;
    QTest::addColumn<LinkStatus>("status");
    QTest::addColumn<QString>("text");

    // Without an event the text is empty, even though the port number and device path are set.
    QTest::newRow("nothing yet") << status(Kind::None) << QString();
    // What happened first, the device last: a long device path gives way.
    QTest::newRow("opened") << status(Kind::Opened) << QStringLiteral("COM3 已打开，9600 8N1 (/dev/ttyUSB2)");
    LinkStatus fast = status(Kind::Opened);
    fast.baudRate = 19200;
    QTest::newRow("opened at another rate") << fast << QStringLiteral("COM3 已打开，19200 8N1 (/dev/ttyUSB2)");
    QTest::newRow("not found") << status(Kind::NotFound, QStringLiteral("No such file or directory"))
                               << QStringLiteral("无法打开 COM3：设备不存在 (/dev/ttyUSB2)");
    // The reason is set but must not show up: a busy port has a wording of its own, as has a
    // missing device.
    QTest::newRow("busy") << status(Kind::Busy, QStringLiteral("Permission error while locking the device"))
                          << QStringLiteral("无法打开 COM3：端口被其他程序占用 (/dev/ttyUSB2)");
    // The holder is the text shown to the user, while holderProgram selects the advice after it.
    // Both have to be set for a row that expects advice.
    LinkStatus modemManager = status(Kind::Busy);
    modemManager.holder = QStringLiteral("ModemManager（进程 812）");
    modemManager.holderProgram = QStringLiteral("ModemManager");
    QTest::newRow("busy, ModemManager has it")
        << modemManager
        << QStringLiteral("无法打开 COM3：端口被其他程序占用：ModemManager（进程 812）。ModemManager 在探测此端口："
                          "安装本程序的 udev 规则让它不碰串口适配器，或执行 sudo systemctl stop ModemManager (/dev/ttyUSB2)");
    LinkStatus brltty = status(Kind::Busy);
    brltty.holder = QStringLiteral("brltty（进程 977）");
    brltty.holderProgram = QStringLiteral("brltty");
    QTest::newRow("busy, brltty has it")
        << brltty
        << QStringLiteral("无法打开 COM3：端口被其他程序占用：brltty（进程 977）。盲文显示服务 brltty 占用了此适配器："
                          "执行 sudo apt remove brltty，或 sudo systemctl mask brltty-udev.service 后重新插上 (/dev/ttyUSB2)");
    // A program without advice of its own is only named, and the sentence ends after the holder.
    LinkStatus minicom = status(Kind::Busy);
    minicom.holder = QStringLiteral("minicom（进程 4242）");
    minicom.holderProgram = QStringLiteral("minicom");
    QTest::newRow("busy, another program has it")
        << minicom << QStringLiteral("无法打开 COM3：端口被其他程序占用：minicom（进程 4242） (/dev/ttyUSB2)");
    // The milliseconds and the file both appear in the text; the file is the target of the
    // suggested command, so it must be the path of this very device.
    LinkStatus latency = status(Kind::AdapterLatency);
    latency.latencyMs = 16;
    latency.latencyFile = QStringLiteral("/sys/bus/usb-serial/devices/ttyUSB2/latency_timer");
    QTest::newRow("FTDI latency timer")
        << latency
        << QStringLiteral("COM3 是 FTDI 适配器，延迟计时器为 16 ms，回复会被切成几段：请安装本程序的 udev 规则，或执行 "
                          "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB2/latency_timer (/dev/ttyUSB2)");
    // Opened, with another program on the line all the same.
    LinkStatus shared = status(Kind::SharedPort);
    shared.holder = QStringLiteral("ModemManager（进程 812）");
    shared.holderProgram = QStringLiteral("ModemManager");
    QTest::newRow("opened, ModemManager beside us")
        << shared
        << QStringLiteral("COM3 已打开，但 ModemManager（进程 812） 也打开了此端口，它发出的数据会打乱通信。ModemManager 在探测此端口："
                          "安装本程序的 udev 规则让它不碰串口适配器，或执行 sudo systemctl stop ModemManager (/dev/ttyUSB2)");
    // The kind stays SharedPort. Port number 0 makes the text begin with the path and drop the
    // bracketed copy at the end, and cutecom brings no advice with it.
    shared.holder = QStringLiteral("cutecom（进程 4242）");
    shared.holderProgram = QStringLiteral("cutecom");
    shared.portNumber = 0;
    QTest::newRow("opened by path, another program beside us")
        << shared << QStringLiteral("/dev/ttyUSB2 已打开，但 cutecom（进程 4242） 也打开了此端口，它发出的数据会打乱通信");
    // Joining a group is suggested by name only when groupMayOpen is true; the group given here
    // ends up in the usermod command.
    QTest::newRow("permission denied, the group may open it")
        << status(Kind::PermissionDenied, QStringLiteral("Permission denied"), QStringLiteral("dialout"), true)
        << QStringLiteral("无法打开 COM3：没有权限。请执行 sudo usermod -aG dialout $USER 后重新登录 (/dev/ttyUSB2)");
    // root:root 0600: joining group root would not help.
    QTest::newRow("permission denied, the group may not open it")
        << status(Kind::PermissionDenied, QStringLiteral("Permission denied"), QStringLiteral("root"), false)
        << QStringLiteral("无法打开 COM3：没有权限。需管理员添加 udev 规则：GROUP=\"dialout\" MODE=\"0660\" (/dev/ttyUSB2)");
    // An empty group is a case apart from a group that may not open the device: groupMayOpen is
    // false in both, but here the advice is general and no udev rule is asked for.
    QTest::newRow("permission denied, group unknown")
        << status(Kind::PermissionDenied, QStringLiteral("Permission denied"))
        << QStringLiteral("无法打开 COM3：没有权限。请把当前用户加入设备所属的组，然后重新登录 (/dev/ttyUSB2)");
    // This kind has no fixed explanation, so the system's own words are passed on, and a
    // placeholder stands in when there are none.
    QTest::newRow("other failure") << status(Kind::OpenFailed, QStringLiteral("Inappropriate ioctl for device"))
                                   << QStringLiteral("无法打开 COM3：Inappropriate ioctl for device (/dev/ttyUSB2)");
    QTest::newRow("other failure without a reason")
        << status(Kind::OpenFailed) << QStringLiteral("无法打开 COM3：原因不明 (/dev/ttyUSB2)");
    QTest::newRow("closed") << status(Kind::Closed) << QStringLiteral("COM3 已关闭 (/dev/ttyUSB2)");
    QTest::newRow("device lost") << status(Kind::DeviceLost, QStringLiteral("线路已挂断"))
                                 << QStringLiteral("COM3 设备已断开：线路已挂断 (/dev/ttyUSB2)");
    // Unlike a failed open, a lost device without a reason gets no placeholder; the colon goes as
    // well.
    QTest::newRow("device lost without a reason")
        << status(Kind::DeviceLost) << QStringLiteral("COM3 设备已断开 (/dev/ttyUSB2)");
    // A port given by its path is called by it, once, never a made-up COM number.
    LinkStatus byPath = status(Kind::NotFound, QStringLiteral("No such file or directory"));
    byPath.portNumber = 0;
    byPath.devicePath = QStringLiteral("/dev/ttyUSB7");
    QTest::newRow("not found, by path") << byPath << QStringLiteral("无法打开 /dev/ttyUSB7：设备不存在");
    // The reason of the failed open is still set in this copy, so the row also shows that an
    // opened port does not print it.
    byPath.kind = Kind::Opened;
    QTest::newRow("opened, by path") << byPath << QStringLiteral("/dev/ttyUSB7 已打开，9600 8N1");
}

void LinkStatusTest::textNamesPortDeviceAndReason()
{
    // The fetched variable hides the helper function of the same name inside this test.
    QFETCH(LinkStatus, status);
    QFETCH(QString, text);
    QCOMPARE(statusText(status), text);
}

void LinkStatusTest::deviceGroupNamesTheOwningGroup()
{
    // The folder is deleted with this object, so it has to live as long as the path is used.
    QTemporaryDir dir;
    const QString path = emptyFile(dir);
    QVERIFY(!path.isEmpty());

    const QString group = QFileInfo(path).group();
    QVERIFY(!group.isEmpty());
    QCOMPARE(deviceGroup(path), group);
    // Also tried on a real character device; a path that does not exist gives an empty name
    // instead of an error.
    QCOMPARE(deviceGroup(QStringLiteral("/dev/null")), QFileInfo(QStringLiteral("/dev/null")).group());
    QCOMPARE(deviceGroup(dir.filePath(QStringLiteral("missing"))), QString());
}

void LinkStatusTest::deviceGroupWithoutANameIsItsNumber()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to a group without a name needs root");
    // Counts up from an arbitrary number until the group database has no entry for it, so the test
    // does not depend on the groups of the machine.
    gid_t unnamed = 54321;
    while (::getgrgid(unnamed))
        ++unnamed;
    QTemporaryDir dir;
    const QString path = emptyFile(dir);
    QVERIFY(!path.isEmpty());
    // An owner of -1 tells chown to leave the user as it is and change only the group.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), unnamed), 0);

    QCOMPARE(deviceGroup(path), QString::number(unnamed));
}

void LinkStatusTest::groupMayOpenOnlyWithItsReadAndWriteBits()
{
    QTemporaryDir dir;
    const QString path = emptyFile(dir);
    QVERIFY(!path.isEmpty());
    const QByteArray name = QFile::encodeName(path);
    // A group of our own that is not root's: the one a new file gets, unless that is root's.
    gid_t group = ::getegid();
    // Root's group is refused whatever the mode, so the rows expecting true would fail with it.
    // Root can hand the file to another group; other users skip the test.
    if (group == 0) {
        if (::geteuid() != 0)
            QSKIP("the new file belongs to root's group and cannot be given another");
        // The search for an existing group starts above 0 and goes up, so it cannot come back to
        // root's group.
        group = 5;
        while (!::getgrgid(group))
            ++group;
        QCOMPARE(::chown(name.constData(), static_cast<uid_t>(-1), group), 0);
    }

    // Only the middle octal digit decides, and it must contain both 4 and 2: 7 passes with its
    // extra execute bit, 4 can only read, 2 can only write. In 0606 the access belongs to others,
    // not to the group.
    const std::pair<mode_t, bool> cases[] = {{0660, true}, {0670, true}, {0600, false}, {0640, false},
                                             {0620, false}, {0606, false}};
    for (const auto& [mode, mayOpen] : cases) {
        QCOMPARE(::chmod(name.constData(), mode), 0);
        // These cases are a plain loop without row names, so the message prints the mode in octal
        // to tell which one failed.
        QVERIFY2(deviceGroupMayOpen(path) == mayOpen, qPrintable(QString::number(mode, 8)));
    }
    if (::geteuid() == 0) {
        // Root's own group opens nothing up to anyone who would join it.
        QCOMPARE(::chown(name.constData(), static_cast<uid_t>(-1), 0), 0);
        // The same 0660 that was accepted above must be refused now, which leaves the group as the
        // only difference.
        QCOMPARE(::chmod(name.constData(), 0660), 0);
        QVERIFY(!deviceGroupMayOpen(path));
    }
    // A device that cannot be examined counts as one the group may not open.
    QVERIFY(!deviceGroupMayOpen(dir.filePath(QStringLiteral("missing"))));
}

void LinkStatusTest::openErrorsNameWhatWentWrong_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<LinkStatus::Kind>("kind");

    QTest::newRow("no such file") << ENOENT << LinkStatus::Kind::NotFound;
    // A device node left behind by an adapter that was pulled.
    QTest::newRow("no such device or address") << ENXIO << LinkStatus::Kind::NotFound;
    // Three different errors end in the same kind, because for the user each means that there is
    // no device to open.
    QTest::newRow("no such device") << ENODEV << LinkStatus::Kind::NotFound;
    QTest::newRow("held exclusively") << EBUSY << LinkStatus::Kind::Busy;
    // EIO stands for the errors without a kind of their own, which fall through to the general
    // failure.
    QTest::newRow("anything else") << EIO << LinkStatus::Kind::OpenFailed;
}

void LinkStatusTest::openErrorsNameWhatWentWrong()
{
    QFETCH(int, error);
    QFETCH(LinkStatus::Kind, kind);

    const LinkStatus outcome = openFailure(error, QStringLiteral("/dev/ttyUSB2"));
    QCOMPARE(outcome.kind, kind);
    // Whatever the error, the outcome must not pass for an open port and must carry a reason for
    // the text to use.
    QVERIFY(!outcome.opened());
    QVERIFY(!outcome.reason.isEmpty());
}

QTEST_GUILESS_MAIN(LinkStatusTest)
#include "link_status_test.moc"
