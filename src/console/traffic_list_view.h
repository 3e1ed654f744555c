#pragma once

#include <QTableView>

class TrafficModel;

/// The traffic list. New frames come in at the bottom several times a
/// second; a plain table view lays itself out and repaints every visible row
/// for each batch, which costs milliseconds. This one moves the rows that
/// stay as pixels and paints only the rows that are new.
class TrafficListView : public QTableView {
    Q_OBJECT
public:
    explicit TrafficListView(QWidget* parent = nullptr);

    /// The model's frames since the last call, shown: following the newest
    /// while the list is scrolled to the bottom, else holding still what the
    /// operator looks at. True when rows were added.
    bool syncModel(TrafficModel& model);
    bool isFollowing() const;

protected:
    void doItemsLayout() override;

private:
    bool m_quietLayout = false;
};
