#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <QObject>
#include <QTimer>
#include <QUrl>

#include "operation/backoff.h"
class QNetworkAccessManager;
class QNetworkReply;

namespace meter::logger {

/// What happened on the way to InfluxDB; the program turns these into its messages.
struct InfluxEvent {
    enum class Kind {
        Failed,           ///< a write did not reach the server (`detail`: why); retried
        Recovered,        ///< writes reach the server again
        Refused,          ///< the server refused `count` points as bad (`detail`: its answer); not retried
        QueueFull,        ///< the first point dropped in this outage
        DroppedWhileAway, ///< `count` points were dropped before the server took a write again (or the run ended)
        UnsentAtStop,     ///< the run ended with `count` points the server never took
    };
    Kind kind;
    std::uint64_t count = 0;
    std::string detail;
};

/// Writes line-protocol points to an InfluxDB 1.x server in batches over
/// HTTP (POST /write?db=NAME), the way the MQTT path does: points wait in a
/// queue of at most `queueLimit`, the oldest dropped to make room, and leave
/// it only when the server has taken them (204), so a server that is away
/// loses none of them within the bound. A failed write is tried again after
/// 1 s, then twice as long each time up to 10 s. The database is created
/// (CREATE DATABASE, which keeps one that exists) before the first write and
/// whenever the server says it is missing.
///
/// add() is safe from any thread; the writer itself lives on the thread
/// that made it, which runs an event loop.
class InfluxWriter : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const InfluxEvent&)>;
    static constexpr std::size_t kBatchLimit = 5000;

    InfluxWriter(const QUrl& server, const QString& database, std::size_t queueLimit, EventHandler onEvent,
                 QObject* parent = nullptr);
    ~InfluxWriter() override;

    void start();
    /// One point, ending in '\n'. Any thread.
    void add(std::string line);
    /// Gives the server up to `drain` to take what is queued, then reports
    /// what is left (UnsentAtStop). Runs the event loop meanwhile.
    void stop(std::chrono::milliseconds drain);

    std::size_t queued() const;
    std::uint64_t dropped() const;

private:
    void sendNext();
    void createDatabase();
    void onWriteFinished(QNetworkReply* reply);
    void retryLater(const std::string& why);
    void report(const InfluxEvent& event) const;

    const QUrl m_server;
    const QString m_database;
    const std::size_t m_queueLimit;
    const EventHandler m_onEvent;

    mutable std::mutex m_mutex;
    std::deque<std::string> m_queue;      // guarded by m_mutex
    std::size_t m_inFlight = 0;           // guarded by m_mutex: the first so many are being written
    std::uint64_t m_dropped = 0;          // guarded by m_mutex
    std::uint64_t m_droppedInOutage = 0;  // guarded by m_mutex

    QNetworkAccessManager* m_network;
    QTimer m_sendTimer;
    QTimer m_retryTimer;
    operation::Backoff m_backoff{std::chrono::seconds(1), std::chrono::seconds(10)};
    bool m_databaseReady = false;
    bool m_failing = false;
    bool m_busy = false;
};

} // namespace meter::logger
