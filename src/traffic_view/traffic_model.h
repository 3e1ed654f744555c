#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <QAbstractTableModel>

#include "traffic/traffic_log.h"

namespace meter::traffic { class TrafficMonitor; }

namespace meter::traffic_view {

/// The traffic list's rows over the monitor's bounded log, without a copy:
/// a row is a frame number. `sync` picks up what was logged and dropped since
/// the last call, so the view inserts and removes rows instead of reloading
/// 20,000 of them. Paused, it shows a copy of the log taken at the pause, so
/// that the rows the operator studies do not move or age out.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, DirectionColumn, BytesColumn, VerdictColumn, ResponseColumn, DurationColumn, kColumns };

    explicit TrafficModel(const traffic::TrafficMonitor& monitor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    struct Change {
        int removed = 0; ///< rows gone from the top
        int added = 0;   ///< rows new at the bottom
    };
    /// Live: takes in the frames logged and drops those gone since the last call.
    Change sync();
    /// Rebuilds every row, e.g. after the log was cleared or the window shown.
    void reload();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    /// Only frames of the exchanges with `address`; -1 shows all.
    void setAddressFilter(int address);
    int addressFilter() const { return m_filter; }

    const traffic::TrafficFrame& frameAt(int row) const;
    /// The frames dropped from the log the rows come from.
    std::uint64_t dropped() const { return source().dropped(); }

    /// The operator's words for a frame's verdict.
    static QString verdictText(const traffic::TrafficFrame& frame);
    /// Repaints the headers and verdicts in the current language.
    void retranslate();

private:
    const traffic::TrafficLog& source() const;
    bool passes(const traffic::TrafficFrame& frame) const;

    const traffic::TrafficMonitor& m_monitor;
    traffic::TrafficLog m_snapshot{1};
    bool m_paused = false;
    int m_filter = -1;
    // Frame numbers, oldest first. A deque: with a full log every sync drops
    // rows from the front, which a vector would pay for by moving 20,000.
    std::deque<std::uint64_t> m_rows;
    std::uint64_t m_next = 0;          // the first frame number not yet looked at
};

} // namespace meter::traffic_view
