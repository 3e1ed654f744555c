#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace meter::console { class RegisterTableView; }

/// A mouse click on a cell of the register table, scrolled into view.
void clickCell(meter::console::RegisterTableView& table, int row, int column);

/// Clicks a row's first cell to make the row current, then again to open its
/// editor, as the operator does; the editor once it has the focus.
QPointer<QWidget> openEditor(meter::console::RegisterTableView& table, int row);

/// Types `text` key by key; characters without a key of their own (full-width
/// digits) arrive as key events carrying just their text.
void typeText(QWidget* editor, const QString& text);

/// Types `text` into the first cell of `row` and confirms it with Enter.
bool enterValue(meter::console::RegisterTableView& table, int row, const QString& text);
