#pragma once

#include <cstdint>
#include <string>

namespace meter::recording {

/// What is wrong at a line of a recorded file, as a code the programs put in
/// their own words (the window translates them; englishText is the command
/// line's and the tests').
enum class CsvIssue {
    EmptyFile,           ///< no header
    HeaderTooLong,       ///< the first line is longer than a header
    HeaderColumn,        ///< header column `field` is `text`, expected `expected`
    HeaderShort,         ///< the header ends after `count` columns
    HeaderLong,          ///< the header has `count` columns, expected `limit`
    HeaderMalformed,     ///< the header's quotes are wrong (`detail` says how)
    FieldCount,          ///< `count` fields, a row has `limit`
    NotMilliseconds,     ///< column `column`: `text`
    NotAddress,
    NotValue,
    NotRegister,
    NotThisFormat,       ///< the row's format column is `text`, not the header's
    QuoteNotClosed,
    TextAfterQuote,      ///< in field `field`
    QuoteInside,         ///< in field `field`
    LineTooLong,
    CutOff,              ///< a note: the last line has no line end
    ReadFailed,          ///< the system's error `count` while reading
};

/// Something found at one line of a recorded file: 1-based line number.
struct CsvProblem {
    int line = 0;
    CsvIssue issue = CsvIssue::EmptyFile;
    /// 1-based field of the line, where the issue names one.
    int field = 0;
    std::string column;
    /// The text found, cut to 40 characters.
    std::string text;
    std::string expected;
    std::uint64_t count = 0;
    std::uint64_t limit = 0;
    /// For HeaderMalformed: the issue of the header line's quotes.
    CsvIssue detail = CsvIssue::EmptyFile;
    bool operator==(const CsvProblem&) const = default;
};

/// The problem in English, without its line number.
std::string englishText(const CsvProblem& problem);

} // namespace meter::recording
