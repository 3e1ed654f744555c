// Arbitrary files through the CSV reader. Input: the first byte chooses
// whether our header is put in front of the rest (odd) or the rest is the
// whole file (even), so that most inputs reach the rows.
//
// Checked: the reader ends, every problem names a line the file has, the
// kept errors are no more than counted, nothing is read after a refused
// header, and every reading it returns writes out as a row that reads back
// as the same reading.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "recording/csv_format.h"
#include "recording/csv_reader.h"

using namespace meter::recording;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string file;
    if (data[0] & 1)
        file = csvHeader();
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    std::istringstream in(file);
    CsvReader reader(in);
    std::size_t readings = 0;
    while (auto reading = reader.next()) {
        ++readings;
        FUZZ_REQUIRE(reader.headerAccepted());
        std::istringstream again(csvHeader() + csvRow(*reading));
        const CsvContents back = readCsv(again);
        FUZZ_REQUIRE(back.errors.empty() && back.notes.empty());
        FUZZ_REQUIRE(back.readings.size() == 1 && back.readings[0] == *reading);
        FUZZ_REQUIRE(csvRow(back.readings[0]) == csvRow(*reading));
    }
    FUZZ_REQUIRE(reader.errors().size() <= reader.errorCount());
    FUZZ_REQUIRE(reader.errors().size() <= CsvReader::kMaxKeptErrors);
    for (const CsvProblem& p : reader.errors())
        FUZZ_REQUIRE(p.line >= 1 && p.line <= std::max(reader.lines(), 1));
    for (const CsvProblem& p : reader.notes())
        FUZZ_REQUIRE(p.line >= 1 && p.line <= reader.lines());
    if (!reader.headerAccepted())
        FUZZ_REQUIRE(readings == 0 && reader.errorCount() == 1);
    return 0;
}
