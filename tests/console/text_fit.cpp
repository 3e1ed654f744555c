/*
 * Walks the visible widgets under a root window and either collects the texts they show or lists
 * what does not fit. Both walks start from the same filtered widget list and name widgets the same
 * way, so a fault and a collected text can be matched by name. Parts of compound controls are left
 * out of that list and their contents are read through the owner. Fit is judged by comparing a
 * text's pixel width, or a control's size hint, with the room the style or the header really
 * gives, so the root must have been laid out at the size under test.
 */
#include "text_fit.h"

#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <qcustomplot.h>

#include "traffic_view/traffic_list_view.h"

using namespace meter::traffic_view;

namespace {

/// How many rows of an item view are looked at: enough for every kind of row.
constexpr int kRowsChecked = 400;

/// A widget that is part of another control (a view's scroll bars, headers
/// and corner button, a spin box's line edit), checked with its owner.
bool isPartOfAControl(const QWidget* widget, const QWidget* root)
{
    // The walk stops below `root`, so a root that is itself one of these controls does not hide
    // its own children.
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QComboBox*>(up) || qobject_cast<const QCustomPlot*>(up))
            return true;
    }
    return false;
}

// Goes up through unnamed parents until one has a name or there is no parent left, giving for
// example "QLabel in statusBar #3". The number is the place among all child objects, layouts
// included, so it changes when children are added or reordered.
QString nameOf(const QWidget* widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    // A widget without a name is told apart by its class, its parent and its place.
    const QWidget* parent = widget->parentWidget();
    const int place = parent ? static_cast<int>(parent->children().indexOf(const_cast<QWidget*>(widget))) : 0;
    return QStringLiteral("%1 in %2 #%3")
        .arg(QString::fromLatin1(widget->metaObject()->className()),
             parent ? nameOf(parent) : QString(), QString::number(place));
}

// `isVisibleTo` asks whether the widget would show if `root` did, so pages behind the current tab
// are left out. The root itself is not in the list, as `findChildren` returns descendants only.
QList<QWidget*> shownWidgets(QWidget* root)
{
    QList<QWidget*> shown;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Another window (a trend window is the console's child) is checked on its own.
        if (widget->isWindow() || !widget->isVisibleTo(root) || isPartOfAControl(widget, root))
            continue;
        // A label inside a child window is not a window itself, so its ancestors have to be looked
        // at too.
        bool inAnotherWindow = false;
        for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget())
            inAnotherWindow = inAnotherWindow || up->isWindow();
        if (!inAnotherWindow)
            shown << widget;
    }
    return shown;
}

// Decides which widgets must have a tool tip and are checked for place and room. Plain containers
// fail it, and so does an empty label, which has nothing to read.
bool isControl(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)
           || qobject_cast<const QAbstractSpinBox*>(widget)
           // A header's tips are its sections', checked with its view.
           || (qobject_cast<const QAbstractItemView*>(widget) && !qobject_cast<const QHeaderView*>(widget))
           || qobject_cast<const TrafficListView*>(widget)
           || qobject_cast<const QCustomPlot*>(widget) || qobject_cast<const QGroupBox*>(widget)
           || (label && !label->text().isEmpty());
}

// The side margin Qt's standard item delegate leaves around a cell's text: the style's focus frame
// margin and one pixel more.
int cellMargin(const QWidget* view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// A header without a model gives an empty text, which the collecting side then drops.
QString headerText(const QHeaderView* header, int section, int role = Qt::DisplayRole)
{
    return header->model() ? header->model()->headerData(section, header->orientation(), role).toString() : QString();
}

} // namespace

bool holdsChinese(const QString& text)
{
    // Counts everything from U+3000 up, so full-width digits (U+FF10 on) match too, while accented
    // letters, the degree sign and dashes stay below the limit.
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

// Measures the text as a single line in the widget's current font; margins and frames are for the
// caller to add.
int advance(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).horizontalAdvance(text);
}

std::map<QString, QString> shownTexts(QWidget* root)
{
    std::map<QString, QString> texts;
    texts[QStringLiteral("title")] = root->windowTitle();
    // Empty texts are not stored, so a missing key means there was nothing to show; only the
    // window title is entered even when empty. A repeated key keeps the last text, so widgets
    // sharing an object name overwrite each other.
    const auto add = [&texts](const QString& where, const QString& text) {
        if (!text.isEmpty())
            texts[where] = text;
    };
    // Takes null for item views that are not tables and so have no header pair to offer.
    const auto addHeader = [&add](const QString& name, const QHeaderView* header) {
        if (!header || header->isHidden())
            return;
        const QString side = header->orientation() == Qt::Horizontal ? QStringLiteral("column") : QStringLiteral("row");
        for (int section = 0; section < header->count(); ++section) {
            add(name + QStringLiteral(" %1 %2").arg(side).arg(section), headerText(header, section));
            add(name + QStringLiteral(" %1 %2 tip").arg(side).arg(section), headerText(header, section, Qt::ToolTipRole));
        }
    };
    const auto addCells = [&add](const QString& name, const QAbstractItemModel* model) {
        // Bounds the work on long tables and lists; rows past the limit are not read.
        for (int row = 0; row < std::min(model->rowCount(), kRowsChecked); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                add(name + QStringLiteral(" cell %1,%2").arg(row).arg(column), index.data().toString());
                add(name + QStringLiteral(" cell %1,%2 tip").arg(row).arg(column), index.data(Qt::ToolTipRole).toString());
            }
        }
    };
    for (QWidget* widget : shownWidgets(root)) {
        const QString name = nameOf(widget);
        add(name + QStringLiteral(" tip"), widget->toolTip());
        // The first matching branch wins. `QAbstractButton` takes push buttons, check boxes and
        // tool buttons alike, since only their text matters here, not the room around it.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(name + QStringLiteral(" text"), button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            add(name + QStringLiteral(" text"), label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            add(name + QStringLiteral(" text"), group->title());
        else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int item = 0; item < combo->count(); ++item)
                add(name + QStringLiteral(" item %1").arg(item), combo->itemText(item));
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            add(name + QStringLiteral(" text"), spin->text());
            // `text()` gives the special text only while the value is at its minimum, so it is
            // read separately to be collected at any value.
            if (auto* numbers = qobject_cast<QSpinBox*>(widget))
                add(name + QStringLiteral(" special"), numbers->specialValueText());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                add(name + QStringLiteral(" tab %1").arg(tab), tabs->tabText(tab));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            auto* table = qobject_cast<QTableView*>(view);
            addHeader(name, table ? table->horizontalHeader() : nullptr);
            addHeader(name, table ? table->verticalHeader() : nullptr);
            addCells(name, view->model());
        } else if (auto* list = qobject_cast<TrafficListView*>(widget)) {
            addHeader(name, list->header());
            // The list's model is reached through its header, which supplies both the column
            // titles and the cells.
            addCells(name, list->header()->model());
        } else if (auto* plot = qobject_cast<QCustomPlot*>(widget)) {
            for (int rect = 0; rect < plot->axisRectCount(); ++rect) {
                // The key holds the axis rect and the axis type, so two axes on the same side of
                // one rect share a key and the later label stays.
                for (QCPAxis* axis : plot->axisRect(rect)->axes())
                    add(name + QStringLiteral(" chart %1 axis %2").arg(rect).arg(axis->axisType()), axis->label());
            }
            for (int item = 0; item < plot->legend->itemCount(); ++item) {
                // Legend items that do not stand for a plottable have no name to read and are
                // passed over.
                if (auto* entry = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(item)))
                    add(name + QStringLiteral(" legend %1").arg(item), entry->plottable()->name());
            }
        }
    }
    return texts;
}

QStringList unfitTexts(QWidget* root)
{
    QStringList faults;
    // A text that fills its room exactly still fits: 80 px in 80 is fine, 81 is a fault.
    const auto check = [&faults](const QWidget* widget, const QString& what, const QString& text, int needed,
                                 int room) {
        if (needed > room)
            faults << QStringLiteral("%1%2: \"%3\" needs %4 px, has %5")
                          .arg(nameOf(widget), what, text)
                          .arg(needed)
                          .arg(room);
    };
    // Each section's title within its room, and a tool tip for it.
    const auto checkHeader = [&faults, &check](const QWidget* owner, const QHeaderView* header) {
        if (header->isHidden())
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            const QString title = headerText(header, section);
            // Columns each have their own width, while the rows of a vertical header all share the
            // header's width. With a margin of 4, a 60 px title needs 68.
            const int room = header->orientation() == Qt::Horizontal ? header->sectionSize(section) : header->width();
            const QString what = QStringLiteral(" header %1").arg(section);
            check(owner, what, title, advance(header, title) + 2 * margin, room);
            if (headerText(header, section, Qt::ToolTipRole).isEmpty())
                faults << QStringLiteral("%1%2 \"%3\": no tool tip").arg(nameOf(owner), what, title);
        }
    };
    // The first rows' cells within the room `roomOf` gives each column.
    const auto checkCells = [&check](const QWidget* owner, const QAbstractItemModel* model,
                                     const std::function<int(int)>& roomOf) {
        // Cells are measured in the owner's font, not in a font the model may give for a single
        // cell.
        for (int row = 0; row < std::min(model->rowCount(), kRowsChecked); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QString text = model->index(row, column).data().toString();
                check(owner, QStringLiteral(" cell %1,%2").arg(row).arg(column), text, advance(owner, text),
                      roomOf(column));
            }
        }
    };

    const QList<QWidget*> widgets = shownWidgets(root);
    for (QWidget* widget : widgets) {
        // Done before the control filter, because a tool bar is not a control by that test and
        // would be skipped.
        if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            // A tool bar too narrow for its contents folds them behind a button.
            for (QToolButton* fold : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
                // Qt keeps this button as a child of the bar and shows it only when something had
                // to be folded, so its visibility, not its existence, is the sign.
                if (fold->isVisibleTo(root))
                    faults << QStringLiteral("%1: its contents do not fit, some are folded away").arg(nameOf(bar));
            }
        }
        if (!isControl(widget))
            continue;
        if (widget->toolTip().isEmpty())
            faults << QStringLiteral("%1: no tool tip").arg(nameOf(widget));
        // Brought into the root's coordinates, since a widget's own position is relative to its
        // parent. A 100 px wide control at x 950 in a 1000 px window is reported.
        const QRect inRoot(widget->mapTo(root, QPoint(0, 0)), widget->size());
        if (!root->rect().contains(inRoot))
            faults << QStringLiteral("%1: runs off the window (%2,%3 %4x%5 in %6x%7)")
                          .arg(nameOf(widget))
                          .arg(inRoot.x())
                          .arg(inRoot.y())
                          .arg(inRoot.width())
                          .arg(inRoot.height())
                          .arg(root->width())
                          .arg(root->height());
        // Only siblings are compared, as their geometries share one coordinate system. The name
        // order lets a pair through in one direction only, so an overlap gives one line, not two.
        for (QWidget* other : widgets) {
            if (other != widget && other->parentWidget() == widget->parentWidget() && isControl(other)
                && nameOf(widget) < nameOf(other) && widget->geometry().intersects(other->geometry()))
                faults << QStringLiteral("%1 and %2 overlap").arg(nameOf(widget), nameOf(other));
        }

        if (auto* push = qobject_cast<QPushButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            // The style's contents rect leaves out the button's frame, so the text is held against
            // what remains inside it.
            check(push, QString(), push->text(), advance(push, push->text()),
                  push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width());
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            // The text starts to the right of the box, so the room runs from there to the widget's
            // edge: contents starting at 20 in a 120 px widget leave 100.
            check(box, QString(), box->text(), advance(box, box->text()), box->width() - contents.left());
        } else if (auto* tool = qobject_cast<QToolButton*>(widget)) {
            // The size hint already counts the frame and, where shown, the icon, so the whole
            // button is compared instead of the text alone.
            check(tool, QString(), tool->text(), tool->sizeHint().width(), tool->width());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                // A wrapped text grows downwards, so what can run out is the height it needs at
                // the present width.
                check(label, QStringLiteral(" (height)"), label->text(), label->heightForWidth(room.width()),
                      room.height());
            } else {
                // Lines broken by hand do not share a width, so each is measured and reported by
                // itself.
                for (const QString& line : label->text().split(QLatin1Char('\n')))
                    check(label, QString(), line, advance(label, line), room.width());
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Every item, as any may be picked.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            // The edit field is what the frame and the arrow leave free.
            const int room =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
            for (int item = 0; item < combo->count(); ++item)
                check(combo, QString(), combo->itemText(item), advance(combo, combo->itemText(item)), room);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            // A spin box's size hint allows for its buttons and the ends of its range, so a box
            // that fits the present value but not the largest one is still reported.
            check(spin, QString(), spin->text(), spin->sizeHint().width(), spin->width());
        } else if (auto* view = qobject_cast<QTableView*>(widget)) {
            checkHeader(view, view->horizontalHeader());
            checkHeader(view, view->verticalHeader());
            // The cells, with the room a delegate gives inside its margins.
            const int margin = 2 * cellMargin(view) + 6;
            checkCells(view, view->model(), [view, margin](int column) { return view->columnWidth(column) - margin; });
        } else if (auto* list = qobject_cast<TrafficListView*>(widget)) {
            const QHeaderView* header = list->header();
            checkHeader(list, header);
            checkCells(list, header->model(), [header](int column) {
                // The list's cells have a padding constant of their own, taken off on both sides
                // in place of the style's margin.
                return header->sectionSize(column) - 2 * ListCellPainter::kCellPadding;
            });
        }
    }
    return faults;
}
