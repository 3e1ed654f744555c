#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argument_cursor.h"

namespace meter::cli {

/// One option of a program: its name (and a short alias), the argument it
/// takes (empty for a switch), its help text and how it applies to what the
/// program was asked. `apply` gets the value ("" for a switch) and returns
/// why it does not fit, or nothing.
template<typename Target>
struct OptionRow {
    std::string_view name;
    std::string_view alias;
    std::string_view argument;
    std::string_view help; ///< lines after the first are indented under it
    std::function<std::optional<std::string>(Target&, const std::string&)> apply;
};

/// Options under one heading of the help text.
template<typename Target>
struct OptionSection {
    std::string_view title;
    std::vector<OptionRow<Target>> rows;
};

template<typename Target>
using OptionTable = std::vector<OptionSection<Target>>;

/// Walks `args` (`--name value`, `--name=value`, switches alone) and applies
/// each option by its row; the first mistake, or an empty string.
template<typename Target>
std::string applyOptions(const OptionTable<Target>& table, const std::vector<std::string>& args, Target& target)
{
    ArgumentCursor cursor(args);
    while (cursor.next()) {
        const std::string& name = cursor.name();
        const OptionRow<Target>* row = nullptr;
        for (const OptionSection<Target>& section : table)
            for (const OptionRow<Target>& r : section.rows)
                if (name == r.name || (!r.alias.empty() && name == r.alias))
                    row = &r;
        if (!row)
            return "unknown option '" + name + "'";
        std::string value;
        if (row->argument.empty()) {
            if (cursor.inlineValue())
                return name + " takes no value";
        } else {
            const std::optional<std::string> v = cursor.value();
            if (!v)
                return name + " needs a value";
            value = *v;
        }
        if (const std::optional<std::string> error = row->apply(target, value))
            return *error;
    }
    return {};
}

/// The option part of a help text: each section's title, then one entry a
/// row, the help text in a column.
template<typename Target>
std::string optionHelp(const OptionTable<Target>& table)
{
    constexpr std::size_t kColumn = 23;
    std::string text;
    for (const OptionSection<Target>& section : table) {
        if (!text.empty())
            text += '\n';
        if (!section.title.empty())
            text.append(section.title).append(":\n");
        for (const OptionRow<Target>& row : section.rows) {
            std::string entry = "  ";
            if (!row.alias.empty())
                entry.append(row.alias).append(", ");
            entry.append(row.name);
            if (!row.argument.empty())
                entry.append(" ").append(row.argument);
            if (entry.size() + 1 < kColumn)
                entry.append(kColumn - entry.size(), ' ');
            else
                entry.append("\n").append(kColumn, ' ');
            std::string_view help = row.help;
            for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1))
                entry.append(help.substr(0, end)).append("\n").append(kColumn, ' ');
            text.append(entry).append(help).append("\n");
        }
    }
    return text;
}

} // namespace meter::cli
