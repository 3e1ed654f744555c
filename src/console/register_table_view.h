#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QTableWidget>

#include "registers/register_table.h"

namespace meter::console {

/// The register table `超级列表框1`: one row per holding register once the
/// first reply is decoded, five columns (raw value, scaled value, hex bytes,
/// address, remark). Only the first column can be edited, in place.
class RegisterTableView : public QTableWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 5;

    explicit RegisterTableView(QWidget* parent = nullptr);

    static Qt::Alignment columnAlignment(int column);

    /// Creates the cell when needed; a cell outside the table is ignored.
    void setCellText(int row, int column, const QString& text);
    /// The empty text for a cell that does not exist.
    QString cellText(int row, int column) const;

    /// Grey text while the values are not from a recent reply.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

protected:
    /// The cell as the table keeps it; the place to change its flags.
    virtual QTableWidgetItem* makeCell(int column, const QString& text) const;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    bool m_stale = false;
};

/// The decoder's and the panels' view of the table widget.
///
/// The decoder hands over a whole row at once (replaceRow), and the row is
/// refilled in place: deleting and inserting it on the widget would drag the
/// operator's current row and selection down the table (Qt moves them off a
/// removed row) and raise a burst of current-row changes. Only the cells whose
/// text differs from what they show are touched, so a refresh repaints just
/// the values that moved. A row that still shows what it was last given, and
/// that nobody else has touched since (an operator's edit, a row inserted or
/// removed), is not even compared again.
class QtRegisterTable final : public registers::RegisterTable {
public:
    explicit QtRegisterTable(RegisterTableView& view);
    ~QtRegisterTable() override;
    QtRegisterTable(const QtRegisterTable&) = delete;
    QtRegisterTable& operator=(const QtRegisterTable&) = delete;

    int rowCount() const override;
    void deleteRow(int row) override;
    void insertRow(int row, const std::string& caption) override;
    void setCellText(int row, int column, const std::string& text) override;
    std::string cellText(int row, int column) const override;
    void replaceRow(int row, const RowTexts& cells) override;

    /// What the decoder last wrote into the row's first cell, whatever the
    /// operator has typed over it since; none for a row it never wrote.
    std::optional<std::string> decodedCaption(int row) const;

private:
    void rememberCaption(int row, const QString& caption);
    void forgetShown(int first, int last);
    void forgetAllShown() { m_shown.clear(); }

    RegisterTableView& m_view;
    /// Per row, the texts it was last given, while it still shows them.
    std::vector<std::optional<RowTexts>> m_shown;
    /// The table's own writes do not make a row's texts unknown.
    bool m_writing = false;
    std::array<QMetaObject::Connection, 5> m_watches;
};

} // namespace meter::console
