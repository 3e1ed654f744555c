/*
 * Turns a session into a neutral document of headed sections, paragraphs and tables, then renders
 * that document as Markdown or HTML. The wording, units and rounding are settled while the
 * document is built; the renderers add only markup and escaping, so both forms carry the same
 * text. Markdown needs the document alone. HTML also takes the session, because the charts are
 * drawn from its series and gaps, so it must be the session the document was built from.
 */
#include "session/session_report.h"

#include "recording/csv_format.h"
#include "session/report_text.h"
#include "session/svg_chart.h"

namespace meter::session {

namespace {

// An absent value becomes a bare dash without its unit, so that it cannot be read as a measured
// zero.
std::string orNone(const std::optional<double>& v, int decimals, const char* unit)
{
    return v ? fixed(*v, decimals) + " " + unit : std::string("–");
}

std::vector<std::string> statsRow(const std::string& name, const ValueStats& stats, int decimals)
{
    // The row is kept without samples and still has four cells, to match the header Value, Min,
    // Mean, Max; the statistics themselves are not read in that case.
    if (!stats.any())
        return {name, "–", "–", "–"};
    return {name, fixed(stats.min, decimals), fixed(stats.mean(), decimals), fixed(stats.max, decimals)};
}

// On a power path every address other than the input is called the output, so this expects one of
// the session's own meters.
std::string meterHeading(const SessionRoles& roles, int address)
{
    std::string role = "battery";
    if (roles.kind == SessionRoles::Kind::PowerPath)
        role = address == roles.input ? "input" : "output";
    return "Meter " + std::to_string(address) + " (" + role + ")";
}

ReportSection meterSection(const TestSession& session, int address)
{
    const MeterTotals& t = session.totals(address);
    ReportSection section;
    section.heading = meterHeading(session.config().roles, address);
    // Read by reportHtml alone, which draws this meter's charts below the section; 0 is reserved
    // for a section without charts.
    section.chartMeter = address;
    // Three decimals keep the whole millisecond: a period of 1500 ms reads 1.500 s.
    section.paragraphs.push_back(std::to_string(t.readings()) + (t.readings() == 1 ? " reading" : " readings") +
                                 ", one every " +
                                 fixed(static_cast<double>(t.readPeriodMs()) / 1000.0, 3) + " s (the median).");
    // The two columns are filled independently: a counter total that is absent leaves a dash in
    // its own cell, while the total from the readings still shows.
    section.tables.push_back({{"Total", "From the readings", "From the meter's counters"},
                              {{"Charge", fixed(t.chargeAh(), 3) + " Ah", orNone(t.counterChargeAh(), 1, "Ah")},
                               {"Energy", fixed(t.energyWh(), 3) + " Wh", orNone(t.counterEnergyWh(), 0, "Wh")}}});
    section.tables.push_back({{"Value", "Min", "Mean", "Max"},
                              {statsRow("Voltage (V)", t.voltage(), 3), statsRow("Current (A)", t.current(), 3),
                               statsRow("Power (W)", t.power(), 3), statsRow("Temperature 1 (°C)", t.temperature1(), 1),
                               statsRow("Temperature 2 (°C)", t.temperature2(), 1)}});
    if (t.gaps().empty()) {
        section.paragraphs.push_back("No gaps.");
    } else {
        // Sum of the gap lengths in milliseconds: gaps of 60000 and 30000 give 90000, which goes
        // to spanText as one span.
        std::int64_t missing = 0;
        ReportTable gaps{{"Gap from", "to", "length"}, {}};
        for (const Gap& g : t.gaps()) {
            missing += g.toMs - g.fromMs;
            gaps.rows.push_back({recording::isoLocalTime(g.fromMs), recording::isoLocalTime(g.toMs), spanText(g.toMs - g.fromMs)});
        }
        section.paragraphs.push_back(std::to_string(t.gaps().size()) + (t.gaps().size() == 1 ? " gap" : " gaps") +
                                     " without readings, " + spanText(missing) +
                                     " in all: not bridged, so the totals from the readings leave "
                                     "them out; the meter's counters kept counting.");
        // Paragraphs and tables are kept in separate lists and the paragraphs are rendered first,
        // so the gap sentence stands above the totals while this table comes last.
        section.tables.push_back(std::move(gaps));
    }
    return section;
}

} // namespace

// Sections come in a fixed order: the summary, the power path if there is one, then one section
// for each meter. A session still running can be reported too: endMs() is then its last reading,
// so the duration is the time covered so far.
ReportDocument sessionReport(const TestSession& session, const ReportContext& context)
{
    const SessionConfig& config = session.config();
    ReportDocument report;
    report.title = "Test session: " + config.name;

    ReportSection summary;
    summary.heading = "Summary";
    if (!config.note.empty())
        summary.paragraphs.push_back(config.note);
    const std::string stop = stopConditionsText(config.stop);
    // The closing false marks a table of texts, which both renderers align left; its rows are
    // sentences and names rather than figures to compare.
    ReportTable facts{{"Session", ""},
                      {{"Started", recording::isoLocalTime(session.startMs())},
                       {"Ended", session.ended() ? recording::isoLocalTime(session.endMs()) : std::string("still running")},
                       {"Duration", spanText(session.endMs() - session.startMs())},
                       {"Why it ended", endReasonText(session.endReason())},
                       {"Stop conditions", stop.empty() ? std::string("none") : stop},
                       {"Recording", context.recordingName}},
                      false};
    // The row appears only for a count above 0, so a live session, which passes 0, has no such
    // line.
    if (context.unreadRows > 0)
        facts.rows.push_back({"Rows not read", std::to_string(context.unreadRows) + " (see the reader's errors)"});
    summary.tables.push_back(std::move(facts));
    report.sections.push_back(std::move(summary));

    if (config.roles.kind == SessionRoles::Kind::PowerPath) {
        ReportSection path;
        path.heading = "Power path " + std::to_string(config.roles.input) + " → " + std::to_string(config.roles.output);
        // The two counts can differ, since a round with an input power of 0 gives a loss but no
        // efficiency: of ten rounds with one such, the table shows 9 and 10. The efficiency is the
        // mean of the rounds' ratios and not the ratio of the energies: rounds of 50 W from 100 W
        // and 9 W from 10 W give 70.00 %, although 59 W from 110 W would be about 54 %.
        const ValueStats& eff = session.efficiency();
        const ValueStats& loss = session.lossW();
        path.tables.push_back({{"", "Mean", "Rounds"},
                               {{"Efficiency P2/P1", eff.any() ? fixed(eff.mean() * 100.0, 2) + " %" : "–",
                                 std::to_string(eff.count)},
                                {"Loss P1 − P2", loss.any() ? fixed(loss.mean(), 3) + " W" : "–",
                                 std::to_string(loss.count)}}});
        report.sections.push_back(std::move(path));
    }
    for (int address : config.roles.meters())
        report.sections.push_back(meterSection(session, address));
    return report;
}

// Each text of the document is escaped, while the hashes, pipes and dashes added here stay raw
// because they are the markup. The chart meter is not looked at, so this form has no charts.
std::string reportMarkdown(const ReportDocument& report)
{
    std::string md = "# " + markdownEscaped(report.title) + "\n";
    for (const ReportSection& section : report.sections) {
        md += "\n## " + markdownEscaped(section.heading) + "\n";
        for (const std::string& p : section.paragraphs)
            md += "\n" + markdownEscaped(p) + "\n";
        for (const ReportTable& table : section.tables) {
            // The text so far ends with a newline, so this one makes an empty line, which keeps
            // the table apart from a paragraph or another table before it.
            md += "\n|";
            for (const std::string& h : table.header)
                md += " " + markdownEscaped(h) + " |";
            md += "\n|";
            // Markdown wants one separator cell for each header cell. The first column holds names
            // and stays left; a numeric table of three columns gets ---, ---: and ---:.
            for (std::size_t i = 0; i < table.header.size(); ++i)
                md += i == 0 || !table.numeric ? "---|" : "---:|";
            md += "\n";
            for (const auto& row : table.rows) {
                md += "|";
                // Cells are written as they come, with no filling up, so a row must have as many
                // cells as its header.
                for (const std::string& cell : row)
                    md += " " + markdownEscaped(cell) + " |";
                md += "\n";
            }
        }
    }
    return md;
}

std::string reportHtml(const ReportDocument& report, const TestSession& session)
{
    // The rule td+td aligns each cell after the first to the right; the rule for table.texts is
    // more specific and so overrides it for tables of texts. The style is inline, so the page
    // needs no other file.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       htmlEscaped(report.title) +
                       "</title>\n<style>\nbody{font-family:sans-serif;margin:24px;max-width:940px;color:#222}\n"
                       "table{border-collapse:collapse;margin:8px 0}\n"
                       "th,td{border:1px solid #ccc;padding:3px 10px}td+td{text-align:right}\n"
                       "table.texts td{text-align:left}th{background:#f4f4f4}svg{display:block;margin:8px 0}\n</style>\n</head>\n<body>\n";
    html += "<h1>" + htmlEscaped(report.title) + "</h1>\n";
    for (const ReportSection& section : report.sections) {
        html += "<h2>" + htmlEscaped(section.heading) + "</h2>\n";
        for (const std::string& p : section.paragraphs)
            html += "<p>" + htmlEscaped(p) + "</p>\n";
        for (const ReportTable& table : section.tables) {
            html += table.numeric ? "<table>\n<tr>" : "<table class=\"texts\">\n<tr>";
            for (const std::string& h : table.header)
                html += "<th>" + htmlEscaped(h) + "</th>";
            html += "</tr>\n";
            for (const auto& row : table.rows) {
                html += "<tr>";
                for (const std::string& cell : row)
                    html += "<td>" + htmlEscaped(cell) + "</td>";
                html += "</tr>\n";
            }
            html += "</table>\n";
        }
        // The summary and the power path keep the default 0 and are passed over here; the sections
        // of the meters set their address.
        if (section.chartMeter != 0) {
            const recording::HistorySeries& series = session.chart(section.chartMeter);
            const auto& gaps = session.totals(section.chartMeter).gaps();
            // All three charts get the same time span, so an instant lies at the same horizontal
            // place in each and they can be compared one below the other.
            const std::int64_t from = session.startMs();
            const std::int64_t to = session.endMs();
            // The channel picks a value by its position, so these constants must keep the order in
            // which TestSession::add stores voltage, current and power.
            html += svgChart(series, gaps, {"Voltage (V)", TestSession::kVoltage, "#1f77b4", from, to});
            html += svgChart(series, gaps, {"Current (A)", TestSession::kCurrent, "#d62728", from, to});
            html += svgChart(series, gaps, {"Power (W)", TestSession::kPower, "#2ca02c", from, to});
        }
    }
    html += "</body>\n</html>\n";
    return html;
}

} // namespace meter::session
