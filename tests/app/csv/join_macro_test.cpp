// The text of a join in a macro: tables of the flags text, the string literals of both
// script kinds, the select text and the whole statement at their edges; and a seeded model
// check that random result-column lists written as select text and read back by the script
// join's column list give the included columns in order with their combining.

#include "app/csv/join_macro.h"

#include "core/document/basic_doc.h"
#include "core/document/join/join_columns.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Short names to keep the tables readable. A column without Out is listed in the dialog but is not
// part of the result.
constexpr uint32_t Out = JoinColumnOutput, Second = JoinColumnSecond, Combine = JoinColumnCombine,
                   Coalesce = JoinColumnCoalesce;

// Makes UTF-16 text printable in failure messages. Each unit from 0x80 up becomes one question
// mark, so an emoji, being two units, gives two.
std::string Ascii(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// One flags value and its text in both scripts, which differ in the operator alone: | in
// JavaScript and Or in VBScript.
struct CFlagsCase {
    const char* name;
    uint32_t flags;
    const char* javaScript;
    const char* vbScript;
};

// The table fixes several rules. Without anything to write the text is 0, not empty. The swap is
// written just after a kind that has a swapped form, so alone or beside the split-both kind it
// vanishes. Simple merge drops all options, and the limit's bit is never written. Options come in
// a fixed order, however the flags were put together.
const CFlagsCase FlagsCases[] = {
    {"none", 0, "0", "0"},
    {"limit_alone", JoinEnableLimit, "0", "0"},
    {"bits_outside_the_table", 0x10000 | 0x800, "0", "0"},
    {"simple_merge_leaves_out_options", ovJoinSimpleMerge | ovJoinUniqueKey1 | ovJoinMatchCase | ovJoinSwap | ovJoinFuzzy,
     "ovJoinSimpleMerge", "ovJoinSimpleMerge"},
    {"split_both_never_swapped", ovJoinMatchSplitBoth | ovJoinSwap, "ovJoinMatchSplitBoth", "ovJoinMatchSplitBoth"},
    {"split_one_swapped", ovJoinMatchSplitOne | ovJoinSwap, "ovJoinMatchSplitOne | ovJoinSwap", "ovJoinMatchSplitOne Or ovJoinSwap"},
    {"contain", ovJoinContain, "ovJoinContain", "ovJoinContain"},
    {"end_with_swapped_with_case", ovJoinEndWith | ovJoinSwap | ovJoinMatchCase, "ovJoinEndWith | ovJoinSwap | ovJoinMatchCase",
     "ovJoinEndWith Or ovJoinSwap Or ovJoinMatchCase"},
    {"swap_without_a_kind", ovJoinSwap, "0", "0"},
    {"options_in_their_order",
     ovJoinIgnoreHeadings2 | ovJoinIgnoreHeadings1 | ovJoinFuzzy | ovJoinMatchCase | ovJoinIncludeAll2 | ovJoinIncludeAll1 |
         ovJoinUniqueKey2 | ovJoinUniqueKey1 | JoinEnableLimit,
     "ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll1 | ovJoinIncludeAll2 | ovJoinMatchCase | ovJoinFuzzy | "
     "ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2",
     "ovJoinUniqueKey1 Or ovJoinUniqueKey2 Or ovJoinIncludeAll1 Or ovJoinIncludeAll2 Or ovJoinMatchCase Or ovJoinFuzzy Or "
     "ovJoinIgnoreHeadings1 Or ovJoinIgnoreHeadings2"},
    {"start_with_and_headings", ovJoinStartWith | 0xC0, "ovJoinStartWith | ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2",
     "ovJoinStartWith Or ovJoinIgnoreHeadings1 Or ovJoinIgnoreHeadings2"},
};

TEST(JoinMacroTest, FlagsTextOfEveryKindAndOption)
{
    for (const CFlagsCase& c : FlagsCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVJoinFlagsText(c.flags, true), c.javaScript);
        EXPECT_EQ(OVJoinFlagsText(c.flags, false), c.vbScript);
    }
}

// A text and the source code that yields it in each script, quotes included.
struct CLiteralCase {
    const char* name;
    std::u16string text;
    std::u16string javaScript;
    std::u16string vbScript;
};

TEST(JoinMacroTest, StringLiteralsOfBothKinds)
{
    // JavaScript escapes inside one literal, while VBScript has no such escapes and joins pieces
    // with &: a tab between a and b becomes "a" & Chr(9) & "b". Two controls in a row keep an
    // empty "" between them, but none is written at the start or end. A backslash is doubled for
    // JavaScript alone. The NUL entry is built with a length, because a plain literal would end at
    // it and give an empty string.
    const CLiteralCase cases[] = {
        {"empty", u"", u"\"\"", u"\"\""},
        {"plain", u"a b", u"\"a b\"", u"\"a b\""},
        {"lone_tab", u"\t", u"\"\\t\"", u"Chr(9)"},
        {"tab_between", u"a\tb", u"\"a\\tb\"", u"\"a\" & Chr(9) & \"b\""},
        {"controls_only", u"\r\n", u"\"\\r\\n\"", u"Chr(13) & \"\" & Chr(10)"},
        {"quote_and_backslash", u"x\"y\\", u"\"x\\\"y\\\\\"", u"\"x\" & Chr(34) & \"y\\\""},
        {"other_controls_and_delete", u"\x01\x1F\x7F", u"\"\\x01\\x1F\\x7F\"", u"Chr(1) & \"\" & Chr(31) & \"\" & Chr(127)"},
        {"units_from_0x80_unchanged", u"\u00E9\u20AC\U0001F600", u"\"\u00E9\u20AC\U0001F600\"", u"\"\u00E9\u20AC\U0001F600\""},
        {"nul", std::u16string(1, u'\0'), u"\"\\x00\"", u"Chr(0)"},
    };
    for (const CLiteralCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is made on the full UTF-16 text; Ascii serves the message alone, so
        // differences above 0x7F are still found.
        EXPECT_EQ(OVMacroStringLiteral(c.text, true), c.javaScript) << Ascii(OVMacroStringLiteral(c.text, true));
        EXPECT_EQ(OVMacroStringLiteral(c.text, false), c.vbScript) << Ascii(OVMacroStringLiteral(c.text, false));
    }
}

// count1 and count2 are the documents' column totals, which decide whether a run may be left open.
// A total of 0 means it is not known.
struct CSelectCase {
    const char* name;
    std::vector<CSortInfo> columns;
    std::u16string name1, name2;
    int64_t count1, count2;
    std::u16string expected;
};

TEST(JoinMacroTest, SelectTextOfRunsCombiningAndNames)
{
    // Columns count from zero in the entries and from one in the text. Neighbours become a run:
    // columns 0 to 2 of five give 1-3, and of three give the open 1-. A comma starts a new result
    // column, + combines with the one before and | coalesces. A column following a combined one is
    // written separately, since a>2-3 there would draw it into the run. Names holding one of the
    // separator characters are put in quotes.
    const CSelectCase cases[] = {
        {"three_then_one_of_two", {{0, Out}, {1, Out}, {2, Out}, {0, Out | Second}, {1, Second}}, u"a", u"b", 3, 2, u"a>1-,b>:1"},
        {"no_included_entry", {{0, 0}, {1, Second}}, u"a", u"b", 3, 2, u""},
        {"an_excluded_column_between_still_one_run", {{0, Out}, {3, 0}, {1, Out}, {2, Out}}, u"a", u"b", 5, 2, u"a>1-3"},
        {"a_run_to_the_last_column_is_open", {{1, Out}, {2, Out}}, u"a", u"b", 3, 2, u"a>2-"},
        {"unknown_count_closes_the_run", {{1, Out}, {2, Out}}, u"a", u"b", 0, 2, u"a>2-3"},
        {"combined_starts_a_run", {{0, Out}, {1, Out | Combine}}, u"a", u"b", 3, 2, u"a>:1+a>:2"},
        {"coalesced", {{0, Out}, {0, Out | Second | Combine | Coalesce}}, u"a", u"b", 3, 2, u"a>:1|b>:1"},
        {"coalesce_without_combine_is_a_new_column", {{0, Out}, {1, Out | Coalesce}}, u"a", u"b", 1, 2, u"a>1-2"},
        {"a_combined_run_stays_one_column", {{0, Out}, {1, Out | Combine}, {2, Out}}, u"a", u"b", 4, 2, u"a>:1+a>:2,a>:3"},
        {"documents_break_runs", {{0, Out}, {1, Out | Second}, {1, Out}}, u"a", u"b", 3, 3, u"a>:1,b>:2,a>:2"},
        {"names_with_separators_quoted", {{0, Out}, {0, Out | Second}}, u"x,y", u"p>q", 3, 2, u"\"x,y\">:1,\"p>q\">:1"},
        {"names_with_plus_and_bar_quoted", {{0, Out}, {0, Out | Second}}, u"c++", u"a|b", 3, 2, u"\"c++\">:1,\"a|b\">:1"},
        {"the_same_document_twice", {{1, Out}, {0, Out}}, u"a", u"a", 2, 2, u"a>:2,a>:1"},
    };
    for (const CSelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ascii(OVJoinSelectText(c.columns, c.name1, c.name2, c.count1, c.count2)), Ascii(c.expected));
    }
}

TEST(JoinMacroTest, StatementsOfBothKinds)
{
    // Two of the first document's two columns give the open run 1-, and one of the second's three
    // gives :1.
    const std::vector<CSortInfo> columns = {{0, Out}, {1, Out}, {0, Out | Second}};
    // A name with a comma: quoted inside the select text, and the whole text quoted again.
    EXPECT_EQ(Ascii(OVJoinMacroText(u"/d/x,y.csv", 0, 2, u"b.csv", 2, 3, columns, ovJoinContain | ovJoinSwap | 0xC0, u";", 7, true)),
              "editor.Join(ovJoinContain | ovJoinSwap | ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2,\"/d/x,y.csv\",\":1\","
              "\"b.csv\",\":3\",\"\\\"/d/x,y.csv\\\">1-,b.csv>:1\",\"\",0);\r\n");
    // The VBScript statement has no parentheses, and the quotes around the name with the comma
    // become Chr(34). The separator and the limit of 7 are passed in but written as empty and 0,
    // because this kind does not split.
    EXPECT_EQ(Ascii(OVJoinMacroText(u"/d/x,y.csv", 0, 2, u"b.csv", 2, 3, columns, ovJoinContain | ovJoinSwap | 0xC0, u";", 7, false)),
              "editor.Join ovJoinContain Or ovJoinSwap Or ovJoinIgnoreHeadings1 Or ovJoinIgnoreHeadings2,\"/d/x,y.csv\",\":1\","
              "\"b.csv\",\":3\",Chr(34) & \"/d/x,y.csv\" & Chr(34) & \">1-,b.csv>:1\",\"\",0\r\n");
    // Simple merge: empty keys; the separator and limit of a kind that does not split: none.
    EXPECT_EQ(Ascii(OVJoinMacroText(u"a", 4, 2, u"b", 1, 3, {}, ovJoinSimpleMerge | ovJoinUniqueKey1, u";", 5, true)),
              "editor.Join(ovJoinSimpleMerge,\"a\",\"\",\"b\",\"\",\"\",\"\",0);\r\n");
    // The split kinds carry them (the limit's own bit is never written).
    EXPECT_EQ(Ascii(OVJoinMacroText(u"a", 0, 2, u"b", 0, 3, {}, ovJoinMatchSplitOne | JoinEnableLimit, u"\t", 5, true)),
              "editor.Join(ovJoinMatchSplitOne,\"a\",\":1\",\"b\",\":1\",\"\",\"\\t\",5);\r\n");
    // The tab stands as a bare Chr(9) argument here, and a limit of 0 is written as 0.
    EXPECT_EQ(Ascii(OVJoinMacroText(u"a", 0, 2, u"b", 0, 3, {}, ovJoinMatchSplitBoth, u"\t", 0, false)),
              "editor.Join ovJoinMatchSplitBoth,\"a\",\":1\",\"b\",\":1\",\"\",Chr(9),0\r\n");
}

// The function returns the name that can't be written, so a caller can show it, or no value when
// both can. Commas and > are no obstacle, since quoting covers them; a double quote would end the
// quoted name.
TEST(JoinMacroTest, NamesWithADoubleQuoteCannotBeWrittenIntoTheSelectText)
{
    const std::vector<CSortInfo> both = {{0, Out}, {0, Out | Second}};
    EXPECT_FALSE(OVJoinUnwritableName(both, u"a,b", u"c>d").has_value());
    EXPECT_EQ(OVJoinUnwritableName(both, u"a", u"say \"hi\"").value_or(u""), u"say \"hi\"");
    EXPECT_EQ(OVJoinUnwritableName(both, u"\"", u"b").value_or(u""), u"\"");
    // A document none of whose columns is listed is not written into the select text.
    EXPECT_FALSE(OVJoinUnwritableName({{0, Out}, {0, Second}}, u"a", u"q\"").has_value());
}

TEST(JoinMacroTest, NamesLongerThanThePartTheColumnListReadsCannotBeWritten)
{
    // A document's name in a macro is its whole path: one the column list's parser refuses
    // would make a macro whose replay always fails.
    struct CCase {
        // units is the full length of the name, counted in UTF-16 units.
        const char* name;
        size_t units;
        bool writable;
    };
    // The first two entries sit on both sides of the parser's limit, so they keep testing the edge
    // if the constant changes.
    const CCase cases[] = {
        {"the_longest_part", JoinColumnPartMost, true},
        {"one_unit_more", JoinColumnPartMost + 1, false},
        {"a_long_path", 4096, false},
    };
    // One included column from each document, so both names have to appear in the select text.
    const std::vector<CSortInfo> both = {{0, Out}, {0, Out | Second}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The slash is one unit, so one less than the wanted length is filled up with d.
        const std::u16string name = u"/" + std::u16string(c.units - 1, u'd');
        // Puts the long name first on one side and then on the other, so that neither document
        // escapes the check.
        for (const auto& [name1, name2] : {std::pair{name, std::u16string(u"b")}, std::pair{std::u16string(u"a"), name}})
            EXPECT_EQ(!OVJoinUnwritableName(both, name1, name2).has_value(), c.writable);
        // The answer is the parser's: the select text of a writable name reads back.
        std::vector<CJoinColumnItem> items;
        // A negative HRESULT is a failure. Comparing the parser's answer with the same writable
        // flag ties the two functions together, so one can't move its limit without the other.
        const ov::HRESULT parsed = ParseJoinColumnList(OVJoinSelectText(both, name, u"b", 1, 1), items);
        EXPECT_EQ(parsed >= 0, c.writable) << std::hex << parsed;
        if (c.writable) {
            // Fatal, since the next line reads the first item.
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].strDocument, name);
        }
    }
    // Not listed, not written: a long name of a document with no included column passes.
    EXPECT_FALSE(OVJoinUnwritableName({{0, Out}, {0, Second}}, u"a", std::u16string(4096, u'q')).has_value());
}

// ---- the round trip through the script join's column list ----------------------------------------

/// Two documents in a comma mode of the test's own, laid out in columns.
class CTwoDocuments {
public:
    // Builds the two documents with a heading line of the wanted width and one short data line:
    // three columns give ha,hb,hc. The columns are laid out in the mode added first, so adding it
    // has to come before the loop.
    CTwoDocuments(int64_t columns1, int64_t columns2)
    {
        const uint8_t mode = m_modes.AddMode(TestMode(u",", false, false, false));
        for (int64_t n : {columns1, columns2}) {
            std::u16string line;
            for (int64_t c = 0; c < n; ++c)
                line += (c ? u"," : u"") + std::u16string(u"h") + char16_t(u'a' + c);
            m_docs.push_back(std::make_unique<CBasicDoc>(nullptr, nullptr));
            m_files.emplace_back();
            EXPECT_TRUE(FillDocument(*m_docs.back(), EDocStorage::Memory, line + u"\nv\n", m_files.back()));
            m_docs.back()->AdjustColumns(mode, 3, nullptr);
        }
    }
    // The index is 0 for the first document or 1 for the second.
    CBasicDoc& Doc(int i) { return *m_docs[size_t(i)]; }

private:
    // Declared first and so destroyed last, after the documents that were laid out in its mode.
    CModeScope m_modes;
    std::vector<std::unique_ptr<CBasicDoc>> m_docs;
    std::vector<std::unique_ptr<CTempTestFile>> m_files;
};

// A model check in two directions: random rows are written as select text, read back by the
// script's own parser, and compared with an expected list worked out here without using the text.
TEST(JoinMacroTest, RandomColumnListsReadBackAsTheIncludedEntriesInOrder)
{
    // A fixed seed, so that a failing round comes up again on the next run. The failure message
    // adds the select text.
    std::mt19937 random(20261230);
    // Most of these names contain a character that the select text uses itself, which forces the
    // quoting.
    const std::u16string names[] = {u"left.csv", u"/tmp/a,b.csv", u"x>y", u"c++ notes", u"p|q", u"plain"};
    for (int round = 0; round < 300; ++round) {
        const int64_t count1 = 1 + int64_t(random() % 6), count2 = 1 + int64_t(random() % 6);
        CTwoDocuments docs(count1, count2);
        const std::u16string name1 = names[random() % 6];
        std::u16string name2 = names[random() % 6];
        // The finder below looks documents up by name and tries name1 first, so with equal names
        // the second document could never be reached.
        if (name2 == name1)
            name2 += u"2";
        // Rows as the dialog lists them: every column of both documents, shuffled, some
        // unticked, some combined or coalesced.
        std::vector<CSortInfo> rows;
        for (int64_t c = 0; c < count1; ++c)
            rows.push_back({int32_t(c), 0});
        for (int64_t c = 0; c < count2; ++c)
            rows.push_back({int32_t(c), Second});
        // Rounds left unshuffled keep the columns in order, which produces the longer runs;
        // shuffled ones break them up.
        if (random() % 2)
            std::shuffle(rows.begin(), rows.end(), random);
        for (CSortInfo& row : rows) {
            // Four rows in five are included, so gaps by unticked rows turn up inside runs.
            if (random() % 5)
                row.m_dwFlags |= Out;
            // Three values of six set marks: combine, combine with coalesce, and coalesce alone,
            // which must have no effect. The other three leave the row plain.
            const uint32_t mark = random() % 6;
            row.m_dwFlags |= mark == 0 ? Combine : mark == 1 ? Combine | Coalesce : mark == 2 ? Coalesce : 0;
        }
        rows.front().m_dwFlags &= ~(Combine | Coalesce);
        std::vector<CSortInfo> expected;
        for (const CSortInfo& row : rows) {
            if (!(row.m_dwFlags & Out))
                continue;
            // Computes the flags the parser should return.
            uint32_t flags = row.m_dwFlags & (Second | Out | Combine | Coalesce);
            // Coalescing means something only with combining, and the first result column
            // combines with nothing.
            if (!(flags & Combine) || expected.empty())
                flags &= ~(Combine | Coalesce);
            // Added after the flags are settled, because the test for an empty list above finds
            // the first included row. If row 0 is unticked and row 1 is ticked with combine, row 1
            // becomes the first result column and loses the mark.
            expected.push_back({row.m_nColumn, flags});
        }
        const std::u16string select = OVJoinSelectText(rows, name1, name2, count1, count2);
        std::vector<CSortInfo> read;
        // Stands in for the script's search of open documents and gives nullptr for a name it
        // doesn't know, so a name damaged by quoting would not be found.
        const JoinDocumentFinder finder = [&](const std::u16string& name) -> CBasicDoc* {
            return name == name1 ? &docs.Doc(0) : name == name2 ? &docs.Doc(1) : nullptr;
        };
        // Status 0 is full success. Fatal, as the columns read are of no use otherwise.
        ASSERT_EQ(MakeJoinColumns(&docs.Doc(0), &docs.Doc(1), select, read, finder), 0) << Ascii(select);
        // The sizes must agree before the loop indexes both lists by the same number.
        ASSERT_EQ(read.size(), expected.size()) << Ascii(select);
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].m_nColumn, expected[i].m_nColumn) << "entry " << i << " of " << Ascii(select);
            // Compares the whole flags value, so a stray coalesce bit is caught as well as a wrong
            // document.
            EXPECT_EQ(read[i].m_dwFlags, expected[i].m_dwFlags) << "entry " << i << " of " << Ascii(select);
        }
    }
}

}  // namespace
