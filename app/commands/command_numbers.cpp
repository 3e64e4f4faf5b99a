// The command table (see command_numbers.h); its rows are in command_numbers.inc and
// list_commands.inc.

#include "app/commands/command_numbers.h"

#include <unordered_map>

namespace ov {

namespace {

// The rows keep the order of the include file. That order matters when an ID or number occurs
// twice, as the lookups answer the earlier row.
constexpr CCommandNumber CommandRows[] = {
#define OV_COMMAND_NUMBER(id, number, category) {id, number, category},
#include "app/commands/command_numbers.inc"
#undef OV_COMMAND_NUMBER
};

// list_commands.inc mixes two kinds of rows and is included twice. Each time one macro makes a row
// and the other expands to nothing, so each array picks out its own kind.
#define OV_LIST_COMMAND(id, number, category) {id, number, category},
#define OV_EXTRA_COMMAND(id, number)
constexpr CCommandNumber ListRows[] = {
#include "app/commands/list_commands.inc"
};
#undef OV_EXTRA_COMMAND
#undef OV_LIST_COMMAND
#define OV_LIST_COMMAND(id, number, category)
// These rows name no category, so they get 0xFF, which lies outside the values listed for the
// category field.
#define OV_EXTRA_COMMAND(id, number) {id, number, 0xFF},
constexpr CCommandNumber ExtraRows[] = {
#include "app/commands/list_commands.inc"
};
#undef OV_EXTRA_COMMAND
#undef OV_LIST_COMMAND

// Indexes of the first row of each ID and each number, built once (safe from any thread).
struct CIndex {
    // The keys are views of the row IDs and the values point into CommandRows. Both last as long
    // as the program, so nothing is copied and the row pointers handed out stay valid.
    std::unordered_map<std::string_view, const CCommandNumber*> byId;
    std::unordered_map<uint16_t, const CCommandNumber*> byNumber;
};

const CIndex& Index()
{
    static const CIndex index = [] {
        CIndex built;
        for (const CCommandNumber& row : CommandRows) {
            // emplace leaves an existing key alone, which is what makes the first row win;
            // assigning would make the last one win. Only CommandRows is indexed, so the two
            // lookups do not search the list and extra rows.
            built.byId.emplace(row.id, &row);
            built.byNumber.emplace(row.number, &row);
        }
        return built;
    }();
    return index;
}

}  // namespace

// The spans only view the arrays above. The extern declarations in the header give these constants
// external linkage; without that include they would be private to this source.
const std::span<const CCommandNumber> g_aCommandTable = CommandRows;
const std::span<const CCommandNumber> g_aListCommandTable = ListRows;
const std::span<const CCommandNumber> g_aExtraCommandNumbers = ExtraRows;

const CCommandNumber* CommandRowOfID(std::string_view id)
{
    const auto& byId = Index().byId;
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

const CCommandNumber* CommandRowOfNumber(uint16_t number)
{
    // Answered before the index is asked, so 0 gives null even if a row carries that number.
    if (number == 0)
        return nullptr;
    const auto& byNumber = Index().byNumber;
    const auto it = byNumber.find(number);
    return it == byNumber.end() ? nullptr : it->second;
}

}  // namespace ov

namespace {

struct CActionCommand {
    std::string_view action;
    std::string_view command;
};
// Several selectors may stand for one command: "showFindBar:" and "toggleFindBar:" both give
// ID_SHOW_FIND_BAR. The table therefore cannot be read backwards to a single selector.
constexpr CActionCommand ActionCommands[] = {
    {"sortLines:", "ID_SORT_TEXT_A"},
    {"deleteDuplicateLines:", "ID_DELETE_DUPLICATE"},
    {"setCsvMode:", "ID_MODE_CSV"},
    {"toggleCellMode:", "ID_CSV_CELL_MODE"},
    {"editCell:", "ID_CSV_EDIT_CELL"},
    {"validateCsv:", "ID_CSV_VALIDATE"},
    {"selectColumn:", "ID_SELECT_COLUMN"},
    {"selectCell:", "ID_SELECT_CELL"},
    {"goToNextCell:", "ID_NEXT_CELL"},
    {"copyColumn:", "ID_COPY_COLUMN"},
    {"insertColumnLeft:", "ID_INSERT_COLUMN"},
    {"insertColumnRight:", "ID_INSERT_COLUMN_RIGHT"},
    {"deleteColumn:", "ID_DELETE_COLUMN"},
    {"moveColumnLeft:", "ID_MOVE_COLUMN_LEFT"},
    {"moveColumnRight:", "ID_MOVE_COLUMN_RIGHT"},
    {"makeColumnsSame:", "ID_MAKE_COLUMNS_SAME"},
    {"combineColumns:", "ID_COMBINE_COLUMNS"},
    {"splitColumn:", "ID_SPLIT_COLUMN"},
    {"showFilterBar:", "ID_SHOW_FILTER_BAR"},
    {"showAdvancedFilter:", "ID_FILTERBAR_ADVANCED"},
    {"togglePreview:", "ID_MARKDOWN_PREVIEW"},
    {"saveCompareResult:", "ID_COMPARE_GENERATE_REPORT"},
    {"countMatches:", "ID_FINDBAR_COUNT"},
    {"replaceNext:", "ID_FINDBAR_REPLACE_NEXT"},
    {"replaceAll:", "ID_FINDBAR_REPLACE_ALL"},
    {"hideFindBar:", "ID_CLOSE_FIND_BAR"},
    {"showFindBar:", "ID_SHOW_FIND_BAR"},
    {"toggleFindBar:", "ID_SHOW_FIND_BAR"},
    {"showFindDialog:", "ID_EDIT_FIND"},
    {"showReplaceDialog:", "ID_EDIT_REPLACE"},
    {"runToolbarCustomizationPalette:", "ID_ALL_BASIC_TOOLBARS"},
    {"findNext:", "ID_EDIT_REPEAT"},
    {"findPrevious:", "ID_EDIT_REPEAT_BACK"},
    {"selectAllOccurrences:", "ID_SELECT_ALL_OCCURRENCES"},
    {"nextDifference:", "ID_COMPARE_NEXT"},
    {"previousDifference:", "ID_COMPARE_PREV"},
    {"goToLine:", "ID_JUMP"},
    {"openWorkspace:", "ID_WORKSPACE_OPEN"},
    {"saveWorkspace:", "ID_WORKSPACE_SAVE_AS"},
    {"printDocument:", "ID_FILE_PRINT"},
    {"showGrepPanel:", "ID_GREP"},
    {"showReplaceInFiles:", "ID_REPLACE_IN_FILES"},
};
// Stops the build when a pair is added or dropped without changing this count, which the header
// also states.
static_assert(std::size(ActionCommands) == 42);

}  // namespace

// The comparison is exact and includes the colon: "sortLines:" gives ID_SORT_TEXT_A, while
// "sortLines" gives none. The answer views a string literal, so it may be kept.
std::optional<std::string_view> OVCommandOfAction(std::string_view action)
{
    for (const CActionCommand& pair : ActionCommands)
        if (pair.action == action)
            return pair.command;
    return std::nullopt;
}
