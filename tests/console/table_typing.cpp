/*
 * Drives the register table through mouse and key events, so tests pass through the same event
 * handling as an operator. Entering a value opens the row's editor with two clicks, types into it
 * and presses Enter; each wait is bounded, and a timeout comes back as a null editor or false.
 */
#include "table_typing.h"

#include <QApplication>
#include <QTest>

#include "console/register_table_view.h"

using meter::console::RegisterTableView;

namespace {

constexpr int kWaitMs = 10000;

} // namespace

void clickCell(RegisterTableView& table, int row, int column)
{
    const QModelIndex index = table.model()->index(row, column);
    table.scrollTo(index);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
}

QPointer<QWidget> openEditor(RegisterTableView& table, int row)
{
    clickCell(table, row, 0);
    if (!QTest::qWaitFor([&] { return table.currentRow() == row; }, kWaitMs))
        return nullptr;
    // Sent only once the row is current, so that this click lands on an already current cell.
    clickCell(table, row, 0);
    const auto editorFocused = [&table] {
        QWidget* focused = QApplication::focusWidget();
        return focused && focused != &table && table.isAncestorOf(focused);
    };
    if (!QTest::qWaitFor(editorFocused, kWaitMs))
        return nullptr;
    return QApplication::focusWidget();
}

void typeText(QWidget* editor, const QString& text)
{
    for (const QChar c : text) {
        // `toLatin1` would lose a character such as U+FF13, so it travels as event text.
        if (c.unicode() < 0x80)
            QTest::keyClick(editor, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool enterValue(RegisterTableView& table, int row, const QString& text)
{
    QPointer<QWidget> editor = openEditor(table, row);
    if (!editor)
        return false;
    typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}
