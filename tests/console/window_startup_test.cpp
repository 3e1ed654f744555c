// The window as it opens: its controls, their places and texts, and the two
// choices restored from the settings file.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "console_fixture.h"
#include "console/form_places.h"
#include "console/period_timer.h"
#include "console/register_table_view.h"
#include "registers/catalogue_texts.h"
#include "widgets/value_field.h"

using namespace meter::console;
using namespace meter::registers;
using namespace meter::operation;

namespace {

// Tries one widget kind after another and returns the text of the first cast that fits. A widget
// of some other kind, or a null pointer, which qobject_cast passes through as null, gives an empty
// string.
QString shownText(const QWidget* widget)
{
    // The common base class covers check boxes and push buttons in one branch.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* field = qobject_cast<const meter::widgets::ValueField*>(widget))
        return field->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    // Gives the selected entry, not the list; with nothing selected (index -1) the text is empty.
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    return {};
}

} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data. The tests build their own ConsoleFixture, so what could carry over between them is the
// settings file on disk, reached through m_settings.
class WindowStartupTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before every test function and again before every data row, so a file
    // written for one row cannot change the start-up of the next.
    void init() { m_settings.remove(); }
    // Runs once after the last test, so the final row leaves no settings file behind.
    void cleanupTestCase() { m_settings.remove(); }

    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void initialState();
    void registerTableLayout();
    void hiddenDataStaysHidden();
    void restoresSettings_data();
    void restoresSettings();
    void unusableSettingsFile();
    void configuredPortsReachTheList();

private:
    SettingsFile m_settings;
};

void WindowStartupTest::controlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // The name serves twice: as the tag of the row in the test log and as the object name by which
    // the test finds the widget.
    const auto row = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(name) << place << QString::fromUtf8(text);
    };
    // The design's texts, in the order of the window's places.
    const char* clientTexts[] = {"COM:",   "1",        "设备ID:", "1",       "",        "联机",    "仪表模式切换",
                                 "每隔     秒自动刷新数据", "3", "手动读取数据", "[1]输入", "[2]输出", "[3]负载", ""};
    // Texts and places are paired by index, so a place added without a text stops the build. The
    // order is not checked here; a swapped pair shows up as a failing row.
    static_assert(std::size(clientTexts) == form::kClientPlaces.size());
    for (std::size_t i = 0; i < form::kClientPlaces.size(); ++i)
        row(form::kClientPlaces[i].name, form::kClientPlaces[i].rect, clientTexts[i]);
    const char* captions[] = {"[1]输入", "[2]输出", "[3]负载"};
    // The label numbers skip 2, so they are listed instead of being computed from the panel
    // number.
    const char* labels[] = {"标签1", "标签3", "标签4"};
    for (int panel = 0; panel < 3; ++panel) {
        const auto p = static_cast<std::size_t>(panel);
        const QByteArray box = "选择框" + QByteArray::number(panel + 1);
        row(box.constData(), form::kPanelCheckBoxes[p], captions[p]);
        // The three labels share one rectangle because geometry() is relative to the parent
        // widget, not to the window.
        row(labels[p], form::kPanelLabel, "电压：\n电流：\n功率：\n电量：\n电能：\n温度：\n计时：");
    }
    // The panels' fields, line by line: voltage, current, power, charge,
    // energy, temperature, elapsed time.
    const char* texts[] = {"09.999V", "009.99A", "99.890W", "00.00Ah", "000.0Wh", nullptr, "0:00:00:00"};
    const char* temperatures[] = {"+23.5C", "+25.8C", "+32.7C"};
    const int firstField[] = {1, 14, 21};
    const int step[] = {1, -1, -1};
    for (int panel = 0; panel < 3; ++panel) {
        for (int line = 0; line < 7; ++line) {
            const QByteArray name = "编辑框" + QByteArray::number(firstField[panel] + step[panel] * line);
            row(name.constData(), form::panelField(line), texts[line] ? texts[line] : temperatures[panel]);
        }
    }
}

void WindowStartupTest::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    // A new console for each row means the widget is seen as the window opens it, untouched by
    // earlier rows.
    ConsoleFixture console;
    auto* widget = console.window().findChild<QWidget*>(name);
    // QVERIFY2 leaves the function on failure, so a missing widget is reported by name and the
    // null pointer is not used below.
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->geometry(), place);
    QCOMPARE(shownText(widget), text);
    // isVisible() is true only if all parents up to the window are shown too, so this also needs
    // the window itself to be on screen.
    QVERIFY(widget->isVisible());
}

void WindowStartupTest::initialState()
{
    ConsoleFixture console;
    MainWindow& window = console.window();
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("[Zepotron]")));
    QVERIFY(window.windowTitle().contains(QStringLiteral("Modbus协议上位机控制程序")));
    QVERIFY(window.windowTitle().endsWith(QStringLiteral("v1.0.0")));
    QCOMPARE(window.pos(), QPoint(50, 50));
    QCOMPARE(window.centralWidget()->size(), form::kClientSize);
    // The recording strip and the status bar come below the client area,
    // which keeps its size.
    auto* strip = console.control<QToolBar>("recordingStrip");
    // QRect::bottom() is top + height - 1, the last row inside the rectangle. The + 1 therefore
    // asks for a strip that starts on the very next row, with no gap and no overlap.
    QCOMPARE(strip->geometry().top(), window.centralWidget()->geometry().bottom() + 1);
    QCOMPARE(window.statusBar()->geometry().top(), strip->geometry().bottom() + 1);
    // The three heights must add up exactly, which leaves no room for a menu bar or spacing.
    QCOMPARE(window.height(), form::kClientSize.height() + strip->height() + window.statusBar()->height());
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());

    QCOMPARE(console.linkState(), LinkState::Unopened);
    QCOMPARE(console.timer1().period(), 0);
    QCOMPARE(console.timer2().period(), 0);
    QVERIFY(!console.timer1().isRunning() && !console.timer2().isRunning());
    QCOMPARE(window.poller().pollChannel(), 0);
    QVERIFY(!window.replyAssembler().editingGate());
    for (const char* box : {"选择框1", "选择框2", "选择框3", "自动读取选择框"})
        QVERIFY2(!console.control<QCheckBox>(box)->isChecked(), box);

    auto* comPort = console.control<QComboBox>("串口号");
    auto* deviceId = console.control<QComboBox>("设备ID");
    QCOMPARE(comPort->count(), 20);
    QCOMPARE(deviceId->count(), 50);
    for (int i = 0; i < 20; ++i) {
        // Rows count from 0 and port numbers from 1: row 4 shows "5" and carries 5 as its data.
        QCOMPARE(comPort->itemText(i), QString::number(i + 1));
        QCOMPARE(comPort->itemData(i).toInt(), i + 1);
        // Every number names the device it opens.
        QCOMPARE(comPort->itemData(i, Qt::ToolTipRole).toString(), window.portResolver().devicePathFor(i + 1));
    }
    // The loop above proves that list and resolver agree; this ties the first entry to the device
    // the fixture's bus really uses.
    QCOMPARE(comPort->itemData(0, Qt::ToolTipRole).toString(), QString::fromStdString(console.bus().devicePath()));
    for (int i = 0; i < 50; ++i) {
        QCOMPARE(deviceId->itemText(i), QString::number(i + 1));
        QCOMPARE(deviceId->itemData(i).toInt(), i + 1);
    }

    // A first run writes nothing.
    QVERIFY(!QFileInfo::exists(SettingsFile::path()));
    QCOMPARE(console.control<QLabel>("frameCounts")->text(), QStringLiteral("有效帧 0 / 错误帧 0"));

    // Nothing is sent before a connect; the read still turns the circle red.
    console.click("读取数据");
    QCOMPARE(console.linkState(), LinkState::Awaiting);
    QVERIFY(!window.serialLink().isOpen());
    // The request is built even though the link is closed. In Modbus RTU terms: device 01,
    // function 03 (read holding registers), start address 0000, count 0023 (35 registers), then
    // the two CRC bytes. Device 01 matches the list's first entry.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(window.poller().requestBuffer()->data()), 8),
             QByteArray::fromHex("0103000000230413"));
}

void WindowStartupTest::registerTableLayout()
{
    ConsoleFixture console;
    RegisterTableView& table = console.table();
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(table.columnCount(), 5);
    const QStringList titles{"10进制结果", "所对应数值", "16进制结果", "数据地址位", "数据备注项"};
    const int widths[] = {75, 80, 80, 80, 350};
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter,
                                        Qt::AlignLeft};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(table.horizontalHeaderItem(c)->text(), titles[c]);
        QCOMPARE(table.columnWidth(c), widths[c]);
        // The mask drops the vertical flags, so the comparison concerns the horizontal alignment
        // alone.
        QCOMPARE(RegisterTableView::columnAlignment(c) & Qt::AlignHorizontal_Mask, alignments[c]);
    }
    QVERIFY(table.horizontalHeader()->isVisible());
    QVERIFY(table.horizontalHeader()->sectionsMovable());
    QVERIFY(table.horizontalHeader()->sectionsClickable());
    QVERIFY(!table.verticalHeader()->isVisible());
    QVERIFY(table.showGrid());
    QCOMPARE(table.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!table.isSortingEnabled());
    QVERIFY(table.selectedItems().isEmpty());
}

void WindowStartupTest::hiddenDataStaysHidden()
{
    ConsoleFixture console;
    auto* baudRate = console.control<QComboBox>("波特率");
    QVERIFY(baudRate);
    QVERIFY(!baudRate->isVisible());
    QCOMPARE(baudRate->currentText(), QStringLiteral("9600"));
    QStringList items;
    for (int i = 0; i < baudRate->count(); ++i) {
        items << baudRate->itemText(i);
        // The item data must be the same number as the text, so code may take the rate from
        // either.
        QCOMPARE(baudRate->itemData(i).toInt(), baudRate->itemText(i).toInt());
    }
    QCOMPARE(items, QStringList({"2400", "4800", "9600", "14400", "19200", "38400", "115200"}));

    // No control shows any of the catalogue texts.
    const QStringList catalogue{QString::fromUtf8(kDecimalsText), QString::fromUtf8(kUnitsText),
                                QString::fromUtf8(kMaximaText), QString::fromUtf8(kRemarksText)};
    // findChildren() searches all levels and returns hidden widgets as well, so a catalogue text
    // in an invisible control fails too.
    for (const QWidget* widget : console.window().findChildren<QWidget*>())
        QVERIFY2(!catalogue.contains(shownText(widget)), qPrintable(widget->objectName()));
}

// The file stores list indexes, not the numbers shown, so the expected text is the index plus one:
// Modbus_com=5 selects row 5, which reads "6". A missing or unreadable value falls back to index
// 0.
void WindowStartupTest::restoresSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<int>("deviceIndex");
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<int>("comIndex");

    QTest::newRow("no file") << QByteArray() << "1" << 0 << "1" << 0;
    QTest::newRow("COM index 5") << QByteArray("[General]\nModbus_com=5\n") << "1" << 0 << "6" << 5;
    QTest::newRow("both") << QByteArray("[General]\nModbus_id=2\nModbus_com=3\n") << "3" << 2 << "4" << 3;
    // Too large an index is held at the last row: 99 becomes 49, shown as "50". For the ports
    // below, 20 is already one too many, since their rows end at 19.
    QTest::newRow("id 99 past the end") << QByteArray("[General]\nModbus_id=99\n") << "50" << 49 << "1" << 0;
    QTest::newRow("COM 20 past the end") << QByteArray("[General]\nModbus_com=20\n") << "1" << 0 << "20" << 19;
    // Negative values are not raised to 0. They leave the list without a selection, so the index
    // is -1 and the text is empty; -7 ends the same way.
    QTest::newRow("id -1 selects nothing") << QByteArray("[General]\nModbus_id=-1\n") << "" << -1 << "1" << 0;
    QTest::newRow("id -7 selects nothing") << QByteArray("[General]\nModbus_id=-7\n") << "" << -1 << "1" << 0;
    QTest::newRow("full-width 5") << QByteArray("[General]\nModbus_com=\xEF\xBC\x95\n") << "1" << 0 << "6" << 5;
    // Digits up to the first other character count: "12abc" gives index 12, shown as "13". With no
    // digit in front, as in the next row, the result is index 0.
    QTest::newRow("leading digits") << QByteArray("[General]\nModbus_id=12abc\n") << "13" << 12 << "1" << 0;
    QTest::newRow("no number") << QByteArray("[General]\nModbus_id=abc\nModbus_com=x9\n") << "1" << 0 << "1" << 0;
    // Values that are not plain strings count as missing.
    QTest::newRow("a 32-bit number")
        << QByteArray("[General]\nModbus_id=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nModbus_com=2\n") << "1" << 0 << "3"
        << 2;
    // QSettings splits an unquoted value at commas, so this arrives as a string list and the
    // leading 4 is not used.
    QTest::newRow("a list") << QByteArray("[General]\nModbus_id=4, 5\n") << "1" << 0 << "1" << 0;
    QTest::newRow("bytes") << QByteArray("[General]\nModbus_com=@ByteArray(7)\n") << "1" << 0 << "1" << 0;
}

void WindowStartupTest::restoresSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, deviceId);
    QFETCH(int, deviceIndex);
    QFETCH(QString, comPort);
    QFETCH(int, comIndex);

    // Must come before the console is built, because the choices are restored while the window
    // starts.
    m_settings.write(file);
    ConsoleFixture console;
    auto* deviceList = console.control<QComboBox>("设备ID");
    auto* comList = console.control<QComboBox>("串口号");
    QCOMPARE(deviceList->currentText(), deviceId);
    QCOMPARE(deviceList->currentIndex(), deviceIndex);
    QCOMPARE(comList->currentText(), comPort);
    QCOMPARE(comList->currentIndex(), comIndex);
    // Start-up only reads.
    if (file.isEmpty())
        QVERIFY(!QFileInfo::exists(SettingsFile::path()));
}

void WindowStartupTest::unusableSettingsFile()
{
    // A folder where the file belongs: the window starts with the defaults,
    // connects, and leaves the folder as it was.
    m_settings.replaceWithFolder();
    {
        // The inner scope destroys the console before the folder is checked, so anything written
        // at shutdown would be noticed as well.
        ConsoleFixture console;
        QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("1"));
        QCOMPARE(console.control<QComboBox>("串口号")->currentText(), QStringLiteral("1"));
        console.click("联机按钮");
        // QCOMPARE does not wait, so the link has to be ready by the time the click returns.
        QCOMPARE(console.linkState(), LinkState::Ready);
        QCOMPARE(console.connectCaption(), QStringLiteral("断开"));
    }
    QVERIFY(QFileInfo(SettingsFile::path()).isDir());

    // A file with a line QSettings cannot parse: read as far as it goes, not rewritten.
    const QByteArray broken("[General\nModbus_id=7\nModbus_com=2\n");
    m_settings.write(broken);
    {
        ConsoleFixture console;
        // The section line lacks its closing bracket, yet Modbus_id=7 is still read: index 7 shows
        // "8".
        QCOMPARE(console.control<QComboBox>("设备ID")->currentText(), QStringLiteral("8"));
        console.click("联机按钮");
        QCOMPARE(console.linkState(), LinkState::Ready);
    }
    QFile file(SettingsFile::path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares byte for byte, so even a rewrite that kept the values but repaired the section line
    // would fail.
    QCOMPARE(file.readAll(), broken);
}

void WindowStartupTest::configuredPortsReachTheList()
{
    // No --port at all: COM2 opens the device the settings file names for it.
    FixtureSetup setup;
    setup.mapAllPorts = false;
    // The device path is handed to this hook, which writes the file before the window reads it.
    // Modbus_com=1 is an index and selects the second row, COM2, the very port named under
    // [ports].
    setup.beforeWindow = [this](const std::string& devicePath) {
        m_settings.write("[General]\nModbus_com=1\n[ports]\nCOM2=" + QByteArray::fromStdString(devicePath) + "\n");
    };
    ConsoleFixture console(setup);
    const QString device = QString::fromStdString(console.bus().devicePath());
    auto* comList = console.control<QComboBox>("串口号");
    QCOMPARE(comList->currentText(), QStringLiteral("2"));
    QCOMPARE(comList->itemData(1, Qt::ToolTipRole).toString(), device);

    console.click("联机按钮");
    QCOMPARE(console.linkState(), LinkState::Ready);
    QVERIFY(console.window().serialLink().isOpen());
    QVERIFY(console.linkStatusText().contains(device));
    console.click("读取数据");
    // The bytes arrive some time after the click, hence the polling for up to 10 seconds.
    // Comparing the whole of wire() also shows that connecting sent nothing ahead of the read
    // request.
    QTRY_COMPARE_WITH_TIMEOUT(console.wire(), QByteArray::fromHex("0103000000230413"), 10000);
}

// Supplies main() with a QApplication, which widgets need before they can be created.
QTEST_MAIN(WindowStartupTest)
#include "window_startup_test.moc"
