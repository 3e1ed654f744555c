#pragma once

// What an operator reads in a window, and what of it does not fit: shared by
// the language tests of the main window and of the windows it opens.

#include <map>

#include <QString>
#include <QStringList>

class QWidget;

/// A character of the CJK blocks (or their punctuation).
bool holdsChinese(const QString& text);

/// The width `text` takes in `widget`'s font.
int advance(const QWidget* widget, const QString& text);

/// Every text shown under `root` or given on hover, by where it is: captions,
/// labels, tool tips, combo box items, spin box texts, the headers and cells
/// of item views (with their tool tips) and the chart's axis and legend texts.
std::map<QString, QString> shownTexts(QWidget* root);

/// One line per fault under `root`: a control an operator uses or reads
/// without a tool tip, a text wider than the room its control gives it (every
/// item of a combo box, every header section and cell of an item view), a
/// control that runs off `root` or over a sibling, or a tool bar that had to
/// fold its contents away.
QStringList unfitTexts(QWidget* root);
