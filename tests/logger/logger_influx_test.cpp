// meter-log writing to a real InfluxDB 1.x that the test starts on
// 127.0.0.1: every reading arrives, an outage within the queue loses
// nothing, one beyond it loses the oldest and says how many.

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "logger_fixture.h"
#include "test_http.h"

namespace {

/// Each point of the measurement by (time in ms, meter), its columns by name.
using Points = std::map<std::pair<std::string, std::string>, std::map<std::string, QJsonValue>>;

Points pointsIn(const TestServer& influx, const std::string& database)
{
    const std::optional<HttpAnswer> a = httpRequest(
        influx.port(), "GET", "/query?epoch=ms&db=" + database + "&q=" + urlEncoded("SELECT * FROM meter"));
    Points points;
    if (!a || a->status != 200)
        return points;
    const QJsonArray series = QJsonDocument::fromJson(QByteArray::fromStdString(a->body))
                                  .object()["results"].toArray().at(0).toObject()["series"].toArray();
    if (series.isEmpty())
        return points;
    const QJsonArray columns = series.at(0).toObject()["columns"].toArray();
    for (const QJsonValue& row : series.at(0).toObject()["values"].toArray()) {
        std::map<std::string, QJsonValue> point;
        for (qsizetype i = 0; i < columns.size(); ++i)
            point[columns.at(i).toString().toStdString()] = row.toArray().at(i);
        points[{std::to_string(static_cast<long long>(point["time"].toDouble())),
                point["meter"].toString().toStdString()}] = point;
    }
    return points;
}

/// How many points `said` reports dropped, over all its "N points were dropped ..."; 0 when none.
int droppedIn(const std::string& said)
{
    int dropped = 0;
    for (std::size_t at = said.find(" points were dropped"); at != std::string::npos;
         at = said.find(" points were dropped", at + 1)) {
        const std::size_t from = said.find_last_not_of("0123456789", at - 1) + 1;
        dropped += std::stoi(said.substr(from, at - from));
    }
    return dropped;
}

/// Waits until the rows written so far are stored or said dropped, then ends
/// the run with SIGTERM; false when either does not happen in time.
bool endOnceCaughtUp(const TestServer& influx, const std::string& database, const std::string& csv, ProgramRun& run)
{
    const std::size_t rows = readCsv(csv).rows.size();
    if (!eventually([&] {
            return pointsIn(influx, database).size() + static_cast<std::size_t>(droppedIn(run.err())) >= rows;
        }))
        return false;
    run.signal(SIGTERM);
    return run.waitForExit(kWait) == 0;
}

TEST(LoggerInflux, EveryReadingOfARunIsInTheDatabaseAsItsCsvRow)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}, true));
    TestServer influx(TestServer::Kind::Influx);
    std::string error;
    ASSERT_TRUE(influx.start(&error)) << error;
    const std::string csv = f.file("i.csv");
    const auto run = f.run({"--port", f.link(), "--meters", "1,2", "--interval", "0.05", "--csv", csv, "--influx",
                            influx.url(), "--influx-db", "bench", "--lang", "en"});
    ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= 40; })) << run->err();
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_EQ(run->err().find("InfluxDB"), std::string::npos) << "nothing went wrong: " << run->err();

    // Every field is stored as a float: a whole value written as an integer
    // would fix the field's type and have later fractions refused.
    const std::optional<HttpAnswer> keys =
        httpRequest(influx.port(), "GET", "/query?db=bench&q=" + urlEncoded("SHOW FIELD KEYS FROM meter"));
    ASSERT_TRUE(keys && keys->status == 200);
    const QJsonArray types = QJsonDocument::fromJson(QByteArray::fromStdString(keys->body))
                                 .object()["results"].toArray().at(0).toObject()["series"].toArray()
                                 .at(0).toObject()["values"].toArray();
    EXPECT_EQ(types.size(), 8) << keys->body;
    for (const QJsonValue& type : types)
        EXPECT_EQ(type.toArray().at(1).toString().toStdString(), "float") << keys->body;

    const CsvFile file = readCsv(csv);
    const Points points = pointsIn(influx, "bench");
    ASSERT_EQ(points.size(), file.rows.size()) << run->err();
    const std::vector<std::string> fields{"voltage_V",  "current_A",      "power_W",        "charge_Ah",
                                          "energy_Wh", "temperature1_C", "temperature2_C", "percent"};
    for (const Row& row : file.rows) {
        const auto point = points.find({row.at("unix_ms"), row.at("address")});
        ASSERT_NE(point, points.end()) << row.at("unix_ms");
        EXPECT_EQ(point->second.at("port").toString().toStdString(), f.link());
        for (const std::string& field : fields) {
            ASSERT_TRUE(point->second.at(field).isDouble()) << field;
            EXPECT_DOUBLE_EQ(point->second.at(field).toDouble(), std::stod(row.at(field))) << field;
        }
    }
}

TEST(LoggerInflux, AnOutageLosesNothingWithinTheQueueAndSaysWhatItDroppedBeyondIt)
{
    struct Case {
        std::string queue;
        std::size_t rowsWhileAway;
        bool drops;
    };
    const std::vector<Case> cases{{"10000", 60, false}, {"20", 80, true}};
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}, true));
    for (const Case& c : cases) {
        TestServer influx(TestServer::Kind::Influx);
        std::string error;
        ASSERT_TRUE(influx.start(&error)) << error;
        const std::string csv = f.file("outage" + c.queue + ".csv");
        const auto run = f.run({"--port", f.link(), "--interval", "0.02", "--csv", csv, "--influx", influx.url(),
                                "--influx-db", "outage", "--influx-queue", c.queue, "--lang", "en"});
        ASSERT_TRUE(eventually([&] { return pointsIn(influx, "outage").size() >= 5; })) << run->err();

        influx.stop(true);
        ASSERT_TRUE(run->waitForErr("cannot write to InfluxDB", kWait)) << run->err();
        const std::size_t rowsAtStop = readCsv(csv).rows.size();
        ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= rowsAtStop + c.rowsWhileAway; }));
        ASSERT_TRUE(influx.start(&error)) << error;
        ASSERT_TRUE(run->waitForErr("takes the points again", kWait)) << run->err();
        // What waited goes out in batches now; the run ends once it is in, so
        // that a slow server after its restart is not taken for a lost point.
        ASSERT_TRUE(endOnceCaughtUp(influx, "outage", csv, *run)) << run->err();

        const std::size_t rows = readCsv(csv).rows.size();
        const int dropped = droppedIn(run->err());
        EXPECT_EQ(dropped > 0, c.drops) << run->err();
        EXPECT_EQ(run->err().find("the InfluxDB queue is full") != std::string::npos, c.drops) << run->err();
        const std::size_t stored = pointsIn(influx, "outage").size();
        if (!c.drops) {
            EXPECT_EQ(stored, rows) << run->err();
        } else {
            // Every point missing was reported dropped. A write the server
            // stored but died before answering stays queued and may be dropped
            // later, so the report may name up to one queue of points more.
            EXPECT_GE(static_cast<std::size_t>(dropped), rows - stored) << run->err();
            EXPECT_LE(static_cast<std::size_t>(dropped), rows - stored + 20) << run->err();
        }
        EXPECT_EQ(run->err().find("had not reached InfluxDB"), std::string::npos) << run->err();
    }
}

TEST(LoggerInflux, PointsDroppedBehindAnUnansweredWriteAreCountedToo)
{
    // The server takes the write but answers nothing for a while: no write
    // fails, yet the readings behind it overflow the queue.
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}, true));
    TestServer influx(TestServer::Kind::Influx);
    std::string error;
    ASSERT_TRUE(influx.start(&error)) << error;
    const std::string csv = f.file("slow.csv");
    const auto run = f.run({"--port", f.link(), "--interval", "0.02", "--csv", csv, "--influx", influx.url(),
                            "--influx-db", "slow", "--influx-queue", "20", "--lang", "en"});
    ASSERT_TRUE(eventually([&] { return pointsIn(influx, "slow").size() >= 5; })) << run->err();

    influx.pause(true);
    ASSERT_TRUE(run->waitForErr("the InfluxDB queue is full", kWait)) << run->err();
    const std::size_t rowsAtFull = readCsv(csv).rows.size();
    ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= rowsAtFull + 40; }));
    influx.pause(false);
    ASSERT_TRUE(endOnceCaughtUp(influx, "slow", csv, *run)) << run->err();

    const std::size_t rows = readCsv(csv).rows.size();
    const std::size_t stored = pointsIn(influx, "slow").size();
    EXPECT_GT(rows, stored) << run->err();
    // Nothing in flight was lost, so what is missing is exactly what was said dropped.
    EXPECT_EQ(static_cast<std::size_t>(droppedIn(run->err())), rows - stored) << run->err();
    EXPECT_EQ(run->err().find("cannot write to InfluxDB"), std::string::npos) << run->err();
    EXPECT_EQ(run->err().find("had not reached InfluxDB"), std::string::npos) << run->err();
}

} // namespace
