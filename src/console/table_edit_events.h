#pragma once

// The four events of the register table, raised from Qt's item view.
//
// The editor logic needs: begin edit when the in-place editor opens; end edit
// when it closes, confirmed or cancelled, while the cell still holds its old
// text; got focus whenever the table takes the keyboard focus, the return from
// a closed editor included, after a confirmed text has been stored; current
// row changed whenever another row becomes current. The view is attached to,
// not subclassed:
//
//   begin edit           the delegate's createEditor(), for column 0 only;
//                        every other column gets no editor
//   end edit, confirmed  the start of the delegate's setModelData(), before it
//                        stores the text
//   end edit, cancelled  the delegate's own closeEditor signal for an editor
//                        that saw no setModelData() (Escape); this slot is
//                        connected before the view's, so it runs first. A view
//                        that destroys an editor without either (its row
//                        removed) raises it from destroyEditor(), if the row
//                        still exists
//   got focus            QEvent::FocusIn on the view, seen by an event filter
//   current row changed  selectionModel()->currentRowChanged
//
// destroyEditor() alone cannot stand for a cancel: the view calls it after it
// has taken the focus back, so got focus would come first.
//
// Order seen with Qt 6.4 (tests/console/table_edit_events_test.cpp holds it):
//   first click on a row, table unfocused        got focus; current row changed (for
//                                                row 0 first, if no row was current)
//   click on the first cell of the current row   begin edit, once the double-click
//                                                interval has passed
//   typing and Enter                             end edit; text stored; got focus
//   Escape                                       end edit; got focus (text unchanged)
//   click on another row                         end edit; text stored; got focus;
//                                                current row changed
//   click on another control                     end edit; text stored
//   ... and a click back on the table            got focus
// Removing the current row moves the current row on and raises current row
// changed, before the row is gone; a table refresh refills its rows in place
// (QtRegisterTable), so it raises none.
//
// Editing starts as Qt's SelectedClicked does it, or with F2, which always
// opens the first cell of the current row whichever column is current.

#include <QObject>
#include <QTableWidget>

namespace meter::console {

class FirstCellDelegate;

class TableEditEvents : public QObject {
    Q_OBJECT

public:
    /// Takes over the table's edit triggers and item delegate.
    explicit TableEditEvents(QTableWidget& table, QObject* parent = nullptr);
    /// Off while the console only listens: an edit would be a write.
    void setEditingAllowed(bool allowed);

signals:
    void beginEdit(int row);
    void endEdit(int row);
    void gotFocus();
    void currentRowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_editingAllowed = true;
    QTableWidget& m_table;
    FirstCellDelegate* m_delegate;
};

} // namespace meter::console
