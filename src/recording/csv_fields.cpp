/*
 * Splits a line into fields in one pass, undoing the quoting, and shortens field texts for
 * display. The last element of the caller's vector is the field being filled, so the vector's size
 * doubles as the field number in a problem. After a problem the vector still holds what was read
 * up to there.
 */
#include "recording/csv_fields.h"

namespace meter::recording {

std::optional<CsvProblem> splitCsvFields(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    // One field exists from the start, so an empty line gives one empty field and "a," gives two.
    fields.emplace_back();
    std::size_t i = 0;
    const auto problem = [&fields](CsvIssue issue) {
        CsvProblem p;
        p.issue = issue;
        p.field = static_cast<int>(fields.size());
        return p;
    };
    while (i < line.size()) {
        std::string& field = fields.back();
        if (line[i] == '"' && field.empty()) {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return problem(CsvIssue::QuoteNotClosed);
                if (line[i] == '"') {
                    // A doubled quote stands for one quote character and does not end the field.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            if (i < line.size() && line[i] != ',')
                return problem(CsvIssue::TextAfterQuote);
        } else if (line[i] == '"') {
            return problem(CsvIssue::QuoteInside);
        }
        if (i < line.size() && line[i] == ',') {
            // Adding an element may move the strings and leave `field` dangling, so the loop
            // starts over and takes a new reference.
            fields.emplace_back();
            ++i;
            continue;
        }
        if (i < line.size())
            fields.back() += line[i++];
    }
    return std::nullopt;
}

std::string shownCsvText(std::string_view t)
{
    constexpr std::size_t kShown = 40;
    std::string shown(t.substr(0, kShown));
    if (t.size() > kShown)
        shown += "...";
    return shown;
}

} // namespace meter::recording
