/*
 * Turns a CsvProblem into an English sentence, with one branch for each issue code. Which of
 * field, column, text, count and limit are read depends on the issue, so whoever fills the problem
 * must set those that its branch uses. The line number is left to the caller.
 */
#include "recording/csv_problem.h"

#include <cstring>

namespace meter::recording {

std::string englishText(const CsvProblem& p)
{
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    // With column "address" and text "300" this gives: address: '300' is not an address from 0 to
    // 255.
    const auto notA = [&](const char* kind) { return p.column + ": " + quoted(p.text) + " is not " + kind; };
    switch (p.issue) {
    case CsvIssue::EmptyFile:
        return "the file is empty: no header";
    case CsvIssue::HeaderTooLong:
        return "not a recording of this program: the first line is too long";
    case CsvIssue::HeaderColumn:
        return "not a recording of this program: column " + std::to_string(p.field) + " is " + quoted(p.text) +
               ", expected " + quoted(p.expected);
    case CsvIssue::HeaderShort:
        return "not a recording of this program: the header ends after " + std::to_string(p.count) + " columns";
    case CsvIssue::HeaderLong:
        return "not a recording of this program: the header has " + std::to_string(p.count) + " columns, expected " +
               std::to_string(p.limit);
    case CsvIssue::HeaderMalformed: {
        // The copy keeps field, so a quote error can still name its field. Its detail must not be
        // HeaderMalformed as well, or this call would recurse without end.
        CsvProblem inner = p;
        inner.issue = p.detail;
        return "not a recording of this program: " + englishText(inner);
    }
    case CsvIssue::FieldCount:
        return std::to_string(p.count) + " fields, a row has " + std::to_string(p.limit);
    case CsvIssue::NotMilliseconds:
        return notA("a whole number of milliseconds");
    case CsvIssue::NotAddress:
        return notA("an address from 0 to 255");
    // The 3 and 13 repeat kMaxDecimals and kMaxDigits in csv_row.cpp; change them together.
    case CsvIssue::NotValue:
        return notA("a number with at most 3 decimals and 13 digits");
    case CsvIssue::NotRegister:
        return notA("a register value from 0 to 65535");
    case CsvIssue::NotThisFormat:
        return p.column + ": " + quoted(p.text) + " is not the format of this file's header";
    case CsvIssue::QuoteNotClosed:
        return "a quote is not closed";
    case CsvIssue::TextAfterQuote:
        return "text follows a closing quote in field " + std::to_string(p.field);
    case CsvIssue::QuoteInside:
        return "a quote inside field " + std::to_string(p.field) + " that does not start with one";
    case CsvIssue::LineTooLong:
        return "the line is longer than a row can be";
    case CsvIssue::CutOff:
        return "the last line has no line end: a row cut off while it was written, left out";
    case CsvIssue::ReadFailed:
        // Here count carries an errno value, widened by readCsvFile and narrowed back for
        // strerror.
        return std::string("the file cannot be read further: ") + std::strerror(static_cast<int>(p.count));
    }
    // Reached only by a value outside the enumerators; without a default branch, compilers can
    // warn about a new issue that has no text.
    return {};
}

} // namespace meter::recording
