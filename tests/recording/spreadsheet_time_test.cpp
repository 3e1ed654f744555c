// A recording opened by a spreadsheet: Gnumeric's own converter (ssconvert)
// reads the local_time column as date-time cells, and their values are the
// instants of the rows, so a chart or a formula over them works.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "recording/csv_recorder.h"
#include "temp_folder.h"

using namespace meter::recording;

namespace {

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Cell {
    int row;
    int valueType;
    std::string format;
    std::string value;
};

std::vector<Cell> firstColumnOf(const std::string& xml)
{
    // <gnm:Cell Row="1" Col="0" ValueType="40" ValueFormat="yyyy-mm-dd">46378.34</gnm:Cell>
    const std::regex cell(R"re(<gnm:Cell Row="(\d+)" Col="0" ValueType="(\d+)"(?: ValueFormat="([^"]*)")?>([^<]*)<)re");
    std::vector<Cell> cells;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it)
        cells.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), (*it)[3], (*it)[4]});
    return cells;
}

TEST(SpreadsheetTime, GnumericReadsTheLocalTimeColumnAsDateTimes)
{
    TempFolder folder;
    const std::string csv = folder.file("run.csv");
    const std::string xml = folder.file("run.xml");
    // Local time is what the column holds: a fixed zone, so the expected
    // serial numbers are known.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::vector<Reading> readings = randomReadings(5, 3, 1797923703120); // 2026-12-22 08:15:03.120 CET
    {
        CsvRecorder recorder;
        ASSERT_TRUE(recorder.start(csv)) << recorder.error();
        for (const Reading& r : readings)
            recorder.append(r);
        recorder.stop();
    }
    // Its own home: ssconvert keeps settings there.
    const std::string command = "HOME='" + folder.path().string() + "' ssconvert -T Gnumeric_XmlIO:sax:0 '" + csv +
                                "' '" + xml + "' > '" + folder.file("ssconvert.log") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "ssconvert (gnumeric, tools/install-deps.sh): "
                                               << contentsOf(folder.file("ssconvert.log"));
    const std::vector<Cell> cells = firstColumnOf(contentsOf(xml));
    ASSERT_EQ(cells.size(), readings.size() + 1);
    EXPECT_EQ(cells[0].value, "local_time");
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Cell& c = cells[i + 1];
        EXPECT_EQ(c.valueType, 40) << "a number, not text (60): row " << c.row;
        EXPECT_NE(c.format.find("yy"), std::string::npos) << "a date format: '" << c.format << "'";
        // Days since 1899-12-30 in local time (CET is UTC+1 in December).
        const double expected = (static_cast<double>(readings[i].unixMs) + 3'600'000.0) / 86'400'000.0 + 25569.0;
        EXPECT_NEAR(std::stod(c.value), expected, 0.5 / 86'400'000.0 + 1e-9) << "row " << c.row;
    }
    unsetenv("TZ");
    tzset();
}

} // namespace
