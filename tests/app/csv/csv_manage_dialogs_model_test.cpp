// Seeded model checks of the Manage Columns and Combine Lines dialog models against plainly
// written references: hostile headings (hundreds of columns, empty names, separators, quotes,
// tabs, line breaks, surrogate halves, letters and digits that read as labels), random
// selections (some past the rows), moves, drags, keys, cuts, copies, pastes of hostile text,
// ticks in both Combine Lines lists, typed separators and OK. After every step everything the
// user can see is compared: the rows, the selection, the enabled buttons and menu commands,
// the clipboard, the beeps, and the result OK gives with what it stores.

#include "app/csv/csv_manage_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "tests/app/csv/column_list_reference.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::csvref;

/// A clipboard in memory; Copy and Cut put text on it.
class CModelClipboard final : public IOVCsvClipboard {
public:
    // Empty text counts as no text, the same rule by which the reference enables paste.
    bool OffersText() const override { return !text.empty(); }
    void SetText(const std::string& t) override { text = t; }
    // Answers before it returns, so a paste is complete when the step ends and the comparison can
    // follow directly.
    void ReadText(std::function<void(std::string)> done) override { done(text); }
    std::string text;
};

// Larger than any heading index, so it cannot be mistaken for a column that was found.
constexpr int64_t NotFound = INT64_MAX;

/// The reference of Manage Columns.
struct CManageRef {
    std::vector<std::string> headings;
    // One entry per row, each an index into headings. Deletes drop entries and pastes may repeat
    // them, so this is not a permutation of the columns.
    std::vector<int32_t> cols;
    // May hold rows past the end of cols; it is compared with the dialog as it is, while the
    // commands work on what Selected() leaves of it.
    COVIndexSet selection;
    std::string clipboard;
    int beeps = 0;

    // The result has to be in ascending order: Delete searches it by halves, and Delete and Paste
    // take its front as the topmost selected row.
    std::vector<int64_t> Selected() const { return Below(selection, int64_t(cols.size())); }

    /// The integer a label reads as: leading white space, a sign, digits; none without digits.
    static std::optional<int64_t> ReadInteger(const std::string& label)
    {
        size_t i = 0;
        while (i < label.size() && (label[i] == ' ' || (label[i] >= '\t' && label[i] <= '\r')))
            ++i;
        bool negative = false;
        // Either sign is stepped over, but only a minus sets the flag.
        if (i < label.size() && (label[i] == '+' || label[i] == '-'))
            negative = label[i++] == '-';
        if (i >= label.size() || label[i] < '0' || label[i] > '9')
            return std::nullopt;
        int64_t value = 0;
        // Capped at 2^50 on each digit. That is far above any heading count, so a huge number
        // still ends as not found, and value * 10 + 9 stays well inside 64 bits however many
        // digits follow. Text after the digits is ignored: "12abc" reads as 12.
        for (; i < label.size() && label[i] >= '0' && label[i] <= '9'; ++i)
            value = std::min<int64_t>(value * 10 + (label[i] - '0'), int64_t(1) << 50);
        return negative ? -value : value;
    }

    // The first heading sets the numbering for all labels: starting with 'A' means letters,
    // starting with '0' means numbers from zero, and anything else, even no heading at all, means
    // numbers from one. So "12" is column 12 under a first heading "0" and column 11 under "1".
    int64_t ColumnOfLabel(const std::string& label) const
    {
        const std::string first = headings.empty() ? std::string() : headings.front();
        int64_t column = 0;
        if (!first.empty() && first[0] == 'A') {
            if (label.empty() || label[0] < 'A' || label[0] > 'Z')
                return NotFound;
            int64_t number = 0;
            // Letters are digits in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, column 27. No
            // more than three letters are read, so "ABCD" gives the same column as "ABC", 28 * 26
            // + 3 - 1 = 730.
            for (size_t i = 0; i < 3 && i < label.size() && label[i] >= 'A' && label[i] <= 'Z'; ++i)
                number = number * 26 + (label[i] - 'A' + 1);
            column = number - 1;
        } else {
            const std::optional<int64_t> value = ReadInteger(label);
            if (!value)
                return NotFound;
            column = !first.empty() && first[0] == '0' ? *value : *value - 1;
        }
        // Catches both ends, for instance "0" when numbers count from one, which comes to -1.
        return column < 0 || column >= int64_t(headings.size()) ? NotFound : column;
    }

    // Takes one column from each line, up to the first line that names none. An empty optional
    // means that not one column was found, which Paste answers with a beep.
    std::optional<std::vector<int32_t>> ColumnsOfText(const std::string& text) const
    {
        std::vector<int32_t> found;
        std::string line;
        std::vector<std::string> lines;
        for (char c : text) {
            // Each of the two characters ends a line, so "\r\n" yields an extra empty line, which
            // the loop below skips.
            if (c == '\n' || c == '\r') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // The text after the last break is a line as well; without this a single name with no line
        // break would be lost.
        lines.push_back(line);
        for (const std::string& whole : lines) {
            // Only the part before the first tab names the column. Without a tab, find gives npos
            // and substr takes the whole line.
            const std::string part = whole.substr(0, whole.find('\t'));
            if (part.empty())
                continue;
            int64_t column = NotFound;
            // An exact heading goes before a reading as a label, and the first of equal headings
            // wins. With headings "3", "x", "y" the text "3" is column 0, not the third column.
            for (size_t h = 0; h < headings.size(); ++h)
                if (headings[h] == part) {
                    column = int64_t(h);
                    break;
                }
            if (column == NotFound)
                column = ColumnOfLabel(part);
            // Stops instead of skipping: the columns found so far are kept and the lines after
            // this one are not looked at.
            if (column == NotFound)
                break;
            found.push_back(int32_t(column));
        }
        if (found.empty())
            return std::nullopt;
        return found;
    }

    std::set<std::string> Enabled() const
    {
        std::set<std::string> on;
        if (!Selected().empty())
            on.insert({"ID_EDIT_CUT", "ID_EDIT_COPY", "IDC_DELETE"});
        // A move is enabled exactly when the same RefMove call that Move uses gives an order, so
        // the button state and the effect cannot drift apart in the reference.
        for (const char* id : {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"}) {
            COVIndexSet after;
            if (!RefMove(selection, int64_t(cols.size()), id, after).empty())
                on.insert(id);
        }
        if (!cols.empty())
            on.insert("IDC_SELECT_ALL");
        // Any text enables paste, even text that names no column; such a paste then runs and
        // beeps.
        if (!clipboard.empty())
            on.insert("ID_EDIT_PASTE");
        return on;
    }

    // Entry k of order is the old row that now stands at k: with cols 4, 5, 6 the order 1, 0, 2
    // gives 5, 4, 6. An empty order means nothing moves, and then the selection stays as it was
    // too.
    void Apply(const std::vector<int64_t>& order, const COVIndexSet& after)
    {
        if (order.empty())
            return;
        std::vector<int32_t> next;
        for (int64_t from : order)
            next.push_back(cols[size_t(from)]);
        cols = next;
        selection = after;
    }

    void Move(const std::string& id)
    {
        COVIndexSet after;
        // RefMove fills after while the arguments are evaluated. Apply takes it by reference, so
        // it sees the filled set whichever argument comes first; passed by value it could be
        // copied while still empty.
        Apply(RefMove(selection, int64_t(cols.size()), id, after), after);
    }

    void Delete()
    {
        const std::vector<int64_t> s = Selected();
        if (s.empty())
            return;
        std::vector<int32_t> kept;
        for (size_t r = 0; r < cols.size(); ++r)
            if (!std::binary_search(s.begin(), s.end(), int64_t(r)))
                kept.push_back(cols[r]);
        cols = kept;
        // The row that moved up into the first deleted place becomes selected. Deleting rows 1 and
        // 3 of five leaves three rows with row 1 selected; deleting rows 3 and 4 leaves three with
        // none, as row 3 no longer exists.
        selection = s.front() < int64_t(cols.size()) ? COVIndexSet{s.front()} : COVIndexSet{};
    }

    bool Copy()
    {
        const std::vector<int64_t> s = Selected();
        if (s.empty())
            return false;
        // Each name ends with a line break, the last one too, and a column without a heading gives
        // an empty line. With no rows selected the function has already returned, so the clipboard
        // keeps its old text.
        std::string text;
        for (int64_t r : s) {
            const int32_t c = cols[size_t(r)];
            text += (c >= 0 && size_t(c) < headings.size() ? headings[size_t(c)] : std::string()) + "\n";
        }
        clipboard = text;
        return true;
    }

    void Paste(const std::string& text)
    {
        const std::optional<std::vector<int32_t>> found = ColumnsOfText(text);
        if (!found) {
            ++beeps;
            return;
        }
        const std::vector<int64_t> s = Selected();
        // Inserts in front of the first selected row, or at the end when none is selected, and
        // replaces nothing. Pasting columns 2, 2 into 0, 1, 2 with row 1 selected gives 0, 2, 2,
        // 1, 2 and selects rows 1 and 2.
        const int64_t at = s.empty() ? int64_t(cols.size()) : s.front();
        cols.insert(cols.begin() + at, found->begin(), found->end());
        selection = COVIndexSet::Range(at, int64_t(found->size()));
    }

    /// A command of the menu or the keys: a beep when it cannot run now.
    void Command(const std::string& id)
    {
        // Checked before running, so a disabled command beeps once and changes nothing. The
        // dialog's buttons do not come through here, as they stay silent.
        if (!Enabled().count(id)) {
            ++beeps;
            return;
        }
        if (id == "ID_EDIT_CUT") {
            // The copy has to come first, because Delete removes the rows whose names it reads.
            if (Copy())
                Delete();
        } else if (id == "ID_EDIT_COPY") {
            Copy();
        } else if (id == "ID_EDIT_PASTE") {
            Paste(clipboard);
        } else if (id == "IDC_DELETE") {
            Delete();
        } else if (id == "IDC_SELECT_ALL") {
            selection = COVIndexSet::Range(0, int64_t(cols.size()));
        } else {
            Move(id);
        }
    }
};

// Both suites are aliases of this class and differ only by the name given to TEST_P. The parameter
// is the seed of the random steps.
class DialogModelTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    CSettingsTestHome m_home;
    int m_beeps = 0;
};

using ManageColumnsModel = DialogModelTest;

void ExpectManageMatches(OVManageColumnsDialog& dialog, const CManageRef& ref, const CModelClipboard& clipboard,
                         int beeps)
{
    // Fatal, since after a difference in the columns the checks below would only repeat it. It
    // leaves just this function, so the test loop asks HasFatalFailure afterwards.
    ASSERT_EQ(dialog.Cols(), ref.cols);
    std::vector<std::string> rows;
    for (int32_t c : ref.cols)
        rows.push_back(c >= 0 && size_t(c) < ref.headings.size() ? ref.headings[size_t(c)] : std::string());
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, rows);
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, ref.selection);
    const std::set<std::string> enabled = ref.Enabled();
    EXPECT_EQ(dialog.ListEnabled(), enabled);
    for (const char* id : {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM", "IDC_DELETE"})
        EXPECT_EQ(dialog.Enabled(id), enabled.count(id) == 1) << id;
    EXPECT_EQ(dialog.Enabled("IDOK"), !ref.cols.empty());
    EXPECT_FALSE(dialog.Enabled("IDC_SORT")) << "no pane";
    EXPECT_EQ(clipboard.text, ref.clipboard);
    // Both counts run from the opening of the dialog, not per step, so one missed beep shows in
    // every later comparison of the round.
    EXPECT_EQ(beeps, ref.beeps);
}

// Manage Columns against its reference: every key, menu command, button, drag and paste.
TEST_P(ManageColumnsModel, EveryStepMatchesTheReference)
{
    // All choices come from this one generator, so a seed repeats the same run. Adding or removing
    // a Pick changes every step after it.
    Rng rng(GetParam());
    for (int round = 0; round < 12; ++round) {
        CManageRef ref;
        ref.headings = HostileHeadings(rng);
        // The dialog is expected to open with every column once, in heading order, and with the
        // first row selected if there is one.
        for (size_t i = 0; i < ref.headings.size(); ++i)
            ref.cols.push_back(int32_t(i));
        ref.selection = ref.cols.empty() ? COVIndexSet{} : COVIndexSet{0};
        auto clipboard = std::make_shared<CModelClipboard>();
        OVManageColumnsDialog dialog(nullptr, ref.headings);
        dialog.SetClipboard(clipboard);
        m_beeps = 0;
        ExpectManageMatches(dialog, ref, *clipboard, m_beeps);
        for (int step = 0; step < 60; ++step) {
            const int64_t n = int64_t(ref.cols.size());
            const int64_t kind = Pick(rng, 0, 9);
            std::string trace;
            if (kind == 0) {
                ref.selection = RandomSelection(rng, n);
                dialog.List("IDC_LIST")->selection = ref.selection;
                dialog.ListChanged("IDC_LIST");
                trace = "select";
            } else if (kind == 1 || kind == 2) {
                // The first eight letters are commands, in the same order as ids and as the search
                // string below; q and z are keys the dialog must not take.
                static const char keys[] = "abcdtuvxqz";
                const char key = keys[Pick(rng, 0, 9)];
                trace = std::string("key ") + key;
                const char* const ids[] = {"IDC_SELECT_ALL", "IDC_BOTTOM", "ID_EDIT_COPY", "IDC_DOWN", "IDC_TOP",
                                           "IDC_UP", "ID_EDIT_PASTE", "ID_EDIT_CUT"};
                const bool ours = key != 'q' && key != 'z';
                if (ours)
                    ref.Command(ids[std::string_view("abcdtuvx").find(key)]);
                // The answer tells whether the key belongs to the dialog, not whether it did
                // something: a command that is disabled now still counts as taken, with a beep.
                EXPECT_EQ(dialog.ListKey("IDC_LIST", key), ours) << trace;
            } else if (kind == 3) {
                trace = "delete key";
                ref.Command("IDC_DELETE");
                EXPECT_TRUE(dialog.ListDeleteKey("IDC_LIST"));
            } else if (kind == 4) {
                static const char* const buttons[] = {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM", "IDC_DELETE"};
                const std::string id = buttons[Pick(rng, 0, 4)];
                trace = "button " + id;
                // A button does nothing when it cannot act (it is disabled then anyway).
                if (id == "IDC_DELETE")
                    ref.Delete();
                else
                    ref.Move(id);
                dialog.DialogCommand(id);
            } else if (kind == 5) {
                COVIndexSet dropped = RandomSelection(rng, n);
                // Valid places to drop are 0 to n; the range goes one further at each end to try
                // drops outside the list. The dragged rows are drawn on their own and need not be
                // the selected ones.
                const int64_t to = Pick(rng, -1, n + 1);
                trace = "drag to " + std::to_string(to);
                COVIndexSet after;
                ref.Apply(RefDrag(dropped, n, to, after), after);
                dialog.ListRowsMoved("IDC_LIST", dropped, to);
            } else if (kind == 6) {
                // Text from elsewhere on the clipboard: headings, labels, listings with tabs.
                std::string text;
                const int64_t lines = Pick(rng, 0, 4);
                for (int64_t i = 0; i < lines; ++i) {
                    text += Pick(rng, 0, 1) && !ref.headings.empty()
                                ? ref.headings[size_t(Pick(rng, 0, int64_t(ref.headings.size()) - 1))]
                                : HostileText(rng);
                    text += Pick(rng, 0, 2) == 0 ? "\tmore" : "";
                    text += Pick(rng, 0, 3) == 0 ? "\r\n" : "\n";
                }
                // The dialog is not told of the change, yet the comparison after this step expects
                // paste to be enabled or greyed by the new text, so it must ask the clipboard each
                // time.
                clipboard->text = ref.clipboard = text;
                trace = "clipboard";
            } else if (kind == 7) {
                const std::string id = Pick(rng, 0, 1) ? "ID_EDIT_CUT" : "ID_EDIT_PASTE";
                trace = "menu " + id;
                ref.Command(id);
                const std::optional<COVCsvListMenu> menu = dialog.ListMenu("IDC_LIST");
                ASSERT_TRUE(menu);
                // Run even when the command is greyed; like the reference, the dialog must then
                // beep and leave everything as it was.
                menu->actions.at(id)();
            } else if (kind == 8) {
                std::string text = HostileText(rng) + "\n" + HostileText(rng);
                trace = "paste text";
                // Goes past the clipboard, which has to keep its text on both sides.
                ref.Paste(text);
                dialog.PasteText(text);
            } else {
                trace = "OK";
                // The dialog stays in use after an accepted OK, and the steps that follow expect
                // its rows and selection unchanged.
                EXPECT_EQ(dialog.DialogOK(), !ref.cols.empty());
            }
            // Set here because trace is complete only once the step has run; it labels the
            // comparison that follows.
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " + trace);
            ExpectManageMatches(dialog, ref, *clipboard, m_beeps);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

std::string SeedName(const ::testing::TestParamInfo<uint32_t>& info)
{
    // GoogleTest allows only letters, digits and underscores in these names.
    return "seed" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ManageColumnsModel, ::testing::Values(1u, 2u, 3u, 4u, 5u), SeedName);

// ---- Combine Lines ------------------------------------------------------------------------------

using CombineLinesModel = DialogModelTest;

// Marks a column as a key in its own flags. The sort box below has the same value, but that bit
// belongs to the dialog's option flags, and the two are not mixed.
constexpr uint32_t Key = 0x04000000u;
constexpr uint32_t Combined = 0x80000000u;

// Combine Lines against its reference: ticks in either list (the list clicked wins), the
// option boxes, the how row, typed separators, OK's result and what it stores.
TEST_P(CombineLinesModel, EveryStepMatchesTheReference)
{
    Rng rng(GetParam());
    struct CBox {
        const char* id;
        uint32_t bit;
    } const boxes[] = {{"IDC_IGNORE_CASE", 0x100u},
                       {"IDC_REMOVE_EMPTY", 0x200u},
                       {"IDC_REMOVE_DUPILCATES", 0x08000000u},
                       {"IDC_SORT", 0x04000000u}};
    for (int round = 0; round < 12; ++round) {
        const std::vector<std::string> headings = HostileHeadings(rng);
        // The pane's proposal: column numbers in order, some past the headings; flags of
        // either kind, both, or neither.
        std::vector<CSortInfo> info;
        // Up to three more rows than headings, so even without the random numbers some rows may
        // have no heading and must show an empty name.
        const int64_t n = Pick(rng, 1, int64_t(headings.size()) + 3);
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t flags = Pick(rng, 0, 5) == 0   ? Key | Combined
                                   : Pick(rng, 0, 2) == 0 ? Key
                                   : Pick(rng, 0, 1)      ? Combined
                                                          : 0;
            info.push_back({int32_t(Pick(rng, 0, 5) == 0 ? Pick(rng, 0, 1000) : i), flags});
        }
        // Read before the dialog opens. An OK in an earlier round of the same test has stored its
        // values, so later rounds also check that the dialog comes back with them.
        const std::optional<int64_t> storedFlags = OVUserDefaults::Standard().Int("OVCombineLinesFlags");
        const std::string storedSep = OVUserDefaults::Standard().String("OVCombineLinesSeparator").value_or(";");
        OVCombineLinesDialog dialog(nullptr, headings, info);
        m_beeps = 0;
        int beeps = 0;
        std::vector<int8_t> keys, combined;
        std::vector<std::string> rows;
        for (const CSortInfo& pair : info) {
            keys.push_back((pair.m_dwFlags & Key) ? 1 : 0);
            combined.push_back((pair.m_dwFlags & Combined) ? 1 : 0);
            const bool inside = pair.m_nColumn >= 0 && size_t(pair.m_nColumn) < headings.size();
            rows.push_back(inside ? headings[size_t(pair.m_nColumn)] : std::string());
        }
        // Only the four box bits are taken from the stored number, which also carries the flags of
        // the how row added at OK.
        uint32_t boxFlags = 0;
        for (const CBox& box : boxes)
            if (storedFlags.value_or(0) & box.bit)
                boxFlags |= box.bit;
        std::string separator = storedSep;
        EXPECT_EQ(dialog.Text("IDC_SEP"), separator);
        EXPECT_EQ(dialog.List("IDC_LIST")->rows, rows);
        EXPECT_EQ(dialog.List("IDC_LIST2")->rows, rows);
        for (int step = 0; step < 40; ++step) {
            const int64_t kind = Pick(rng, 0, 5);
            const size_t row = size_t(Pick(rng, 0, n - 1));
            std::string trace;
            if (kind <= 1) {
                // A click on a row's box in one list; the other list gives that row up.
                const bool fromKeys = kind == 0;
                // The same code serves both lists; changed is the one clicked, so its ticks win
                // over those in other.
                std::vector<int8_t>& changed = fromKeys ? keys : combined;
                std::vector<int8_t>& other = fromKeys ? combined : keys;
                changed[row] = changed[row] ? 0 : 1;
                // Every row ticked in the list clicked leaves the other list.
                for (size_t r = 0; r < changed.size(); ++r)
                    if (changed[r])
                        other[r] = 0;
                dialog.List(fromKeys ? "IDC_LIST" : "IDC_LIST2")->checks[row] = changed[row];
                dialog.ListChanged(fromKeys ? "IDC_LIST" : "IDC_LIST2");
                trace = std::string(fromKeys ? "key " : "combine ") + std::to_string(row);
            } else if (kind == 2) {
                const CBox& box = boxes[size_t(Pick(rng, 0, 3))];
                boxFlags ^= box.bit;
                dialog.SetCheck(box.id, (boxFlags & box.bit) ? 1 : 0);
                dialog.DialogCommand(box.id);
                trace = box.id;
            } else if (kind == 3) {
                dialog.List("IDC_LIST_HOW")->selection = COVIndexSet{Pick(rng, 0, 17)};
                dialog.ListChanged("IDC_LIST_HOW");
                trace = "how";
            } else if (kind == 4) {
                // A text field holds UTF-8 only: no surrogate half reaches the separator.
                separator = HostileText(rng);
                // These three bytes are the surrogate half U+D800 written as if it were UTF-8. The
                // search starts from the front after each removal, since joining the two sides
                // could form the same bytes again.
                for (size_t at; (at = separator.find("\xED\xA0\x80")) != std::string::npos;)
                    separator.erase(at, 3);
                dialog.SetText("IDC_SEP", separator);
                dialog.DialogCommand("IDC_SEP");
                trace = "separator";
            } else {
                trace = "OK";
                bool anyKey = false, anyCombined = false, both = false;
                std::vector<std::pair<int32_t, uint32_t>> want;
                for (size_t i = 0; i < info.size(); ++i) {
                    both |= keys[i] && combined[i];
                    anyKey |= keys[i] != 0;
                    anyCombined |= combined[i] != 0;
                    want.emplace_back(info[i].m_nColumn, keys[i] ? Key : combined[i] ? Combined : 0);
                }
                const bool ok = !both && anyKey && anyCombined;
                // Two kinds of refusal: a row ticked in both lists is refused without a beep,
                // while a missing key or a missing combined column beeps.
                if (!both && !ok)
                    ++beeps;
                EXPECT_EQ(dialog.DialogOK(), ok);
                if (ok) {
                    std::vector<std::pair<int32_t, uint32_t>> got;
                    for (const CSortInfo& pair : dialog.Info())
                        got.emplace_back(pair.m_nColumn, pair.m_dwFlags);
                    EXPECT_EQ(got, want);
                    EXPECT_EQ(dialog.Separator(), separator) << "as typed";
                    const COVIndexSet& how = dialog.List("IDC_LIST_HOW")->selection;
                    // The how row counts even while its list is greyed; with no row chosen it adds
                    // nothing.
                    const uint32_t flags = boxFlags | (how.Empty() ? 0u : OVSortHowFlags(how.First()));
                    EXPECT_EQ(dialog.Flags(), flags);
                    EXPECT_EQ(OVUserDefaults::Standard().Int("OVCombineLinesFlags"), int64_t(flags));
                    EXPECT_EQ(OVUserDefaults::Standard().String("OVCombineLinesSeparator"), separator);
                }
            }
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step) + ": " + trace);
            // Only a proposal that marked a row both ways can leave a row ticked twice.
            EXPECT_EQ(dialog.List("IDC_LIST")->checks, keys);
            EXPECT_EQ(dialog.List("IDC_LIST2")->checks, combined);
            const bool anyKey = std::any_of(keys.begin(), keys.end(), [](int8_t c) { return c > 0; });
            const bool anyCombined = std::any_of(combined.begin(), combined.end(), [](int8_t c) { return c > 0; });
            // The button looks only for a tick in each list, so it is enabled even when a row is
            // ticked in both, and DialogOK then does the refusing.
            EXPECT_EQ(dialog.Enabled("IDOK"), anyKey && anyCombined);
            // The bit is that of the sort box: the how list can be used only while sorting is on.
            EXPECT_EQ(dialog.List("IDC_LIST_HOW")->enabled, (boxFlags & 0x04000000u) != 0);
            EXPECT_EQ(m_beeps, beeps);
        }
    }
}

// Each seed runs 12 rounds of 40 steps, so five seeds make 2400 steps.
INSTANTIATE_TEST_SUITE_P(Seeds, CombineLinesModel, ::testing::Values(1u, 2u, 3u, 4u, 5u), SeedName);

}  // namespace
