/*
 * Feeds CSV text to the reader and checks which readings, errors and notes come out. Good rows are
 * made by the real writer, csvHeader and csvRow, so writer and reader are held to the same format;
 * bad ones are made by damaging such rows. A bad header ends the reading, while a bad row costs
 * that row alone and is reported with its line number. A last line without a line end is a note,
 * not an error.
 */
#include "recording/csv_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "recording/csv_format.h"

using namespace meter::recording;

namespace {

CsvContents parse(const std::string& text)
{
    std::istringstream in(text);
    return readCsv(in);
}

std::string rowOf(const Reading& r)
{
    return csvRow(r);
}

// Row `r` with field `column` replaced by `text`.
std::string rowWith(const Reading& r, int column, const std::string& text)
{
    // The fields are joined again without quoting, so text with a comma or a quote in it damages
    // the row on purpose: "12,5" in one column makes 47 fields out of 46. Columns count from 0
    // here but from 1 in the reader's messages, so column 3 is reported as field 4.
    std::vector<std::string> fields = fieldsOf(csvRow(r));
    fields[static_cast<std::size_t>(column)] = text;
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "," : "") + fields[i];
    return out + "\r\n";
}

TEST(CsvReader, ReadsBackWhatTheWriterWrote)
{
    const std::vector<Reading> readings = randomReadings(300, 99);
    std::string file = csvHeader();
    for (const Reading& r : readings)
        file += csvRow(r);
    const CsvContents contents = parse(file);
    EXPECT_TRUE(contents.headerAccepted);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_TRUE(contents.notes.empty());
    EXPECT_EQ(contents.readings, readings);
}

TEST(CsvReader, WhatASpreadsheetSavesAgainIsRead)
{
    const std::vector<Reading> r = randomReadings(2, 4);
    std::string quotedRow;
    {
        std::string row = csvRow(r[1]);
        // Takes off the CR LF, which would otherwise end up inside the last quoted field.
        row.resize(row.size() - 2);
        quotedRow = "\"";
        // Each comma becomes quote, comma, quote; with the outer quotes added around the row,
        // every field is quoted. This works because the writer's rows hold no quotes themselves.
        for (char c : row)
            quotedRow += c == ',' ? std::string("\",\"") : std::string(1, c);
        quotedRow += "\"\n";
    }
    std::string lf = csvRow(r[0]);
    lf.erase(lf.size() - 2, 1); // LF only
    std::string header = csvHeader();
    // A byte order mark, a row that ends in LF, two blank lines (one CR LF, one LF) and a fully
    // quoted row, all in one file: none of them may cause an error or a note.
    const CsvContents contents = parse("\xEF\xBB\xBF" + header + lf + "\r\n\n" + quotedRow);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(contents.errors.empty()) << contents.errors.front().what;
    EXPECT_TRUE(contents.notes.empty());
    EXPECT_EQ(contents.readings, r);
}

TEST(CsvReader, BadFilesNameTheLineAndKeepWhatCanBeRead)
{
    const std::vector<Reading> r = randomReadings(3, 8);
    const std::string header = csvHeader();
    const std::string good0 = rowOf(r[0]);
    const std::string good2 = rowOf(r[2]);
    struct Case {
        const char* what;
        std::string file;
        bool headerAccepted;
        std::size_t readings;
        std::vector<CsvProblem> errors;
        // Has a default so that cases without notes can leave it out.
        std::vector<CsvProblem> notes = {};
    };
    std::string shortRow = rowOf(r[1]);
    // Cuts the last comma and the field after it but keeps the two characters of the line end,
    // leaving 45 fields on a complete line.
    shortRow.erase(shortRow.rfind(','), shortRow.size() - shortRow.rfind(',') - 2);
    const std::vector<Case> cases = {
        {"empty file", "", false, 0, {{1, "the file is empty: no header"}}},
        {"another program's file", "a,b,c\r\n1,2,3\r\n", false, 0,
         {{1, "not a recording of this program: column 1 is 'a', expected 'time'"}}},
        {"header cut short", header.substr(0, header.find(",percent")) + "\r\n" + good0, false, 0,
         {{1, "not a recording of this program: the header ends after 10 columns"}}},
        {"header with a column more", header.substr(0, header.size() - 2) + ",extra\r\n" + good0, false, 0,
         {{1, "not a recording of this program: the header has 47 columns, expected 46"}}},
        {"header only", header, true, 0, {}},
        {"too few fields", header + good0 + shortRow + good2, true, 2,
         {{3, "45 fields, a row has 46"}}},
        {"not a number", header + good0 + rowWith(r[1], 3, "12,5") + rowWith(r[1], 4, "1.2.3") + good2, true, 2,
         {{3, "47 fields, a row has 46"}, {4, "current_A: '1.2.3' is not a number with at most 3 decimals and 13 digits"}}},
        {"more than a meter reports", header + rowWith(r[1], 5, "1.0000") + rowWith(r[1], 6, "12345678901234") +
                                          rowWith(r[1], 7, "1e3") + rowWith(r[1], 8, "0001234567890.123") + good2,
         true, 2,
         {{2, "power_W: '1.0000' is not a number with at most 3 decimals and 13 digits"},
          {3, "charge_Ah: '12345678901234' is not a number with at most 3 decimals and 13 digits"},
          {4, "energy_Wh: '1e3' is not a number with at most 3 decimals and 13 digits"}}},
        {"register out of range", header + rowWith(r[1], 45, "65536") + good2, true, 1,
         {{2, "r34: '65536' is not a register value from 0 to 65535"}}},
        {"address out of range", header + rowWith(r[1], 2, "256") + good2, true, 1,
         {{2, "address: '256' is not an address from 0 to 255"}}},
        {"time in unix_ms", header + rowWith(r[1], 1, "2026-12-22") + good2, true, 1,
         {{2, "unix_ms: '2026-12-22' is not a whole number of milliseconds"}}},
        {"quote left open", header + good0 + rowWith(r[1], 0, "\"2026-12-22T08:15") + good2, true, 2,
         {{3, "a quote is not closed"}}},
        {"text after a closing quote", header + rowWith(r[1], 3, "\"12\"5") + good2, true, 1,
         {{2, "text follows a closing quote in field 4"}}},
        {"quote inside a field", header + rowWith(r[1], 3, "12\"5") + good2, true, 1,
         {{2, "a quote inside field 4 that does not start with one"}}},
        {"line far too long", header + std::string(10000, '1') + "\r\n" + good2, true, 1,
         {{2, "the line is longer than a row can be"}}},
        {"last row cut off by a crash", header + good0 + good2.substr(0, 100), true, 1, {},
         {{3, "the last line has no line end: a row cut off while it was written, left out"}}},
        {"last row whole but for its line end", header + good0 + good2.substr(0, good2.size() - 2), true, 1, {},
         {{3, "the last line has no line end: a row cut off while it was written, left out"}}},
    };
    for (const Case& c : cases) {
        const CsvContents contents = parse(c.file);
        EXPECT_EQ(contents.headerAccepted, c.headerAccepted) << c.what;
        EXPECT_EQ(contents.readings.size(), c.readings) << c.what;
        EXPECT_EQ(contents.errors, c.errors) << c.what;
        // These cases stay far below the number of errors kept, so the count and the list agree.
        EXPECT_EQ(contents.errorCount, c.errors.size()) << c.what;
        EXPECT_EQ(contents.notes, c.notes) << c.what;
    }
}

TEST(CsvReader, ErrorsBeyondTheKeptOnesAreCounted)
{
    std::string file = csvHeader();
    for (int i = 0; i < 250; ++i)
        file += "x\r\n";
    file += csvRow(randomReadings(1, 2)[0]);
    const CsvContents contents = parse(file);
    EXPECT_EQ(contents.errors.size(), CsvReader::kMaxKeptErrors);
    EXPECT_EQ(contents.errorCount, 250u);
    EXPECT_EQ(contents.errors.back().line, 101);
    EXPECT_EQ(contents.readings.size(), 1u);
}

TEST(CsvReader, AFileThatCannotBeOpenedSaysSo)
{
    const CsvContents contents = readCsvFile("no-such-folder-here/meter.csv");
    ASSERT_EQ(contents.errors.size(), 1u);
    EXPECT_EQ(contents.errors[0].line, 0);
    EXPECT_FALSE(contents.headerAccepted);
}

} // namespace
