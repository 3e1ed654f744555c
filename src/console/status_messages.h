#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QFont>
#include <QString>
#include <QWidget>

#include "console/status_priority.h"

class QLabel;

namespace meter::console {

/// The status bar's changing messages (the port's state, the line's alarm,
/// the fate of a write), side by side in one strip whose width they share by
/// StatusPriority: each label is given its width and fits its text to it.
class StatusMessages : public QWidget {
    Q_OBJECT

public:
    using Text = std::function<QString()>;
    using Rank = std::function<StatusRank()>;

    explicit StatusMessages(QWidget* parent = nullptr);

    /// Takes `label` in, shown after those added before. `whole` is all its
    /// message says and `essential` the part that must stay (empty: all).
    void add(QLabel* label, Text whole, Rank rank, Text essential = {});
    /// Shares the width again: call it when a message changed.
    void arrange();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// A text's width in a font, kept: the messages are shared out again at
    /// every read and mostly say what they said before.
    struct Measured {
        QString text;
        QFont font;
        int advance = 0;
    };
    struct Entry {
        QLabel* label = nullptr;
        Text whole;
        Rank rank;
        Text essential;
        QString said;
        std::uint64_t order = 0;
        Measured wholeWidth;
        Measured essentialWidth;
    };

    static constexpr int kSpacing = 8;

    std::vector<Entry> m_entries;
    std::uint64_t m_said = 0;
    bool m_arranging = false;
};

} // namespace meter::console
