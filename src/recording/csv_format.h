#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/reading.h"
#include "recording/round_pairing.h"

namespace meter::recording {

// The recorded file's format (docs/RECORDING.md): RFC 4180 CSV in UTF-8, one
// row per reading, and the same fields as one JSON object a line.

/// The names of the values, as the JSON line and the first format call them;
/// the raw registers r00 ... r34 follow them.
inline constexpr std::array<std::string_view, 11> kCsvValueColumns = {
    "time", "unix_ms", "address", "voltage_V", "current_A", "power_W", "charge_Ah", "energy_Wh",
    "temperature1_C", "temperature2_C", "percent"};

/// The columns a file has. Every earlier one is still read, and a file is
/// continued in its own.
enum class CsvLayout {
    /// Format 1: one row per reply, the ISO time first.
    RepliesV1,
    /// Format 2: one row per reply, a local time that spreadsheets read as a
    /// date-time in front, and the format's number in a last column.
    Replies,
    /// Format 2: one row per rotation round, meters 1 to 3 side by side
    /// (m1_voltage_V, m2_voltage_V, ...), each with the instant of its own
    /// reading; a meter not read in the round has empty fields.
    Rounds,
};

/// The meters a round row has room for.
inline constexpr int kCsvRoundMeters = 3;

/// The format number of a layout, as its rows carry it (format 1 has no column for it).
int csvFormatVersion(CsvLayout layout);
/// The column names of a layout, in order.
const std::vector<std::string>& csvColumns(CsvLayout layout);
/// Where the named column is in a layout; -1 when it has none.
int csvColumnIndex(CsvLayout layout, std::string_view name);
/// The layout whose header this is (the line without its line end; a byte
/// order mark in front is allowed).
std::optional<CsvLayout> csvLayoutOf(std::string_view headerLine);
/// Whether the first line of a file is a header of ours: a recording to append to.
bool isCsvHeader(std::string_view firstLine);

/// The header row, ending in CRLF.
std::string csvHeader(CsvLayout layout = CsvLayout::Replies);
/// One row, ending in CRLF. A value the reply gives no number for is an empty
/// field; every other value carries the decimals the meter reported. In the
/// Rounds layout: a round of this one reading.
std::string csvRow(const Reading& reading, CsvLayout layout = CsvLayout::Replies);
/// One row of the Rounds layout, ending in CRLF; its instant is the round's
/// last reading's.
std::string csvRoundRow(const RotationRound& round);
/// The newest format's fields as one JSON object on one line, ending in "\n";
/// the times as strings, an unknown value as null.
std::string jsonLine(const Reading& reading);

/// Whether the first line of a file is one of jsonLine's: a file to continue.
bool isJsonLinesFile(std::string_view firstLine);

/// ISO 8601 local time with milliseconds and the UTC offset of that instant,
/// "2026-12-22T08:15:03.120+01:00".
std::string isoLocalTime(std::int64_t unixMs);
/// Local time as LibreOffice, Gnumeric and Excel take a date-time without
/// being told: "2026-12-22 08:15:03.120".
std::string spreadsheetLocalTime(std::int64_t unixMs);

} // namespace meter::recording
