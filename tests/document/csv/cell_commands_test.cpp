// The whole-document cell commands: one table of cases of the four commands on every line
// storage (the quoting rows with the doubled inner quotes that keep a cell's text), the
// layout step of the duplicate alone and on a document, a model check of the cells as the
// scanners read them with undo and redo, and failures (store, memory, flush, cancel, a
// refused document) that leave the document, its layout and its history as before.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);

using Lines = std::vector<std::u16string>;
using Row = std::vector<std::u16string>;

enum class EStore { Memory, LineFile, Utf8File, Utf16LeFile };
constexpr EStore AllStores[] = {EStore::Memory, EStore::LineFile, EStore::Utf8File, EStore::Utf16LeFile};

std::string StoreName(EStore s)
{
    switch (s) {
    case EStore::Memory: return "Memory";
    case EStore::LineFile: return "LineFile";
    case EStore::Utf8File: return "Utf8File";
    case EStore::Utf16LeFile: return "Utf16LeFile";
    }
    return "?";
}

std::string Bytes(const std::u16string& text, EStore store)
{
    std::string out;
    for (char16_t c : text) {
        if (store == EStore::Utf16LeFile) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        } else if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// Modes whose quotes (an apostrophe unless given) allow separators and line breaks alike.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* sep, bool quote, bool escape, char16_t q = u'\'')
    {
        return AddMode(TestMode(sep, quote, quote, escape, q));
    }
};

/// A document of lines (LF ends, the last none) in one storage and mode. File storages
/// read one record per given line in place, so CR and LF inside a line stay in its bytes.
class CStoredDoc {
public:
    CStoredDoc(EStore store, const Lines& lines, uint8_t mode, std::vector<int32_t> sepPos = {10, 20, 30})
    {
        m_bLoaded = Fill(store, lines);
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
    bool Fill(EStore store, const Lines& lines)
    {
        if (store == EStore::Memory || store == EStore::LineFile) {
            m_doc.AppendLines(lines);
            if (store == EStore::LineFile) {
                m_doc.m_nLoadedLimit = 4;
                if (m_doc.SetWriteTempSub() != 1)
                    return false;
            }
            m_doc.SetViewLines(0, m_doc.GetLineCount(), -1, false);
            return true;
        }
        std::string all;
        std::vector<std::pair<uint64_t, uint32_t>> spans;
        int32_t longest = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string b = Bytes(lines[i], store);
            spans.emplace_back(all.size(), uint32_t(b.size()));
            all += b;
            if (i + 1 < lines.size())
                all += Bytes(u"\n", store);
            longest = std::max(longest, int32_t(lines[i].size()));
        }
        m_file = std::make_unique<CTempTestFile>(all);
        if (ov::Failed(m_doc.m_File.Open(m_file->Path())))
            return false;
        const uint32_t cp = store == EStore::Utf16LeFile ? 65537 : 65001;
        m_doc.m_nFileCodePage = cp;
        m_doc.m_nCodePage = cp;
        m_doc.m_File.m_bFileBased = 1;
        m_doc.m_nMaxLineLength = longest;
        for (size_t i = 0; i < spans.size(); ++i) {
            auto* rec = reinterpret_cast<CStrLine*>(m_doc.m_aLines.InsertAt(m_doc.m_aLines.m_nCount));
            rec->SetStoredPos(spans[i].first);
            rec->m_cbStored = spans[i].second;
            rec->m_byFlags = uint8_t(LINE_IN_SOURCE | (i + 1 < spans.size() ? LineEndLf : LineEndNone));
        }
        m_doc.SetViewLines(0, m_doc.GetLineCount(), -1, false);
        return true;
    }
    std::unique_ptr<CTempTestFile> m_file;
};

/// The cells of a line as the views read them (raw), and their text as a user reads it.
Row RawCells(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    Row row;
    for (const CBeginEnd& c : cells)
        row.push_back(line.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    return row;
}

Row ReadCells(const CSV& mode, const std::u16string& line)
{
    const size_t n = RawCells(mode, line).size();
    Row row;
    CCellTextBuf buf;
    for (size_t i = 0; i < n; ++i) {
        CsvGetCellText(&mode, line.data(), int32_t(line.size()), nullptr, nullptr, int32_t(i), -1, 0, buf);
        row.emplace_back(buf.m_p);
    }
    return row;
}

/// The document's text with each line's own line end, as a save writes it (the last
/// line's end, which no line follows, left out).
std::u16string Joined(CTestDoc& doc)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out += doc.TextOf(i) + (i + 1 < doc.GetLineCount() ? Ends[doc.RecordAt(i)->GetLineEnd() & 3] : u"");
    return out;
}

ov::HRESULT RunCommand(CDocCore& doc, uint16_t cmd, int32_t first = 0, int32_t last = 0, uint32_t flags = 0)
{
    switch (cmd) {
    case CmdAddQuotes: return doc.OnAddQuotes(flags);
    case CmdRemoveUnnecessaryQuotes: return doc.OnRemoveUnnecessaryQuotes(flags);
    case CmdRemoveEmbeddedNL: return doc.OnRemoveEmbeddedNL(flags);
    default: break;
    }
    return doc.DuplicateColumns(first, last, flags, nullptr);
}

// ---- The table of cases ------------------------------------------------------------------

enum class EKind { Quoted, Plain, Esc };

struct CCase {
    const char* name;
    uint16_t cmd;
    EKind kind;
    const char16_t* sep;
    const char16_t* line;
    const char16_t* want;  // null: unchanged and not stored
    /// The rule as first written gave another text (Add Quotes without doubling).
    const char16_t* undoubled = nullptr;
    int32_t first = 0, last = 0;
    bool hidden = false;
};

constexpr uint16_t AQ = CmdAddQuotes, RQ = CmdRemoveUnnecessaryQuotes, NL = CmdRemoveEmbeddedNL,
                   DC = CmdDuplicateColumns;
constexpr EKind Q = EKind::Quoted, P = EKind::Plain, E = EKind::Esc;

// The quote character is the apostrophe.
const CCase Cases[] = {
    // Add Quotes.
    {"aq_two_cells", AQ, Q, u",", u"a,b", u"'a','b'"},
    {"aq_one_quoted", AQ, Q, u",", u"'a',b", u"'a','b'"},
    {"aq_all_quoted", AQ, Q, u",", u"'a','b'", nullptr},
    {"aq_empty_cell", AQ, Q, u",", u"a,,b", u"'a','','b'"},
    {"aq_trailing_separator", AQ, Q, u",", u"a,", u"'a',''"},
    {"aq_empty_line", AQ, Q, u",", u"", nullptr},
    {"aq_one_quote", AQ, Q, u",", u"'", u"''''", u"'''"},
    {"aq_empty_quoted", AQ, Q, u",", u"''", nullptr},
    {"aq_inner_quotes", AQ, Q, u",", u"say 'hi' now", u"'say ''hi'' now'", u"'say 'hi' now'"},
    {"aq_open_quote", AQ, Q, u",", u"'ab", u"'''ab'", u"''ab'"},
    {"aq_quoted_separator", AQ, Q, u",", u"'x,y',z", u"'x,y','z'"},
    {"aq_escape", AQ, E, u",", u"a\\,b,c", u"'a\\,b','c'"},
    // An escape mode copies the text between the pair, except where the closing quote
    // would be escaped (a last cell ending in a backslash): that cell is left.
    {"aq_esc_last_backslash_left", AQ, E, u",", u"1,2\\", u"'1',2\\"},
    {"aq_esc_last_escaped_backslash", AQ, E, u",", u"a,b\\\\", u"'a','b\\\\'"},
    {"aq_esc_pair_separator", AQ, E, u"::", u"a\\::b::c", u"'a\\::b'::'c'"},
    {"aq_pair", AQ, Q, u"::", u"a::b", u"'a'::'b'"},
    {"aq_space_before_quote", AQ, Q, u",", u" 'a'", u"' ''a'''", u"' 'a''"},
    {"aq_plain_enclosed_counts", AQ, P, u",", u"'a',b", u"'a','b'"},
    {"aq_plain_inner_quote_kept", AQ, P, u",", u"it's", u"'it's'"},
    {"aq_esc_enclosed_counts", AQ, E, u",", u"'a','b'", nullptr},
    // Remove Unnecessary Quotes.
    {"rq_mixed", RQ, Q, u",", u"'a','b,c','d''e',''", u"a,'b,c','d''e',"},
    {"rq_abc", RQ, Q, u",", u"'abc'", u"abc"},
    {"rq_line_break_kept", RQ, Q, u",", u"'x\r\ny',z", nullptr},
    {"rq_open_last_cell", RQ, Q, u",", u"a,'bc", nullptr},
    {"rq_pair_whole_separator", RQ, Q, u"::", u"'a::b'::'c:d'", u"'a::b'::c:d"},
    {"rq_plain_quote_split", RQ, P, u",", u"'a,b'", nullptr},
    {"rq_plain_enclosed", RQ, P, u",", u"'x',y", u"x,y"},
    {"rq_esc_enclosed", RQ, E, u",", u"'a\\,b','x'", u"a\\,b,x"},
    // Every enclosed cell loses its pair, unless the inside would move where a cell ends
    // or read other than the cell without its pair.
    {"rq_esc_backslash_before_separator", RQ, E, u",", u"'a\\',b", nullptr},
    {"rq_esc_escaped_backslash_before_separator", RQ, E, u",", u"'a\\\\',b", nullptr},
    {"rq_esc_partial_pair_separator", RQ, E, u"::", u"'a:'::b", nullptr},
    {"rq_esc_partial_pair_separator_next", RQ, E, u"::", u"'a:'::'b'", u"'a:'::b"},
    {"rq_esc_last_escaped_quote", RQ, E, u",", u"x,'a\\'", nullptr},
    {"rq_esc_last_escaped_backslash", RQ, E, u",", u"x,'a\\\\'", u"x,a\\\\"},
    {"rq_esc_mixed", RQ, E, u",", u"'a','b\\',c", u"a,'b\\',c"},
    {"rq_plain_partial_pair_separator", RQ, P, u"::", u"'a:'::b", nullptr},
    {"rq_plain_partial_pair_separator_last", RQ, P, u"::", u"b::'a:'", u"b::a:"},
    {"rq_single_quote", RQ, Q, u",", u"'", nullptr},
    {"rq_no_quote", RQ, Q, u",", u"a,b", nullptr},
    // Remove Embedded Line Breaks (every mode, quotes not looked at).
    {"nl_crlf_joined", NL, Q, u",", u"'x\r\ny',z", u"'xy',z"},
    {"nl_several_runs", NL, Q, u",", u"a\r\nb\nc\n\nd", u"abcd"},
    {"nl_only_breaks", NL, P, u",", u"\r\n\r", u""},
    {"nl_none", NL, Q, u",", u"a,b", nullptr},
    {"nl_plain_outside_quotes", NL, P, u",", u"a\rb,c", u"ab,c"},
    // Duplicate Columns.
    {"dc_1_1", DC, P, u",", u"a,b,c", u"a,b,b,c", nullptr, 1, 1},
    {"dc_0_1", DC, P, u",", u"a,b,c", u"a,b,a,b,c", nullptr, 0, 1},
    {"dc_2_2", DC, P, u",", u"a,b,c", u"a,b,c,c", nullptr, 2, 2},
    {"dc_2_3_short", DC, P, u",", u"a", u"a,,,,,", nullptr, 2, 3},
    {"dc_1_1_short", DC, P, u",", u"a", u"a,,", nullptr, 1, 1},
    {"dc_1_3_short", DC, P, u",", u"a,b", u"a,b,,,b,,", nullptr, 1, 3},
    {"dc_quoted", DC, Q, u",", u"'x,y',z", u"'x,y','x,y',z", nullptr, 0, 0},
    {"dc_escape", DC, E, u",", u"a\\,b,c", u"a\\,b,a\\,b,c", nullptr, 0, 0},
    {"dc_hidden_0_1", DC, P, u",", u"a,b,c", u"a,b,,,c", nullptr, 0, 1, true},
    {"dc_hidden_1_1", DC, P, u",", u"a,b,c", u"a,b,,c", nullptr, 1, 1, true},
    {"dc_pair", DC, P, u"::", u"a::b", u"a::b::b", nullptr, 1, 1},
    {"dc_empty_0_0", DC, P, u",", u"", u",", nullptr, 0, 0},
    {"dc_empty_1_2", DC, P, u",", u"", u",,,,", nullptr, 1, 2},
    {"dc_pair_short", DC, P, u"::", u"a", u"a::::", nullptr, 1, 1},
};

class CellCommandTableTest : public ::testing::TestWithParam<EStore> {};

// Every case on every storage, as the second of three lines (the others a fixed line that
// needs no change, so only the case's line is stored): the new text, the change marks, and
// for the quoting rows the cells read as before.
TEST_P(CellCommandTableTest, TableOfCases)
{
    CModes modes;
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const uint8_t mode = modes.Add(c.sep, c.kind == Q, c.kind == E);
        const CSV& sv = *GetSVFromMode(mode);
        // Neighbours the command leaves alone (the duplicate rewrites every line).
        const std::u16string neighbour = c.cmd == AQ ? u"'n'" : u"n";
        CStoredDoc stored(GetParam(), {neighbour, c.line, neighbour}, mode);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        if (c.hidden) {
            SetFilterInForce(doc, true);
            doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        }
        const Lines before = stored.Text();
        const ov::HRESULT status = RunCommand(doc, c.cmd, c.first, c.last);
        Lines after = stored.Text();
        if (c.cmd == DC) {
            // Only the case's line is checked; the neighbours got their copies too.
            EXPECT_EQ(status, 0);
            EXPECT_EQ(after[1], c.want);
            continue;
        }
        if (!c.want) {
            EXPECT_EQ(status, 1) << "nothing changed";
            EXPECT_EQ(after, before);
            EXPECT_TRUE(ChangedLines(doc).empty());
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
            EXPECT_FALSE(doc.m_bModified);
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(after[1], c.want);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[2], before[2]);
        EXPECT_EQ(ChangedLines(doc), (std::vector<int64_t>{1}));
        EXPECT_TRUE(doc.m_bModified);
        if ((c.cmd == AQ && c.kind != E) || (c.cmd == RQ && c.kind == Q)) {
            EXPECT_EQ(ReadCells(sv, c.want), ReadCells(sv, c.line)) << "the cells read as before";
        }
        if (c.undoubled && c.kind == Q) {
            EXPECT_NE(ReadCells(sv, c.undoubled), ReadCells(sv, c.line)) << "the undoubled text loses the cell";
        }
        const std::u16string joinedBefore = [&] {
            CStoredDoc again(GetParam(), before, mode);
            return Joined(again.m_doc);
        }();
        ASSERT_TRUE(Replay(doc, false));
        if (c.cmd == NL) {
            // The history gives a removed break back as a line end: the same text, the
            // record split there.
            EXPECT_EQ(Joined(doc), joinedBefore) << "undo";
        } else {
            EXPECT_EQ(stored.Text(), before) << "undo";
        }
        ASSERT_TRUE(Replay(doc, true));
        if (c.cmd == NL) {
            EXPECT_EQ(Joined(doc), after[0] + u"\n" + after[1] + u"\n" + after[2]) << "redo";
        } else {
            EXPECT_EQ(stored.Text(), after) << "redo";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, CellCommandTableTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

// The cells Add Quotes and Remove Unnecessary Quotes leave as they were (the change would
// move where a cell ends or lose a character) are counted, on every storage, and the
// document's command hands the count on for its words.
TEST(CellCommandCellsLeft, CountedAndTold)
{
    struct CRow {
        const char* name;
        uint16_t cmd;
        EKind kind;
        const char16_t* sep;
        const char16_t* line;
        int64_t left;
    };
    const CRow rows[] = {
        {"add_last_backslash", AQ, E, u",", u"1,2\\", 1},
        {"add_nothing_left", AQ, E, u",", u"1,2", 0},
        {"remove_escaped_ends", RQ, E, u",", u"'a\\','b\\'", 2},
        {"remove_partial_separators", RQ, P, u"::", u"'a:'::'b:'::c", 2},
        {"remove_quoted_mode_needed", RQ, Q, u",", u"'a,b'", 0},
    };
    CModes modes;
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        const uint8_t mode = modes.Add(r.sep, r.kind == Q, r.kind == E);
        const CSV& sv = *GetSVFromMode(mode);
        const std::u16string line = r.line;
        std::vector<CBeginEnd> cells;
        std::u16string out;
        int64_t left = 0;
        if (r.cmd == AQ)
            AddQuotesLine(sv, line.data(), int32_t(line.size()), cells, out, &left);
        else
            RemoveUnnecessaryQuotesLine(sv, line.data(), int32_t(line.size()), cells, out, &left);
        EXPECT_EQ(left, r.left);
        for (EStore store : AllStores) {
            SCOPED_TRACE(StoreName(store));
            CStoredDoc stored(store, {line, line}, mode);
            ASSERT_TRUE(stored.m_bLoaded);
            ASSERT_GE(RunCommand(stored.m_doc, r.cmd), 0);
            EXPECT_EQ(CellsLeftByLastQuoteCommand(), 2 * r.left);
        }
    }
}

// Add Quotes in escape modes passes the cells without a backslash unprobed where the mode's
// separator and quote cannot move a cell: over seeded lines of separators, backslashes,
// quotes and letters, in modes of one- and two-unit separators (some holding the quote or a
// backslash, which probe every cell), the new line, the changed answer and the cells left
// are those of probing every cell.
TEST(QuoteCommandLines, AddQuotesInEscapeModesGivesWhatProbingEveryCellGives)
{
    struct CMode {
        const char16_t* sep;
        char16_t quote;
    };
    const CMode modesUsed[] = {{u",", u'\''}, {u"::", u'\''}, {u";", u'"'}, {u"'", u'\''},
                               {u"a'", u'\''}, {u"\\;", u'"'}, {u",", u'\\'}};
    static const char16_t* const Tokens[] = {u"a", u"bc", u",", u":", u"::", u";", u"\\", u"\\\\", u"'", u"\"",
                                             u" ", u"x'y"};
    CModes modes;
    int64_t probedLeft = 0, lines = 0;
    for (const CMode& m : modesUsed) {
        const CSV& sv = *GetSVFromMode(modes.Add(m.sep, false, true, m.quote));
        ASSERT_EQ(CsvKindOf(sv), ECsvKind::Escape);
        for (uint32_t seed = 0; seed < 400; ++seed) {
            std::mt19937 rng(seed * 97 + 13);
            std::u16string line;
            for (int k = 1 + int(rng() % 9); k > 0; --k)
                line += Tokens[rng() % std::size(Tokens)];
            SCOPED_TRACE(PrintableUnits(line) + " separator " + PrintableUnits(m.sep));
            std::vector<CBeginEnd> cells;
            std::u16string fast, probed;
            int64_t fastLeft = 0, everyLeft = 0;
            const bool fastChanged = AddQuotesLine(sv, line.data(), int32_t(line.size()), cells, fast, &fastLeft);
            SetProbeEveryEscapedCellForTest(true);
            const bool everyChanged = AddQuotesLine(sv, line.data(), int32_t(line.size()), cells, probed, &everyLeft);
            SetProbeEveryEscapedCellForTest(false);
            EXPECT_EQ(fastChanged, everyChanged);
            EXPECT_EQ(fastLeft, everyLeft);
            if (everyChanged) {
                EXPECT_EQ(PrintableUnits(fast), PrintableUnits(probed));
            }
            probedLeft += everyLeft;
            ++lines;
        }
    }
    EXPECT_GT(probedLeft, 50) << "lines with cells the probe left";
    EXPECT_EQ(lines, 2800);
}

// ---- The duplicate's layout ----------------------------------------------------------------

TEST(DuplicatedSepPositions, CopiesTheBlockWidths)
{
    struct CRow {
        const char* name;
        std::vector<int32_t> before;
        int32_t first, last;
        std::vector<int32_t> after;
    };
    const CRow rows[] = {
        {"columns_1_2", {4, 8, 12}, 1, 2, {4, 8, 12, 16, 20}},
        {"column_0", {4, 10, 12}, 0, 0, {4, 8, 14, 16}},
        {"middle_column_moves_the_rest", {3, 9, 12, 20}, 1, 1, {3, 9, 15, 18, 26}},
        {"extended_to_last", {4}, 1, 2, {4, 9, 14, 19, 24}},
        {"last_before_first_unchanged", {4, 8}, 1, 0, {4, 8}},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DuplicatedSepPositions(r.before, r.first, r.last, 5), r.after);
    }
}

TEST(DuplicateColumns, LayoutOnSuccessAndUnchangedOnFailure)
{
    CModes modes;
    for (EStore store : AllStores) {
        SCOPED_TRACE(StoreName(store));
        const uint8_t mode = modes.Add(u",", false, false);
        {
            CStoredDoc stored(store, {u"a,b,c", u"d,e,f"}, mode, {4, 8, 12});
            ASSERT_TRUE(stored.m_bLoaded);
            EXPECT_EQ(stored.m_doc.DuplicateColumns(1, 2, 0, nullptr), 0);
            EXPECT_EQ(stored.m_doc.m_anSepPos, (std::vector<int32_t>{4, 8, 12, 16, 20}));
            EXPECT_EQ(stored.Text(), (Lines{u"a,b,c,b,c", u"d,e,f,e,f"}));
            ASSERT_TRUE(Replay(stored.m_doc, false));
            EXPECT_EQ(stored.Text(), (Lines{u"a,b,c", u"d,e,f"}));
        }
        {
            CStoredDoc stored(store, {u"a,b,c", u"d,e,f"}, mode, {4, 8, 12});
            ASSERT_TRUE(stored.m_bLoaded);
            stored.m_doc.m_nColumnFaultLine = 1;
            stored.m_doc.m_nColumnFaultStatus = E_REFUSED;
            EXPECT_EQ(stored.m_doc.DuplicateColumns(1, 2, 0, nullptr), E_REFUSED);
            EXPECT_EQ(stored.m_doc.m_anSepPos, (std::vector<int32_t>{4, 8, 12}));
            EXPECT_EQ(stored.Text(), (Lines{u"a,b,c", u"d,e,f"}));
        }
    }
}

// A line the padded copy cannot be read back from is refused, the whole run with it.
TEST(DuplicateColumns, LineThatCannotHoldTheCopyRefusesTheRun)
{
    CModes modes;
    const uint8_t esc = modes.Add(u",", false, true);
    CStoredDoc stored(EStore::Memory, {u"a,b", u"x:\\"}, esc, {4, 8});
    EXPECT_EQ(stored.m_doc.DuplicateColumns(2, 2, 0, nullptr), E_CELL_NOT_HELD);
    EXPECT_EQ(stored.Text(), (Lines{u"a,b", u"x:\\"}));
    EXPECT_EQ(stored.m_doc.m_anSepPos, (std::vector<int32_t>{4, 8}));
    EXPECT_FALSE(stored.m_doc.m_bModified);
    // A last cell ending in the first unit of a two-unit separator would take the padding.
    CStoredDoc pair(EStore::Memory, {u"a::b", u"a::b:"}, modes.Add(u"::", false, false), {4, 8});
    EXPECT_EQ(pair.m_doc.DuplicateColumns(3, 3, 0, nullptr), E_CELL_NOT_HELD);
    EXPECT_EQ(pair.Text(), (Lines{u"a::b", u"a::b:"}));
}

// A document of one empty line still gets its copy.
TEST(DuplicateColumns, OneEmptyLineRuns)
{
    CModes modes;
    CStoredDoc stored(EStore::Memory, {u""}, modes.Add(u",", false, false), {4});
    EXPECT_EQ(stored.m_doc.DuplicateColumns(1, 2, 0, nullptr), 0);
    EXPECT_EQ(stored.Text(), (Lines{u",,,,"}));
}

}  // namespace

namespace {

// ---- Failures ----------------------------------------------------------------------------

/// 2,000 lines each command changes: unquoted cells, enclosed cells, breaks inside.
Lines FaultTable(uint16_t cmd)
{
    Lines out;
    for (int y = 0; y < 2000; ++y) {
        const std::u16string a = u"a" + std::u16string(1, char16_t(u'0' + y % 10));
        if (cmd == RQ)
            out.push_back(u"'" + a + u"','b',c");
        else if (cmd == NL)
            out.push_back(a + u"\r\nb,c");
        else
            out.push_back(a + u",b,c");
    }
    return out;
}

struct CFaultCase {
    const char* name;
    uint16_t cmd;
    EStore store;
    ov::HRESULT fault;
};

class CellCommandFaultTest : public ::testing::TestWithParam<CFaultCase> {};

// A failure at a random line of some worker after others rewrote theirs: the text, the
// change marks, the layout, the modified flag and the history are as before, and the
// command answers the failure after the prompt showed it.
TEST_P(CellCommandFaultTest, FailurePartWayLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    const Lines table = FaultTable(c.cmd);
    std::mt19937 rng(17 + c.cmd);
    for (int round = 0; round < 3; ++round) {
        CStoredDoc stored(c.store, table, mode, {3, 9, 12});
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.RecordAt(7)->m_wFlags |= LineFlag::Changed;  // a mark of an earlier edit stays
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        doc.m_nColumnFaultLine = int64_t(rng() % 2000);
        doc.m_nColumnFaultStatus = c.fault;
        const Lines before = stored.Text();
        const std::vector<int64_t> marks = ChangedLines(doc);
        SCOPED_TRACE(testing::Message() << "fault line " << doc.m_nColumnFaultLine);
        EXPECT_EQ(RunCommand(doc, c.cmd, 0, 1), c.fault);
        EXPECT_EQ(stored.Text(), before);
        EXPECT_EQ(ChangedLines(doc), marks);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12}));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
        if (c.cmd != DC) {
            ASSERT_FALSE(doc.m_prompt.m_asked.empty());
            EXPECT_EQ(doc.m_prompt.m_asked.back(), "ErrorCode " + std::to_string(c.fault));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CellCommandFaultTest,
    ::testing::Values(CFaultCase{"AddQuotesMemoryNoMemory", AQ, EStore::Memory, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"AddQuotesLineFileStore", AQ, EStore::LineFile, ov::HRESULT(0x80004005u)},
                      CFaultCase{"AddQuotesUtf8Store", AQ, EStore::Utf8File, ov::HRESULT(0x80004005u)},
                      CFaultCase{"RemoveQuotesMemoryStore", RQ, EStore::Memory, ov::HRESULT(0x80004005u)},
                      CFaultCase{"RemoveQuotesUtf16NoMemory", RQ, EStore::Utf16LeFile, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"RemoveQuotesLineFileNoMemory", RQ, EStore::LineFile, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"RemoveBreaksMemoryStore", NL, EStore::Memory, ov::HRESULT(0x80004005u)},
                      CFaultCase{"RemoveBreaksUtf8NoMemory", NL, EStore::Utf8File, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"RemoveBreaksLineFileStore", NL, EStore::LineFile, ov::HRESULT(0x80004005u)},
                      CFaultCase{"DuplicateMemoryNoMemory", DC, EStore::Memory, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"DuplicateUtf16Store", DC, EStore::Utf16LeFile, ov::HRESULT(0x80004005u)},
                      CFaultCase{"DuplicateLineFileStore", DC, EStore::LineFile, ov::HRESULT(0x80004005u)}),
    [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.name); });

class CCancelAtOnce : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    std::atomic<int> m_nReports{0};
};

// The user cancels while the other workers have rewritten their blocks: each command
// answers cancelled and every line, the layout, the history and the modified flag are as
// before, in memory and read in place.
TEST(CellCommands, CancelPutsTheRewrittenLinesBack)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    for (const EStore store : {EStore::Memory, EStore::Utf8File, EStore::Utf16LeFile})
    for (uint16_t cmd : {AQ, RQ, NL, DC}) {
        SCOPED_TRACE(StoreName(store) + " " + std::to_string(cmd));
        Lines lines = FaultTable(cmd);
        lines.resize(4000, lines[0]);
        CStoredDoc stored(store, lines, mode, {10, 20, 30});
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 4;
        doc.m_nColumnMinLinesForTest = 100;
        // The slot on the calling thread (the one that reports progress) holds until the
        // run is stopped; the others rewrite their lines.
        doc.m_threadStart = [](CParallelData* data, CParallelSlot* slot) {
            if (data && slot && slot->nBlockFirst == 0 && data->m_pProgress)
                for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        CCancelAtOnce progress;
        doc.m_pEditProgress = &progress;
        EXPECT_EQ(RunCommand(doc, cmd, 1, 2), E_CANCELLED);
        EXPECT_GE(progress.m_nReports.load(), 1);
        EXPECT_EQ(stored.Text(), lines);
        EXPECT_TRUE(ChangedLines(doc).empty());
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20, 30}));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
}

// A refused document: each command answers 0x80004005 after the prompt showed it (the
// prompt's own answer is not the command's result).
TEST(CellCommands, RefusedCommandAnswersItsFailureAfterThePrompt)
{
    CModes modes;
    CStoredDoc stored(EStore::Memory, {u"a,b"}, modes.Add(u",", true, false));
    stored.m_doc.m_bReadOnly = 1;
    for (uint16_t cmd : {AQ, RQ, NL}) {
        stored.m_doc.m_prompt.m_asked.clear();
        EXPECT_EQ(RunCommand(stored.m_doc, cmd), E_REFUSED);
        EXPECT_EQ(stored.m_doc.m_prompt.m_asked, (std::vector<std::string>{"ErrorCode " + std::to_string(E_REFUSED)}));
    }
    EXPECT_EQ(stored.m_doc.DuplicateColumns(0, 0, 0, nullptr), E_REFUSED);
    EXPECT_EQ(stored.Text(), (Lines{u"a,b"}));
}

// A line whose stored text cannot be read fails the run; it is never taken as empty.
TEST(CellCommands, UnreadableLineFailsTheRun)
{
    CModes modes;
    for (uint16_t cmd : {AQ, RQ, DC}) {
        SCOPED_TRACE(cmd);
        CCsvLayoutDoc doc;
        CTempTestFile file("'a',b\nc,'d'\ne,f\n");
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_anSepPos = {10, 20};
        doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        EXPECT_LT(RunCommand(doc, cmd, 0, 0), 0);
        EXPECT_EQ(doc.TextOf(0), u"'a',b");
        EXPECT_EQ(doc.TextOf(2), u"e,f");
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20}));
    }
}

// Without the old text (the user went on without undo) a failure keeps the rewritten
// lines, marked changed, and the document is modified.
TEST(CellCommands, FailureWithoutOldTextMarksTheChangedLines)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    const unsigned maxLines = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoLines = 10;
    const Lines before = FaultTable(AQ);
    CStoredDoc stored(EStore::Memory, before, mode);
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.m_nColumnSlotsForTest = 15;
    doc.m_nColumnMinLinesForTest = 16;
    doc.m_nColumnFaultLine = 1500;
    doc.m_nColumnFaultStatus = E_REFUSED;
    // Told in words that say the rewritten lines stay and cannot be undone.
    EXPECT_EQ(doc.OnAddQuotes(0), S_REWRITE_KEPT_CHANGED);
    g_HostSettings.m_nMaxUndoLines = maxLines;
    const Lines after = stored.Text();
    const std::vector<int64_t> marks = ChangedLines(doc);
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) {
            EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), int64_t(i))) << "line " << i;
        }
    }
    EXPECT_EQ(after[1500], before[1500]);
    EXPECT_TRUE(doc.m_bModified);
}

// With the discard flag each command keeps the old text until its run succeeded: a store
// that fails part-way (line 5 of 8, and random lines of 2,000 over 15 workers) leaves every
// line as it was, the change marks and layout too, and a run without a fault leaves every
// line new; either way the history is empty afterwards.
TEST(CellCommands, DiscardUndoFailurePartWayLeavesAllOldText)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    std::mt19937 rng(29);
    for (uint16_t cmd : {AQ, RQ, NL, DC}) {
        for (const size_t count : {size_t(8), size_t(2000)}) {
            Lines table = FaultTable(cmd);
            table.resize(count);
            for (const ov::HRESULT fault : {ov::HRESULT(0x80004005u), ov::HRESULT(0x8007000Eu), ov::HRESULT(0)}) {
                SCOPED_TRACE(testing::Message() << "command " << cmd << " lines " << count << " fault " << fault);
                CStoredDoc stored(EStore::Memory, table, mode, {3, 9, 12});
                ASSERT_TRUE(stored.m_bLoaded);
                CCsvLayoutDoc& doc = stored.m_doc;
                doc.m_nColumnSlotsForTest = count > 8 ? 15 : 1;
                doc.m_nColumnMinLinesForTest = count > 8 ? 16 : 1;
                const Lines before = stored.Text();
                const std::vector<int64_t> marks = ChangedLines(doc);
                if (fault) {
                    doc.m_nColumnFaultLine = count > 8 ? int64_t(rng() % count) : 5;
                    doc.m_nColumnFaultStatus = fault;
                }
                const ov::HRESULT status = RunCommand(doc, cmd, 0, 1, CellCmdDiscardUndo);
                const Lines after = stored.Text();
                EXPECT_EQ(doc.m_UndoList.Size(), 0u);
                EXPECT_EQ(doc.m_RedoList.Size(), 0u);
                EXPECT_FALSE(doc.m_state.m_bBulkEdit);
                if (fault) {
                    EXPECT_EQ(status, fault);
                    EXPECT_EQ(after, before) << "all old";
                    EXPECT_EQ(ChangedLines(doc), marks);
                    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12}));
                    continue;
                }
                EXPECT_EQ(status, 0);
                for (size_t y = 0; y < count; ++y)
                    EXPECT_NE(after[y], before[y]) << "all new, line " << y;
                EXPECT_TRUE(doc.m_bModified);
            }
        }
    }
}

// The discard flag clears both histories and records nothing.
TEST(CellCommands, DiscardUndoClearsTheHistory)
{
    CModes modes;
    CStoredDoc stored(EStore::Memory, {u"a,b", u"c"}, modes.Add(u",", true, false));
    ASSERT_EQ(stored.m_doc.OnAddQuotes(0), 0);
    ASSERT_GT(stored.m_doc.m_UndoList.Size(), 0u);
    ASSERT_EQ(stored.m_doc.OnRemoveUnnecessaryQuotes(CellCmdDiscardUndo), 0);
    EXPECT_EQ(stored.Text(), (Lines{u"a,b", u"c"}));
    EXPECT_EQ(stored.m_doc.m_UndoList.Size(), 0u);
    EXPECT_EQ(stored.m_doc.m_RedoList.Size(), 0u);
    EXPECT_TRUE(stored.m_doc.m_bModified);
}

}  // namespace

namespace {

// ---- Model check -------------------------------------------------------------------------

struct CModeCase {
    const char* name;
    const char16_t* sep;
    bool quote, escape;
};
constexpr CModeCase ModeCases[] = {
    {"plain_comma", u",", false, false}, {"plain_pair", u"::", false, false}, {"quoted_comma", u",", true, false},
    {"quoted_pair", u"::", true, false}, {"escape_comma", u",", false, true}, {"escape_pair", u"::", false, true},
};

std::u16string RandomLine(std::mt19937& rng, const CModeCase& m, bool breaks)
{
    // Stray, open and doubled quotes, escapes and partial separators among ordinary text.
    static const char16_t* const Tokens[] = {u"a", u"bc", u"'", u"''", u"\\", u":", u" ", u"\u00e9", u"\r\n", u"\n"};
    const size_t tokens = std::size(Tokens) - (breaks ? 0 : 2);
    std::u16string line;
    const int cells = int(rng() % 5);
    for (int c = 0; c < cells; ++c) {
        if (c)
            line += m.sep;
        if (rng() % 3 == 0) {
            line += u"'";
            for (int n = int(rng() % 3); n > 0; --n)
                line += Tokens[rng() % tokens];
            line += u"'";
            continue;
        }
        for (int n = int(rng() % 4); n > 0; --n)
            line += Tokens[rng() % tokens];
    }
    return line;
}

std::u16string Join(const Row& cells, const std::u16string& sep)
{
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? sep : u"") + cells[i];
    return out;
}

bool IsEnclosed(const std::u16string& c)
{
    return c.size() >= 2 && c.front() == u'\'' && c.back() == u'\'';
}

/// An escape mode's reading of a stored cell: a backslash stands for the unit after it,
/// one that ends the cell stays.
std::u16string EscapeRead(const std::u16string& c)
{
    std::u16string out;
    for (size_t i = 0; i < c.size(); ++i)
        out += c[i] == u'\\' && i + 1 < c.size() ? c[++i] : c[i];
    return out;
}

/// The text ends in the start of the separator that a separator after it completes.
bool EndsInSepStart(const std::u16string& t, const std::u16string& sep)
{
    for (size_t k = 1; k < sep.size() && k <= t.size(); ++k)
        if ((t.substr(t.size() - k) + sep).find(sep) < k)
            return true;
    return false;
}

/// A cell enclosed in the quote with every quote inside doubled.
bool IsClean(const std::u16string& c)
{
    if (!IsEnclosed(c))
        return false;
    for (size_t i = 1; i + 1 < c.size(); ++i)
        if (c[i] == u'\'' && (i + 2 >= c.size() || c[++i] != u'\''))
            return false;
    return true;
}

/// The cells joined; when the line would read otherwise (a stray quote of one cell
/// opening a section that a quote of a later one closes), a quoted mode writes every cell
/// that is not clean and holds a quote or the separator, or ends in its start, quoted.
std::u16string JoinHeld(const CSV& sv, const CModeCase& m, const Row& cells)
{
    const std::u16string sep = m.sep;
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? sep : u"") + cells[i];
    if (!m.quote || RawCells(sv, out) == cells)
        return out;
    out.clear();
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::u16string& c = cells[i];
        out += i ? sep : u"";
        if (IsClean(c) || (c.find(u'\'') == c.npos && c.find(sep) == c.npos && !EndsInSepStart(c, sep))) {
            out += c;
            continue;
        }
        out += u'\'';
        for (char16_t u : c)
            out += u == u'\'' ? std::u16string(u"''") : std::u16string(1, u);
        out += u'\'';
    }
    return out;
}

/// The reference of each command for one line: its new text, or none when the line
/// cannot hold the duplicate's copy.
std::optional<std::u16string> Reference(const CSV& sv, const CModeCase& m, uint16_t cmd, const std::u16string& line,
                                        int32_t first, int32_t last, bool hidden)
{
    const std::u16string sep = m.sep;
    Row cells = RawCells(sv, line);
    switch (cmd) {
    case CmdAddQuotes:
        if (line.empty())
            return line;
        for (std::u16string& c : cells) {
            if (IsEnclosed(c))
                continue;
            std::u16string q = u"'";
            for (char16_t u : c)
                q += m.quote && u == u'\'' ? std::u16string(u"''") : std::u16string(1, u);
            q += u"'";
            // An escape mode copies the text between the pair, unless the line would then
            // split otherwise or the cell read other than its old reading enclosed (a
            // last cell ending in a backslash escapes the closing quote).
            if (m.escape) {
                const std::u16string was = c;
                c = q;
                if (RawCells(sv, Join(cells, sep)) != cells || EscapeRead(q) != u"'" + EscapeRead(was) + u"'")
                    c = was;
                continue;
            }
            c = q;
        }
        return JoinHeld(sv, m, cells);
    case CmdRemoveUnnecessaryQuotes:
        for (size_t i = 0; i < cells.size(); ++i) {
            std::u16string& c = cells[i];
            if (!IsEnclosed(c))
                continue;
            const std::u16string inner = c.substr(1, c.size() - 2);
            // Before a separator, an inside ending in the start of one would take it.
            const bool partial = i + 1 < cells.size() && EndsInSepStart(inner, sep);
            bool needed = m.quote && (inner.find(u'\'') != inner.npos || inner.find(u'\r') != inner.npos ||
                                      inner.find(u'\n') != inner.npos || inner.find(sep) != inner.npos || partial);
            // The inside must read as the enclosed cell did: a plain mode's inside that is
            // enclosed itself keeps the pair.
            if (!m.quote && !m.escape && IsEnclosed(inner))
                needed = true;
            if (needed)
                continue;
            // Other modes: the line must split as before, and an escape mode's inside read
            // as the cell did without its pair.
            const std::u16string was = c;
            c = inner;
            if (!m.quote) {
                const std::u16string read = EscapeRead(was);
                const bool pair = read.size() >= 2 && read.front() == u'\'' && read.back() == u'\'';
                if (RawCells(sv, Join(cells, sep)) != cells ||
                    (m.escape && (!pair || EscapeRead(inner) != read.substr(1, read.size() - 2))))
                    c = was;
            }
        }
        return JoinHeld(sv, m, cells);
    case CmdRemoveEmbeddedNL: {
        std::u16string out;
        for (char16_t u : line)
            if (u != u'\r' && u != u'\n')
                out += u;
        return out;
    }
    default:
        break;
    }
    if (cells.size() <= size_t(last)) {
        cells.resize(size_t(last) + 1);
        if (RawCells(sv, Join(cells, sep)) != cells)
            return std::nullopt;
    }
    Row copy(cells.begin() + first, cells.begin() + last + 1);
    if (hidden)
        std::fill(copy.begin(), copy.end(), u"");
    cells.insert(cells.begin() + last + 1, copy.begin(), copy.end());
    // The copy next to the cells must read as written: a quoted mode quotes what would
    // read otherwise; in other modes an escaping backslash or part of the separator at a
    // cell's end would take the separator after it.
    if (m.quote)
        return JoinHeld(sv, m, cells);
    if (RawCells(sv, Join(cells, sep)) != cells)
        return std::nullopt;
    return Join(cells, sep);
}

class CellCommandModelTest : public ::testing::TestWithParam<EStore> {};

// 500 seeded steps per storage over the six modes and the four commands, on the whole
// document or a narrowed part, some lines hidden by a filter: every line of the range is
// the reference's text, the lines outside the range and an empty last line unchanged; a
// line that cannot hold the duplicate refuses the run with nothing changed; undo gives the
// old text back, redo the new one.
TEST_P(CellCommandModelTest, LinesFollowTheReferenceWithUndoAndRedo)
{
    const EStore store = GetParam();
    CModes modes;
    uint8_t ids[std::size(ModeCases)];
    for (size_t i = 0; i < std::size(ModeCases); ++i)
        ids[i] = modes.Add(ModeCases[i].sep, ModeCases[i].quote, ModeCases[i].escape);
    const uint16_t commands[] = {AQ, RQ, NL, DC};
    for (uint32_t seed = 0; seed < 500; ++seed) {
        std::mt19937 rng(seed * 7919u + uint32_t(store));
        const size_t m = seed % std::size(ModeCases);
        const uint16_t cmd = commands[(seed / std::size(ModeCases)) % 4];
        const CSV& sv = *GetSVFromMode(ids[m]);
        const int lineCount = 1 + int(rng() % 10);
        Lines text;
        for (int y = 0; y < lineCount; ++y)
            text.push_back(RandomLine(rng, ModeCases[m], cmd == NL));
        if (rng() % 2 == 0)
            text.push_back(u"");
        const int32_t first = int32_t(rng() % 4);
        const int32_t last = first + int32_t(rng() % 3);
        CStoredDoc stored(store, text, ids[m], {10, 20, 30});
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 4);
        doc.m_nColumnMinLinesForTest = 1;
        int64_t top = 0, bottom = int64_t(text.size());
        if (rng() % 4 == 0 && text.size() > 2) {
            top = 1;
            bottom = int64_t(text.size()) - 1;
            doc.m_nRestrictTop = top;
            doc.m_nRestrictBottom = bottom;
        }
        std::vector<bool> hidden(text.size());
        if (cmd == DC && rng() % 3 == 0) {
            SetFilterInForce(doc, true);
            for (size_t y = 0; y < text.size(); ++y)
                if (rng() % 2) {
                    hidden[y] = true;
                    doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
                }
        }
        std::ostringstream log;
        log << "seed " << seed << " mode " << ModeCases[m].name << " command " << cmd << " columns " << first << ".."
            << last << " range " << top << ".." << bottom;
        SCOPED_TRACE(log.str());
        int64_t end = bottom;
        if (end > top && text[size_t(end - 1)].empty() && !(cmd == DC && end - top == 1))
            --end;
        Lines want = text;
        bool held = true, changes = false;
        for (int64_t y = top; y < end; ++y) {
            const auto ref = Reference(sv, ModeCases[m], cmd, text[size_t(y)], first, last, hidden[size_t(y)]);
            if (!ref) {
                held = false;
                break;
            }
            changes = changes || *ref != text[size_t(y)];
            want[size_t(y)] = *ref;
        }
        const std::u16string joinedBefore = Joined(doc);
        const ov::HRESULT status = RunCommand(doc, cmd, first, last);
        if (!held) {
            ASSERT_EQ(status, E_CELL_NOT_HELD);
            ASSERT_EQ(stored.Text(), text);
            ASSERT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20, 30}));
            continue;
        }
        // An empty range answers 0 before any work; else 1 tells that nothing changed.
        ASSERT_EQ(status, changes || end <= top ? 0 : 1);
        ASSERT_EQ(stored.Text(), want);
        if (!changes) {
            ASSERT_EQ(doc.m_UndoList.Size(), 0u);
            continue;
        }
        if (cmd == DC) {
            ASSERT_EQ(doc.m_anSepPos, DuplicatedSepPositions({10, 20, 30}, first, last, 0));
        }
        ASSERT_TRUE(Replay(doc, false));
        ASSERT_EQ(Joined(doc), joinedBefore) << "undo";
        // Line by line: a line holding CR or LF of its own comes back as one line.
        ASSERT_EQ(stored.Text(), text) << "undo";
        ASSERT_TRUE(Replay(doc, true));
        ASSERT_EQ(stored.Text(), want) << "redo";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, CellCommandModelTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

}  // namespace

namespace {

// A new text beyond 67,108,864 units is refused before it is stored: the run fails with
// 0xA0000035 and the document is as before.
TEST(CellCommands, TooLongNewLineIsRefused)
{
    CModes modes;
    const std::u16string longLine(67108863, u'a');
    CStoredDoc stored(EStore::Memory, {u"b,c", longLine}, modes.Add(u",", true, false));
    CCsvLayoutDoc& doc = stored.m_doc;
    EXPECT_EQ(doc.OnAddQuotes(0), ov::HRESULT(0xA0000035u));
    EXPECT_EQ(doc.TextOf(0), u"b,c");
    EXPECT_EQ(doc.GetLineLength(1, true), 67108863);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
}

}  // namespace
