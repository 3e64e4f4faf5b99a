// Menu commands run on text they leave as it was (Replace All of a text by itself, a regular
// expression that writes back what it found, sorted text sorted again, reversing equal
// lines, duplicate removal without duplicates, case and width conversions of text already
// converted, trimming without blanks, tabifying without anything to change, unindenting
// lines without indentation, joining one line, numbering that writes the digits already
// there, removing empty lines where there are none, quotes that are all needed) leave no
// undo step, keep what Redo offers, leave the modified flag and every line's changed mark
// as they were and keep the caret and the selection. Each row has a twin that changes the
// text, or only a line end or one invisible character, and is one step that Undo takes
// back. The table runs over the four line storages, plain and as separated values.

#include "core/document/sort/sort_doc.h"
#include "core/view/fill_series.h"
#include "core/search/find_flags.h"
#include "tests/view/no_change_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::test::nochange;

constexpr uint64_t PlainFind = ovFindNext | ovFindReplaceCase;
constexpr uint64_t Regex = PlainFind | ovFindReplaceRegExp;
constexpr uint32_t SortAscending = 0x80000000u;
constexpr uint32_t ConvertLower = 0, ConvertUpper = 1, ConvertFull = 2, ConvertHalf = 3, ConvertCapitalize = 4,
                   ConvertComposed = 5, ConvertTrimTrailing = 12, ConvertTrimLeading = 13,
                   ConvertEncodeNumericRefs = 0x10000, ConvertDecodeRefs = 0x10002, ConvertDecodeUcn = 0x10003,
                   ConvertDecodePercent = 0x10005;

enum ECaseKind : uint8_t {
    Plain = 0,
    Csv = 1,         ///< the document is in a separated-values mode
    InMemory = 2,    ///< the command runs on lines held in memory only; elsewhere it refuses
    CaretToEnd = 4,  ///< the command puts the caret at the end of its range, changed or not
    /// Replace All in the selection puts the caret at the selection's moving end, changed
    /// or not; the selections' own carets stay where nothing changed.
    CaretToSelEnd = 16,
    /// The command answers 0x80004005 when it changed nothing (numbering over a box or
    /// selections answers 0 only for a change).
    FailsWhenSame = 8,
    /// The case's set-up (a filter) runs on lines held in memory only: elsewhere it is left out.
    SetUpInMemory = 32,
};

struct CCase {
    const char* name;
    std::u16string text;  ///< the document
    FPane setUp;
    FCommand command;
    bool step;  ///< the command changes the text: one step
    uint8_t kind = Plain;
    /// The caret and the selection the command leaves, changed or not, when it moves on
    /// (Replace selects the next match); null: where they were.
    const char* selAfter = nullptr;
};

FCommand FillDown(int64_t column, int64_t lastRow)
{
    return [=](CTestPaneView& p) {
        return p.view.AutoFill({column, 0}, {column, 0}, {column, 0}, {column, lastRow}, ovFillCopy, 0);
    };
}
FCommand Numbering(const char16_t* first, int64_t lines)
{
    return [=](CTestPaneView& p) { return p.view.InsertNumbering(first, u"1", lines, 0); };
}
FCommand ReplaceAll(std::u16string find, std::u16string by, uint64_t flags)
{
    return [=](CTestPaneView& p) {
        int64_t count = 0;
        return p.view.ReplaceAll(find.c_str(), by.c_str(), flags, &count);
    };
}
/// The find bar's Replace: the selected match replaced, the next one selected.
FCommand ReplaceOne(std::u16string find, std::u16string by, uint64_t flags)
{
    return [=](CTestPaneView& p) { return p.view.Replace(find.c_str(), by.c_str(), flags); };
}
/// The document's default line end set to kind, then setUp.
FPane DefaultEnd(uint8_t kind, FPane setUp)
{
    return [=](CTestPaneView& p) {
        p.view.m_pDoc->m_byDefReturnType = kind;
        setUp(p);
    };
}
/// The lines holding keep shown alone, then setUp.
FPane Filtered(std::u16string keep, FPane setUp)
{
    return [=](CTestPaneView& p) {
        ASSERT_EQ(p.view.Filter(keep.c_str(), 0, 0, 0, nullptr), 0);
        setUp(p);
    };
}
FCommand ReplaceInSel(std::u16string find, std::u16string by, uint64_t flags)
{
    return [=](CTestPaneView& p) {
        int64_t count = 0;
        return p.view.ReplaceAllInSel(find.c_str(), by.c_str(), flags | ovFindReplaceSelOnly, &count);
    };
}
FCommand Sort(uint32_t kind)
{
    return [kind](CTestPaneView& p) { return p.view.Sort(kind, u"", 0); };
}
FCommand DeleteDuplicates()
{
    return [](CTestPaneView& p) {
        int64_t count = 0;
        return p.view.DeleteDuplicates(0, &count);
    };
}
FCommand Convert(uint32_t id)
{
    return [id](CTestPaneView& p) { return p.view.Convert(id, nullptr, nullptr, 0, nullptr, nullptr); };
}
/// A command of no status of its own.
FCommand Quiet(FPane command)
{
    return [command](CTestPaneView& p) {
        command(p);
        return 0;
    };
}

const std::vector<CCase>& Cases()
{
    static const std::vector<CCase> cases = {
        {"replace_all_by_itself", u"ab\nxb\nab", Caret({1, 1}), ReplaceAll(u"ab", u"ab", PlainFind), false, InMemory},
        {"replace_all_by_another", u"ab\nxb\nab", Caret({1, 1}), ReplaceAll(u"ab", u"aB", PlainFind), true, InMemory},
        // The find bar's own flags: no match case, around the end.
        {"replace_all_ignoring_case_by_the_same_text", u"cat cat\nbird", Caret({1, 1}),
         ReplaceAll(u"CAT", u"cat", ovFindNext | ovFindAround), false, InMemory},
        {"replace_all_ignoring_case_by_another_case", u"cat Cat\nbird", Caret({1, 1}),
         ReplaceAll(u"CAT", u"cat", ovFindNext | ovFindAround), true, InMemory},
        {"replace_all_over_a_line_break_by_itself", u"ab\ncd\nab", Caret({1, 1}),
         ReplaceAll(u"b\nc", u"b\nc", PlainFind), false, InMemory},
        {"replace_all_over_a_line_break", u"ab\ncd\nab", Caret({1, 1}), ReplaceAll(u"b\nc", u"b\r\nc", PlainFind),
         true, InMemory},
        {"replace_all_an_invisible_character", u"a\u200Bb\nab", Caret({0, 1}), ReplaceAll(u"\u200B", u"", PlainFind),
         true, InMemory},
        {"replace_the_selected_match_by_itself", u"ab\nxb\nab", Select({0, 0}, {2, 0}),
         ReplaceOne(u"ab", u"ab", PlainFind), false, Plain, "sel (0,2)-(2,2); caret (2,2)"},
        {"replace_the_selected_match_by_another", u"ab\nxb\nab", Select({0, 0}, {2, 0}),
         ReplaceOne(u"ab", u"aB", PlainFind), true},
        {"replace_the_selected_match_ignoring_case_by_the_same_text", u"cat\nCAT", Select({0, 0}, {3, 0}),
         ReplaceOne(u"CAT", u"cat", ovFindNext | ovFindAround), false, Plain, "sel (0,1)-(3,1); caret (3,1)"},
        {"replace_the_selected_match_ignoring_case_by_another_case", u"cat\nCAT", Select({0, 0}, {3, 0}),
         ReplaceOne(u"CAT", u"Cat", ovFindNext | ovFindAround), true},
        {"replace_the_selected_match_over_a_line_break_by_itself", u"ab\ncd\nab", Select({1, 0}, {1, 1}),
         ReplaceOne(u"b\nc", u"b\nc", PlainFind), false, Plain, "caret (1,1)"},
        // The line break the find bar's Replace puts in takes the kind of the line it goes
        // into, unless line ends are told apart.
        {"replace_the_selected_match_over_a_line_break_by_the_same_break_of_another_kind", u"ab\ncd\nab",
         Select({1, 0}, {1, 1}), ReplaceOne(u"b\nc", u"b\r\nc", PlainFind), false, Plain, "caret (1,1)"},
        {"replace_the_selected_match_over_a_line_break_by_another_line_end", u"ab\ncd\nab",
         Select({1, 0}, {1, 1}), ReplaceOne(u"b\nc", u"b\r\nc", PlainFind | ovExFindSeparateCRLF), true},
        {"replace_the_selected_match_over_a_line_break_into_the_last_line_by_itself", u"x\r\nab\r\ncd",
         Select({1, 1}, {1, 2}), ReplaceOne(u"b\nc", u"b\nc", PlainFind), false, Plain, "caret (1,2)"},
        {"replace_the_selected_match_over_a_line_break_into_the_last_line", u"x\r\nab\r\ncd", Select({1, 1}, {1, 2}),
         ReplaceOne(u"b\r\nc", u"b\nc", PlainFind | ovExFindSeparateCRLF), true},
        // A converted break takes the kind of the line the match ends in, whatever the kind
        // of the line it starts in.
        {"replace_the_selected_match_from_a_cr_lf_line_into_an_lf_line", u"ab\r\ncd\nx", Select({1, 0}, {1, 1}),
         ReplaceOne(u"b\nc", u"b\nc", PlainFind), true},
        {"replace_the_selected_match_from_an_lf_line_into_a_cr_lf_line", u"ab\ncd\r\nx", Select({1, 0}, {1, 1}),
         ReplaceOne(u"b\nc", u"b\nc", PlainFind), true},
        // From line 0 into the last line, a break takes the first line's end, which the
        // deletion of the match makes the document's default, whatever the default was.
        {"replace_the_selected_match_from_the_first_into_the_last_line_by_itself_under_a_cr_lf_default", u"ab\ncd",
         DefaultEnd(LineEndCrLf, Select({1, 0}, {1, 1})), ReplaceOne(u"b\nc", u"b\nc", PlainFind), false, Plain,
         "caret (1,1)"},
        {"replace_the_selected_match_from_the_first_into_the_last_line_by_itself_under_an_lf_default", u"ab\ncd",
         DefaultEnd(LineEndLf, Select({1, 0}, {1, 1})), ReplaceOne(u"b\nc", u"b\nc", PlainFind), false, Plain,
         "caret (1,1)"},
        {"replace_the_selected_match_from_the_first_into_the_last_line_over_two_kinds", u"ab\ncd\r\nef",
         DefaultEnd(LineEndCrLf, Select({1, 0}, {1, 2})), ReplaceOne(u"b\ncd\ne", u"b\ncd\ne", PlainFind), true},
        // A match over a line a filter hides, replaced by the text shown of it, is left as
        // it is: the hidden line stays.
        {"replace_the_selected_match_over_a_hidden_line_by_its_shown_text", u"ab keep\nhidden\ncd keep",
         Filtered(u"keep", Select({1, 0}, {2, 2})), ReplaceOne(u"b keep\ncd", u"b keep\ncd", PlainFind), false,
         SetUpInMemory, "caret (2,2)"},
        {"replace_the_selected_match_by_what_an_expression_writes_back", u"ab\nxb\nab", Select({0, 0}, {2, 0}),
         ReplaceOne(u"(a)(b)", u"\\1\\2", Regex), false, Plain, "sel (0,2)-(2,2); caret (2,2)"},
        {"replace_the_selected_match_by_an_expression_that_rewrites", u"ab\nxb\nab", Select({0, 0}, {2, 0}),
         ReplaceOne(u"(a)(b)", u"\\2\\1", Regex), true},
        {"regex_writes_back_what_it_found", u"ab\nxb\nab", Caret({1, 1}), ReplaceAll(u"(a)(b)", u"\\1\\2", Regex),
         false, InMemory},
        {"regex_rewrites", u"ab\nxb\nab", Caret({1, 1}), ReplaceAll(u"(a)(b)", u"\\2\\1", Regex), true, InMemory},
        {"replace_in_selection_by_itself", u"ab\nab\nab", Select({0, 0}, {2, 1}),
         ReplaceInSel(u"b", u"b", PlainFind), false, InMemory},
        {"replace_in_selection_by_another", u"ab\nab\nab", Select({0, 0}, {2, 1}),
         ReplaceInSel(u"b", u"c", PlainFind), true, InMemory},
        {"replace_in_selections_by_itself", u"ab\nab\nab", Selections({{{0, 2}, {2, 2}}, {{0, 0}, {2, 0}}}),
         ReplaceInSel(u"b", u"b", PlainFind), false, InMemory | CaretToSelEnd},
        {"replace_in_selections_by_another", u"ab\nab\nab", Selections({{{0, 2}, {2, 2}}, {{0, 0}, {2, 0}}}),
         ReplaceInSel(u"b", u"c", PlainFind), true, InMemory},
        {"sort_sorted_lines", u"a\nb\nc", Caret({1, 1}), Sort(SortAscending), false},
        {"sort_unsorted_lines", u"b\na\nc", Caret({1, 1}), Sort(SortAscending), true},
        {"reverse_equal_lines", u"a\na", Select({0, 0}, {1, 1}), Sort(ov::sortdoc::KindReverse), false},
        {"reverse_equal_lines_of_the_document", u"a\na", Caret({0, 0}), Sort(ov::sortdoc::KindReverse), false},
        {"reverse_equal_whole_lines_selected", u"a\na\n", Select({0, 0}, {0, 2}), Sort(ov::sortdoc::KindReverse),
         false},
        {"random_order_of_equal_lines", u"a\na\na", Caret({0, 0}), Sort(ov::sortdoc::KindRandom), false},
        {"reverse_lines", u"a\nb", Select({0, 0}, {1, 1}), Sort(ov::sortdoc::KindReverse), true},
        {"reverse_equal_lines_with_other_ends", u"a\r\na\nz", Select({0, 0}, {1, 1}),
         Sort(ov::sortdoc::KindReverse), true},
        {"delete_duplicates_without_any", u"a\nb\nc", Caret({1, 1}), DeleteDuplicates(), false},
        {"delete_duplicates", u"a\nb\na", Caret({1, 1}), DeleteDuplicates(), true},
        {"upper_case_of_upper_case", u"AB\nC1", Caret({1, 1}), Convert(ConvertUpper), false},
        {"upper_case", u"AB\nc1", Caret({1, 1}), Convert(ConvertUpper), true},
        {"lower_case_of_a_selection_in_lower_case", u"AB\nab", Select({0, 1}, {2, 1}), Convert(ConvertLower),
         false},
        {"half_width_of_ascii", u"ab 1\nc", Caret({1, 1}), Convert(ConvertHalf), false},
        {"full_width_of_full_width", u"\uFF41\uFF42\nc", Select({0, 0}, {2, 0}), Convert(ConvertFull), false},
        {"full_width", u"ab\nc", Select({0, 0}, {2, 0}), Convert(ConvertFull), true},
        {"trim_trailing_without_blanks", u"a b\nc", Caret({0, 1}), Convert(ConvertTrimTrailing), false},
        {"trim_leading_without_blanks", u"a b\nc", Caret({0, 1}), Convert(ConvertTrimLeading), false},
        {"trim_trailing", u"a b \nc", Caret({0, 1}), Convert(ConvertTrimTrailing), true},
        {"capitalize_capitalized_words", u"Ab Cd\nEf", Caret({0, 1}), Convert(ConvertCapitalize), false},
        {"capitalize", u"Ab cd\nEf", Caret({0, 1}), Convert(ConvertCapitalize), true},
        {"compose_composed_text", u"\u00e9t\u00e9\nx", Caret({0, 1}), Convert(ConvertComposed), false},
        {"compose_a_letter_and_its_mark", u"e\u0301t\nx", Caret({0, 1}), Convert(ConvertComposed), true},
        {"encode_references_of_ascii", u"a b\nc", Caret({0, 1}), Convert(ConvertEncodeNumericRefs), false},
        {"decode_escapes_without_any", u"a b\nc", Caret({0, 1}), Convert(ConvertDecodeUcn), false},
        {"decode_percent_without_any", u"a b\nc", Caret({0, 1}), Convert(ConvertDecodePercent), false},
        {"decode_percent", u"a%20b\nc", Caret({0, 1}), Convert(ConvertDecodePercent), true},
        {"sort_sorted_numbers", u"2\n10\n33", Caret({0, 1}), Sort(SortAscending | ov::sortdoc::KindNumber), false},
        {"sort_numbers", u"10\n2\n33", Caret({0, 1}), Sort(SortAscending | ov::sortdoc::KindNumber), true},
        {"sort_lines_sorted_by_length", u"a\nbb\nccc", Caret({0, 1}),
         Sort(SortAscending | ov::sortdoc::KindLength), false},
        {"decode_references_without_any", u"a b\nc", Caret({0, 1}), Convert(ConvertDecodeRefs), false},
        {"trim_trailing_blanks_without_any", u"a b\nc", Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.TrimTrailingBlanks(); }, false},
        {"trim_trailing_blanks", u"a b \nc", Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.TrimTrailingBlanks(); }, true},
        {"tabify_without_spaces", u"\ta\nb", Caret({0, 1}), [](CTestPaneView& p) { return p.view.Tabify(true, true); },
         false},
        {"untabify_without_tabs", u"  a\nb", Caret({0, 1}), [](CTestPaneView& p) { return p.view.Tabify(false, true); },
         false},
        {"untabify", u"\ta\nb", Caret({0, 1}), [](CTestPaneView& p) { return p.view.Tabify(false, true); }, true},
        {"unindent_lines_without_indentation", u"a\nb\nc", Select({0, 0}, {1, 1}),
         Quiet([](CTestPaneView& p) { p.view.IndentLines(true); }), false},
        {"unindent_lines", u"\ta\nb\nc", Select({0, 0}, {1, 1}),
         Quiet([](CTestPaneView& p) { p.view.IndentLines(true); }),
         true},
        {"join_one_line", u"ab\ncd", Select({0, 0}, {1, 0}), [](CTestPaneView& p) { return p.view.JoinLines(true); },
         false},
        {"join_lines", u"ab\ncd", Select({0, 0}, {1, 1}), [](CTestPaneView& p) { return p.view.JoinLines(true); },
         true},
        {"remove_empty_lines_without_any", u"a\nb", Caret({0, 1}),
         [](CTestPaneView& p) { return p.view.RemoveEmptyLines(nullptr); }, false, CaretToEnd},
        {"remove_empty_lines", u"a\n\nb", Caret({0, 0}),
         [](CTestPaneView& p) { return p.view.RemoveEmptyLines(nullptr); },
         true},
        {"numbering_over_the_same_digits", u"1a\n2b\n3c", Box({0, 0}, {1, 2}), Numbering(u"1", 3), false,
         FailsWhenSame},
        {"numbering_over_other_digits", u"5a\n2b\n3c", Box({0, 0}, {1, 2}), Numbering(u"1", 3), true},
        {"fill_over_cells_that_hold_the_copy", u"a,x\na,y\na,z", InCells({0, 0}), FillDown(0, 2), false, Csv},
        {"fill_over_other_cells", u"a,x\nb,y\na,z", InCells({0, 0}), FillDown(0, 2), true, Csv},
        {"replace_all_by_itself_in_cells", u"a,b\nc,b", Caret({1, 1}), ReplaceAll(u"b", u"b", PlainFind), false,
         Csv | InMemory},
        {"replace_all_in_cells", u"a,b\nc,b", Caret({1, 1}), ReplaceAll(u"b", u"d", PlainFind), true, Csv | InMemory},
        {"sort_sorted_records", u"a,1\nb,2", Caret({1, 1}), Sort(SortAscending), false, Csv},
        {"upper_case_of_upper_case_cells", u"A,B\nC,D", Caret({1, 1}), Convert(ConvertUpper), false, Csv},
        {"remove_unnecessary_quotes_without_any", u"a,b\nc,d", Caret({1, 1}),
         [](CTestPaneView& p) { return int32_t(p.view.RemoveUnnecessaryQuotes() < 0 ? -1 : 0); }, false, Csv},
        {"remove_unnecessary_quotes", u"\"a\",b\nc,d", Caret({1, 1}),
         [](CTestPaneView& p) { return int32_t(p.view.RemoveUnnecessaryQuotes() < 0 ? -1 : 0); }, true, Csv},
    };
    return cases;
}

class NoChangeCommands : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(NoChangeCommands, ACommandThatLeavesTheTextAsItWasLeavesNothingBehind)
{
    for (const CCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        if ((c.kind & SetUpInMemory) && GetParam() != EDocStorage::Memory)
            continue;
        CPaneSettingsGuard settings;
        CModeScope modes;
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_NO_FATAL_FAILURE(OpenCase(doc, GetParam(), c.text, (c.kind & Csv) != 0, modes, file));
        CTestPaneView pane(doc);
        ASSERT_NO_FATAL_FAILURE(TakeBackAnEdit(doc, pane));
        c.setUp(pane);
        CSeen before = SeenOf(doc, pane);
        const int32_t status = c.command(pane);
        const CSeen after = SeenOf(doc, pane);
        // The replace drivers over lines not held in memory are stand-ins: they refuse, and
        // a refusal changes nothing.
        if ((c.kind & InMemory) && GetParam() != EDocStorage::Memory) {
            EXPECT_LT(status, 0);
            EXPECT_TRUE(after == before) << "after:  " << Shown(after) << "\nbefore: " << Shown(before);
            continue;
        }
        if ((c.kind & FailsWhenSame) && !c.step) {
            EXPECT_EQ(uint32_t(status), 0x80004005u);
        } else {
            EXPECT_GE(status, 0);
        }
        if (!c.step) {
            if (c.selAfter)
                before.sel = c.selAfter;
            if (c.kind & CaretToEnd)  // Remove Empty Lines puts the caret at the end of its range
                before.sel = "caret " + PosText(doc.GetLogicalBottomPos(false));
            if (c.kind & CaretToSelEnd) {
                const size_t at = before.sel.find("; caret ");
                const size_t end = before.sel.find(')', at);
                ASSERT_NE(end, std::string::npos) << before.sel;
                before.sel.replace(at, end + 1 - at, "; caret " + PosText(pane.data().m_ptSelEnd));
            }
            ExpectNothingLeft(doc, pane, before, after);
            continue;
        }
        ExpectOneStep(doc, pane, before, after);
    }
}

// Keys typed, pasted or overwritten at several rows are no command that keeps the selection:
// where a row's new text is the text it held, the carets still go past it, so the next key
// lands after it (typing "ab" over a box of "a"s gives "ab" in each row, not "b").
TEST_P(NoChangeCommands, KeysAtSeveralRowsGoOnPastTheTextTheyWroteOverItself)
{
    struct CKeysCase {
        const char* name;
        std::u16string text;
        FPane setUp;
        FPane keys;
        std::u16string result;  ///< the lines joined by "|"
        std::string shown;      ///< the caret and the selections after the keys
    };
    const auto typing = [](std::u16string keys, bool overwrite) {
        return [keys, overwrite](CTestPaneView& p) {
            g_HostSettings.m_bOverwrite = overwrite;
            for (const char16_t k : keys)
                p.view.Type(k);
            g_HostSettings.m_bOverwrite = false;
        };
    };
    const auto pasteThen = [](std::u16string clip, std::u16string keys) {
        return [clip, keys](CTestPaneView& p) {
            p.view.Paste(clip, 1, false, false, nullptr);
            for (const char16_t k : keys)
                p.view.Type(k);
        };
    };
    const std::vector<CKeysCase> cases = {
        // A box of no width is a column of carets; in overwrite mode each row's key takes
        // the place of the character after its caret.
        {"overwrite_the_same_character_in_a_column_of_carets", u"ab\nab", Box({0, 0}, {0, 1}), typing(u"a", true),
         u"ab|ab", "multi (1,1)-(1,1) (1,0)-(1,0); caret (1,1)"},
        {"overwrite_another_character_in_a_column_of_carets", u"ab\nab", Box({0, 0}, {0, 1}), typing(u"x", true),
         u"xb|xb", "multi (1,1)-(1,1) (1,0)-(1,0); caret (1,1)"},
        {"type_over_a_box_of_the_same_character", u"a\na", Box({0, 0}, {1, 1}), typing(u"ab", false), u"ab|ab",
         "multi (2,1)-(2,1) (2,0)-(2,0); caret (2,1)"},
        {"type_over_a_box_of_another_character", u"x\nx", Box({0, 0}, {1, 1}), typing(u"ab", false), u"ab|ab",
         "multi (2,1)-(2,1) (2,0)-(2,0); caret (2,1)"},
        {"paste_over_a_box_of_the_same_character", u"a\na", Box({0, 0}, {1, 1}), pasteThen(u"a", u"b"), u"ab|ab",
         "multi (2,1)-(2,1) (2,0)-(2,0); caret (2,1)"},
        {"paste_over_a_box_of_the_same_text", u"ab\nab", Box({0, 0}, {2, 1}), pasteThen(u"ab", u"c"),
         u"abc|abc", "multi (3,1)-(3,1) (3,0)-(3,0); caret (3,1)"},
    };
    for (const CKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = true;
        CModeScope modes;
        CPaneDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_NO_FATAL_FAILURE(OpenCase(doc, GetParam(), c.text, false, modes, file));
        CTestPaneView pane(doc);
        ASSERT_NO_FATAL_FAILURE(TakeBackAnEdit(doc, pane));
        c.setUp(pane);
        c.keys(pane);
        EXPECT_EQ(LinesJoined(doc), c.result);
        EXPECT_EQ(ShownSelection(pane), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, NoChangeCommands, ::testing::ValuesIn(AllDocStorages),
                         [](const auto& info) { return DocStorageId(info.param); });

}  // namespace
