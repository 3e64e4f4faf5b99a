// Flash fill on a document: the edge cases of the four operations on every line storage
// (with undo and redo), the verdict of the example pass over one and several pieces, a
// model check of the filling pass against rows of cells, failures part-way (store, arena,
// memory, flush, cancel) that leave the document and its history as before, and refusals.

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/csv/flash_fill.h"
#include "core/document/history/range_text.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The statuses the tests compare with. Written means that at least one line took a value. A plain
// 0 covers two outcomes: the examples rejected the rule, or the rule was accepted and no line
// after the examples could take a value. Tests that expect 0 therefore also check that the text is
// unchanged.
constexpr ov::HRESULT E_FAILED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_NO_MEMORY = ov::HRESULT(0x8007000Eu);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_NO_MODE = ov::HRESULT(0x8000FFFFu);
constexpr ov::HRESULT E_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr ov::HRESULT Written = 4;

using Lines = std::vector<std::u16string>;

/// Modes whose quotes allow separators and line breaks alike.
struct CFillModes : CModeScope {
    uint8_t Add(const char16_t* sep, bool quote, bool escape) { return AddMode(TestMode(sep, quote, quote, escape)); }
};

/// A document of lines in one storage and mode.
struct CFillDoc {
    // Builds the whole text first and hands it to the storage in one go. The mode is set after
    // loading, and the change marks are cleared last, so that marks found later come from the
    // operation under test and not from the loading.
    CFillDoc(EDocStorage storage, const Lines& lines, uint8_t mode)
    {
        std::u16string text;
        // The break goes between lines and not after the last one: {"a", "b"} becomes "a\nb". A
        // trailing break would add an empty line, and Last() would no longer be the last line
        // given.
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? u"\n" : u"") + lines[i];
        m_bLoaded = FillDocument(m_doc, storage, text, m_file);
        m_doc.m_nCsvMode = mode;
        m_doc.ClearStrLineModifiedFlag();
    }
    Lines Text()
    {
        Lines out;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
            out.push_back(m_doc.TextOf(i));
        return out;
    }
    int64_t Last() { return m_doc.GetLineCount() - 1; }
    CCsvLayoutDoc m_doc;
    // FillDocument receives this by reference. It is a member so that a file put there lives on
    // after the constructor, for a storage whose lines are read from it later.
    std::unique_ptr<CTempTestFile> m_file;
    // A constructor cannot use the ASSERT macros, so the result of loading is kept here for the
    // test to assert before it touches the document.
    bool m_bLoaded = false;
};

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Brackets make empty lines and trailing spaces visible: {"a", ""} shows as "[a][]".
std::string Show(const Lines& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "[" + Narrow(l) + "]";
    return out;
}

// ---- Edge cases on every storage ---------------------------------------------------------

enum class EMode { Comma, Escape, PlainColons, QuotedColons };

// One operation on one table. The status decides how the rest is read: with any status but
// Written, the test expects no change, no modified flag and no history, and leaves out undo and
// redo. Lines named in hidden get the hidden flag before the run.
struct CEdgeCase {
    const char* name;
    EMode mode;
    Lines lines;
    /// The operation, on examples 0..2 and every line after them.
    std::function<ov::HRESULT(CDocCore&, int64_t last)> run;
    ov::HRESULT status;
    Lines after;  ///< empty: as before
    std::vector<int64_t> hidden = {};
};

// These three lists run in step: entry i gives a column, its case kind and the text put before it.
// With the tail "!", the row j,k,l gives "(" + "l" + ")" + "J" + "!", which is "(l)J!". The lists
// must stay equal in length, or the join is refused as a bad argument.
const std::vector<int32_t> JoinCols = {2, 0};
const std::vector<uint8_t> JoinCases = {0, 2};
const std::vector<std::u16string> JoinTexts = {u"(", u")"};

const Lines CopyLines = {u"abc,ABC", u"de,DE", u"fgh,FGH", u"ij,x", u"k,", u"l", u"mn,\"old,x\""};

// Two cases need a trace. In escape_value_that_cannot_be_held, the last line's source reads as g\h
// and its first two units are g\, stored as g\\. The separator after it would then follow a
// backslash and no longer split, so the run is refused and the "xy" line before it stays empty
// too. In quoted_colons_partial_separator, the value d: ends in half a separator; bare, d: before
// :: would split one unit early, so it is written in quotes.
const CEdgeCase EdgeCases[] = {
    {"copy_upper", EMode::Comma, CopyLines,
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, last, nullptr); }, Written,
     {u"abc,ABC", u"de,DE", u"fgh,FGH", u"ij,IJ", u"k,K", u"l", u"mn,MN"}, {4}},
    {"copy_no_case_rejected", EMode::Comma, CopyLines,
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, false, 0, 2, 0, last, nullptr); }, 0, {}},
    {"extract_start_beyond_every_example", EMode::Comma, CopyLines,
     [](CDocCore& d, int64_t last) { return d.ExtractColumnToColumn(0, 1, 3, -1, 0, false, 0, 2, 0, last, nullptr); },
     0, {}},
    {"examples_lacking_columns_ignored", EMode::Comma, {u"x", u"ab,AB", u"y", u"cd,", u"e"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, last, nullptr); }, Written,
     {u"x", u"ab,AB", u"y", u"cd,CD", u"e"}},
    {"every_example_ignored_rejects", EMode::Comma, {u"x", u"y", u"z", u"cd,"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, last, nullptr); }, 0, {}},
    {"value_with_separator_in_quotes", EMode::Comma, {u"\"a,b\",\"a,b\"", u"c,c", u"d,d", u"\"e,f\",", u"g\"h,"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, false, 0, 2, 0, last, nullptr); }, Written,
     {u"\"a,b\",\"a,b\"", u"c,c", u"d,d", u"\"e,f\",\"e,f\"", u"g\"h,\"g\"\"h\""}},
    {"always_quoted", EMode::Comma, {u"a,\"a\"", u"b,\"b\"", u"c,\"c\"", u"d,x"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, true, 0, 2, 0, last, nullptr); }, Written,
     {u"a,\"a\"", u"b,\"b\"", u"c,\"c\"", u"d,\"d\""}},
    {"always_quoted_rejects_bare", EMode::Comma, {u"a,a", u"b,b", u"c,c", u"d,x"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, true, 0, 2, 0, last, nullptr); }, 0, {}},
    {"mark_only_cell_emptied", EMode::Comma, {u"", u"", u"", u"abc", u"d(e)f", u"(\"g\")"},
     [](CDocCore& d, int64_t last) {
         // Source and destination are the same column. The empty examples contain no mark, which
         // yields an empty value and matches. By the same rule "abc" is emptied, while d(e)f
         // becomes e. In the last line the cut text is "g" with its quotes, so they are doubled
         // inside a new pair.
         return d.ExtractColumnToColumnMark(0, 0, u'(', 1, u')', 3, 0, false, 0, 2, 0, last, nullptr);
     },
     Written, {u"", u"", u"", u"", u"e", u"\"\"\"g\"\"\""}},
    {"mark_rejected_by_second_example", EMode::Comma, {u"x(a),a", u"y(b),c", u"z(c),c", u"w(d),"},
     [](CDocCore& d, int64_t last) {
         // The first example agrees, since the text between the marks of x(a) is a. The second
         // gives b where the cell holds c. One differing example is enough to reject the rule, so
         // w(d) is not filled.
         return d.ExtractColumnToColumnMark(0, 1, u'(', 1, u')', 3, 0, false, 0, 2, 0, last, nullptr);
     },
     0, {}},
    {"join_and_missing_column", EMode::Comma, {u"a,b,c,(c)A!", u"d,e,f,(f)D!", u"g,h,i,(i)G!", u"j,k,l,", u"m,n,",
                                               u"o,p", u"q,r,\"s,t\",old"},
     [](CDocCore& d, int64_t last) {
         // The rows m,n, and o,p have no column 3 and stay as they are. In the last row the joined
         // column holds s,t without its quotes; the result (s,t)Q! contains a comma and is
         // therefore quoted as a whole.
         return d.JoinColumnsToColumn(JoinCols, JoinCases, JoinTexts, u"!", 3, false, 0, 2, 0, last, nullptr);
     },
     Written,
     {u"a,b,c,(c)A!", u"d,e,f,(f)D!", u"g,h,i,(i)G!", u"j,k,l,(l)J!", u"m,n,", u"o,p", u"q,r,\"s,t\",\"(s,t)Q!\""}},
    {"escape_backslash_pairs_kept", EMode::Escape, {u"c:\\\\d,c:\\\\d", u"a,a", u"b\\,c,b\\,c", u"e\\\\f,", u"g,x"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, false, 0, 2, 0, last, nullptr); }, Written,
     {u"c:\\\\d,c:\\\\d", u"a,a", u"b\\,c,b\\,c", u"e\\\\f,e\\\\f", u"g,g"}},
    {"escape_value_that_cannot_be_held", EMode::Escape, {u"ab,ab,z", u"cd,cd,z", u"ef,ef,z", u"xy,,z", u"g\\\\h,,z"},
     [](CDocCore& d, int64_t last) { return d.ExtractColumnToColumn(0, 1, 0, 2, 0, false, 0, 2, 0, last, nullptr); },
     E_NOT_HELD, {}},
    {"plain_colons_extract", EMode::PlainColons, {u"abcd::bc", u"efgh::fg", u"ijkl::jk", u"mnop::", u"q::x", u"rs"},
     [](CDocCore& d, int64_t last) { return d.ExtractColumnToColumn(0, 1, 1, 2, 0, false, 0, 2, 0, last, nullptr); },
     Written, {u"abcd::bc", u"efgh::fg", u"ijkl::jk", u"mnop::no", u"q::x", u"rs"}},
    {"quoted_colons_partial_separator", EMode::QuotedColons, {u"\"a:\"::\"a:\"::z", u"b::b::z", u"c::c::z",
                                                              u"\"d:\"::::z"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 0, false, 0, 2, 0, last, nullptr); }, Written,
     {u"\"a:\"::\"a:\"::z", u"b::b::z", u"c::c::z", u"\"d:\"::\"d:\"::z"}},
    {"no_line_after_the_examples", EMode::Comma, {u"a,A", u"b,B", u"c,C"},
     [](CDocCore& d, int64_t last) { return d.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, last, nullptr); }, 0, {}},
};

// Adds a fresh mode to the list on each call and gives its number, so cases do not share a mode.
// The 0 after the switch is the number of a document without a mode, with which the operations
// answer E_NO_MODE.
uint8_t AddMode(CFillModes& modes, EMode m)
{
    switch (m) {
    case EMode::Comma: return modes.Add(u",", true, false);
    case EMode::Escape: return modes.Add(u",", false, true);
    case EMode::PlainColons: return modes.Add(u"::", false, false);
    case EMode::QuotedColons: return modes.Add(u"::", true, false);
    }
    return 0;
}

class FlashFillStorageTest : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(FlashFillStorageTest, EdgeCasesWithUndoAndRedo)
{
    CFillModes modes;
    for (const CEdgeCase& c : EdgeCases) {
        SCOPED_TRACE(c.name);
        CFillDoc stored(GetParam(), c.lines, AddMode(modes, c.mode));
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        for (int64_t y : c.hidden)
            doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        // Lets even these tables of a few lines be divided among several workers. The expected
        // text and status do not depend on how the lines are divided.
        doc.m_nColumnSlotsForTest = 3;
        doc.m_nColumnMinLinesForTest = 1;
        EXPECT_EQ(c.run(doc, stored.Last()), c.status);
        const Lines expected = c.after.empty() ? c.lines : c.after;
        EXPECT_EQ(stored.Text(), expected) << Show(stored.Text());
        if (c.status != Written) {
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
            continue;
        }
        EXPECT_TRUE(doc.m_bModified);
        // Replay with false undoes the step and with true redoes it. The text is compared after
        // each, so a step that restores only some of the lines, or cannot be repeated, shows up
        // here.
        ASSERT_TRUE(Replay(doc, false));
        EXPECT_EQ(stored.Text(), c.lines) << Show(stored.Text());
        ASSERT_TRUE(Replay(doc, true));
        EXPECT_EQ(stored.Text(), expected) << Show(stored.Text());
    }
}

// ---- The verdict over pieces -------------------------------------------------------------

// Examples in one piece or cut into pieces of three lines: a row that differs in the second
// piece rejects the rule although the first piece matched, and rows that all lack the
// destination reject it in both; the same verdict either way.
TEST_P(FlashFillStorageTest, VerdictIsTheSameOverOneAndSeveralPieces)
{
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    struct CVerdict {
        const char* name;
        Lines lines;
        ov::HRESULT status;
    };
    const CVerdict verdicts[] = {
        {"all_match", {u"a,A", u"b,B", u"c,C", u"d,D", u"e,E", u"f,F", u"g,", u"h,"}, Written},
        {"second_piece_differs", {u"a,A", u"b,B", u"c,C", u"d,D", u"e,x", u"f,F", u"g,", u"h,"}, 0},
        {"last_example_differs", {u"a,A", u"b,B", u"c,C", u"d,D", u"e,E", u"f,f", u"g,", u"h,"}, 0},
        {"first_piece_uncompared", {u"a", u"b", u"c", u"d,D", u"e", u"f", u"g,", u"h,"}, Written},
        {"nothing_compared", {u"a", u"b", u"c", u"d", u"e", u"f", u"g,", u"h,"}, 0},
    };
    for (const CVerdict& v : verdicts) {
        for (int64_t pieceLines : {int64_t(0), int64_t(3), int64_t(1)}) {
            SCOPED_TRACE(testing::Message() << v.name << " pieces of " << pieceLines);
            CFillDoc stored(GetParam(), v.lines, comma);
            ASSERT_TRUE(stored.m_bLoaded);
            stored.m_doc.m_nFlashFillPieceLinesForTest = pieceLines;
            EXPECT_EQ(stored.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 5, 0, 7, nullptr), v.status);
            if (v.status == 0)
                EXPECT_EQ(stored.Text(), v.lines);
            else
                EXPECT_EQ(stored.m_doc.TextOf(7), u"h,H");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, FlashFillStorageTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Model check -------------------------------------------------------------------------

/// The six modes of the model: quoted, plain and escaped, with "," and "::".
struct CModelMode {
    ECsvKind kind;
    std::u16string sep;
};
// The order matters: the model test draws an index into this array and uses the same index for its
// mode numbers, and the Python test takes entry 0 as the comma mode with quotes. Reordering also
// changes which table a logged seed stands for.
const CModelMode ModelModes[] = {{ECsvKind::Quote, u","}, {ECsvKind::Quote, u"::"}, {ECsvKind::Plain, u","},
                                 {ECsvKind::Plain, u"::"}, {ECsvKind::Escape, u","}, {ECsvKind::Escape, u"::"}};

bool HasSep(const std::u16string& t, const std::u16string& sep)
{
    return t.find(sep) != t.npos;
}

/// The units at the end of text that begin a separator the separator after it would
/// complete ("a:" before "::"); 0 when none.
size_t SeparatorStartAtEnd(const std::u16string& text, const std::u16string& sep)
{
    // A start of k units counts only if the separator's own first units then complete it. For "::"
    // and the text "a:", k is 1: the text ends in ":" and the next ":" completes the pair. For a
    // separator "ab" and a text ending in "a" the result is 0, because "a" followed by "ab" holds
    // no earlier "ab". A separator of one unit gives 0.
    size_t longest = 0;
    for (size_t k = 1; k < sep.size() && k <= text.size(); ++k)
        if (text.compare(text.size() - k, k, sep, 0, k) == 0 && sep.compare(0, sep.size() - k, sep, k) == 0)
            longest = k;
    return longest;
}

/// The raw form of a cell text under the mode, as a writer stores it: escape modes a
/// backslash before every backslash, every unit where a separator starts (overlapping ones
/// too) and each unit of an end a separator after it would complete; plain modes the pair
/// around it; quoting modes the pair with the quotes inside doubled.
std::u16string Encode(const CModelMode& m, const std::u16string& text, bool quote)
{
    // Returned as it is, without a check that the mode can read it back; the caller decides
    // beforehand whether the text needs quotes or escapes.
    if (!quote)
        return text;
    if (m.kind == ECsvKind::Escape) {
        std::u16string out;
        // From this index on, each unit is escaped because it would join up with the following
        // separator. With "::" the text "a:" has endFrom 1 and becomes a\: while "a::b" has no
        // such end and gets one backslash before the first colon, a\::b, which is enough to stop
        // the split there.
        const size_t endFrom = text.size() - SeparatorStartAtEnd(text, m.sep);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\\' || i >= endFrom || text.compare(i, m.sep.size(), m.sep) == 0)
                out += u'\\';
            out += text[i];
        }
        return out;
    }
    // Quotes inside are left single here: the enclosing pair is the only thing a plain mode takes
    // off.
    if (m.kind == ECsvKind::Plain)
        return u"\"" + text + u"\"";
    // The text a"b becomes "a""b", and an empty text becomes a bare pair of quotes.
    std::u16string out = u"\"";
    for (char16_t c : text)
        out += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
    return out + u"\"";
}

/// The first separator of raw as the mode splits it (escape: not after a backslash;
/// quoted cells are never probed here); npos when none.
size_t FirstSplit(const CModelMode& m, const std::u16string& raw)
{
    for (size_t at = raw.find(m.sep); at != raw.npos; at = raw.find(m.sep, at + 1))
        if (m.kind != ECsvKind::Escape || at == 0 || raw[at - 1] != u'\\')
            return at;
    return raw.npos;
}

/// The written form of a value, or nullopt when the cell cannot hold it.
std::optional<std::u16string> ModelWrite(const CModelMode& m, const std::u16string& v, bool quoteFlag, bool followed)
{
    // In the escape modes this flag means "write with backslashes" and in the others "write with
    // quotes". The caller's flag can only add quoting, never take away what the value needs.
    bool quote = quoteFlag;
    if (m.kind == ECsvKind::Quote) {
        // A value ending in the first unit of a longer separator needs quotes: with "::" a bare a:
        // before the next cell would read as a, then a cell starting with a colon.
        const bool partial = m.sep.size() > 1 && !v.empty() && v.back() == m.sep[0];
        quote = quote || (!v.empty() && (HasSep(v, m.sep) || v.find(u'"') != v.npos || partial));
        // Quote modes return here, before the probe below, so they give a result for every value.
        // The Python test relies on this when it dereferences the result without a check.
        return Encode(m, v, quote);
    }
    // The end of the value is a concern only when another cell follows. In the last column a
    // trailing ":" under "::" can stay unescaped.
    if (m.kind == ECsvKind::Escape)
        quote = quote || v.find(u'\\') != v.npos || HasSep(v, m.sep) ||
                (followed && SeparatorStartAtEnd(v, m.sep) > 0);
    // A plain mode reads a cell without one enclosing pair.
    if (m.kind == ECsvKind::Plain)
        quote = quote || (v.size() >= 2 && v.front() == u'"' && v.back() == u'"');
    const std::u16string raw = Encode(m, v, quote);
    const std::u16string probe = followed ? raw + m.sep : raw;
    const size_t split = FirstSplit(m, probe);
    if (followed ? split != raw.size() : split != probe.npos)
        return std::nullopt;
    return raw;
}

// Kind 0 keeps the text, 1 lowers it, 2 raises it, and 3 and above lower it and then raise the
// first letter of each word. Only ASCII letters change, which is enough for the generated tables;
// the operation itself also raises accented letters, as the test of other encodings shows.
std::u16string ModelCase(std::u16string t, uint8_t kind)
{
    bool wordStart = true;
    for (char16_t& c : t) {
        if (kind == 1 || kind >= 3)
            c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (kind == 2)
            c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        if (kind >= 3) {
            // The first letter or digit uses up the start of a word, and only a space opens a new
            // one. Under kind 3 "1ab cD" becomes "1ab Cd" and "(ab-cd" becomes "(Ab-cd": the digit
            // takes the place of the capital, the bracket does not, and the hyphen starts no word.
            const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
            if (wordStart && alnum) {
                if (c >= u'a')
                    c = char16_t(c - 32);
                wordStart = false;
            } else if (!wordStart && c == u' ') {
                wordStart = true;
            }
        }
    }
    return t;
}

// Modes 1 and 2 give the position after the first or last mark, 3 and 4 the position of the first
// or last mark itself. In "a(b(c" with "(" they give 2, 4, 1 and 3. Any other mode, or a start at
// or past the end, counts as a mark not found.
size_t ModelMark(const std::u16string& t, size_t from, char16_t mark, uint8_t mode)
{
    if (mode < 1 || mode > 4 || from >= t.size())
        return std::u16string::npos;
    size_t at = std::u16string::npos;
    for (size_t i = from; i < t.size(); ++i)
        if (t[i] == mark && (at == std::u16string::npos || mode == 2 || mode == 4))
            at = i;
    if (at == std::u16string::npos)
        return at;
    return mode <= 2 ? at + 1 : at;
}

/// One row: its cell texts and their raw forms.
struct CModelRow {
    // Two lists in step, one entry for each cell. A rule reads text; the document and the
    // comparison with examples use raw. Both must be changed together when a cell is replaced.
    std::vector<std::u16string> text;
    std::vector<std::u16string> raw;
};

// Joins the raw forms, so a cell that was quoted without need keeps its quotes. Encoding the texts
// anew would lose that and hide an operation that rewrites cells outside the destination.
std::u16string JoinRow(const CModelMode& m, const CModelRow& r)
{
    std::u16string out;
    for (size_t i = 0; i < r.raw.size(); ++i)
        out += (i ? m.sep : u"") + r.raw[i];
    return out;
}

// Owns the lists and the tail that the rule refers to by pointer. The pointers must be set on the
// final object: set before a copy, they would still refer to the lists of the object copied from.
struct CModelRule {
    CFlashRule rule;
    std::vector<int32_t> columns;
    std::vector<uint8_t> cases;
    std::vector<std::u16string> texts;
    std::u16string tail;
};

/// The rule's text for a row before quoting; nullopt when the row is skipped.
std::optional<std::u16string> ModelValue(const CModelRule& r, const CModelRow& row)
{
    const CFlashRule& f = r.rule;
    const int32_t cells = int32_t(row.text.size());
    // A row without the destination cell is skipped, not extended. As an example it is not
    // compared, and as a line to fill it stays unchanged.
    if (cells <= f.m_iDstColumn)
        return std::nullopt;
    if (f.m_nKind == FLASHFILL_JOIN) {
        std::u16string v;
        for (size_t j = 0; j < r.columns.size(); ++j) {
            // One missing column skips the whole row; no shorter join is made. A join of no
            // columns is valid and gives just the tail.
            if (r.columns[j] >= cells)
                return std::nullopt;
            v += r.texts[j] + ModelCase(row.text[size_t(r.columns[j])], r.cases[j]);
        }
        return v + r.tail;
    }
    if (cells <= f.m_iSrcColumn)
        return std::nullopt;
    const std::u16string& s = row.text[size_t(f.m_iSrcColumn)];
    std::u16string v;
    if (f.m_nKind == FLASHFILL_EXTRACT) {
        // A start at the end is already too far, so an empty source skips the row even with start
        // 0. This differs from the mark rule, where an empty source gives an empty value that is
        // compared and written.
        if (size_t(f.m_nStart) >= s.size())
            return std::nullopt;
        // A negative length takes the rest of the text, and a length past the end is cut short.
        // With "abcd" and start 1, length 2 gives "bc", -1 gives "bcd" and 0 gives an empty value.
        v = s.substr(size_t(f.m_nStart), f.m_nLength < 0 ? std::u16string::npos : size_t(f.m_nLength));
    } else {
        const size_t npos = std::u16string::npos;
        const size_t p = ModelMark(s, 0, f.m_chStartMark, f.m_nStartMarkMode);
        // The end mark is sought from the position the start mark gave, or from 0 if there was
        // none. In ")a(b)" with "(" in mode 1 the search starts at 3, so the ")" at the front is
        // not taken and the value is "b".
        const size_t q = ModelMark(s, p == npos ? 0 : p, f.m_chEndMark, f.m_nEndMarkMode);
        // With both marks the text between them is taken, empty if the positions meet as in "()".
        // With one mark the cut is open on the other side: "x(ab" gives "ab" and "ab)c" gives
        // "ab". With neither, the value is empty, which is still a value and not a skipped row.
        if (p != npos && q != npos)
            v = p < q ? s.substr(p, q - p) : u"";
        else if (p != npos)
            v = s.substr(p);
        else if (q != npos)
            v = s.substr(0, q);
    }
    // The case is applied after the cut, so a word can start in the middle of the source: "xab"
    // from unit 1 becomes "Ab" under kind 3.
    return ModelCase(v, f.m_nCase);
}

// Everything random comes from one generator in a fixed order, so a seed reproduces a table.
// Adding, removing or moving a draw changes what follows it, and with it the meaning of seeds
// noted earlier.
class CModelGen {
public:
    explicit CModelGen(uint32_t seed) : m_rng(seed) {}
    // Gives 0 to n - 1; n must be above 0. Plain modulo keeps the numbers the same with every
    // standard library, which the library's own distributions do not promise.
    int Pick(int n) { return int(m_rng() % uint32_t(n)); }

    std::u16string CellText(const CModelMode& m)
    {
        // Separators, quotes and backslashes are offered only to the modes that can store them in
        // a cell. A plain mode gets none of them, as a separator in its text would split the cell
        // and shift the row's columns.
        std::vector<std::u16string> tokens = {u"a", u"b", u"A", u"B", u"x", u"1", u" ", u"(", u")", u"-"};
        if (m.kind != ECsvKind::Plain)
            tokens.push_back(m.sep);
        if (m.kind == ECsvKind::Quote)
            tokens.push_back(u"\"");
        if (m.kind == ECsvKind::Escape)
            tokens.push_back(u"\\");
        std::u16string t;
        // Draws 0 to 6 tokens, so empty cells occur as well.
        for (int n = Pick(7); n > 0; --n)
            t += tokens[size_t(Pick(int(tokens.size())))];
        // An escaped cell ending in a backslash or in the separator would take the
        // separator after it: such texts are not generated.
        while (m.kind == ECsvKind::Escape && !t.empty() && (t.back() == u'\\' || t.back() == m.sep.back()))
            t.pop_back();
        return t;
    }
    CModelRow Row(const CModelMode& m, int cells)
    {
        CModelRow r;
        for (int c = 0; c < cells; ++c) {
            const std::u16string t = CellText(m);
            bool quote = false;
            // Quotes are added where the text needs them and also to one in four of the other
            // cells, so tables contain cells whose raw form is longer than necessary. Escaped
            // cells are encoded without exception.
            if (m.kind == ECsvKind::Quote)
                quote = HasSep(t, m.sep) || t.find(u'"') != t.npos || Pick(4) == 0;
            else if (m.kind == ECsvKind::Escape)
                quote = true;
            else
                quote = Pick(4) == 0;
            r.text.push_back(t);
            r.raw.push_back(Encode(m, t, quote));
        }
        return r;
    }
    CModelRule Rule(int columns)
    {
        CModelRule r;
        CFlashRule& f = r.rule;
        f.m_nKind = uint8_t(1 + Pick(3));
        f.m_iDstColumn = Pick(columns);
        // Steps 1 to columns - 1 places on from the destination, wrapping round, so the source is
        // another column. With three columns and destination 2 the choices are 0 and 1. At least
        // two columns are required, since Pick(0) would divide by zero.
        f.m_iSrcColumn = (f.m_iDstColumn + 1 + Pick(columns - 1)) % columns;
        f.m_nStart = Pick(4);
        f.m_nLength = Pick(5) - 1;
        const char16_t marks[] = {u'(', u')', u'-', u' '};
        f.m_chStartMark = marks[Pick(4)];
        f.m_chEndMark = marks[Pick(4)];
        // Draws 0 to 5: the four valid modes and one on either side, which count as a mark not
        // found.
        f.m_nStartMarkMode = uint8_t(Pick(6));
        f.m_nEndMarkMode = uint8_t(Pick(6));
        f.m_nCase = uint8_t(Pick(5));
        f.m_bQuote = Pick(3) == 0;
        for (int n = Pick(4); n > 0; --n) {
            // The value "columns" is possible and names a cell no row has, so such a join skips
            // every row. The destination is replaced by the source: the tests write the rule's
            // value into example rows, and a join that read its own destination would then give a
            // different value.
            int c = Pick(columns + 1);
            if (c == f.m_iDstColumn)
                c = f.m_iSrcColumn;
            r.columns.push_back(c);
            r.cases.push_back(uint8_t(Pick(4)));
            const char16_t* texts[] = {u"", u"-", u" (", u"x"};
            r.texts.push_back(texts[Pick(4)]);
        }
        r.tail = Pick(2) ? u"" : u")";
        return r;
    }

private:
    std::mt19937 m_rng;
};

class FlashFillModelTest : public ::testing::TestWithParam<EDocStorage> {};

// Seeded tables and rules in six modes: the document after the operation equals the rows
// of the model (example rows and rows lacking a cell unchanged, hidden rows filled), the
// status is the model's, and undo and redo replay it.
TEST_P(FlashFillModelTest, FillingFollowsTheRowModel)
{
    CFillModes modes;
    uint8_t modeIds[6];
    for (int i = 0; i < 6; ++i)
        modeIds[i] = ModelModes[i].kind == ECsvKind::Quote
                         ? modes.Add(ModelModes[i].sep.c_str(), true, false)
                         : modes.Add(ModelModes[i].sep.c_str(), false, ModelModes[i].kind == ECsvKind::Escape);
    const int rounds = 1250;
    int accepted = 0, rejected = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
        // Together with the storage, the seed logged on failure is enough to rebuild the round,
        // including the hidden rows and the way the lines are divided, which are drawn from the
        // same generator further down.
        const uint32_t seed = 1000u * uint32_t(GetParam()) + uint32_t(round);
        CModelGen gen(seed);
        const int mi = gen.Pick(6);
        const CModelMode& m = ModelModes[mi];
        const int columns = 2 + gen.Pick(4);
        const int nRows = 4 + gen.Pick(24);
        std::vector<CModelRow> rows;
        for (int y = 0; y < nRows; ++y)
            rows.push_back(gen.Row(m, gen.Pick(5) == 0 ? 1 + gen.Pick(columns) : columns));
        CModelRule rule = gen.Rule(columns);
        // Set here, once the rule has reached its final place. The lists must outlive the call to
        // FlashFillSub, which gets only these pointers.
        rule.rule.m_pJoinColumns = &rule.columns;
        rule.rule.m_pJoinCases = &rule.cases;
        rule.rule.m_pJoinTexts = &rule.texts;
        rule.rule.m_pszJoinTail = rule.tail.c_str();
        const int64_t firstExample = gen.Pick(3);
        const int64_t lastExample = std::min<int64_t>(firstExample + gen.Pick(4), nRows - 1);
        // May equal the last example. There is then nothing to fill, and the expected status is 0
        // even if the examples accept the rule.
        const int64_t lastFill = std::min<int64_t>(lastExample + gen.Pick(nRows + 1), nRows - 1);
        const CFlashRule& f = rule.rule;
        // Example rows mostly hold what the rule gives; some hold something else.
        for (int64_t y = firstExample; y <= lastExample; ++y) {
            CModelRow& row = rows[size_t(y)];
            const auto v = ModelValue(rule, row);
            // About one usable example in eight keeps its random cell. Such a cell seldom agrees
            // with the rule, which is where most rejected rounds come from.
            if (!v || gen.Pick(8) == 0)
                continue;
            const bool followed = f.m_iDstColumn + 1 < int32_t(row.text.size());
            if (const auto w = ModelWrite(m, *v, f.m_bQuote, followed)) {
                // The raw form and the text change together. The rule does not read its
                // destination, so the model gives the same value for this row afterwards.
                row.raw[size_t(f.m_iDstColumn)] = *w;
                row.text[size_t(f.m_iDstColumn)] = *v;
            }
        }
        Lines before;
        for (const CModelRow& r : rows)
            before.push_back(JoinRow(m, r));
        std::ostringstream log;
        log << "seed " << seed << " mode " << mi << " kind " << int(f.m_nKind) << " src " << f.m_iSrcColumn
            << " dst " << f.m_iDstColumn << " start " << f.m_nStart << " length " << f.m_nLength << " marks "
            << Narrow(std::u16string{f.m_chStartMark}) << int(f.m_nStartMarkMode)
            << Narrow(std::u16string{f.m_chEndMark}) << int(f.m_nEndMarkMode) << " case " << int(f.m_nCase)
            << " quote " << int(f.m_bQuote) << " examples " << firstExample << ".." << lastExample << " last " << lastFill << " lines " << Show(before);
        // The model's verdict and fill.
        bool compared = false, differs = false;
        // The raw forms are compared, not the texts: a cell holding "a" in quotes does not match a
        // value that would be written bare. An example whose value cannot be held counts as a
        // difference, not as a refusal.
        for (int64_t y = firstExample; y <= lastExample && !differs; ++y) {
            const CModelRow& row = rows[size_t(y)];
            const auto v = ModelValue(rule, row);
            if (!v)
                continue;
            compared = true;
            const bool followed = f.m_iDstColumn + 1 < int32_t(row.text.size());
            const auto w = ModelWrite(m, *v, f.m_bQuote, followed);
            differs = !w || *w != row.raw[size_t(f.m_iDstColumn)];
        }
        ov::HRESULT expected = 0;
        Lines after = before;
        if (compared && !differs) {
            bool took = false, notHeld = false;
            for (int64_t y = lastExample + 1; y <= lastFill; ++y) {
                CModelRow row = rows[size_t(y)];
                const auto v = ModelValue(rule, row);
                if (!v)
                    continue;
                const bool followed = f.m_iDstColumn + 1 < int32_t(row.text.size());
                const auto w = ModelWrite(m, *v, f.m_bQuote, followed);
                // One value that cannot be held refuses the whole run, so lines already taken are
                // dropped again and the expected text goes back to the state before. This outranks
                // having written something.
                if (!w) {
                    notHeld = true;
                    break;
                }
                took = true;
                row.raw[size_t(f.m_iDstColumn)] = *w;
                after[size_t(y)] = JoinRow(m, row);
            }
            expected = notHeld ? E_NOT_HELD : took ? Written : 0;
            if (notHeld)
                after = before;
        }
        CFillDoc stored(GetParam(), before, modeIds[mi]);
        ASSERT_TRUE(stored.m_bLoaded) << log.str();
        CCsvLayoutDoc& doc = stored.m_doc;
        // The model's expected text was settled above without regard to these flags, so a hidden
        // row that was left out would show up as a difference.
        for (int64_t y = 0; y < nRows; ++y)
            if (gen.Pick(4) == 0)
                doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
        doc.m_nColumnSlotsForTest = 1 + gen.Pick(4);
        doc.m_nColumnMinLinesForTest = 1 + gen.Pick(3);
        CFlashFillData data;
        // Copies only the rule part and leaves the other members of data as constructed. The
        // copied pointers still refer to the lists in rule.
        static_cast<CFlashRule&>(data) = f;
        const ov::HRESULT status = doc.FlashFillSub(data, firstExample, lastExample, firstExample, lastFill, nullptr);
        ASSERT_EQ(status, expected) << log.str();
        ASSERT_EQ(stored.Text(), after) << log.str() << " got " << Show(stored.Text());
        // A run can be Written and yet leave the same text, when the cells already held the rule's
        // values. Such rounds are not counted and not replayed.
        if (status == Written && after != before) {
            ++accepted;
            // Read back by the cell parsers, the destination cells are the model's.
            const CSV& mode = *GetSVFromMode(modeIds[mi]);
            for (int64_t y = lastExample + 1; y <= lastFill; ++y) {
                const std::u16string line = after[size_t(y)];
                CCellTextBuf buf;
                // Reads the cell from the line with the mode's own parser. The result is compared
                // with the written form, quotes and escapes included, so it also shows that the
                // cell ends where the model says.
                CsvGetCellText(&mode, line.data(), int32_t(line.size()), nullptr, nullptr, f.m_iDstColumn, -1, 1,
                               buf);
                const CModelRow& row = rows[size_t(y)];
                if (ModelValue(rule, row) && int32_t(row.raw.size()) > f.m_iDstColumn) {
                    const bool followed = f.m_iDstColumn + 1 < int32_t(row.text.size());
                    ASSERT_EQ(std::u16string(buf.m_p),
                              *ModelWrite(m, *ModelValue(rule, row), f.m_bQuote, followed))
                        << log.str() << " line " << y;
                }
            }
            ASSERT_TRUE(Replay(doc, false)) << log.str();
            ASSERT_EQ(stored.Text(), before) << log.str();
            ASSERT_TRUE(Replay(doc, true)) << log.str();
            ASSERT_EQ(stored.Text(), after) << log.str();
        } else if (status == E_NOT_HELD) {
            ++refused;
            EXPECT_FALSE(doc.m_bModified) << log.str();
        } else if (status == 0) {
            ++rejected;
            EXPECT_FALSE(doc.m_bModified) << log.str();
            EXPECT_EQ(doc.m_UndoList.Size(), 0u) << log.str();
        }
    }
    // The generator reaches every outcome.
    EXPECT_GT(accepted, rounds / 10);
    // Without these lower bounds, a change to the generator could leave an outcome unvisited and
    // the test would still pass. Refusals are rare, since they need something like an escaped
    // value cut off right after a backslash with another cell behind it, so one is enough.
    EXPECT_GT(rejected, rounds / 10);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Storages, FlashFillModelTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Failures part-way -------------------------------------------------------------------

/// n lines whose column 1 gets column 0 upper-cased (longer than the old cell): the
/// first three are the examples.
Lines FaultLines(int n)
{
    Lines out;
    for (int y = 0; y < n; ++y) {
        const std::u16string a = u"ab" + std::u16string(1, char16_t(u'a' + y % 26));
        std::u16string upper = a;
        for (char16_t& c : upper)
            c = char16_t(c - 32);
        out.push_back(a + u"," + (y < 3 ? upper : u"x") + u",z");
    }
    return out;
}

// The status belongs to the kind of fault: store and flush faults answer with the status the test
// sets in the document, while arena and memory faults answer E_NO_MEMORY whatever was set.
struct CFaultCase {
    const char* name;
    EDocStorage storage;
    EFlashFillFault fault;
    ov::HRESULT status;
};

class FlashFillFaultTest : public ::testing::TestWithParam<CFaultCase> {};

// The caller's copy of the filled lines: the fill writes them and records no step of its
// own (the caller records it); a copy that is not the range's is refused with nothing done.
TEST(FlashFillCallerText, TheCallersCopyIsUsedOrRefused)
{
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    const Lines lines = {u"ab,a", u"cd,c", u"ef,", u"gh,"};
    CFlashFillData rule;
    rule.m_nKind = FLASHFILL_EXTRACT;
    rule.m_iSrcColumn = 0;
    rule.m_iDstColumn = 1;
    rule.m_nStart = 0;
    rule.m_nLength = 1;
    {
        CFillDoc d(EDocStorage::Memory, lines, comma);
        ASSERT_TRUE(d.m_bLoaded);
        std::unique_ptr<char16_t[]> old;
        int64_t length = 0;
        ASSERT_EQ(GetRangeText(&d.m_doc, CPointU{0, 2}, CPointU{d.m_doc.GetLineLength(3, true), 3}, &old, &length),
                  0);
        const size_t undo = d.m_doc.m_UndoList.Size();
        CFlashFillData data;
        static_cast<CFlashRule&>(data) = rule;
        EXPECT_EQ(d.m_doc.FlashFillSub(data, 0, 1, 0, 3, nullptr, old.get(), length), Written);
        EXPECT_EQ(d.Text(), (Lines{u"ab,a", u"cd,c", u"ef,e", u"gh,g"}));
        EXPECT_EQ(d.m_doc.m_UndoList.Size(), undo) << "the caller records the step";
    }
    {
        CFillDoc d(EDocStorage::Memory, lines, comma);
        ASSERT_TRUE(d.m_bLoaded);
        const std::u16string wrong = u"ef,\ng";
        CFlashFillData data;
        static_cast<CFlashRule&>(data) = rule;
        EXPECT_EQ(d.m_doc.FlashFillSub(data, 0, 1, 0, 3, nullptr, wrong.c_str(), int64_t(wrong.size())),
                  E_BAD_ARGUMENT);
        EXPECT_EQ(d.Text(), lines);
        EXPECT_FALSE(d.m_doc.m_bModified);
    }
}

// A failure at a random line of some worker after others wrote theirs: the text, the
// change marks, the modified flag and the history are as before.
TEST_P(FlashFillFaultTest, FailurePartWayLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    const Lines lines = FaultLines(2000);
    std::mt19937 rng(31 + uint32_t(c.fault) * 7 + uint32_t(c.storage));
    for (int round = 0; round < 3; ++round) {
        CFillDoc stored(c.storage, lines, comma);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        // Set before the marks are noted below. Putting the lines back must restore this mark, so
        // clearing every mark after a failure would be as wrong as leaving new ones.
        doc.RecordAt(7)->m_wFlags |= LineFlag::Changed;  // a mark of an earlier edit stays
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        doc.m_nFlashFillFaultForTest = uint8_t(c.fault);
        doc.m_nColumnFaultLine = 3 + int64_t(rng() % 1997);
        doc.m_nColumnFaultStatus = E_FAILED;
        const std::vector<int64_t> marks = ChangedLines(doc);
        SCOPED_TRACE(testing::Message() << "fault line " << doc.m_nColumnFaultLine);
        int32_t threads = 0;
        EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, stored.Last(), &threads), c.status);
        // With a single worker there would be no lines written by others to put back, and the
        // checks below would show much less.
        EXPECT_GT(threads, 1);
        EXPECT_EQ(stored.Text(), lines);
        EXPECT_EQ(ChangedLines(doc), marks);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        // The bulk edit state must be left on the failing path too, not only after a successful
        // fill.
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFillFaultTest,
    ::testing::Values(CFaultCase{"StoreMemory", EDocStorage::Memory, EFlashFillFault::Store, E_FAILED},
                      CFaultCase{"StoreTempFile", EDocStorage::TempFile, EFlashFillFault::Store, E_FAILED},
                      CFaultCase{"StoreUtf16File", EDocStorage::Utf16File, EFlashFillFault::Store, E_FAILED},
                      CFaultCase{"StoreUtf8File", EDocStorage::Utf8File, EFlashFillFault::Store, E_FAILED},
                      CFaultCase{"ArenaMemory", EDocStorage::Memory, EFlashFillFault::Arena, E_NO_MEMORY},
                      CFaultCase{"ArenaTempFile", EDocStorage::TempFile, EFlashFillFault::Arena, E_NO_MEMORY},
                      CFaultCase{"ArenaUtf8File", EDocStorage::Utf8File, EFlashFillFault::Arena, E_NO_MEMORY},
                      CFaultCase{"NoMemoryMemory", EDocStorage::Memory, EFlashFillFault::NoMemory, E_NO_MEMORY},
                      CFaultCase{"NoMemoryUtf16File", EDocStorage::Utf16File, EFlashFillFault::NoMemory,
                                 E_NO_MEMORY},
                      CFaultCase{"NoMemoryTempFile", EDocStorage::TempFile, EFlashFillFault::NoMemory, E_NO_MEMORY},
                      CFaultCase{"FlushTempFile", EDocStorage::TempFile, EFlashFillFault::Flush, E_FAILED}),
    [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.name); });

/// Cancels every report once armed; counts the displays begun and ended.
class CCancelWhenArmed : public CDocProgress {
public:
    void Begin(unsigned, const char16_t*, bool, bool, bool) override { ++m_nBegun; }
    void End() override { ++m_nEnded; }
    bool ReportPos(int64_t, int64_t, bool) override { return !m_bArmed.load(); }
    // Atomic because it is set in the hook that runs as a worker starts, while ReportPos may be
    // asked on another thread.
    std::atomic<bool> m_bArmed{false};
    int m_nBegun = 0;
    int m_nEnded = 0;
};

// The user cancels while the other workers have written their lines: the operation answers
// cancelled and the document and its history are as before; the display is closed.
TEST(FlashFill, CancelPutsTheWrittenLinesBack)
{
    CFillModes modes;
    const Lines lines = FaultLines(4000);
    for (EDocStorage storage : {EDocStorage::Memory, EDocStorage::TempFile}) {
        SCOPED_TRACE(DocStorageName(storage));
        CFillDoc stored(storage, lines, modes.Add(u",", true, false));
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 4;
        doc.m_nColumnMinLinesForTest = 100;
        CCancelWhenArmed progress;
        doc.m_pEditProgress = &progress;
        // The filling worker of the first block holds until the run is stopped; the
        // others write their lines.
        doc.m_threadStart = [&progress](CParallelData* data, CParallelSlot* slot) {
            if (!data || !slot || !data->m_bUseArena || slot->nBlockFirst != 3)
                return;
            // Armed only now. Armed from the start, the cancel could strike during the example
            // pass, when nothing has been written and there is nothing to put back.
            progress.m_bArmed = true;
            // The wait ends when the run is stopped, or after 10,000 sleeps of at least a
            // millisecond each. If the cancel does not get through, the test fails on the status
            // instead of hanging.
            for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, stored.Last(), nullptr), E_CANCELLED);
        EXPECT_EQ(stored.Text(), lines);
        EXPECT_TRUE(ChangedLines(doc).empty());
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_EQ(progress.m_nBegun, 1);
        EXPECT_EQ(progress.m_nEnded, 1);
    }
}

// The display is begun and closed once whatever the outcome: written, rejected, failed.
TEST(FlashFill, ProgressIsClosedWhateverTheOutcome)
{
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    struct COutcome {
        Lines lines;
        EFlashFillFault fault;
        ov::HRESULT status;
    };
    const COutcome outcomes[] = {{{u"a,A", u"b,"}, EFlashFillFault::None, Written},
                                 {{u"a,x", u"b,"}, EFlashFillFault::None, 0},
                                 {{u"a,A", u"b,"}, EFlashFillFault::Store, E_FAILED}};
    for (const COutcome& o : outcomes) {
        CFillDoc stored(EDocStorage::Memory, o.lines, comma);
        CCancelWhenArmed progress;
        stored.m_doc.m_pEditProgress = &progress;
        stored.m_doc.m_nFlashFillFaultForTest = uint8_t(o.fault);
        stored.m_doc.m_nColumnFaultLine = 1;
        stored.m_doc.m_nColumnFaultStatus = E_FAILED;
        EXPECT_EQ(stored.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 0, 0, 1, nullptr), o.status);
        EXPECT_EQ(progress.m_nBegun, 1);
        EXPECT_EQ(progress.m_nEnded, 1);
    }
}

// ---- Refusals ----------------------------------------------------------------------------

TEST(FlashFill, RefusalsBeforeAnyPass)
{
    CFillModes modes;
    const Lines lines = {u"a,A", u"b,B", u"c,"};
    CFillDoc stored(EDocStorage::Memory, lines, modes.Add(u",", true, false));
    CCsvLayoutDoc& doc = stored.m_doc;
    // The cases below capture these lists by reference, so they are declared before the table and
    // live as long as it does.
    const std::vector<int32_t> two = {0, 1}, negative = {0, -1};
    const std::vector<uint8_t> one = {0}, cases2 = {0, 0};
    const std::vector<std::u16string> texts2 = {u"", u""};
    struct CRefusal {
        const char* name;
        std::function<ov::HRESULT()> run;
        ov::HRESULT status;
    };
    const CRefusal refusals[] = {
        {"start_negative", [&] { return doc.ExtractColumnToColumn(0, 1, -1, 2, 0, false, 0, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"length_below_minus_one",
         [&] { return doc.ExtractColumnToColumn(0, 1, 0, -2, 0, false, 0, 1, 0, 2, nullptr); }, E_BAD_ARGUMENT},
        {"source_negative", [&] { return doc.CopyColumnToColumn(-1, 1, 0, false, 0, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"destination_negative",
         [&] { return doc.ExtractColumnToColumnMark(0, -1, u'(', 1, u')', 3, 0, false, 0, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"join_lengths_differ",
         [&] { return doc.JoinColumnsToColumn(two, one, texts2, u"", 1, false, 0, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"join_column_negative",
         [&] { return doc.JoinColumnsToColumn(negative, cases2, texts2, u"", 1, false, 0, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"first_example_negative", [&] { return doc.CopyColumnToColumn(0, 1, 2, false, -1, 1, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"examples_reversed", [&] { return doc.CopyColumnToColumn(0, 1, 2, false, 1, 0, 0, 2, nullptr); },
         E_BAD_ARGUMENT},
        {"kind_0",
         [&] {
             CFlashFillData data;
             data.m_nKind = 0;
             return doc.FlashFillSub(data, 0, 1, 0, 2, nullptr);
         },
         E_BAD_ARGUMENT},
        {"kind_4",
         [&] {
             CFlashFillData data;
             data.m_nKind = 4;
             data.m_iDstColumn = 1;
             return doc.FlashFillSub(data, 0, 1, 0, 2, nullptr);
         },
         E_BAD_ARGUMENT},
    };
    for (const CRefusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.run(), r.status);
        EXPECT_EQ(stored.Text(), lines);
        EXPECT_FALSE(doc.m_bModified);
    }
    // The per-worker body refuses an unknown kind itself.
    for (uint8_t kind : {uint8_t(0), uint8_t(4)}) {
        CFlashFillData data;
        data.m_nKind = kind;
        CFlashFillUniqData slot;
        EXPECT_EQ(doc.FlashFill_ExtractColumn1(&data, &slot), E_BAD_ARGUMENT);
    }
    // No mode, and a mode without a separator.
    doc.m_nCsvMode = 0;
    EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 1, 0, 2, nullptr), E_NO_MODE);
    // Taken as a copy before the list grows, because adding an entry may move the others. Both the
    // first unit and the length are cleared, so the mode has no separator by either measure.
    CSV empty = g_SVArray[0];
    empty.m_szDelimiter[0] = 0;
    empty.m_nDelimiterLen = 0;
    g_SVArray.push_back(empty);
    // Mode numbers count from 1, so the entry just added at the end has the size of the list as
    // its number.
    doc.m_nCsvMode = uint8_t(g_SVArray.size());
    EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 1, 0, 2, nullptr), E_NO_MODE);
    EXPECT_EQ(stored.Text(), lines);
}

// A document still being read, or one whose parallel start is refused, runs no pass.
TEST(FlashFill, ReadingDocumentRunsNoPass)
{
    CFillModes modes;
    const Lines lines = {u"a,A", u"b,"};
    CFillDoc stored(EDocStorage::Memory, lines, modes.Add(u",", true, false));
    stored.m_doc.m_bReading = 1;
    EXPECT_EQ(stored.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 0, 0, 1, nullptr), E_CANCELLED);
    stored.m_doc.m_bReading = 0;
    // The refused parallel start gives the same status as a document still being read. The last
    // call, on the same document with both settings undone, succeeds, so the refusals left nothing
    // behind that blocks a later run.
    stored.m_doc.m_nParallelStartAnswer = -1;
    EXPECT_EQ(stored.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 0, 0, 1, nullptr), E_CANCELLED);
    EXPECT_EQ(stored.Text(), lines);
    EXPECT_FALSE(stored.m_doc.m_bModified);
    stored.m_doc.m_nParallelStartAnswer = 0;
    EXPECT_EQ(stored.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 0, 0, 1, nullptr), Written);
    EXPECT_EQ(stored.m_doc.TextOf(1), u"b,B");
}

// Files read in place in UTF-16 big-endian and in a single-byte code page: the lines are
// decoded for the rule and the filled lines stored as UTF-16 text.
TEST(FlashFill, OtherEncodingsReadInPlace)
{
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    const std::u16string text = u"a\u00e9,A\u00c9\nb,B\nc\u00e9,\n";
    std::string be, latin;
    for (char16_t c : text) {
        be += char(c >> 8);
        be += char(c & 0xFF);
        latin += char(c & 0xFF);
    }
    for (const auto& [bytes, page] : {std::pair{be, 65538u}, std::pair{latin, 1252u}}) {
        SCOPED_TRACE(page);
        CTempTestFile file(bytes);
        CCsvLayoutDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), page), 0);
        doc.m_nCsvMode = comma;
        EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 1, 0, 2, nullptr), Written);
        EXPECT_EQ(doc.TextOf(2), u"c\u00e9,C\u00c9");
        EXPECT_EQ(doc.TextOf(0), u"a\u00e9,A\u00c9");
        ASSERT_TRUE(Replay(doc, false));
        EXPECT_EQ(doc.TextOf(2), u"c\u00e9,");
    }
}

TEST(FlashFill, HexadecimalViewFileIsRefused)
{
    CFillModes modes;
    CTempTestFile file(std::string("AB\nCD\nEF\n"));
    CCsvLayoutDoc hex;
    ASSERT_EQ(LoadLinesInPlace(hex, file.Path(), 65540, 4), 0);
    // The document gets a valid mode, so that the refusal is for the view and not E_NO_MODE.
    hex.m_nCsvMode = modes.Add(u" ", false, false);
    EXPECT_EQ(hex.CopyColumnToColumn(0, 1, 0, false, 0, 0, 0, 2, nullptr), ov::HRESULT(0x80004001u));
    EXPECT_FALSE(hex.m_bModified);
}

// A line whose stored text cannot be read fails the pass it lies in, never taken as empty.
TEST(FlashFill, UnreadableLineFailsEitherPass)
{
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    for (int64_t bad : {int64_t(1), int64_t(4)}) {
        SCOPED_TRACE(bad);
        CCsvLayoutDoc doc;
        CTempTestFile file("a,A\nb,B\nc,C\nd,\ne,\nf,\n");
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nCsvMode = comma;
        // A position of 2^40 is far past the end of this small file, so reading the line's text
        // fails.
        doc.RecordAt(bad)->SetStoredPos(uint64_t(1) << 40);
        EXPECT_EQ(doc.CopyColumnToColumn(0, 1, 2, false, 0, 2, 0, 5, nullptr), E_FAILED);
        EXPECT_EQ(doc.TextOf(3), u"d,");
        EXPECT_EQ(doc.TextOf(5), u"f,");
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
}

// ---- Python's csv reader -----------------------------------------------------------------

/// Reads each table's lines with csv.reader and compares every row with the expected
/// cells; prints each mismatch.
const char* const PythonCheck = R"(import csv, json, sys
bad = 0
for n, line in enumerate(open(sys.argv[1], encoding="utf-8")):
    t = json.loads(line)
    # An empty line is one empty cell to the document; the reader gives no field.
    rows = [r if r else [""] for r in csv.reader(t["lines"])]
    if rows != t["rows"]:
        bad += 1
        print(n, rows, t["rows"])
sys.exit(1 if bad else 0)
)";

// Returns what the command prints to standard output. The exit code is the status from pclose,
// which is not the bare exit value, so compare it only with 0; it is -1 if the command could not
// be started.
std::string RunPython(const std::string& command, int& exitCode)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        exitCode = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    exitCode = ::pclose(pipe);
    return out;
}

// 2,000 seeded tables and rules in the comma mode: Python's csv reader reads the filled
// document as the rows of the model, the destination cells holding the rule's values.
TEST(FlashFillAgainstPython, FilledTablesReadAsTheModelRows)
{
    int exitCode = 0;
    // Prints the path of the interpreter with a line break, or nothing if there is none. The break
    // is cut off when the path is used below.
    const std::string python = RunPython("command -v python3 2>/dev/null", exitCode);
    if (python.empty()) {
        const char* ci = std::getenv("CI");
        // On a build server a missing interpreter is a failure, since a skipped test would go
        // unnoticed there; elsewhere the test is skipped.
        if (ci && std::string(ci) == "true")
            FAIL() << "python3 is required under CI=true";
        GTEST_SKIP() << "python3 is not installed";
    }
    CFillModes modes;
    const uint8_t comma = modes.Add(u",", true, false);
    const CModelMode& m = ModelModes[0];
    std::string tables;
    int filled = 0;
    for (uint32_t seed = 0; seed < 2000; ++seed) {
        CModelGen gen(7000 + seed);
        const int columns = 2 + gen.Pick(4);
        std::vector<CModelRow> rows;
        for (int y = 0; y < 12; ++y)
            rows.push_back(gen.Row(m, gen.Pick(6) == 0 ? 1 + gen.Pick(columns) : columns));
        CModelRule rule = gen.Rule(columns);
        rule.rule.m_pJoinColumns = &rule.columns;
        rule.rule.m_pJoinCases = &rule.cases;
        rule.rule.m_pJoinTexts = &rule.texts;
        rule.rule.m_pszJoinTail = rule.tail.c_str();
        const CFlashRule& f = rule.rule;
        // Every example row holds what the rule gives, so that most rules are accepted.
        for (int y = 0; y < 2; ++y) {
            CModelRow& row = rows[size_t(y)];
            if (const auto v = ModelValue(rule, row)) {
                const bool followed = f.m_iDstColumn + 1 < int32_t(row.text.size());
                // The dereference relies on the comma mode with quotes, for which ModelWrite has a
                // result for every value.
                row.raw[size_t(f.m_iDstColumn)] = *ModelWrite(m, *v, f.m_bQuote, followed);
                row.text[size_t(f.m_iDstColumn)] = *v;
            }
        }
        Lines before;
        for (const CModelRow& r : rows)
            before.push_back(JoinRow(m, r));
        CFillDoc stored(EDocStorage::Memory, before, comma);
        CFlashFillData data;
        static_cast<CFlashRule&>(data) = f;
        const ov::HRESULT status = stored.m_doc.FlashFillSub(data, 0, 1, 0, 11, nullptr);
        // Both outcomes are fine here, written or rejected. A refusal for a value that cannot be
        // held is not, because quotes can hold any value in this mode.
        ASSERT_GE(status, 0) << "seed " << seed;
        nlohmann::json table;
        table["lines"] = nlohmann::json::array();
        table["rows"] = nlohmann::json::array();
        for (int y = 0; y < 12; ++y) {
            table["lines"].push_back(Narrow(stored.m_doc.TextOf(y)));
            CModelRow row = rows[size_t(y)];
            // The expected row changes only where the document should have: after an accepted
            // rule, and below the two examples. Tables of rejected rules are checked as well,
            // against their unchanged rows.
            if (status == Written && y >= 2)
                if (const auto v = ModelValue(rule, row))
                    row.text[size_t(f.m_iDstColumn)] = *v;
            nlohmann::json cells = nlohmann::json::array();
            for (const std::u16string& t : row.text)
                cells.push_back(Narrow(t));
            table["rows"].push_back(cells);
        }
        filled += status == Written ? 1 : 0;
        // One table to a line, as the script parses its input line by line. The dump without
        // indentation contains no line break, since those inside strings are escaped.
        tables += table.dump() + "\n";
    }
    // Rejected rules leave the table as generated, so without enough filled ones the comparison
    // would say little about the filling.
    EXPECT_GT(filled, 500);
    CTempTestFile script(PythonCheck);
    CTempTestFile data(tables);
    auto narrowPath = [](const std::u16string& p) { return Narrow(p); };
    // The paths stand in single quotes for the shell. They pass through Narrow, which keeps ASCII
    // only, so a temporary directory with other characters in its name would not be found.
    const std::string report = RunPython("'" + python.substr(0, python.find('\n')) + "' '" +
                                             narrowPath(script.m_path) + "' '" + narrowPath(data.m_path) + "'",
                                         exitCode);
    EXPECT_EQ(exitCode, 0) << report.substr(0, 4000);
}

}  // namespace
