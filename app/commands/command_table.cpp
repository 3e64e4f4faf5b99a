// The command table (see command_table.h); its rows are in command_table.inc.

#include "app/commands/command_table.h"

#include <cstdio>
#include <map>

namespace {

// Turns the rows of command_table.inc into one flat table and hands it to the command registry.
// The macros expand the include into row initializers, and RawRows keeps them with their section
// markers. OVCommandTable drops the markers and stamps each row with its section, and the register
// functions pass rows on in table order. Both tables are built on first use and stay for the
// program's life, so spans over them remain valid.
#define OV_NUMBER(n) COVCommandObject(int64_t(n))
#define OV_SECTION(name) COVCommandRow {OVCommandSection::name, {}, {}, 0, {}},
// Reload is only a placeholder here: OVCommandTable overwrites it with the section of the last
// marker above the row.
#define OV_COMMAND(id, action, tag) COVCommandRow {OVCommandSection::Reload, id, action, tag, {}},
#define OV_COMMAND_OBJECT(id, action, tag, object) \
    COVCommandRow {OVCommandSection::Reload, id, action, tag, COVCommandObject(object)},

// Section markers (rows without an ID) mark where each registration step starts.
const std::vector<COVCommandRow>& RawRows()
{
    static const std::vector<COVCommandRow> rows = {
#include "app/commands/command_table.inc"
    };
    return rows;
}

#undef OV_COMMAND_OBJECT
#undef OV_COMMAND
#undef OV_SECTION
#undef OV_NUMBER

}  // namespace

std::span<const COVCommandRow> OVCommandTable()
{
    static const std::vector<COVCommandRow> rows = [] {
        std::vector<COVCommandRow> table;
        OVCommandSection section = OVCommandSection::Reload;
        for (const COVCommandRow& row : RawRows()) {
            if (row.id.empty()) {
                section = row.section;
                continue;
            }
            table.push_back(row);
            table.back().section = section;
        }
        return table;
    }();
    return rows;
}

std::vector<std::string> OVRegisterCommandRows(CCommandRegistry& registry, std::span<const COVCommandRow> rows)
{
    std::vector<std::string> conflicts;
    std::map<std::string_view, std::string_view> seen;
    for (const COVCommandRow& row : rows) {
        auto [it, added] = seen.emplace(row.id, row.action);
        // Only a different action counts: an ID repeated with the same action but another tag is
        // registered again without being reported.
        if (!added && it->second != row.action) {
            conflicts.emplace_back(row.id);
#ifndef NDEBUG
            std::fprintf(stderr, "command table: %.*s is bound to %.*s and again to %.*s\n", int(row.id.size()),
                         row.id.data(), int(it->second.size()), it->second.data(), int(row.action.size()),
                         row.action.data());
#endif
            // Compare later rows with the newest binding: actions A, B, B for one ID give one
            // conflict, not two.
            it->second = row.action;
        }
        if (std::holds_alternative<std::monostate>(row.object))
            registry.SetCommandAction(row.id, row.action, row.tag);
        else
            registry.SetCommandActionObject(row.id, row.action, row.tag, row.object);
    }
    return conflicts;
}

std::vector<std::string> OVRegisterEditorCommands(CCommandRegistry& registry)
{
    return OVRegisterCommandRows(registry, OVCommandTable());
}
