#include "console/table_edit_events.h"

#include <functional>
#include <utility>

#include <QEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include "widgets/plain_cell_delegate.h"

namespace meter::console {

namespace {

constexpr int kEditableColumn = 0;

} // namespace

/// Opens editors for the first column only and tells of each editor's opening
/// and of its end, exactly once, before anything is stored. The values'
/// cells, which change with every reply, are drawn the cheap way.
class FirstCellDelegate final : public widgets::PlainCellDelegate {
public:
    FirstCellDelegate(std::function<void(int)> opened, std::function<void(int)> ended, QObject* parent)
        : widgets::PlainCellDelegate(parent), m_opened(std::move(opened)), m_ended(std::move(ended))
    {
        // Connected before the view connects its own closeEditor slot, so an
        // editor closed without a commit (Escape) ends here, ahead of the view
        // taking the focus back.
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget* editor, QAbstractItemDelegate::EndEditHint) { raiseEnd(editor); });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        if (index.column() != kEditableColumn)
            return nullptr;
        m_opened(index.row());
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            m_open.insert(editor, QPersistentModelIndex(index));
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        raiseEnd(editor);
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        raiseEnd(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    void raiseEnd(QWidget* editor) const
    {
        const auto it = m_open.constFind(editor);
        if (it == m_open.cend())
            return; // already ended, or not one of ours
        const QPersistentModelIndex index = *it;
        m_open.erase(it);
        if (index.isValid())
            m_ended(index.row());
    }

    std::function<void(int)> m_opened;
    std::function<void(int)> m_ended;
    /// Editors whose end has not been told yet, with the cell each edits.
    mutable QHash<const QWidget*, QPersistentModelIndex> m_open;
};

TableEditEvents::TableEditEvents(QTableWidget& table, QObject* parent)
    : QObject(parent),
      m_table(table),
      m_delegate(new FirstCellDelegate([this](int row) { emit beginEdit(row); },
                                       [this](int row) { emit endEdit(row); }, this))
{
    setEditingAllowed(true);
    m_table.setItemDelegate(m_delegate);
    m_table.installEventFilter(this);
    connect(m_table.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { emit currentRowChanged(); });
}

void TableEditEvents::setEditingAllowed(bool allowed)
{
    m_editingAllowed = allowed;
    m_table.setEditTriggers(allowed ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
}

bool TableEditEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_table) {
        if (event->type() == QEvent::FocusIn) {
            emit gotFocus();
        } else if (event->type() == QEvent::KeyPress) {
            // F2 edits the first cell of the current row, whichever cell of the
            // full-row selection was clicked last. While an editor is open the
            // keys go to it, not to the table.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier && m_table.currentRow() >= 0) {
                if (!m_editingAllowed)
                    return true;
                m_table.edit(m_table.model()->index(m_table.currentRow(), kEditableColumn));
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace meter::console
