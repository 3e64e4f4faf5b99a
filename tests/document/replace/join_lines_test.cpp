// The join of lines in every line storage: runs put together, runs with one space for the
// leading blanks, every line with or without a separator, against a model of records
// (the record limit lowered so that long joins go on in the next record); the end point
// names the same text position; Undo gives the original and Redo the join back. Then the
// edge cases one by one, and the faults: a read failing or handing back fewer units in a
// file-backed join, a line that cannot grow.

#include "core/document/basic_doc.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

/// The storages a join meets: lines in memory, in the temporary line file, and read in
/// place in UTF-16 LE and BE (wide), a single-byte page and UTF-8 (counted).
enum class EJoinDoc { Memory, TempFile, Utf16Le, Utf16Be, Latin1, Utf8 };
constexpr EJoinDoc AllJoinDocs[] = {EJoinDoc::Memory, EJoinDoc::TempFile, EJoinDoc::Utf16Le,
                                    EJoinDoc::Utf16Be, EJoinDoc::Latin1, EJoinDoc::Utf8};

std::string JoinDocName(EJoinDoc d)
{
    static const char* const Names[] = {"memory", "temp_file", "utf16_le", "utf16_be", "latin1", "utf8"};
    return Names[int(d)];
}

std::u16string Flat(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

/// Lines that hold their line ends, as one text.
std::u16string Concat(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (const std::u16string& line : lines)
        out += line;
    return out;
}

std::string Bytes(EJoinDoc d, const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (d == EJoinDoc::Utf16Be) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        } else {
            out += char(c);  // Latin-1: the fixtures use units below 0x100 only
        }
    }
    return out;
}

/// A document of the lines in the storage, with the record limit and faults of tuning.
class CJoinDoc {
public:
    CJoinDoc() { ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo); }
    /// The file the lines were read from (empty for lines in memory).
    std::string path() const
    {
        std::string out;
        if (m_file)
            for (const char16_t* p = m_file->Path(); *p; ++p)
                out += char(*p);
        return out;
    }

    bool Open(EJoinDoc storage, const std::vector<std::u16string>& lines) { return OpenText(storage, Flat(lines)); }

    /// A document of the text as it is (its own line ends).
    bool OpenText(EJoinDoc storage, const std::u16string& text)
    {
        m_doc = std::make_unique<CBasicDoc>(&m_config, nullptr);
        bool ok = false;
        switch (storage) {
        case EJoinDoc::Memory:
            ok = FillDocument(*m_doc, EDocStorage::Memory, text, m_file);
            break;
        case EJoinDoc::TempFile:
            ok = FillDocument(*m_doc, EDocStorage::TempFile, text, m_file);
            break;
        case EJoinDoc::Utf16Le:
            ok = FillDocument(*m_doc, EDocStorage::Utf16File, text, m_file);
            break;
        case EJoinDoc::Utf8:
            ok = FillDocument(*m_doc, EDocStorage::Utf8File, text, m_file);
            break;
        case EJoinDoc::Utf16Be:
        case EJoinDoc::Latin1: {
            const uint32_t codePage = storage == EJoinDoc::Utf16Be ? 65538 : 1252;
            m_doc->NewDocument(LineEndLf);
            m_doc->m_aLines.SetCount(0);
            m_doc->m_bUntitled = 0;
            m_file = std::make_unique<CTempTestFile>(Bytes(storage, text));
            ok = !ov::Failed(LoadLinesInPlace(*m_doc, m_file->Path(), codePage));
            if (codePage == 1252)
                m_doc->CreateByteToUnicodeArray(codePage);
            m_doc->m_bModified = 0;
            m_doc->SetViewLines(0, m_doc->GetLineCount(), -1, false);
            break;
        }
        }
        m_doc->m_pReplaceTuning = &tuning;
        m_doc->GetEditState().m_bNewUndoGroup = true;
        return ok;
    }
    CBasicDoc& doc() { return *m_doc; }
    CReplaceTuning tuning;

private:
    CConfigCore m_config;
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CBasicDoc> m_doc;
};

/// Holds the host's "leave out a last line reached at column 0" off for a test.
struct CWholeLastLine {
    decltype(g_HostSettings.m_bIgnoreLastCharSJ) saved = g_HostSettings.m_bIgnoreLastCharSJ;
    CWholeLastLine() { g_HostSettings.m_bIgnoreLastCharSJ = false; }
    ~CWholeLastLine() { g_HostSettings.m_bIgnoreLastCharSJ = saved; }
};

/// The lines with their line ends, the last line without: the last record's line end is
/// not text (the document reads it as the kind a new break there would get).
std::vector<std::u16string> Shown(CDocCore& doc)
{
    std::vector<std::u16string> lines = TextLines(doc);
    if (!lines.empty())
        while (!lines.back().empty() && (lines.back().back() == u'\n' || lines.back().back() == u'\r'))
            lines.back().pop_back();
    return lines;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

/// The model: records (text, whether the line goes on in the next record) and the end.
struct CModel {
    std::vector<std::u16string> texts;
    std::vector<bool> goesOn;
    CPointU end;
    ov::HRESULT status = 0;

    /// The lines as TextLines gives them: LF between lines, nothing after a record that
    /// goes on or after the last.
    std::vector<std::u16string> Lines() const
    {
        std::vector<std::u16string> out;
        for (size_t i = 0; i < texts.size(); ++i)
            out.push_back(texts[i] + (goesOn[i] || i + 1 == texts.size() ? u"" : u"\n"));
        return out;
    }
};

CModel JoinModel(const std::vector<std::u16string>& lines, int64_t first, CPointU end, uint32_t mode,
                 const std::u16string& sep, int64_t limit, std::vector<bool> on = {})
{
    // on[y]: record y goes on in the next one (no line break after it).
    on.resize(lines.size(), false);
    CModel m;
    const int64_t last = end.y;
    const int64_t x = std::min<int64_t>(end.x, int64_t(lines[size_t(last)].size()));
    for (int64_t y = 0; y < first; ++y) {
        m.texts.push_back(lines[size_t(y)]);
        m.goesOn.push_back(on[size_t(y)]);
    }
    bool changed = false;
    m.end = end;
    int64_t y = first;
    // The separator of a cut that had no room for it goes in front of the next record.
    bool owed = false;
    while (y <= last) {
        const bool leading = owed;
        owed = false;
        std::u16string cur = (leading ? sep : u"") + lines[size_t(y)];
        const int64_t record = int64_t(m.texts.size());
        int64_t k = y + 1;
        bool cut = false;
        bool cutAtBreak = false;
        const bool runs = mode < 2;
        if (!(runs && cur.empty())) {
            for (; k <= last; ++k) {
                const std::u16string& next = lines[size_t(k)];
                if (runs && next.empty())
                    break;
                // No line break before next: nothing between, no blank dropped.
                const bool within = on[size_t(k - 1)];
                size_t skip = 0;
                if (mode == 1 && !within)
                    while (skip < next.size() && IsBlank(next[skip]))
                        ++skip;
                const std::u16string between = within ? u"" : mode == 1 ? u" " : mode == 2 ? sep : u"";
                const std::u16string add = between + next.substr(skip);
                const int64_t room = mode == 2 && !sep.empty() ? int64_t(sep.size()) : 0;
                if (int64_t(cur.size() + add.size()) + room > limit) {
                    cut = true;
                    cutAtBreak = !within;
                    break;
                }
                if (k == last)
                    m.end = CPointU{int64_t(cur.size() + between.size()) + std::max<int64_t>(x - int64_t(skip), 0),
                                    record};
                cur += add;
            }
        }
        if (cut && cutAtBreak && mode == 2 && !sep.empty()) {
            if (int64_t(cur.size() + sep.size()) <= limit)
                cur += sep;
            else
                owed = true;
        }
        changed = changed || cut || k > y + 1 || leading;
        // Line last alone in its group keeps its column (behind a separator put in front).
        if (y == last)
            m.end = CPointU{end.x + (leading ? int64_t(sep.size()) : 0), record};
        m.texts.push_back(cur);
        // The record takes the line end of the last line joined into it.
        m.goesOn.push_back(cut || on[size_t(k - 1)]);
        y = k;
    }
    for (y = last + 1; y < int64_t(lines.size()); ++y) {
        m.texts.push_back(lines[size_t(y)]);
        m.goesOn.push_back(on[size_t(y)]);
    }
    m.status = changed ? 0 : 1;
    if (!changed)
        m.end = end;
    return m;
}

std::vector<std::u16string> Original(const std::vector<std::u16string>& lines)
{
    std::vector<std::u16string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.push_back(lines[i] + (i + 1 == lines.size() ? u"" : u"\n"));
    return out;
}

/// Takes the line end after record y away: the line goes on in the next record. The
/// record's text is held first, as an edit would, since stored bytes carry their line end.
void GoOn(CDocCore& doc, int64_t y)
{
    CStrLine* rec = doc.GetStrLine(y);
    ASSERT_NE(EnsureLineCapacity(rec, &doc, rec->GetLength()), nullptr);
    rec->SetLineEnd(LineEndNone);
    rec->MarkEdited(&doc);
}

class JoinStorageTest : public ::testing::TestWithParam<EJoinDoc> {};

std::u16string RandomLine(std::mt19937& rng, EJoinDoc storage)
{
    static const char16_t Wide[] = {u'a', u'b', u'c', u' ', u'\t', 0x3000, 0x4E2D, 0xE9};
    static const char16_t Narrow[] = {u'a', u'b', u'c', u' ', u'\t', 0xE9};
    const bool narrow = storage == EJoinDoc::Latin1;
    const char16_t* units = narrow ? Narrow : Wide;
    const size_t count = narrow ? std::size(Narrow) : std::size(Wide);
    std::u16string line;
    const int kind = int(rng() % 6);
    if (kind == 0)
        return line;  // a paragraph break
    const size_t n = rng() % (kind == 5 ? 40 : 12);
    for (size_t i = 0; i < n; ++i)
        line += units[rng() % count];
    return line;
}

/// Seeded documents and requests in every mode against the model: text, line ends, end
/// point, status; Undo restores the original, Redo the join; the modified flag follows.
/// With chains some records go on in the next one; redoOverChains checks Redo in those
/// rounds too.
void ModelRounds(EJoinDoc storage, bool chains, bool redoOverChains)
{
    const CWholeLastLine whole;
    const uint32_t seed = 20261229u + uint32_t(storage) * 7919u + (chains ? 104729u : 0u);
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::u16string seps[] = {u"", u", ", u"|"};
    for (int round = 0; round < 120; ++round) {
        std::vector<std::u16string> lines(2 + rng() % 9);
        for (std::u16string& line : lines)
            line = RandomLine(rng, storage);
        const uint32_t mode = rng() % 3;
        const std::u16string sep = mode == 2 ? seps[rng() % 3] : u"";
        const int64_t first = int64_t(rng() % (lines.size() - 1));
        const int64_t last = first + 1 + int64_t(rng() % (lines.size() - 1 - size_t(first)));
        const CPointU end{int64_t(rng() % (lines[size_t(last)].size() + 1)), last};
        SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(mode));
        // Some records go on in the next one (no line end after them), as a long line
        // split into records does.
        std::vector<bool> on(lines.size(), false);
        if (chains)
            for (size_t y = 0; y + 1 < lines.size(); ++y)
                on[y] = rng() % 5 == 0;
        const bool chained = std::find(on.begin(), on.end(), true) != on.end();
        CJoinDoc d;
        ASSERT_TRUE(d.Open(storage, lines));
        for (size_t y = 0; y < on.size(); ++y)
            if (on[y])
                GoOn(d.doc(), int64_t(y));
        d.doc().m_bModified = 0;
        const std::u16string original = Concat(Shown(d.doc()));
        d.tuning.m_nMaxJoinedUnits = 64;
        const CModel model = JoinModel(lines, first, end, mode, sep, 64, on);
        CPointU at = end;
        ASSERT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, first}, at, mode, sep), model.status);
        ASSERT_EQ(Shown(d.doc()), model.Lines());
        EXPECT_EQ(at.x, model.end.x);
        EXPECT_EQ(at.y, model.end.y);
        EXPECT_EQ(d.doc().m_bModified != 0, model.status == 0);
        if (model.status != 0)
            continue;
        // The end names the same text position: what follows it is what followed it.
        const std::u16string& lastLine = lines[size_t(last)];
        size_t skip = 0;
        if (mode == 1 && !on[size_t(last - 1)])
            while (skip < lastLine.size() && IsBlank(lastLine[skip]))
                ++skip;
        const size_t from = std::max<size_t>(size_t(end.x), skip);
        if (size_t(end.x) >= skip) {
            EXPECT_EQ(model.texts[size_t(at.y)].substr(size_t(at.x)).substr(0, lastLine.size() - from),
                      lastLine.substr(from));
        }
        ASSERT_TRUE(UndoOnce(d.doc(), false));
        // Records that went on may come back as one: the text is the same.
        if (!chained)
            EXPECT_EQ(Shown(d.doc()), Original(lines));
        else
            EXPECT_EQ(Concat(Shown(d.doc())), original);
        EXPECT_FALSE(UndoOnce(d.doc(), false)) << "one step";
        // Redo puts the joined text back as text: a record that went on in the next one
        // may come back as one record, the same logical line.
        if (chained && !redoOverChains)
            continue;
        ASSERT_TRUE(UndoOnce(d.doc(), true));
        EXPECT_EQ(Concat(Shown(d.doc())), Concat(model.Lines()));
    }
}

TEST_P(JoinStorageTest, EveryModeEqualsTheModelAndUndoes)
{
    ModelRounds(GetParam(), false, false);
}

// Records that go on in the next one (a long line split into records) are one line: the
// join puts nothing between them and drops no blank there.
TEST_P(JoinStorageTest, RecordsThatGoOnAreOneLineInEveryMode)
{
    ModelRounds(GetParam(), true, false);
}

// Redo of a join over records that go on gives the join back, also where the join starts
// on an empty record that goes on, or where the undo puts such records back as one.
TEST_P(JoinStorageTest, RedoOverRecordsThatGoOnGivesTheJoinBack)
{
    ModelRounds(GetParam(), true, true);
}

struct CEdgeCase {
    const char* name;
    std::vector<std::u16string> before;
    uint32_t mode;
    std::u16string sep;
    int64_t limit;
    CPointU end;
    ov::HRESULT status;
    std::vector<std::u16string> after;  // with line ends
    CPointU endAfter;
    /// Records that go on in the next one (no line end after them) before the join.
    std::vector<int64_t> goesOn = {};
};


// The edge cases, each in every storage.
TEST_P(JoinStorageTest, EdgeCases)
{
    const CWholeLastLine whole;
    const int64_t big = 0x3FFFFFF;
    const CEdgeCase cases[] = {
        {"runs_with_a_paragraph_break", {u"ab", u"cd", u"", u"ef", u"gh"}, 0, u"", big, {1, 4}, 0,
         {u"abcd\n", u"\n", u"efgh"}, {3, 2}},
        {"leading_blanks_become_one_space", {u"ab", u"  cd"}, 1, u"", big, {2, 1}, 0, {u"ab cd"}, {3, 0}},
        {"a_line_of_blanks_adds_one_space", {u"ab", u" \t", u"cd"}, 1, u"", big, {1, 2}, 0, {u"ab  cd"}, {5, 0}},
        {"an_end_in_the_blanks_stays_before_the_text", {u"a", u"     b"}, 1, u"", big, {0, 1}, 0, {u"a b"}, {2, 0}},
        {"nothing_to_join", {u"ab", u"", u"cd"}, 0, u"", big, {1, 2}, 1, {u"ab\n", u"\n", u"cd"}, {1, 2}},
        {"an_empty_last_line_is_not_joined", {u"ab", u"cd", u""}, 0, u"", big, {0, 2}, 0, {u"abcd\n", u""},
         {0, 1}},
        {"separator_with_an_empty_line", {u"a", u"", u"b"}, 2, u", ", big, {1, 2}, 0, {u"a, , b"}, {6, 0}},
        {"no_separator_empty_lines_vanish", {u"a", u"", u"b", u"c"}, 2, u"", big, {1, 3}, 0, {u"abc"}, {3, 0}},
        {"a_run_past_the_limit_goes_on_in_the_next_record", {u"abcd", u"efg", u"h"}, 0, u"", 6, {1, 2}, 0,
         {u"abcd", u"efgh"}, {4, 1}},
        {"spaced_cut_keeps_the_blanks", {u"abcd", u"  efg"}, 1, u"", 6, {3, 1}, 0, {u"abcd", u"  efg"}, {3, 1}},
        {"separated_cut_ends_with_the_separator", {u"abc", u"de", u"f"}, 2, u",", 6, {1, 2}, 0,
         {u"abc,", u"de,f"}, {4, 1}},
        {"a_group_inside_the_document", {u"x", u"", u"ab", u"cd", u"", u"y"}, 0, u"", big, {2, 3}, 0,
         {u"x\n", u"\n", u"abcd\n", u"\n", u"y"}, {4, 2}},
        // A record with no line end after it is no line break: one line goes on there.
        {"spaced_a_record_that_goes_on_gets_no_space", {u"ab", u"  cd", u"ef"}, 1, u"", big, {1, 2}, 0,
         {u"ab  cd ef"}, {8, 0}, {0}},
        {"spaced_the_blanks_after_a_record_that_goes_on_stay", {u"ab", u"cd", u" \tef"}, 1, u"", big, {3, 2}, 0,
         {u"ab cd \tef"}, {8, 0}, {1}},
        {"separated_a_record_that_goes_on_gets_no_separator", {u"ab", u"cd", u"ef"}, 2, u", ", big, {1, 2}, 0,
         {u"abcd, ef"}, {7, 0}, {0}},
        {"every_line_a_record_that_goes_on", {u"ab", u"", u"cd"}, 2, u"|", big, {0, 2}, 0, {u"ab|cd"}, {3, 0},
         {0}},
        {"runs_a_record_that_goes_on", {u"ab", u"cd", u"ef"}, 0, u"", big, {2, 2}, 0, {u"abcdef"}, {6, 0}, {1}},
        {"separated_cut_inside_a_line_adds_no_separator", {u"abcd", u"efg", u"h"}, 2, u",", 6, {1, 2}, 0,
         {u"abcd", u"efg,h"}, {5, 1}, {0}},
        // Mode 2 never makes a record longer than the limit: a separator with no room at the
        // end of the cut record goes in front of the next one.
        {"separated_cut_with_no_room_puts_the_separator_in_front", {u"abcdef", u"x"}, 2, u", ", 6, {1, 1}, 0,
         {u"abcdef", u", x"}, {3, 1}},
        {"separated_cut_with_no_room_then_more_lines", {u"abcde", u"x", u"y"}, 2, u", ", 6, {1, 2}, 0,
         {u"abcde", u", x, ", u"y"}, {1, 2}},
        {"a_separator_longer_than_the_limit_is_refused", {u"a", u"b"}, 2, u"|||", 2, {1, 1},
         ov::HRESULT(0xA0000035u), {u"a\n", u"b"}, {1, 1}},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CJoinDoc d;
        ASSERT_TRUE(d.Open(GetParam(), c.before));
        for (const int64_t y : c.goesOn)
            GoOn(d.doc(), y);
        const std::u16string original = Concat(Shown(d.doc()));
        d.tuning.m_nMaxJoinedUnits = c.limit;
        CPointU at = c.end;
        const int64_t first = c.name == std::string("a_group_inside_the_document") ? 2 : 0;
        EXPECT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, first}, at, c.mode, c.sep), c.status);
        EXPECT_EQ(Shown(d.doc()), c.after);
        EXPECT_EQ(at.x, c.endAfter.x);
        EXPECT_EQ(at.y, c.endAfter.y);
        for (const std::u16string& line : Shown(d.doc()))
            EXPECT_LE(int64_t(line.size() - (!line.empty() && line.back() == u'\n')), c.limit) << "a record past the limit";
        if (c.status == 0) {
            ASSERT_TRUE(UndoOnce(d.doc(), false));
            // Undo gives the text back; records that went on may come back as one.
            if (c.goesOn.empty())
                EXPECT_EQ(Shown(d.doc()), Original(c.before));
            else
                EXPECT_EQ(Concat(Shown(d.doc())), original);
        } else {
            EXPECT_FALSE(UndoOnce(d.doc(), false)) << "nothing recorded";
        }
    }
}

struct CLineEndCase {
    const char* name;
    std::u16string before;
    uint32_t mode;
    CPointU end;
    std::u16string after;
};

// Line ends other than LF, and U+0000 inside a line: the joined record takes the line end
// of the last line joined into it, a zero unit is text, and Undo gives every line end
// back; Redo gives the join again.
TEST_P(JoinStorageTest, LineEndsAndZeroUnitsThroughJoinUndoAndRedo)
{
    const CWholeLastLine whole;
    const CLineEndCase cases[] = {
        {"crlf_then_cr_then_lf", u"ab\r\ncd\ref\n\ngh", 0, {2, 2}, u"abcdef\n\ngh"},
        {"the_last_line_joined_gives_crlf", u"ab\ncd\r\n\ngh", 0, {2, 1}, u"abcd\r\n\ngh"},
        {"cr_line_ends_spaced", u"ab\r  cd\rx", 1, {1, 2}, u"ab cd x"},
        {"every_line_with_a_separator", u"a\r\n\rb\n", 2, {1, 2}, u"a||b\n"},
    };
    for (const CLineEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        CJoinDoc d;
        ASSERT_TRUE(d.OpenText(GetParam(), c.before));
        CPointU at = c.end;
        ASSERT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 0}, at, c.mode, c.mode == 2 ? u"|" : u""), 0);
        EXPECT_EQ(Concat(Shown(d.doc())), c.after);
        ASSERT_TRUE(UndoOnce(d.doc(), false));
        EXPECT_EQ(Concat(Shown(d.doc())), c.before);
        ASSERT_TRUE(UndoOnce(d.doc(), true));
        EXPECT_EQ(Concat(Shown(d.doc())), c.after);
    }
    // A zero unit inside a line is text (the lines' lengths tell it: the text helpers
    // read up to it).
    CJoinDoc d;
    ASSERT_TRUE(d.OpenText(GetParam(), std::u16string(u"a\0b\r\ncd\0\nef", 11)));
    CPointU at{2, 2};
    ASSERT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 0}, at, 0, u""), 0);
    EXPECT_EQ(d.doc().GetLogicalLines(), 1);
    EXPECT_EQ(d.doc().GetLineLength(0, true), 8);
    EXPECT_EQ(at.x, 8);
}

// Undo of a join over lines holding U+0000 gives the lines back whole (the undo text
// keeps its length: a zero unit is not its end).
TEST_P(JoinStorageTest, UndoGivesLinesWithZeroUnitsBackWhole)
{
    const CWholeLastLine whole;
    CJoinDoc d;
    ASSERT_TRUE(d.OpenText(GetParam(), std::u16string(u"a\0b\r\ncd\0\nef", 11)));
    CPointU at{2, 2};
    ASSERT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 0}, at, 0, u""), 0);
    ASSERT_TRUE(UndoOnce(d.doc(), false));
    ASSERT_EQ(d.doc().GetLogicalLines(), 3);
    EXPECT_EQ(d.doc().GetLineLength(0, true), 3);
    EXPECT_EQ(d.doc().GetLineLength(1, true), 3);
    EXPECT_EQ(d.doc().GetLineLength(2, true), 2);
}

INSTANTIATE_TEST_SUITE_P(Storages, JoinStorageTest, ::testing::ValuesIn(AllJoinDocs),
                         [](const auto& info) { return JoinDocName(info.param); });

// In a narrowed document the bottom of the range moves up by the lines the join took out
// above it, group by group; a bound above the joined lines stays.
TEST_P(JoinStorageTest, TheNarrowedRangeFollowsTheLinesTakenOut)
{
    const CWholeLastLine whole;
    CJoinDoc d;
    ASSERT_TRUE(d.Open(GetParam(), {u"top", u"a", u"b", u"", u"c", u"d", u"e", u"x", u"y"}));
    d.doc().m_nRestrictTop = 0;
    d.doc().m_nRestrictBottom = 8;
    CPointU at{1, 6};
    ASSERT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 1}, at, 0, u""), 0);
    EXPECT_EQ(Shown(d.doc()), (std::vector<std::u16string>{u"top\n", u"ab\n", u"\n", u"cde\n", u"x\n", u"y"}));
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 3);
    EXPECT_EQ(d.doc().m_nRestrictTop, 0);
    EXPECT_EQ(d.doc().m_nRestrictBottom, 5);
}

struct CFaultCase {
    const char* name;
    int64_t failRead, shortRead, failGrowth;
    uint32_t mode;
    ov::HRESULT status;
    std::vector<std::u16string> after;
};

class JoinFaultTest : public ::testing::TestWithParam<EJoinDoc> {};

// A read that fails or hands back fewer units, or a line that cannot grow: the group it
// belongs to is unchanged, the groups before stay joined with their undo step, and Undo
// gives the original.
TEST_P(JoinFaultTest, TheFailingGroupIsUnchangedAndTheJoinedOnesUndo)
{
    const CWholeLastLine whole;
    const std::vector<std::u16string> before = {u"a1", u"a2", u"", u"b1", u"b2", u"b3", u"", u"c1", u"c2"};
    const CFaultCase cases[] = {
        {"read_fails_in_the_last_group", 8, -1, -1, 0, ov::E_FAIL,
         {u"a1a2\n", u"\n", u"b1b2b3\n", u"\n", u"c1\n", u"c2"}},
        {"read_fails_in_the_middle_of_a_group", 4, -1, -1, 1, ov::E_FAIL,
         {u"a1 a2\n", u"\n", u"b1\n", u"b2\n", u"b3\n", u"\n", u"c1\n", u"c2"}},
        {"read_fails_in_the_first_group", 1, -1, -1, 0, ov::E_FAIL, Original(before)},
        {"short_read", -1, 5, -1, 0, ov::E_FAIL, {u"a1a2\n", u"\n", u"b1\n", u"b2\n", u"b3\n", u"\n", u"c1\n", u"c2"}},
        {"short_read_joining_every_line", -1, 5, -1, 2, ov::E_FAIL, Original(before)},
        {"a_line_that_cannot_grow", -1, -1, 7, 0, ov::E_OUTOFMEMORY,
         {u"a1a2\n", u"\n", u"b1b2b3\n", u"\n", u"c1\n", u"c2"}},
    };
    for (const CFaultCase& c : cases) {
        if (GetParam() == EJoinDoc::Memory && (c.failRead >= 0 || c.shortRead >= 0))
            continue;  // lines in memory are never read
        // Decoded bytes of a counted page have no length to check a read against: there
        // the loader's own failure is the one a join sees.
        if (GetParam() == EJoinDoc::Utf8 && c.shortRead >= 0)
            continue;
        SCOPED_TRACE(c.name);
        CJoinDoc d;
        ASSERT_TRUE(d.Open(GetParam(), before));
        d.tuning.m_nFailJoinReadLine = c.failRead;
        d.tuning.m_nShortJoinReadLine = c.shortRead;
        d.tuning.m_nFailGrowthLine = c.failGrowth;
        CPointU at{2, 8};
        EXPECT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 0}, at, c.mode, u""), c.status);
        EXPECT_EQ(Shown(d.doc()), c.after);
        const bool changed = c.after != Original(before);
        EXPECT_EQ(d.doc().m_bModified != 0, changed);
        EXPECT_EQ(UndoOnce(d.doc(), false), changed);
        EXPECT_EQ(Shown(d.doc()), Original(before));
        if (changed) {
            ASSERT_TRUE(UndoOnce(d.doc(), true));
            EXPECT_EQ(Shown(d.doc()), c.after);
        }
    }
}

/// Another program rewrites the file: its time of change moves (the bytes stay, so what
/// the document shows can still be compared).
void RewriteOnDisk(const std::string& path)
{
    const timespec times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// The storages that read lines from the file the document was opened from.
constexpr EJoinDoc InPlaceJoinDocs[] = {EJoinDoc::Utf16Le, EJoinDoc::Utf16Be, EJoinDoc::Latin1, EJoinDoc::Utf8};

class JoinChangedFileTest : public ::testing::TestWithParam<EJoinDoc> {};

struct CChangedFileCase {
    const char* name;
    int64_t atGroup;  // the group's first line when the file changes; -1 before the join
    uint32_t mode;
    std::vector<std::u16string> after;
};

// The file the lines are read from changes under the editor: before the join nothing
// changes (no undo copy is taken from it); before a group's write the join stops there
// with 0x8007001E, the groups before stay joined with their undo step, the rest is as it
// was.
TEST_P(JoinChangedFileTest, AFileChangedUnderTheEditorStopsTheJoinBeforeTheGroup)
{
    const CWholeLastLine whole;
    const std::vector<std::u16string> before = {u"a1", u"a2", u"", u"b1", u"b2", u"b3", u"", u"c1", u"c2"};
    const CChangedFileCase cases[] = {
        {"before_the_join", -1, 0, Original(before)},
        {"before_the_first_group", 0, 0, Original(before)},
        {"before_the_second_group", 3, 0, {u"a1a2\n", u"\n", u"b1\n", u"b2\n", u"b3\n", u"\n", u"c1\n", u"c2"}},
        {"before_the_last_group_spaced", 7, 1, {u"a1 a2\n", u"\n", u"b1 b2 b3\n", u"\n", u"c1\n", u"c2"}},
        {"before_the_second_group_spaced", 3, 1, {u"a1 a2\n", u"\n", u"b1\n", u"b2\n", u"b3\n", u"\n", u"c1\n", u"c2"}},
        {"before_the_last_group", 7, 0, {u"a1a2\n", u"\n", u"b1b2b3\n", u"\n", u"c1\n", u"c2"}},
        {"joining_every_line", 0, 2, Original(before)},
    };
    struct CWhen {
        int64_t line;
        std::string path;
        static void Hook(void* context, int64_t line)
        {
            auto* when = static_cast<CWhen*>(context);
            if (line == when->line) {
                RewriteOnDisk(when->path);
                when->line = -2;
            }
        }
    };
    for (const CChangedFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        CJoinDoc d;
        ASSERT_TRUE(d.Open(GetParam(), before));
        CWhen when{c.atGroup, d.path()};
        struct stat info {};
        ASSERT_EQ(::stat(d.path().c_str(), &info), 0);
        const timespec opened[2] = {info.st_atim, info.st_mtim};
        d.tuning.m_pfnJoinGroupRead = &CWhen::Hook;
        d.tuning.m_pJoinGroupReadContext = &when;
        if (c.atGroup < 0)
            RewriteOnDisk(d.path());
        CPointU at{2, 8};
        EXPECT_EQ(d.doc().DeleteCrWrapLogical(CPointU{0, 0}, at, c.mode, u""), ov::HRESULT(0x8007001Eu));
        EXPECT_EQ(Shown(d.doc()), c.after);
        const bool changed = c.after != Original(before);
        EXPECT_EQ(d.doc().m_bModified != 0, changed);
        EXPECT_EQ(d.doc().m_UndoList.Empty(), !changed) << "what was joined has its undo step";
        if (changed) {
            // The step is whole: with the file as it was opened again, it gives the
            // original back (while the file is changed nothing may read it, Undo neither).
            EXPECT_EQ(Shown(d.doc()), c.after);
            ASSERT_EQ(::utimensat(AT_FDCWD, d.path().c_str(), opened, 0), 0);
        }
        EXPECT_EQ(UndoOnce(d.doc(), false), changed);
        EXPECT_EQ(Shown(d.doc()), Original(before));
        if (changed) {
            ASSERT_TRUE(UndoOnce(d.doc(), true));
            EXPECT_EQ(Shown(d.doc()), c.after);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, JoinFaultTest, ::testing::ValuesIn(AllJoinDocs),
                         [](const auto& info) { return JoinDocName(info.param); });
INSTANTIATE_TEST_SUITE_P(InPlaceStorages, JoinChangedFileTest, ::testing::ValuesIn(InPlaceJoinDocs),
                         [](const auto& info) { return JoinDocName(info.param); });

}  // namespace
