// A recording opened by a spreadsheet: Gnumeric's own converter (ssconvert)
// reads the local_time column as date-time cells, and their values are the
// instants of the rows, so a chart or a formula over them works.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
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

// The value of attribute `name` in the tag `tag`; empty when it has none.
std::string attribute(const std::string& tag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

std::vector<Cell> firstColumnOf(const std::string& xml)
{
    // <gnm:Cell Row="1" Col="0" ValueType="40" ValueFormat="yyyy-mm-dd">46378.34</gnm:Cell>
    std::vector<Cell> cells;
    const std::string open = "<gnm:Cell ";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t tagEnd = xml.find('>', at);
        const std::string tag = xml.substr(at, tagEnd - at);
        if (attribute(tag, "Col") != "0")
            continue;
        const std::size_t valueEnd = xml.find('<', tagEnd);
        cells.push_back({std::stoi(attribute(tag, "Row")), std::stoi(attribute(tag, "ValueType")),
                         attribute(tag, "ValueFormat"), xml.substr(tagEnd + 1, valueEnd - tagEnd - 1)});
    }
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
