// Combining columns and splitting a column: one table of combine cases and one of split
// cases (into columns, into lines, in place) on every line storage with undo and redo, the
// layout after a combine, refused requests, long lines, and failures (store, read, memory,
// cancel) that leave the document, its layout, its history and the added count as before.

#include "core/document/csv/combine_columns.h"
#include "core/document/csv/split_column.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_NO_MEMORY = ov::HRESULT(0x8007000Eu);

using Lines = std::vector<std::u16string>;

enum class EKind { Quoted, Plain, Esc };
constexpr EKind Q = EKind::Quoted, P = EKind::Plain, E = EKind::Esc;

/// Modes of one kind with a chosen quote character.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* sep, EKind kind, char16_t quote)
    {
        return AddMode(TestMode(sep, kind == Q, kind == Q, kind == E, quote));
    }
};

/// Keeps the host's column setting off for a test (the layout then changes by hand).
class CNoAutoLayout {
public:
    CNoAutoLayout() : m_bSaved(g_HostSettings.m_bAdjustColumnAuto) { g_HostSettings.m_bAdjustColumnAuto = false; }
    ~CNoAutoLayout() { g_HostSettings.m_bAdjustColumnAuto = m_bSaved; }

private:
    bool m_bSaved;
};

std::u16string Join(const Lines& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

/// A document of lines (LF ends, the last none) in one storage and mode.
class CStored {
public:
    CStored(EDocStorage storage, const Lines& lines, uint8_t mode, std::vector<int32_t> sepPos = {10, 20, 30})
    {
        m_bLoaded = FillDocument(m_doc, storage, Join(lines), m_file);
        m_doc.m_nCsvMode = mode;
        m_doc.m_anSepPos = std::move(sepPos);
        m_doc.ClearStrLineModifiedFlag();
    }
    Lines Text()
    {
        Lines out;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
            out.push_back(m_doc.TextOf(i));
        return out;
    }
    CCsvLayoutDoc m_doc;
    bool m_bLoaded = false;

private:
    std::unique_ptr<CTempTestFile> m_file;
};

std::string Id(EDocStorage s)
{
    return DocStorageId(s);
}

// ---- Combine: the table ----------------------------------------------------------------

constexpr uint32_t Asc = 0x80000000u;

struct CCombineCase {
    const char* name;
    EKind kind;
    const char16_t* sep;
    int32_t first, last;
    int32_t type;
    const char16_t* join;
    uint32_t flags;
    const char16_t* line;
    const char16_t* want;  // null: the line stays as it is
};

// The quote character is the apostrophe.
const CCombineCase CombineCases[] = {
    {"in_place_same_length", Q, u",", 0, 1, 2, u";", 0, u"a,b,c", u"a;b,c"},
    {"longer_join", Q, u",", 0, 1, 2, u" - ", 0, u"a,b,c", u"a - b,c"},
    {"first_equals_last", Q, u",", 1, 1, 2, u"-", 0, u"a,b,c", nullptr},
    {"line_without_the_run", Q, u",", 1, 2, 2, u"-", 0, u"a", nullptr},
    {"line_short_of_last", Q, u",", 1, 3, 2, u"-", 0, u"a,b", nullptr},
    {"empty_cells", Q, u",", 0, 2, 2, u"-", 0, u"a,,b", u"a--b"},
    {"empty_cells_left_out", Q, u",", 0, 2, 2, u"-", 0x200, u"a,,b", u"a-b"},
    {"empty_first", Q, u",", 0, 1, 2, u"-", 0, u",x", u"-x"},
    {"empty_first_left_out", Q, u",", 0, 1, 2, u"-", 0x200, u",x", u"x"},
    {"coalesce", Q, u",", 0, 2, 3, u"-", 0, u",,c,d", u"c,d"},
    {"coalesce_all_empty", Q, u",", 0, 2, 3, u"-", 0, u",,", u""},
    {"coalesce_first", Q, u",", 0, 2, 3, u"-", 0, u"a,b,c", u"a"},
    {"coalesce_quoted_empty_is_not_empty", Q, u",", 0, 1, 3, u"-", 0, u"'',b", u"''"},
    {"quoted_cell", Q, u",", 0, 1, 2, u"-", 0, u"'x,y',z", u"'x,y-z'"},
    {"quoted_doubled_quotes", Q, u",", 0, 1, 2, u"-", 0, u"'say ''hi''',b", u"'say ''hi''-b'"},
    {"join_holds_separator", Q, u",", 1, 2, 2, u",", 0, u"p,a,b", u"p,'a,b'"},
    {"join_is_the_quote", Q, u",", 1, 2, 2, u"'", 0, u"p,a,b", u"p,'a''b'"},
    {"quote_inside_unquoted", Q, u",", 0, 1, 2, u"-", 0, u"5' disk,b", u"5' disk-b"},
    {"plain_enclosed", P, u"\t", 0, 1, 2, u"-", 0, u"'a'\tb", u"'a-b'"},
    // A plain mode takes one enclosing pair off and doubles nothing inside.
    {"plain_enclosed_doubled", P, u"\t", 0, 1, 2, u"-", 0, u"'a''b'\tc", u"'a''b-c'"},
    {"esc_escaped_separator", E, u",", 0, 1, 2, u";", 0, u"a\\,b,c", u"a\\,b;c"},
    // A pair of backslashes is one backslash, written back as a pair.
    {"esc_backslash_pair", E, u",", 0, 1, 2, u"-", 0, u"a\\\\b,c", u"a\\\\b-c"},
    // The joining text is written by the escape rule: the separator and a backslash escaped.
    {"esc_join_separator", E, u",", 0, 1, 2, u",", 0, u"a,b", u"a\\,b"},
    {"esc_join_backslash", E, u",", 0, 1, 2, u"\\", 0, u"p,q", u"p\\\\q"},
    // An empty join makes a separator of "x:" and ":y": it is escaped.
    {"esc_join_empty_pair_separator", E, u"::", 0, 1, 2, u"", 0, u"x\\::::y::c", u"x\\::y::c"},
    {"sorted", Q, u",", 0, 2, 2, u"-", 0x4000000 | Asc, u"c,a,b", u"a-b-c"},
    {"no_repeats", Q, u",", 0, 2, 2, u"-", 0x8000000, u"b,a,b", u"b-a"},
    {"no_repeats_quoted_equal", Q, u",", 0, 2, 2, u"-", 0x8000000, u"'b',a,b", u"'b-a'"},
    {"pair_separator", Q, u"::", 0, 1, 2, u"-", 0, u"a::b::c", u"a-b::c"},
    {"pair_separator_in_place", Q, u"::", 0, 1, 2, u"--", 0, u"a::b::c", u"a--b::c"},
    {"empty_line", Q, u",", 0, 0, 2, u"-", 0, u"", nullptr},
    {"last_beyond_line", Q, u",", 1, 9, 2, u"+", 0, u"a,b,c,d", u"a,b+c+d"},
};

class CombineTableTest : public ::testing::TestWithParam<EDocStorage> {};

// Every case on every storage as the second of three lines: the new text, its change mark
// alone, undo and redo; a case that changes nothing answers 1 and records nothing.
TEST_P(CombineTableTest, TableOfCases)
{
    CModes modes;
    for (const CCombineCase& c : CombineCases) {
        SCOPED_TRACE(c.name);
        const uint8_t mode = modes.Add(c.sep, c.kind, u'\'');
        CStored stored(GetParam(), {u"n", c.line, u"n"}, mode);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        const Lines before = stored.Text();
        const ov::HRESULT status = doc.CombineColumns(c.first, c.last, uint32_t(c.type), c.join, c.flags, u"");
        const Lines after = stored.Text();
        EXPECT_EQ(after[0], u"n");
        EXPECT_EQ(after[2], u"n");
        if (!c.want) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(after, before);
            EXPECT_TRUE(ChangedLines(doc).empty());
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
            EXPECT_FALSE(doc.m_bModified);
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(after[1], c.want);
        EXPECT_EQ(ChangedLines(doc), (std::vector<int64_t>{1}));
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
        ASSERT_TRUE(Replay(doc, false));
        EXPECT_EQ(stored.Text(), before) << "undo";
        ASSERT_TRUE(Replay(doc, true));
        EXPECT_EQ(stored.Text(), after) << "redo";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, CombineTableTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return Id(info.param); });

// The layout by hand: combining 1..3 of five columns leaves column 0, the combined column
// with the old right edge of column 3, and column 4; first = last leaves it as it was.
TEST(CombineColumns, LayoutEntriesAfterCombining)
{
    CNoAutoLayout manual;
    CModes modes;
    const uint8_t mode = modes.Add(u",", Q, u'\'');
    {
        CStored stored(EDocStorage::Memory, {u"a,b,c,d,e", u"f,g,h,i,j"}, mode, {4, 8, 12, 16, 20});
        ASSERT_EQ(stored.m_doc.CombineColumns(1, 3, 2, u"-", 0, u""), 0);
        EXPECT_EQ(stored.m_doc.m_anSepPos, (std::vector<int32_t>{4, 16, 20}));
        EXPECT_EQ(stored.Text(), (Lines{u"a,b-c-d,e", u"f,g-h-i,j"}));
    }
    {
        CStored stored(EDocStorage::Memory, {u"a,b,c"}, mode, {4, 8, 12});
        ASSERT_EQ(stored.m_doc.CombineColumns(1, 1, 2, u";", 0, u""), 1);
        EXPECT_EQ(stored.m_doc.m_anSepPos, (std::vector<int32_t>{4, 8, 12}));
    }
    {
        // The layout reaches the last column first when it is short.
        CStored stored(EDocStorage::Memory, {u"a,b,c,d"}, mode, {4});
        ASSERT_EQ(stored.m_doc.CombineColumns(1, 2, 2, u"-", 0, u""), 0);
        ASSERT_EQ(stored.m_doc.m_anSepPos.size(), 2u);
        EXPECT_EQ(stored.m_doc.m_anSepPos[0], 4);
    }
}

// With the host's automatic layout on, the combine and the split lay the columns out again
// through the validation after success (and never after a failure).
TEST(CombineColumns, AutomaticLayoutValidatesAfterSuccessOnly)
{
    CModes modes;
    const bool saved = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = true;
    const uint8_t mode = modes.Add(u",", Q, u'\'');
    {
        CStored stored(EDocStorage::Memory, {u"a,b,c"}, mode);
        ASSERT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"-", 0, u""), 0);
        EXPECT_EQ(stored.m_doc.m_anValidateOptions, (std::vector<uint32_t>{0x27}));
        const int32_t column = 1;
        stored.m_doc.m_anValidateOptions.clear();
        ASSERT_EQ(stored.m_doc.SplitColumn(&column, 1, 5, u"x", 0, nullptr, 0, nullptr), 1);
        EXPECT_TRUE(stored.m_doc.m_anValidateOptions.empty()) << "nothing was split";
    }
    {
        CStored stored(EDocStorage::Memory, {u"a,b;c"}, mode);
        const int32_t column = 1;
        ASSERT_EQ(stored.m_doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr), 0);
        // The cells are validated first; the widths are then measured again.
        ASSERT_FALSE(stored.m_doc.m_anValidateOptions.empty());
        EXPECT_EQ(stored.m_doc.m_anValidateOptions.front(), 0x28u);
    }
    {
        CStored stored(EDocStorage::Memory, {u"a,b,c", u"d,e,f"}, mode);
        stored.m_doc.m_nColumnFaultLine = 1;
        stored.m_doc.m_nColumnFaultStatus = E_REFUSED;
        EXPECT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"-", 0, u""), E_REFUSED);
        EXPECT_TRUE(stored.m_doc.m_anValidateOptions.empty());
    }
    g_HostSettings.m_bAdjustColumnAuto = saved;
}

// The empty last line stays out; the range before it is combined.
TEST(CombineColumns, EmptyLastLineIsLeftAlone)
{
    CModes modes;
    CStored stored(EDocStorage::Memory, {u"a,b", u"c,d", u""}, modes.Add(u",", Q, u'\''));
    ASSERT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"-", 0, u""), 0);
    EXPECT_EQ(stored.Text(), (Lines{u"a-b", u"c-d", u""}));
    EXPECT_EQ(ChangedLines(stored.m_doc), (std::vector<int64_t>{0, 1}));
}

// Requests a script may pass unchecked are refused before anything runs.
TEST(CombineColumns, RefusedRequestsChangeNothing)
{
    CModes modes;
    CStored stored(EDocStorage::Memory, {u"a,b,c"}, modes.Add(u",", Q, u'\''));
    EXPECT_EQ(stored.m_doc.CombineColumns(-1, 1, 2, u"-", 0, u""), E_BAD_ARGUMENT);
    EXPECT_EQ(stored.m_doc.CombineColumns(2, 1, 2, u"-", 0, u""), E_BAD_ARGUMENT);
    stored.m_doc.m_nCsvMode = 0;
    EXPECT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"-", 0, u""), E_REFUSED);
    EXPECT_EQ(stored.Text(), (Lines{u"a,b,c"}));
    EXPECT_EQ(stored.m_doc.m_UndoList.Size(), 0u);
}

// A file shown as hexadecimal is refused before anything changes: its text is not the
// file's.
TEST(CombineColumns, HexadecimalViewIsRefused)
{
    CModes modes;
    CStored stored(EDocStorage::Utf8File, {u"a,b", u"c,d"}, modes.Add(u",", Q, u'\''));
    ASSERT_TRUE(stored.m_bLoaded);
    stored.m_doc.m_nFileCodePage = 65540;
    EXPECT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"-", 0, u""), E_REFUSED);
    const int32_t column = 0;
    EXPECT_EQ(stored.m_doc.SplitColumn(&column, 1, 4, u"-", 0, nullptr, 0, nullptr), ov::HRESULT(0x80004001u));
    EXPECT_EQ(stored.m_doc.m_UndoList.Size(), 0u);
    EXPECT_TRUE(ChangedLines(stored.m_doc).empty());
}

// Quoting can double every quote of a combined text: the new line holds it all. (A quoting
// mode: a plain mode takes one enclosing pair off and doubles nothing.)
TEST(CombineColumns, QuotingThatDoublesTheTextIsWhole)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", Q, u'\'');
    const std::u16string quotes(5000, u'\'');
    CStored stored(EDocStorage::Memory, {u"x" + quotes + u",b"}, mode);
    ASSERT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"'", 0, u""), 0);
    EXPECT_EQ(stored.Text()[0], u"'x" + std::u16string(10002, u'\'') + u"b'");
}

// ---- Split: the table --------------------------------------------------------------------

constexpr uint32_t Keep = 0x100;
constexpr uint32_t SortAsc = 0x4000000 | Asc;
constexpr uint32_t NoRepeats = 0x8000000;

struct CSplitCase {
    const char* name;
    EKind kind;
    const char16_t* delimiter;
    std::vector<int32_t> columns;
    uint32_t type;
    const char16_t* sep;
    int32_t limit;
    uint32_t flags;
    Lines lines;
    Lines want;
    int32_t added = 0;
    ov::HRESULT status = 0;
};

// The quote character is the double quotation mark.
const CSplitCase SplitCases[] = {
    // Into columns.
    {"two_lines", Q, u",", {1}, 4, u"-", 0, 0, {u"a,x-y-z,b", u"c,w,d"}, {u"a,x,y,z,b", u"c,w,,,d"}, 2},
    {"cell_without_separator_kept", Q, u",", {1}, 4, u"-", 0, 0, {u"a,\"q\",b", u"c,x-y,d"},
     {u"a,\"q\",,b", u"c,x,y,d"}, 1},
    {"short_line_padded", Q, u",", {2}, 4, u"-", 0, 0, {u"a", u"b,c,x-y"}, {u"a,,,", u"b,c,x,y"}, 1},
    {"two_columns_short_line", Q, u",", {2, 3}, 4, u"-", 0, 0, {u"a", u"b,c,x-y,p-q"},
     {u"a,,,,,", u"b,c,x,y,p,q"}, 2},
    {"empty_line", Q, u",", {0}, 4, u"-", 0, 0, {u"", u"x-y-z"}, {u",,", u"x,y,z"}, 2},
    {"limit_2", Q, u",", {0}, 4, u"-", 2, 0, {u"x-y-z"}, {u"x,y"}, 1},
    {"limit_2_keep_rest", Q, u",", {0}, 4, u"-", 2, Keep, {u"x-y-z"}, {u"x,y-z"}, 1},
    {"limit_1_drops_the_rest", Q, u",", {0}, 4, u"-", 1, 0, {u"x-y", u"\"x-y\""}, {u"x", u"\"x\""}, 0},
    // A split that changes no line answers that nothing changed.
    {"limit_1_keep_rest", Q, u",", {0}, 4, u"-", 1, Keep, {u"x-y", u"\"x-y\""}, {u"x-y", u"\"x-y\""}, 0, 1},
    {"separator_at_end", Q, u",", {0}, 4, u"-", 0, 0, {u"x-", u"a--b"}, {u"x,,", u"a,,b"}, 2},
    {"quoted_parts", Q, u",", {0}, 4, u"-", 0, 0, {u"\"p-q\""}, {u"\"p\",\"q\""}, 1},
    {"quoted_doubled_quote", Q, u",", {0}, 4, u"-", 0, 0, {u"\"a\"\"b-c\""}, {u"\"a\"\"b\",\"c\""}, 1},
    // A plain mode takes one enclosing pair off and doubles nothing inside.
    {"plain_enclosed", P, u",", {0}, 4, u"-", 0, 0, {u"\"a\"\"b-c\""}, {u"\"a\"\"b\",\"c\""}, 1},
    {"esc_escaped_separator", E, u",", {0}, 4, u"-", 0, 0, {u"a\\,b-c"}, {u"a\\,b,c"}, 1},
    {"esc_backslash_pair", E, u",", {0}, 4, u"-", 0, 0, {u"x\\\\y-z"}, {u"x\\\\y,z"}, 1},
    {"no_repeats", Q, u",", {0}, 4, u"-", 0, NoRepeats, {u"a-b-a", u"a-a"}, {u"a,b", u"a-a,"}, 1},
    {"sorted", Q, u",", {0}, 4, u"-", 0, SortAsc, {u"c-a-b"}, {u"a,b,c"}, 2},
    {"columns_1_and_3", Q, u",", {1, 3}, 4, u"-", 0, 0, {u"a,b-c,d,e-f-g"}, {u"a,b,c,d,e,f,g"}, 3},
    {"columns_given_out_of_order", Q, u",", {3, 1, 3}, 4, u"-", 0, 0, {u"a,b-c,d,e-f-g"}, {u"a,b,c,d,e,f,g"}, 3},
    {"pair_delimiter", Q, u"::", {1}, 4, u"-", 0, 0, {u"a::x-y", u"b"}, {u"a::x::y", u"b::::"}, 1},
    {"no_cell_holds_it", Q, u",", {1}, 4, u"-", 0, 0, {u"a,b", u"c"}, {u"a,b", u"c,"}, 0},
    // An unclosed quoted cell: its parts read back as they were cut, in every line.
    {"malformed_line", Q, u",", {0}, 4, u"-", 0, 0, {u"\"a-b,c", u"x-y"}, {u"\"\"\"a\",b,c", u"x,y"}, 1},
    {"separator_is_the_delimiter", Q, u",", {0}, 4, u",", 0, 0, {u"\"a,b\",c"}, {u"\"a\",\"b\",c"}, 1},
    // Into lines.
    {"into_lines", Q, u",", {1}, 5, u";", 0, 0, {u"x,a;b;c,y", u"z,q,w"},
     {u"x,a,y", u"x,b,y", u"x,c,y", u"z,q,w"}},
    {"into_lines_limit_2", Q, u",", {1}, 5, u";", 2, 0, {u"x,a;b;c,y", u"z"}, {u"x,a,y", u"x,b,y", u"z,"}},
    {"into_lines_limit_2_keep", Q, u",", {1}, 5, u";", 2, Keep, {u"x,a;b;c,y", u"z"},
     {u"x,a,y", u"x,b;c,y", u"z,"}},
    {"into_lines_two_columns", Q, u",", {0, 1}, 5, u";", 0, 0, {u"a;b,c;d;e", u"z,q"},
     {u"a,c", u"b,d", u",e", u"z,q"}},
    {"into_lines_quoted", Q, u",", {0}, 5, u";", 0, 0, {u"\"a;b\"", u"z"}, {u"\"a\"", u"\"b\"", u"z"}},
    {"into_lines_at_the_delimiter", Q, u",", {1}, 5, u",", 0, 0, {u"x,\"a,b\"", u"z,q"},
     {u"x,\"a\"", u"x,\"b\"", u"z,\"q\""}},
    {"into_lines_last_line", Q, u",", {1}, 5, u";", 0, 0, {u"p,q", u"x,a;b"}, {u"p,q", u"x,a", u"x,b"}},
    {"into_lines_empty_last_line", Q, u",", {1}, 5, u";", 0, 0, {u"x,a;b", u""}, {u"x,a", u"x,b", u""}},
    {"into_lines_fills_short_lines", Q, u",", {1}, 5, u";", 0, 0, {u"x", u"y,a;b"}, {u"x,", u"y,a", u"y,b"}},
    // In place.
    {"in_place_sorted", Q, u",", {0}, 6, u";", 0, SortAsc, {u"c;a;b"}, {u"a;b;c"}},
    {"in_place_limit_2", Q, u",", {0}, 6, u";", 2, SortAsc, {u"c;a;b"}, {u"a;c"}},
    {"in_place_limit_2_keep_is_not_read", Q, u",", {0}, 6, u";", 2, SortAsc | Keep, {u"c;a;b"}, {u"a;c"}},
    {"in_place_no_repeats_quoted", Q, u",", {1}, 6, u";", 0, NoRepeats, {u"x,\"b;a;b\",y"}, {u"x,\"b;a\",y"}},
    {"in_place_without_sort_bits", Q, u",", {0}, 6, u";", 0, 0, {u"c;a;b"}, {u"c;a;b"}, 0, 1},
    {"in_place_short_line", Q, u",", {2}, 6, u";", 0, SortAsc, {u"a,b", u"x,y,b;a"}, {u"a,b", u"x,y,a;b"}},
};

class SplitTableTest : public ::testing::TestWithParam<EDocStorage> {};

// Every case on every storage: the lines, the added count, the status, undo and redo.
TEST_P(SplitTableTest, TableOfCases)
{
    CModes modes;
    for (const CSplitCase& c : SplitCases) {
        SCOPED_TRACE(c.name);
        const uint8_t mode = modes.Add(c.delimiter, c.kind, u'"');
        CStored stored(GetParam(), c.lines, mode);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        const Lines before = stored.Text();
        int32_t added = -1;
        const ov::HRESULT status = doc.SplitColumn(c.columns.data(), int32_t(c.columns.size()), c.type, c.sep,
                                                   c.limit, &added, c.flags, nullptr);
        EXPECT_EQ(status, c.status);
        const Lines after = stored.Text();
        EXPECT_EQ(after, c.want);
        EXPECT_EQ(added, c.type == 4 ? c.added : 0);
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
        if (after == before)
            continue;
        EXPECT_TRUE(doc.m_bModified);
        ASSERT_TRUE(Replay(doc, false));
        EXPECT_EQ(stored.Text(), before) << "undo";
        ASSERT_TRUE(Replay(doc, true));
        EXPECT_EQ(stored.Text(), after) << "redo";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, SplitTableTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return Id(info.param); });

// The lines made from a line that ends the range without a line end are cut by the
// document's line end, and the last of them has none; a split line inside the range gives
// its copies its own line end.
TEST(SplitColumn, LinesMadeTakeTheRightLineEnds)
{
    CModes modes;
    CStored stored(EDocStorage::Memory, {u"p,a;b", u"x,c;d"}, modes.Add(u",", Q, u'"'));
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.m_byDefReturnType = LineEndCrLf;
    const int32_t column = 1;
    ASSERT_EQ(doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(stored.Text(), (Lines{u"p,a", u"p,b", u"x,c", u"x,d"}));
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndLf);
    EXPECT_EQ(doc.RecordAt(1)->GetLineEnd(), LineEndLf);
    EXPECT_EQ(doc.RecordAt(2)->GetLineEnd(), LineEndCrLf);
    EXPECT_EQ(doc.RecordAt(3)->GetLineEnd(), LineEndNone);
}

// With headings kept out of edits, the split starts below them and inside the narrowed
// range; the lines outside are left alone.
TEST(SplitColumn, RangeIsTheNarrowedOneBelowTheHeadings)
{
    CModes modes;
    const bool saved = g_HostSettings.m_bNoEditHeadings;
    g_HostSettings.m_bNoEditHeadings = true;
    CStored stored(EDocStorage::Memory, {u"h,x-y", u"a,b-c", u"d,e-f", u"g,h-i"}, modes.Add(u",", Q, u'"'));
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.m_nHeadingLines = 1;
    doc.m_nRestrictBottom = 3;
    const int32_t column = 1;
    EXPECT_EQ(doc.SplitColumn(&column, 1, 5, u"-", 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(stored.Text(), (Lines{u"h,x-y", u"a,b", u"a,c", u"d,e", u"d,f", u"g,h-i"}));
    g_HostSettings.m_bNoEditHeadings = saved;
    ASSERT_TRUE(Replay(doc, false));
    EXPECT_EQ(stored.Text(), (Lines{u"h,x-y", u"a,b-c", u"d,e-f", u"g,h-i"}));
}

// Over a million changed lines go to the replacement in parts: the split keeps its one
// undo step and the history stays on.
TEST(SplitColumn, IntoLinesOfManyLinesKeepsItsUndo)
{
    CModes modes;
    const Lines lines(1100000, u"x,a;b");
    CStored stored(EDocStorage::Memory, lines, modes.Add(u",", Q, u'"'));
    CCsvLayoutDoc& doc = stored.m_doc;
    const int32_t column = 1;
    ASSERT_EQ(doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(doc.GetLineCount(), 2200000);
    EXPECT_EQ(doc.TextOf(0), u"x,a");
    EXPECT_EQ(doc.TextOf(2199999), u"x,b");
    EXPECT_FALSE(doc.m_state.m_bHistoryOff);
    EXPECT_TRUE(doc.m_prompt.m_asked.empty());
    ASSERT_TRUE(Replay(doc, false));
    EXPECT_EQ(stored.Text(), lines);
}

// Refused requests: nothing changes and the added count is 0.
TEST(SplitColumn, RefusedRequestsChangeNothing)
{
    CModes modes;
    CStored stored(EDocStorage::Memory, {u"a,b-c"}, modes.Add(u",", Q, u'"'));
    CCsvLayoutDoc& doc = stored.m_doc;
    const int32_t one = 1;
    const int32_t negative[] = {1, -1};
    const std::u16string longLocale(85, u'a');
    struct CRow {
        const char* name;
        const int32_t* columns;
        int32_t count;
        uint32_t type;
        const char16_t* sep;
        int32_t limit;
        const char16_t* locale;
    };
    const CRow rows[] = {
        {"no_separator", &one, 1, 4, nullptr, 0, nullptr},
        {"empty_separator", &one, 1, 4, u"", 0, nullptr},
        {"kind_3", &one, 1, 3, u"-", 0, nullptr},
        {"kind_7", &one, 1, 7, u"-", 0, nullptr},
        {"negative_limit", &one, 1, 4, u"-", -1, nullptr},
        {"no_columns", &one, 0, 4, u"-", 0, nullptr},
        {"negative_column", negative, 2, 4, u"-", 0, nullptr},
        {"locale_too_long", &one, 1, 4, u"-", 0, longLocale.c_str()},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t added = 7;
        EXPECT_EQ(doc.SplitColumn(r.columns, r.count, r.type, r.sep, r.limit, &added, 0, r.locale), E_BAD_ARGUMENT);
        EXPECT_EQ(added, 0);
        EXPECT_EQ(stored.Text(), (Lines{u"a,b-c"}));
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
    // A locale of 84 units is taken.
    const std::u16string fits(84, u'a');
    EXPECT_EQ(doc.SplitColumn(&one, 1, 4, u"-", 0, nullptr, 0, fits.c_str()), 0);
}

// A line that would pass 67,108,864 units is refused before it is stored.
TEST(SplitColumn, TooLongLineIsRefused)
{
    CModes modes;
    const std::u16string longCell(67108860, u'a');
    CStored stored(EDocStorage::Memory, {u"b,c", longCell + u",x-y-z-w-v"}, modes.Add(u",", Q, u'"'));
    const int32_t column = 1;
    int32_t added = 0;
    EXPECT_EQ(stored.m_doc.SplitColumn(&column, 1, 4, u"-", 0, &added, 0, nullptr), ov::HRESULT(0xA0000035u));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(stored.m_doc.TextOf(0), u"b,c");
    EXPECT_EQ(stored.m_doc.GetLineLength(1, true), 67108870);
    EXPECT_FALSE(stored.m_doc.m_bModified);
}

// Into lines: a line made from a split line that would pass the limit refuses the run
// before anything is applied (the filled short line is put back too).
TEST(SplitColumn, TooLongLineMadeIntoLinesIsRefused)
{
    CModes modes;
    const std::u16string longCell(67108860, u'a');
    CStored stored(EDocStorage::Memory, {u"b", longCell + u",x;yyyyyy"}, modes.Add(u",", Q, u'"'));
    const int32_t column = 1;
    EXPECT_EQ(stored.m_doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr), ov::HRESULT(0xA0000035u));
    EXPECT_EQ(stored.m_doc.GetLineCount(), 2);
    EXPECT_EQ(stored.m_doc.TextOf(0), u"b");
    EXPECT_EQ(stored.m_doc.GetLineLength(1, true), 67108869);
    EXPECT_FALSE(stored.m_doc.m_bModified);
}

// Combining: quoting that doubles the quotes of a cell past the limit refuses the run (a
// quoting mode; a plain mode doubles nothing).
TEST(CombineColumns, TooLongLineIsRefused)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", Q, u'\'');
    const std::u16string quotes(40000000, u'\'');
    CStored stored(EDocStorage::Memory, {u"x,y", u"x" + quotes + u",b"}, mode);
    EXPECT_EQ(stored.m_doc.CombineColumns(0, 1, 2, u"'", 0, u""), ov::HRESULT(0xA0000035u));
    EXPECT_EQ(stored.m_doc.TextOf(0), u"x,y");
    EXPECT_EQ(stored.m_doc.GetLineLength(1, true), 40000003);
    EXPECT_FALSE(stored.m_doc.m_bModified);
    EXPECT_EQ(stored.m_doc.m_UndoList.Size(), 0u);
}

// The cell text for splitting.
TEST(CsvSplitCellText, ReadsTheCellByItsKind)
{
    CModes modes;
    const CSV& quoted = *GetSVFromMode(modes.Add(u",", Q, u'"'));
    const CSV& esc = *GetSVFromMode(modes.Add(u",", E, u'"'));
    std::u16string out = u"x";
    EXPECT_EQ(CsvSplitCellText(quoted, u"a,b", 3, 5, out), 0);
    EXPECT_EQ(out, u"");
    EXPECT_EQ(CsvSplitCellText(quoted, u"a,\"p\"\"q\"", 8, 1, out), 1);
    EXPECT_EQ(out, u"p\"q");
    EXPECT_EQ(CsvSplitCellText(esc, u"a\\\\b\\,c,d", 9, 0, out), 1);
    EXPECT_EQ(out, u"a\\b,c");
    EXPECT_EQ(CsvSplitCellText(esc, u"a,d", 3, 1, out), 0);
    EXPECT_EQ(out, u"d");
}

// ---- Failures ----------------------------------------------------------------------------

enum class EOp { Combine, IntoColumns, IntoLines, InPlace };
enum class EFault { Store, NoMemory, Read, Block, Cancel };

const char* OpName(EOp op)
{
    switch (op) {
    case EOp::Combine: return "combine";
    case EOp::IntoColumns: return "into_columns";
    case EOp::IntoLines: return "into_lines";
    case EOp::InPlace: return "in_place";
    }
    return "?";
}

const char* FaultName(EFault f)
{
    switch (f) {
    case EFault::Store: return "store";
    case EFault::NoMemory: return "no_memory";
    case EFault::Read: return "read";
    case EFault::Block: return "arena";
    case EFault::Cancel: return "cancel";
    }
    return "?";
}

/// Lines every operation changes; every fourth is short of column 1 (into lines fills it).
Lines FaultLines(int count)
{
    Lines out;
    for (int y = 0; y < count; ++y) {
        const std::u16string a = u"a" + std::u16string(1, char16_t(u'0' + y % 10));
        out.push_back(y % 4 == 3 ? a : a + u",s-t;q-r,c");
    }
    return out;
}

ov::HRESULT RunOp(CDocCore& doc, EOp op, int32_t* added)
{
    const int32_t column = 1;
    switch (op) {
    // Longer than the separator: a line's new text needs a new block.
    case EOp::Combine: return doc.CombineColumns(0, 1, 2, u"++", 0, u"");
    case EOp::IntoColumns: return doc.SplitColumn(&column, 1, 4, u"-", 0, added, 0, nullptr);
    case EOp::IntoLines: return doc.SplitColumn(&column, 1, 5, u";", 0, added, 0, nullptr);
    case EOp::InPlace: return doc.SplitColumn(&column, 1, 6, u";", 0, added, SortAsc, nullptr);
    }
    return E_REFUSED;
}

/// Cancels on the report given number (earlier reports go on). Its clock stands still at
/// the start, so every poll may report (as in a run that takes long).
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int at) : m_nAt(at) {}
    void Begin(unsigned, const char16_t*, bool, bool, bool) override { m_nLastTime = 0; }
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_nLastTime = 0;
        return ++m_nReports < m_nAt;
    }
    std::atomic<int> m_nReports{0};
    int m_nAt;
};

struct CFaultCase {
    EOp op;
    EDocStorage storage;
    EFault fault;
};

std::string FaultCaseName(const ::testing::TestParamInfo<CFaultCase>& info)
{
    return std::string(OpName(info.param.op)) + "_" + Id(info.param.storage) + "_" + FaultName(info.param.fault);
}

std::vector<CFaultCase> AllFaultCases()
{
    std::vector<CFaultCase> out;
    for (EOp op : {EOp::Combine, EOp::IntoColumns, EOp::IntoLines, EOp::InPlace})
        for (EDocStorage s : AllDocStorages)
            for (EFault f : {EFault::Store, EFault::NoMemory, EFault::Read, EFault::Block, EFault::Cancel}) {
                out.push_back({op, s, f});
            }
    return out;
}

class SplitCombineFaultTest : public ::testing::TestWithParam<CFaultCase> {};

// A failure after lines changed: text, change marks, layout, modified flag, history, the
// bulk mark and the added count are as before, and the operation answers the failure.
TEST_P(SplitCombineFaultTest, FailureLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CModes modes;
    const uint8_t mode = modes.Add(u",", Q, u'"');
    // The split's own progress is read every 20,000 lines.
    const int count = c.fault == EFault::Cancel && c.op != EOp::Combine ? 30000 : 2000;
    const Lines table = FaultLines(count);
    CStored stored(c.storage, table, mode, {3, 9, 12});
    ASSERT_TRUE(stored.m_bLoaded);
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.RecordAt(6)->m_wFlags |= LineFlag::Changed;  // a mark of an earlier edit stays
    doc.m_nColumnSlotsForTest = 8;
    doc.m_nColumnMinLinesForTest = 16;
    ov::HRESULT want = E_REFUSED;
    std::unique_ptr<CCancelAt> progress;
    switch (c.fault) {
    case EFault::Store:
        doc.m_nColumnFaultLine = count * 3 / 4 + 1;
        doc.m_nColumnFaultStatus = E_REFUSED;
        break;
    case EFault::NoMemory:
        doc.m_nColumnFaultLine = count * 3 / 4 + 1;
        doc.m_nColumnFaultStatus = E_NO_MEMORY;
        want = E_NO_MEMORY;
        break;
    case EFault::Read:
        doc.m_nColumnFaultLine = count * 3 / 4 + 1;
        doc.m_nColumnFaultKind = 1;
        break;
    case EFault::Block:
        doc.m_nColumnFaultLine = count * 3 / 4 + 1;
        doc.m_nColumnFaultKind = 2;
        want = E_NO_MEMORY;
        break;
    case EFault::Cancel:
        // Into lines: the collection reports once and goes on, the replacement cancels.
        progress = std::make_unique<CCancelAt>(c.op == EOp::IntoLines ? 2 : 1);
        doc.m_pEditProgress = progress.get();
        want = E_CANCELLED;
        if (c.op == EOp::Combine) {
            doc.m_nColumnSlotsForTest = 4;
            doc.m_nColumnMinLinesForTest = 100;
            doc.m_threadStart = [](CParallelData* data, CParallelSlot* slot) {
                if (data && slot && slot->nBlockFirst == 0 && data->m_pProgress)
                    for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        }
        break;
    }
    const Lines before = stored.Text();
    const std::vector<int64_t> marks = ChangedLines(doc);
    int32_t added = 5;
    const ov::HRESULT status = RunOp(doc, c.op, &added);
    EXPECT_EQ(status, want);
    EXPECT_EQ(added, c.op == EOp::Combine ? 5 : 0);
    ASSERT_EQ(stored.Text(), before);
    EXPECT_EQ(ChangedLines(doc), marks);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12}));
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    EXPECT_FALSE(doc.m_state.m_bBulkEdit);
    if (progress) {
        EXPECT_GE(progress->m_nReports.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, SplitCombineFaultTest, ::testing::ValuesIn(AllFaultCases()), FaultCaseName);

// In place, the first failed store ends the run with its status (a later line's store
// never hides it), and the document is as before.
TEST(SplitColumn, InPlaceFirstFailedStoreEndsTheRun)
{
    CModes modes;
    const Lines lines = FaultLines(40);
    CStored stored(EDocStorage::Memory, lines, modes.Add(u",", Q, u'"'));
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.m_nColumnFaultLine = 30;  // the loop goes from the last line up: 31..39 are stored first
    doc.m_nColumnFaultStatus = ov::HRESULT(0x80004005u);
    const int32_t column = 1;
    EXPECT_EQ(doc.SplitColumn(&column, 1, 6, u";", 0, nullptr, SortAsc, nullptr), E_REFUSED);
    EXPECT_EQ(stored.Text(), lines);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
}

// Into lines fills short lines before it splits; a failure afterwards puts those lines
// back too.
TEST(SplitColumn, IntoLinesFailureTakesTheFilledLinesBack)
{
    CModes modes;
    const Lines lines = {u"a", u"b", u"c,x;y", u"d", u"e,p;q"};
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(Id(storage));
        CStored stored(storage, lines, modes.Add(u",", Q, u'"'));
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnFaultLine = 4;
        doc.m_nColumnFaultKind = 1;
        const int32_t column = 2;
        EXPECT_EQ(doc.SplitColumn(&column, 1, 5, u";", 0, nullptr, 0, nullptr), E_REFUSED);
        EXPECT_EQ(stored.Text(), lines);
        EXPECT_TRUE(ChangedLines(doc).empty());
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
}

}  // namespace
