// The four edit events of the register table, in the order Qt raises them
// for each way an edit ends, on a bare table with another control beside it.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "console/table_edit_events.h"

using namespace meter::console;

namespace {

/// A bare table with another control beside it, and the log of the four
/// events: each end edit with the edited cell's text at that moment, each got
/// focus with the text of row 1's first cell.
struct TableRig {
    QWidget window;
    QTableWidget* table = new QTableWidget(4, 3);
    QLineEdit* other = new QLineEdit;
    TableEditEvents events{*table};
    QStringList log;

    TableRig()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        layout->addWidget(other);
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                table->setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);

        QObject::connect(&events, &TableEditEvents::beginEdit, &window,
                         [this](int row) { log << QStringLiteral("begin %1").arg(row); });
        QObject::connect(&events, &TableEditEvents::endEdit, &window, [this](int row) {
            log << QStringLiteral("end %1 [%2]").arg(row).arg(table->item(row, 0)->text());
        });
        QObject::connect(&events, &TableEditEvents::gotFocus, &window,
                         [this] { log << QStringLiteral("focus [%1]").arg(table->item(1, 0)->text()); });
        QObject::connect(&events, &TableEditEvents::currentRowChanged, &window,
                         [this] { log << QStringLiteral("row %1").arg(table->currentRow()); });
    }

    QPoint centreOf(int row, int column) const
    {
        return table->visualRect(table->model()->index(row, column)).center();
    }

    void click(int row, int column)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centreOf(row, column));
    }
};

} // namespace

class TableEditEventsTest : public QObject {
    Q_OBJECT

private slots:
    void tableEventOrder_data();
    void tableEventOrder();
    void onlyFirstColumnOpensEditor();
    void clickOnAnotherControlDefersGotFocus();
};

void TableEditEventsTest::tableEventOrder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("Enter") << "enter" << QStringList{"end 1 [r1c0]", "focus [300]"};
    QTest::newRow("Escape") << "escape" << QStringList{"end 1 [r1c0]", "focus [r1c0]"};
    QTest::newRow("click on another row") << "other row" << QStringList{"end 1 [r1c0]", "focus [300]", "row 2"};
    QTest::newRow("F2 from another column, Enter") << "f2" << QStringList{"end 1 [r1c0]", "focus [300]"};
}

void TableEditEventsTest::tableEventOrder()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);

    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));

    if (action == "f2") {
        // The current cell is in column 2; F2 still edits the first one.
        rig.click(1, 2);
        QTRY_COMPARE(rig.table->currentRow(), 1);
        rig.log.clear();
        QTest::keyClick(rig.table, Qt::Key_F2);
    } else {
        // A click makes row 1 current, a second click on its first cell opens
        // the editor once the double-click interval has passed.
        rig.click(1, 0);
        QTRY_COMPARE(rig.table->currentRow(), 1);
        rig.log.clear();
        rig.click(1, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.log, QStringList{"begin 1"}, 10000);
    QPointer<QWidget> editor = QApplication::focusWidget();
    QVERIFY(editor && editor != rig.table);
    rig.log.clear();

    QTest::keyClicks(editor, "300");
    if (action == "enter" || action == "f2")
        QTest::keyClick(editor, Qt::Key_Return);
    else if (action == "escape")
        QTest::keyClick(editor, Qt::Key_Escape);
    else
        rig.click(2, 1);

    // The editor is gone once the view is done with it; nothing comes after.
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    QCOMPARE(rig.log, events);
    QCOMPARE(rig.table->item(1, 0)->text(), action == "escape" ? "r1c0" : "300");
    QCOMPARE(rig.table->item(1, 2)->text(), "r1c2");
}

void TableEditEventsTest::onlyFirstColumnOpensEditor()
{
    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.table->setFocus();
    QTRY_VERIFY(rig.table->hasFocus());

    for (int column = 1; column < rig.table->columnCount(); ++column) {
        rig.log.clear();
        rig.table->edit(rig.table->model()->index(2, column));
        QVERIFY2(rig.log.isEmpty(), qPrintable(rig.log.join("; ")));
        QCOMPARE(QApplication::focusWidget(), rig.table);
    }
    rig.log.clear();
    rig.table->edit(rig.table->model()->index(2, 0));
    QCOMPARE(rig.log, QStringList{"begin 2"});
    QVERIFY(QApplication::focusWidget() != rig.table);
}

void TableEditEventsTest::clickOnAnotherControlDefersGotFocus()
{
    TableRig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.click(1, 0);
    QTRY_COMPARE(rig.table->currentRow(), 1);
    rig.log.clear();
    rig.click(1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.log, QStringList{"begin 1"}, 10000);
    QPointer<QWidget> editor = QApplication::focusWidget();
    rig.log.clear();

    QTest::keyClicks(editor, "300");
    QTest::mouseClick(rig.other, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 10000);
    QCOMPARE(QApplication::focusWidget(), rig.other);
    // The text is stored, but the table has not had the focus back.
    QCOMPARE(rig.log, QStringList{"end 1 [r1c0]"});
    QCOMPARE(rig.table->item(1, 0)->text(), "300");

    // A click back on the same row: got focus, and no row change.
    rig.click(1, 1);
    QTRY_COMPARE(QApplication::focusWidget(), rig.table);
    QCOMPARE(rig.log, (QStringList{"end 1 [r1c0]", "focus [300]"}));
}

QTEST_MAIN(TableEditEventsTest)
#include "table_edit_events_test.moc"
