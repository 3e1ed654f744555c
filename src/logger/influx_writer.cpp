#include "logger/influx_writer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace meter::logger {

namespace {

/// Points that come in within this time go out together.
constexpr std::chrono::milliseconds kBatchDelay{200};
/// A server that takes the connection and then says nothing for this long is
/// given up on and tried again; without it one stalled request would stop
/// every write after it for good, and never be told.
constexpr std::chrono::milliseconds kSilenceLimit{15000};
constexpr int kHttpNoContent = 204;
constexpr int kHttpNotFound = 404;
constexpr int kHttpClientErrors = 400;
constexpr int kHttpServerErrors = 500;

/// Why a request got no answer; a request given up on for silence says so
/// rather than Qt's "Operation canceled".
std::string failureWords(const QNetworkReply& reply)
{
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return "no answer within " + std::to_string(kSilenceLimit.count() / 1000) + " s";
    return reply.errorString().toStdString();
}

/// Aborts `reply` (it then finishes as canceled) once the server has been
/// silent for kSilenceLimit; every byte that moves either way starts the
/// wait again, so a slow server that answers is waited for.
void abortWhenSilent(QNetworkReply* reply)
{
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(kSilenceLimit);
    QObject::connect(silence, &QTimer::timeout, reply, &QNetworkReply::abort);
    const auto again = [silence] { silence->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, again);
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, again);
    silence->start();
}

} // namespace

InfluxWriter::InfluxWriter(const QUrl& server, const QString& database, std::size_t queueLimit, EventHandler onEvent,
                           QObject* parent)
    : QObject(parent),
      m_server(server),
      m_database(database),
      m_queueLimit(queueLimit),
      m_onEvent(std::move(onEvent)),
      m_network(new QNetworkAccessManager(this))
{
    m_sendTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, &InfluxWriter::sendNext);
    connect(&m_retryTimer, &QTimer::timeout, this, &InfluxWriter::sendNext);
}

InfluxWriter::~InfluxWriter() = default;

void InfluxWriter::start()
{
    createDatabase();
}

void InfluxWriter::add(std::string line)
{
    if (line.empty())
        return;
    bool firstDrop = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(line));
        // The oldest go first, but not those being written: the server may
        // yet take them, and a point counted as dropped must never arrive.
        while (m_queue.size() > m_queueLimit && m_queue.size() > m_inFlight) {
            m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(m_inFlight));
            ++m_dropped;
            firstDrop = m_droppedInOutage++ == 0 || firstDrop;
        }
    }
    if (firstDrop)
        report({InfluxEvent::Kind::QueueFull, m_queueLimit, {}});
    // On the writer's own thread, whoever calls.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_busy && !m_retryTimer.isActive() && !m_sendTimer.isActive())
                m_sendTimer.start(kBatchDelay);
        },
        Qt::QueuedConnection);
}

std::size_t InfluxWriter::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::uint64_t InfluxWriter::dropped() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void InfluxWriter::report(const InfluxEvent& event) const
{
    if (m_onEvent)
        m_onEvent(event);
}

void InfluxWriter::createDatabase()
{
    m_busy = true;
    QUrl url = m_server;
    url.setPath(QStringLiteral("/query"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    // The name is quoted as an identifier, its own quotes escaped, so that it
    // can never end the statement.
    QString name = m_database;
    name.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    form.addQueryItem(QStringLiteral("q"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    QNetworkReply* reply = m_network->post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    abortWhenSilent(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_busy = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            retryLater(failureWords(*reply));
            return;
        }
        m_databaseReady = true;
        sendNext();
    });
}

void InfluxWriter::sendNext()
{
    if (m_busy)
        return;
    if (!m_databaseReady) {
        createDatabase();
        return;
    }
    QByteArray body;
    {
        std::lock_guard lock(m_mutex);
        m_inFlight = std::min(m_queue.size(), kBatchLimit);
        for (std::size_t i = 0; i < m_inFlight; ++i)
            body.append(m_queue[i].data(), static_cast<qsizetype>(m_queue[i].size()));
    }
    if (body.isEmpty())
        return;
    QUrl url = m_server;
    url.setPath(QStringLiteral("/write"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("db"), m_database);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    m_busy = true;
    QNetworkReply* reply = m_network->post(request, body);
    abortWhenSilent(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onWriteFinished(reply); });
}

void InfluxWriter::onWriteFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_busy = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == kHttpNotFound) {
        // The database went away (dropped by hand): made again, then written.
        m_databaseReady = false;
        retryLater("database not found");
        return;
    }
    const bool refused = status >= kHttpClientErrors && status < kHttpServerErrors;
    if (status != kHttpNoContent && !refused) {
        retryLater(status != 0 ? "HTTP " + std::to_string(status) : failureWords(*reply));
        return;
    }
    std::size_t taken = 0;
    std::uint64_t dropped = 0;
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        taken = std::min(m_inFlight, m_queue.size());
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(taken));
        m_inFlight = 0;
        // Also while the server answers: a queue full behind a slow write
        // drops points too, and each of them is told.
        dropped = m_droppedInOutage;
        m_droppedInOutage = 0;
        more = !m_queue.empty();
    }
    // A refused batch would be refused again for ever; it is told and let go.
    if (refused)
        report({InfluxEvent::Kind::Refused, taken, reply->readAll().trimmed().left(200).toStdString()});
    if (m_failing) {
        m_failing = false;
        report({InfluxEvent::Kind::Recovered, 0, {}});
    }
    if (dropped > 0)
        report({InfluxEvent::Kind::DroppedWhileAway, dropped, {}});
    m_backoff.reset();
    if (more)
        sendNext();
}

void InfluxWriter::retryLater(const std::string& why)
{
    {
        std::lock_guard lock(m_mutex);
        m_inFlight = 0;
    }
    if (!m_failing) {
        m_failing = true;
        report({InfluxEvent::Kind::Failed, 0, why});
    }
    m_retryTimer.start(m_backoff.next());
}

void InfluxWriter::stop(std::chrono::milliseconds drain)
{
    m_sendTimer.stop();
    if (queued() > 0 && !m_failing) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [this, &loop] {
            if (queued() == 0 || m_failing)
                loop.quit();
            else if (!m_busy)
                sendNext();
        });
        deadline.start(drain);
        check.start(20);
        sendNext();
        loop.exec();
    }
    m_retryTimer.stop();
    std::uint64_t dropped = 0;
    {
        std::lock_guard lock(m_mutex);
        dropped = m_droppedInOutage;
        m_droppedInOutage = 0;
    }
    if (dropped > 0)
        report({InfluxEvent::Kind::DroppedWhileAway, dropped, {}});
    if (const std::size_t unsent = queued(); unsent > 0)
        report({InfluxEvent::Kind::UnsentAtStop, unsent, {}});
}

} // namespace meter::logger
