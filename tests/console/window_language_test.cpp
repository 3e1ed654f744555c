// The window in both languages: switched live both ways, every text an
// operator reads translated and fitting its control, the Chinese texts the
// original ones after switching back, and the choice remembered.

#include <map>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include "widgets/auto_refresh_check_box.h"
#include "console/channel_panel_view.h"
#include "console_fixture.h"
#include "language/language_switcher.h"
#include "widgets/link_indicator.h"
#include "console/register_table_view.h"
#include "widgets/status_line_label.h"
#include "text_fit.h"

using namespace meter::console;
using namespace meter::language;
using namespace meter::widgets;
using namespace meter::link;
using namespace meter::operation;
using namespace meter::registers;

namespace {

/// Every text the window shows or gives on hover, by where it is.
std::map<QString, QString> windowTexts(MainWindow& window)
{
    // The keys carry a widget's object name or a table position, never the shown text, so a map
    // taken in one language can be matched entry by entry with one taken in the other.
    std::map<QString, QString> texts;
    texts[QStringLiteral("title")] = window.windowTitle();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the widget would show along with the window, so widgets
        // hidden on purpose are left out even if the window itself is not on screen.
        if (!widget->isVisibleTo(&window))
            continue;
        // A widget without an object name goes under its class name. Unnamed widgets of one class
        // share that key, and the last one visited keeps it.
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        QString text;
        // QAbstractButton covers push buttons, check boxes and tool buttons alike. Line edits and
        // combo boxes match none of these branches, so only their tool tips are recorded, not what
        // the operator typed or chose.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        // An empty text gets no entry. A caption that goes empty in one language therefore changes
        // the map's size, which the switching test compares.
        if (!text.isEmpty())
            texts[name + QStringLiteral(" text")] = text;
        if (!widget->toolTip().isEmpty())
            texts[name + QStringLiteral(" tip")] = widget->toolTip();
    }
    auto* table = window.findChild<RegisterTableView*>(QStringLiteral("超级列表框1"));
    for (int column = 0; column < table->columnCount(); ++column) {
        texts[QStringLiteral("header %1").arg(column)] = table->horizontalHeaderItem(column)->text();
        // Header tips are stored even when empty, unlike widget tips, so a column without one
        // still has an entry to be compared.
        texts[QStringLiteral("header %1 tip").arg(column)] = table->horizontalHeaderItem(column)->toolTip();
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            texts[QStringLiteral("cell %1,%2").arg(row).arg(column)] = table->cellText(row, column);
    }
    return texts;
}

/// What does not fit: one line per text that is wider than the room its
/// control gives it, or a control an operator can use that has no tool tip.
QStringList clipped(MainWindow& window)
{
    QStringList faults;
    const auto fault = [&faults](const QWidget* widget, const QString& text, int needed, int room) {
        faults << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                      .arg(widget->objectName(), text)
                      .arg(needed)
                      .arg(room);
    };
    // A text exactly as wide as its room still fits: 80 px of text in 80 px passes, 81 px is
    // reported.
    const auto check = [&fault](const QWidget* widget, const QString& text, int room) {
        const int needed = advance(widget, text);
        if (needed > room)
            fault(widget, text, needed, room);
    };

    auto* autoRefresh = window.findChild<AutoRefreshCheckBox*>(QStringLiteral("自动读取选择框"));
    auto* interval = window.findChild<QLineEdit*>(QStringLiteral("隔几秒"));
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window))
            continue;
        // A line edit counts as a control only if it has an object name, so an unnamed one inside
        // another widget is not asked for a tool tip.
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                             || (qobject_cast<QLineEdit*>(widget) && widget->objectName() != QString())
                             || qobject_cast<LinkIndicator*>(widget);
        if (control && widget->toolTip().isEmpty())
            faults << QStringLiteral("%1: no tool tip").arg(widget->objectName());

        // The first branch that matches decides how the widget is measured, so the special cases
        // stand before the general ones: this check box before other check boxes, the status line
        // before plain labels.
        if (widget == autoRefresh) {
            // The caption goes on after the interval box laid over its blank.
            QStyleOptionButton option;
            option.initFrom(autoRefresh);
            // The caption starts behind the tick box. This is that offset within the check box,
            // and it is taken off the room for the front part below.
            const int textLeft = autoRefresh->style()->subElementRect(QStyle::SE_CheckBoxContents, &option,
                                                                      autoRefresh).left();
            const QString caption = autoRefresh->text();
            // The first blank is where the interval field lies, so the words before it must hold
            // no blank themselves. "每隔     秒自动刷新数据" splits at index 2 into "每隔" and, trimmed,
            // "秒自动刷新数据".
            const qsizetype gap = caption.indexOf(QLatin1Char(' '));
            if (gap < 0) {
                faults << QStringLiteral("auto-refresh caption without a blank: %1").arg(caption);
                // Without a blank there are no two parts to measure, so the missing blank is the
                // one fault given for this caption.
                continue;
            }
            // Both x() values must be relative to the same parent. With the check box at 20, the
            // field at 120 and the text starting 20 px in, the front part has 80 px.
            check(autoRefresh, caption.left(gap), interval->x() - autoRefresh->x() - textLeft);
            const QString after = caption.mid(gap).trimmed();
            // The rest of the caption has the room from 4 px past the field's last pixel column to
            // the check box's right edge. For a check box 300 px wide at x 20 and a field ending
            // at 159, that is 300 - (159 + 4 - 20) = 157 px.
            check(autoRefresh, after, autoRefresh->width() - (interval->geometry().right() + 4 - autoRefresh->x()));
        } else if (auto* push = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(push);
            // initFrom() copies only what all widgets have, such as size, font and state, so the
            // caption has to be added by hand.
            option.text = push->text();
            check(push, push->text(), push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            // The room runs from the start of the text to the widget's own right edge, whatever
            // width the style reports for the contents.
            check(box, box->text(), box->width() - contents.left());
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // A tool button is judged by its size hint, which counts the frame and margins around
            // the caption as well as the caption.
            if (tool->sizeHint().width() > tool->width())
                fault(tool, tool->text(), tool->sizeHint().width(), tool->width());
        } else if (auto* status = qobject_cast<StatusLineLabel*>(widget)) {
            // This measures the text as shown, which the label may already have shortened. The
            // tool tip check that follows makes sure nothing was lost by that.
            check(status, status->text(), status->contentsRect().width());
            if (status->toolTip() != status->line().text())
                faults << QStringLiteral("status tool tip \"%1\" is not the whole text").arg(status->toolTip());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A panel's line captions end where its fields begin.
            int room = label->contentsRect().width();
            if (auto* panel = qobject_cast<ChannelPanelView*>(label->parentWidget()))
                room = panel->field(0)->x() - label->x();
            // A caption of several lines is as wide as its widest line, so each line is measured
            // alone; measuring the whole string would add the lines up.
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                check(label, line, room);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // Only the entry now chosen is measured; the others in the list are not looked at.
            check(combo, combo->currentText(),
                  combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                      .width());
        }
    }

    // The status message ends where the frame counts begin.
    auto* status = window.findChild<StatusLineLabel*>(QStringLiteral("linkStatus"));
    auto* counts = window.findChild<QLabel*>(QStringLiteral("frameCounts"));
    auto* language = window.findChild<QToolButton*>(QStringLiteral("languageButton"));
    // right() is the last pixel column inside a widget, so neighbours that just touch pass (299
    // against 300) and one shared column is a fault. The widgets must share a parent for their
    // positions to compare.
    if (status->geometry().right() >= counts->geometry().left())
        faults << QStringLiteral("the status message runs under the frame counts");
    if (counts->geometry().right() >= language->geometry().left())
        faults << QStringLiteral("the frame counts run under the language button");
    if (language->geometry().right() >= window.statusBar()->width())
        faults << QStringLiteral("the language button runs off the bar");

    auto* table = window.findChild<RegisterTableView*>(QStringLiteral("超级列表框1"));
    const int headerMargin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table);
    // Qt's common style sets item text in from each side of a cell by the focus frame margin plus
    // one pixel, so a column loses twice this amount to its text.
    const int cellMargin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QString title = table->horizontalHeaderItem(column)->text();
        // Titles are measured in the header's font, which may differ from the table's. A title of
        // 60 px with a margin of 4 px needs a column of 68 px.
        const int needed = advance(table->horizontalHeader(), title) + 2 * headerMargin;
        if (needed > table->columnWidth(column))
            fault(table, title, needed, table->columnWidth(column));
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        // Column 4 holds the remarks, which are allowed to be cut and are checked by their tool
        // tip instead.
        for (int column = 0; column < 4; ++column)
            check(table, table->cellText(row, column), table->columnWidth(column) - 2 * cellMargin);
        // A remark may be wider than its column; the tool tip has all of it.
        const QTableWidgetItem* remark = table->item(row, 4);
        // The null test has to come first, as a cell without an item gives a null pointer. An
        // empty remark is a fault too, although its tool tip would equal it.
        if (!remark || remark->toolTip() != remark->text() || remark->text().isEmpty())
            faults << QStringLiteral("remark %1 without its whole text as tool tip").arg(row);
    }
    return faults;
}

} // namespace

// Each test builds its own window through ConsoleFixture, so the language it starts in depends
// only on the settings file and the options given before that.
class WindowLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and before each data row, so a language remembered by one
    // row cannot decide how the next one starts.
    void init() { m_settings.remove(); }
    void cleanupTestCase() { m_settings.remove(); }

    void switchesLiveBothWays();
    void startsInTheChosenLanguage_data();
    void startsInTheChosenLanguage();
    void longStatusKeepsItsReason_data();
    void longStatusKeepsItsReason();
    void qtOwnTextsFollow();

private:
    SettingsFile m_settings;
};

// Takes the texts three times: in Chinese, in English, and in Chinese again after a disconnect and
// reconnect. The first map is the measure for the other two.
void WindowLanguageTest::switchesLiveBothWays()
{
    ConsoleFixture console;
    QVERIFY(console.isServing());
    MainWindow& window = console.window();
    // A reply in the table, so that its units and remarks are there to switch.
    console.click("联机按钮");
    console.click("选择框1");
    console.click("读取数据");
    // The cell positions checked further down, up to row 34, rely on all 35 rows being there.
    QTRY_COMPARE_WITH_TIMEOUT(console.table().rowCount(), 35, 10000);
    // Waiting for Ready lets the exchange finish first, so that no reply changes the texts between
    // two snapshots.
    QTRY_COMPARE_WITH_TIMEOUT(console.linkState(), LinkState::Ready, 10000);
    QCOMPARE(window.language(), TextLanguage::Chinese);

    // The original texts, byte for byte.
    const std::map<QString, QString> chinese = windowTexts(window);
    // The expected texts are plain UTF-8 bytes, so a lookalike character or another form of the
    // same one fails. at() throws for a key that is absent, so a widget renamed or hidden fails
    // the test as well.
    const std::map<QString, const char*> originals{
        {QStringLiteral("标签7 text"), "COM:"},
        {QStringLiteral("标签2 text"), "设备ID:"},
        {QStringLiteral("联机按钮 text"), "断开"},
        {QStringLiteral("串口模式切换 text"), "仪表模式切换"},
        {QStringLiteral("自动读取选择框 text"), "每隔     秒自动刷新数据"},
        {QStringLiteral("读取数据 text"), "手动读取数据"},
        {QStringLiteral("选择框2 text"), "[2]输出"},
        {QStringLiteral("标签4 text"), "电压：\n电流：\n功率：\n电量：\n电能：\n温度：\n计时："},
        {QStringLiteral("header 0"), "10进制结果"},
        {QStringLiteral("header 4"), "数据备注项"},
        {QStringLiteral("cell 0,4"), "地址:0000H 本设备地址ID号"},
        {QStringLiteral("title"), "[Zepotron]ZEPO-12864 Modbus协议上位机控制程序 三通道版 v1.0.0"},
    };
    for (const auto& [where, text] : originals)
        QCOMPARE(chinese.at(where).toUtf8(), QByteArray(text));
    // Only the start is compared, because the number after it depends on how many frames came.
    QVERIFY2(chinese.at(QStringLiteral("frameCounts text")).startsWith(QStringLiteral("有效帧 ")),
             qPrintable(chinese.at(QStringLiteral("frameCounts text"))));
    // The status bar lays itself out again a moment after a caption changed size.
    QStringList faults;
    // Each retry measures the window anew and stores the list, so a failure prints the faults of
    // the last attempt.
    QTRY_VERIFY2((faults = clipped(window)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    console.click("languageButton");
    QCOMPARE(window.language(), TextLanguage::English);
    QTRY_COMPARE(console.control<QPushButton>("串口模式切换")->text(), QStringLiteral("Meter mode"));
    const std::map<QString, QString> english = windowTexts(window);
    QCOMPARE(english.size(), chinese.size());
    for (const auto& [where, text] : chinese) {
        const QString now = english.count(where) ? english.at(where) : QString();
        // This button names the language it switches to, so it shows Chinese in the English window
        // and would break the rule for all other texts.
        if (where == QStringLiteral("languageButton text")) {
            QCOMPARE(text, QStringLiteral("English"));
            QCOMPARE(now, QStringLiteral("中文"));
        } else if (holdsChinese(text) || where.endsWith(QStringLiteral(" tip"))) {
            // Tool tips must change even if they hold no Chinese, and a header tip left empty in
            // both languages fails here too. Other texts without Chinese, such as "COM:", may stay
            // and are not compared.
            QVERIFY2(now != text && !holdsChinese(now),
                     qPrintable(QStringLiteral("%1: \"%2\" became \"%3\"").arg(where, text, now)));
        }
    }
    QCOMPARE(english.at(QStringLiteral("联机按钮 text")), QStringLiteral("Disconnect"));
    // Minutes and seconds, and the count's unit word.
    for (const QString& where : {QStringLiteral("cell 20,1"), QStringLiteral("cell 21,1"), QStringLiteral("cell 34,1")}) {
        // The expected text is made from the Chinese cell, so whatever value the meter gave stays
        // and only the unit words change: "3次" becomes "3 cyc".
        QString words = chinese.at(where);
        words.replace(QStringLiteral("分"), QStringLiteral("min"))
            .replace(QStringLiteral("秒"), QStringLiteral("s"))
            .replace(QStringLiteral("次"), QStringLiteral(" cyc"));
        QCOMPARE(english.at(where), words);
    }
    // These two make sure the cells really held the unit words; otherwise the comparison above
    // could pass with nothing replaced.
    QVERIFY(chinese.at(QStringLiteral("cell 34,1")).endsWith(QStringLiteral("次")));
    QVERIFY(chinese.at(QStringLiteral("cell 21,1")).contains(QStringLiteral("分")));
    QCOMPARE(english.at(QStringLiteral("cell 0,4")), QStringLiteral("Addr:0000H Device address (ID) of this meter"));
    // The numbers stay as they were.
    for (int row = 0; row < 35; ++row)
        for (int column : {0, 2, 3})
            QCOMPARE(english.at(QStringLiteral("cell %1,%2").arg(row).arg(column)),
                     chinese.at(QStringLiteral("cell %1,%2").arg(row).arg(column)));
    QTRY_VERIFY2((faults = clipped(window)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The window is still open here, so the choice has to be stored when it is made and not only
    // on closing.
    QCOMPARE(m_settings.stored(QStringLiteral("ui/language")), QStringLiteral("en"));

    // The connect button still knows it is connected: a click disconnects.
    console.click("联机按钮");
    QTRY_COMPARE(console.connectCaption(), QStringLiteral("Connect"));
    console.click("联机按钮");
    // The link is connected again so that the connect button reads "断开" once more when the last
    // texts are compared with the first.
    QTRY_COMPARE(console.connectCaption(), QStringLiteral("Disconnect"));

    console.click("languageButton");
    QCOMPARE(window.language(), TextLanguage::Chinese);
    QTRY_COMPARE(console.control<QPushButton>("串口模式切换")->text(), QStringLiteral("仪表模式切换"));
    const std::map<QString, QString> back = windowTexts(window);
    QCOMPARE(back.size(), chinese.size());
    // This takes in the frame counts as well, so reconnecting must not have added to the number
    // shown.
    for (const auto& [where, text] : chinese)
        QCOMPARE(back.at(where).toUtf8(), text.toUtf8());
    QTRY_VERIFY2((faults = clipped(window)).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(m_settings.stored(QStringLiteral("ui/language")), QStringLiteral("zh"));
}

// Each row gives the settings file's content, the --lang option and the caption expected on one
// button, which stands for the whole window's language.
void WindowLanguageTest::startsInTheChosenLanguage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("option"); // -1: no --lang
    QTest::addColumn<QString>("caption");

    // The option travels as an int, and -1 can mean "not given" because the test passes on only
    // values from 0 up.
    const int none = -1;
    const int chinese = static_cast<int>(TextLanguage::Chinese);
    const int english = static_cast<int>(TextLanguage::English);
    QTest::newRow("no file") << QByteArray() << none << QStringLiteral("仪表模式切换");
    QTest::newRow("remembered English") << QByteArray("[ui]\nlanguage=en\n") << none << QStringLiteral("Meter mode");
    QTest::newRow("remembered Chinese") << QByteArray("[ui]\nlanguage=zh\n") << none << QStringLiteral("仪表模式切换");
    // An unknown code starts the window in Chinese, and the test also expects "fr" to stay in the
    // file as it was.
    QTest::newRow("an unknown code") << QByteArray("[ui]\nlanguage=fr\n") << none << QStringLiteral("仪表模式切换");
    QTest::newRow("--lang en") << QByteArray() << english << QStringLiteral("Meter mode");
    QTest::newRow("--lang zh over a remembered en")
        << QByteArray("[ui]\nlanguage=en\n") << chinese << QStringLiteral("仪表模式切换");
}

// Besides the caption, this checks that starting up leaves the file alone. The expected code is
// cut from the row's own content: "[ui]\nlanguage=en\n" gives "en", and an empty file must give no
// code at all.
void WindowLanguageTest::startsInTheChosenLanguage()
{
    QFETCH(QByteArray, file);
    QFETCH(int, option);
    QFETCH(QString, caption);
    // The file has to be written before the fixture is built, since the window takes its language
    // while it starts.
    m_settings.write(file);

    FixtureSetup setup;
    if (option >= 0)
        setup.console.language = static_cast<TextLanguage>(option);
    ConsoleFixture console(std::move(setup));
    QCOMPARE(console.control<QPushButton>("串口模式切换")->text(), caption);
    // --lang is for one run: the file keeps what the operator chose.
    QCOMPARE(m_settings.stored(QStringLiteral("ui/language")).toUtf8(),
             file.isEmpty() ? QByteArray() : file.mid(file.indexOf('=') + 1).trimmed());
}

void WindowLanguageTest::longStatusKeepsItsReason_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << static_cast<int>(TextLanguage::Chinese);
    QTest::newRow("English") << static_cast<int>(TextLanguage::English);
}

// Puts made-up refusals straight into the status label, so no port has to be denied. The reason
// must stay whole while the text around it is shortened.
void WindowLanguageTest::longStatusKeepsItsReason()
{
    QFETCH(int, language);
    FixtureSetup setup;
    setup.console.language = static_cast<TextLanguage>(language);
    ConsoleFixture console(std::move(setup));
    auto* status = console.control<StatusLineLabel>("linkStatus");

    LinkStatus denied;
    denied.kind = LinkStatus::Kind::PermissionDenied;
    denied.portNumber = 12;
    // The path has to be long enough that the whole text cannot fit, because the test demands that
    // the shown text is shorter than the full one.
    denied.devicePath =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-with-a-long-serial-number");
    // The three cases are a group that may open the port, a group that may not, and no group name
    // at all.
    for (const auto& [group, mayOpen] : {std::pair{QStringLiteral("dialout"), true},
                                         std::pair{QStringLiteral("root"), false},
                                         std::pair{QString(), false}}) {
        denied.group = group;
        denied.groupMayOpen = mayOpen;
        const StatusLine line = statusLine(denied);
        status->setLine(line);
        QVERIFY2(status->text().startsWith(line.message), qPrintable(status->text()));
        // The path gives way: shortened in the middle, or left to the tool tip.
        QVERIFY2(status->text().size() < line.text().size(), qPrintable(status->text()));
        QCOMPARE(status->toolTip(), line.text());
        QStringList faults;
        // The whole window is measured, so this also shows that the long message does not push
        // into the frame counts beside it.
        QTRY_VERIFY2((faults = clipped(console.window())).isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
}

void WindowLanguageTest::qtOwnTextsFollow()
{
    // The line edits' context menu, as Qt's standard dialogs, comes from Qt's own translation.
    const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
    // Without Qt's own Chinese file there is nothing to switch to, so the test is skipped rather
    // than failed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP("Qt's Chinese translation is not installed (qt6-translations-l10n)");
    {
        // The inner block ends the fixture's life before the last checks, which need the window to
        // be destroyed.
        ConsoleFixture console;
        QVERIFY2(holdsChinese(undo()), qPrintable(undo()));
        console.click("languageButton");
        // translate() gives back the source text when no installed translator knows it, so plain
        // "&Undo" shows that the Chinese one was taken out.
        QCOMPARE(undo(), QStringLiteral("&Undo"));
        console.click("languageButton");
        QVERIFY2(holdsChinese(undo()), qPrintable(undo()));
    }
    // A window gone leaves no translator behind.
    QCOMPARE(undo(), QStringLiteral("&Undo"));
    // The caption is asked for without a window and is expected in Chinese, the language in use
    // before the test began.
    QCOMPARE(MainWindow::caption(), QStringLiteral("[Zepotron]ZEPO-12864 Modbus协议上位机控制程序 三通道版 v1.0.0"));
}

// QTEST_MAIN creates the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
