// The plain-string scan loops over lines read in place from files (UTF-8, UTF-16 LE and BE,
// a single-byte and a double-byte page) and over lines kept in the temporary line file,
// against the loops over the same text held in memory: every one of the 32 members,
// seeded documents and find texts, stepping through the matches from random starts. Also
// the faults of lines that cannot be read.

#include "core/document/find/find_args.h"
#include "core/document/find/line_loaders.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/num_range.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/text/hostile_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using find_model::CFindDoc;
using find_model::CResult;

/// How the text reaches the searched document.
enum class EFileKind { TempFile, Utf8, Utf16Le, Utf16Be, SingleByte, DoubleByte };
// Listed in the order of the enumerators. FileKindName indexes its table by the enumerator's
// value, so a new kind needs an entry here, a name at the same place there, and a branch in Bytes
// and CodePage.
constexpr EFileKind AllFileKinds[] = {EFileKind::TempFile, EFileKind::Utf8,       EFileKind::Utf16Le,
                                      EFileKind::Utf16Be,  EFileKind::SingleByte, EFileKind::DoubleByte};
const char* FileKindName(EFileKind kind)
{
    // These become part of the names of parameterised tests, where GoogleTest accepts only
    // letters, digits and underscores. That is why the pages are written without a hyphen.
    static const char* const Names[] = {"TempFile", "Utf8", "Utf16Le", "Utf16Be", "Cp1252", "ShiftJis"};
    return Names[int(kind)];
}

// The pieces that seeded lines are built from: case pairs inside the Basic Multilingual Plane (é
// and É) and outside it (U+10428 and U+10400), a surrogate pair without case, a letter with a
// combining accent, and a space, an underscore and a full stop to vary the word boundaries.
const std::u16string Tokens[] = {u"a",  u"b",          u"A",          u"B",          u"\u00E9", u"\u00C9",
                                 u"\u4E2D", u"\U0001F600", u"\U00010428", u"\U00010400", u"e\u0301", u" ",
                                 u"_",  u".",          u"ab",         u"AB"};

// A lone CR before an empty line that ends in LF reads as one CRLF, so a seeded text can have
// fewer lines than were drawn. The line count is therefore taken from the filled document, not
// from the draw.
const char16_t* const Newlines[] = {u"\r\n", u"\r", u"\n"};

/// The text as the kind can store it: units the page lacks become 'x'.
std::u16string Storable(EFileKind kind, std::u16string text)
{
    // The replacement goes unit by unit, so the length never changes: U+1F600 is two surrogates
    // and becomes "xx" on either byte page.
    for (char16_t& c : text) {
        // Page 1252 agrees with Unicode from 0xA0 to 0xFF, but gives 0x80 to 0x9F other characters
        // (0x80 is the euro sign). Bytes writes a unit as the byte of the same value, so units in
        // that gap would come back changed.
        if (kind == EFileKind::SingleByte && (c > 0xFF || (c >= 0x80 && c < 0xA0)))
            c = u'x';
        // U+4E2D is the one character above ASCII for which Bytes has a double-byte form, so
        // whatever else lies at 0x80 or above has to go.
        if (kind == EFileKind::DoubleByte && c >= 0x80 && c != u'\u4E2D')
            c = u'x';
    }
    return text;
}

// Encodes text for writing to the test file. For the two byte pages the text must have passed
// through Storable, because char(c) keeps just the low byte of a unit. TempFile yields an empty
// string; Fill handles that kind before it gets here.
std::string Bytes(EFileKind kind, const std::u16string& text)
{
    std::string out;
    switch (kind) {
    case EFileKind::Utf8:
        return ToUtf8Bytes(text);
    case EFileKind::Utf16Le:
        return ToUtf16LeBytes(text);
    case EFileKind::Utf16Be:
        // High byte first, one unit at a time. A surrogate pair keeps its order: U+1F600 is D83D
        // DE00 and is written as D8 3D DE 00.
        for (char16_t c : text) {
            out += char(c >> 8);
            out += char(c & 0xFF);
        }
        return out;
    case EFileKind::SingleByte:
        for (char16_t c : text)
            out += char(c);
        return out;
    case EFileKind::DoubleByte:
        for (char16_t c : text) {
            // One unit becomes two bytes, so columns and byte offsets drift apart: "a", U+4E2D,
            // "b" is three units but four bytes.
            if (c == u'\u4E2D')
                out += "\x92\x86";
            else
                out += char(c);
        }
        return out;
    case EFileKind::TempFile:
        break;
    }
    return out;
}

// The page under which LoadLinesInPlace is to read what Bytes wrote; the two functions must agree
// for every kind stored in place. The default serves Utf8, and Fill does not ask for TempFile.
uint32_t CodePage(EFileKind kind)
{
    switch (kind) {
    case EFileKind::Utf16Le: return 65537;
    case EFileKind::Utf16Be: return 65538;
    case EFileKind::SingleByte: return 1252;
    case EFileKind::DoubleByte: return 932;
    default: return 65001;
    }
}

/// Fills doc with text stored as kind; false when that storage could not be set up.
bool Fill(CFindDoc& doc, EFileKind kind, const std::u16string& text, std::unique_ptr<CTempTestFile>& file)
{
    // The temporary line file is filled by the shared helper. The other kinds are written out
    // encoded and then opened in place.
    if (kind == EFileKind::TempFile)
        return FillDocument(doc, EDocStorage::TempFile, text, file);
    // The caller owns the file through this pointer and must keep it while doc is searched, since
    // the lines are read from it on demand.
    file = std::make_unique<CTempTestFile>(Bytes(kind, text));
    if (ov::Failed(LoadLinesInPlace(doc, file->Path(), CodePage(kind))))
        return false;
    // The loaded document is put in a plain starting state: not modified, with the view set over
    // all its lines.
    doc.m_bModified = 0;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    return true;
}

// Five yes/no choices give the 32 members. MemberOf fills the struct by position, so the order of
// the fields has to match the order of the bits there.
struct CMember {
    bool matchCase, forward, visible, sel, multiLine;
};

// Unpacks the test parameter, lowest bit first. Index 13 is binary 01101: matchCase, visible and
// sel are set, forward and multiLine are not, which MemberName spells
// "Case_Prev_Visible_Sel_Lines".
CMember MemberOf(int index)
{
    return CMember{(index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0, (index & 16) != 0};
}

// The part before the first underscore is the case choice. The regular expression suite cuts the
// name at that underscore to put its own word there, so the case part has to stay first and free
// of underscores.
std::string MemberName(int index)
{
    const CMember m = MemberOf(index);
    return std::string(m.matchCase ? "Case" : "NoCase") + (m.forward ? "_Next" : "_Prev") +
           (m.visible ? "_Visible" : "_All") + (m.sel ? "_Sel" : "_Doc") + (m.multiLine ? "_MultiLine" : "_Lines");
}

// One find request, run unchanged on both documents. While stepping, the test moves start and sets
// skip; the find text, flags, span and selection stay as drawn.
struct CQuery {
    std::u16string find;
    uint64_t flags = 0;
    int span = 0;
    bool skip = false, box = false;
    CPointU start, selStart, selEnd;
};

// Runs a plain find: the regular expression and number range arguments are null, so finds of those
// kinds make their own call. The outcome is the status with both ends of the match; the match
// pointer and its length are received but not compared.
CResult RunFind(CFindDoc& doc, const CQuery& q)
{
    // The call takes these two by reference, as selection on the way in and match on the way out.
    // Working on copies leaves q intact for the run on the second document.
    CPointU fs = q.selStart, fe = q.selEnd;
    std::u16string replaced;
    const char16_t* match = nullptr;
    int matchLen = -1;
    const uint32_t status =
        uint32_t(doc.FindStringLogical(q.find.c_str(), q.start, fs, fe, q.skip, q.flags, replaced, nullptr, nullptr,
                                       nullptr, q.span, false, q.box, &match, &matchLen, 0, nullptr));
    return CResult{status, fs, fe};
}

/// The two documents of one seed: the text held in memory and stored as kind, with the
/// same lines hidden when visible.
struct CDocPair {
    // mem is the model and filed the document under test.
    CFindDoc mem, filed;
    // FillDocument takes a file holder whatever the storage, so the in-memory document gets one of
    // its own.
    std::unique_ptr<CTempTestFile> none, file;
    std::u16string text;
    int64_t lines = 0;
};

// Builds both documents from one random text. The assertions in here leave only this function, so
// callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well. The token array is a
// parameter so that the number range test can bring its own pieces.
template <size_t N>
void MakeDocs(EFileKind kind, bool visible, std::mt19937& rng, CDocPair& d, const std::u16string (&tokens)[N])
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One to nine lines of up to seven tokens. A single line without tokens and without a break
    // leaves the text empty, which callers must allow for before cutting a find text from it.
    for (int lines = pick(1, 9); lines > 0; --lines) {
        for (int k = pick(0, 7); k > 0; --k)
            d.text += tokens[pick(0, int(N) - 1)];
        // Every line but the last gets a break; the last gets one in a quarter of the draws, so
        // documents with and without a closing line end both occur.
        if (lines > 1 || pick(0, 3) == 0)
            d.text += std::u16string(Newlines[pick(0, 2)]);
    }
    // Done before either document is filled, so both hold the same units and the file kind loses
    // nothing in encoding.
    d.text = Storable(kind, d.text);
    ASSERT_TRUE(FillDocument(d.mem, EDocStorage::Memory, d.text, d.none));
    ASSERT_TRUE(Fill(d.filed, kind, d.text, d.file)) << FileKindName(kind);
    // The loops below address both documents by the same row, which needs equal line counts.
    ASSERT_EQ(d.mem.GetLineCount(), d.filed.GetLineCount()) << "\"" << UnitEscaped(d.text) << "\"";
    d.lines = d.mem.GetLineCount();
    // Every other seed runs the whole-document loops with the candidate jump at every line,
    // which over the stored document reads its lines through the pre-scan's contexts.
    if (pick(0, 1)) {
        // Both documents get the same tuning, so a difference in results comes down to how the
        // lines are stored.
        for (CFindDoc* doc : {&d.mem, &d.filed}) {
            doc->m_findTuning.m_nJumpEvery = 0;
            doc->m_findTuning.m_nJumpMinLines = 1;
        }
    }
    if (visible) {
        // One draw per line decides for both documents, hiding about three lines in ten. A seed
        // may hide none or all of them.
        for (int64_t y = 0; y < d.lines; ++y)
            if (pick(0, 9) < 3) {
                d.mem.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
                d.filed.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            }
        // The filter is put in force even when the draws hid no line, so the visible members
        // always run with a filter.
        SetFilterInForce(d.mem, true);
        SetFilterInForce(d.filed, true);
    }
}

/// Several threads for the run of one test, so the candidate pre-scan may run.
class CThreadsForTest {
public:
    // The limit is a global of the process. Held as a fixture member, this object sets it before
    // the test body and puts the old value back afterwards, also when an assertion leaves the body
    // early.
    CThreadsForTest() : m_nSaved(g_nMaxThread) { g_nMaxThread = 4; }
    ~CThreadsForTest() { g_nMaxThread = m_nSaved; }

private:
    int m_nSaved;
};

// The parameter is the storage kind together with the member index that MemberOf unpacks.
class ScanFileBackedTest : public testing::TestWithParam<std::tuple<EFileKind, int>> {
    CThreadsForTest m_threads;
};

// For each seed both documents are asked the same ten queries and must answer alike at every step.
// The memory answer is the expected one, so no expected positions are written down.
TEST_P(ScanFileBackedTest, GivesTheInMemoryResult)
{
    const EFileKind kind = std::get<0>(GetParam());
    const CMember member = MemberOf(std::get<1>(GetParam()));
    int found = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // Each pairing of seed, member and kind gets its own random sequence: index * 31 + kind is
        // at most 31 * 31 + 5 = 966, below the step of 977 between seeds. A failure can be
        // repeated from the test name and the seed in the message.
        std::mt19937 rng(seed * 977 + uint32_t(std::get<1>(GetParam())) * 31 + uint32_t(kind));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CDocPair d;
        ASSERT_NO_FATAL_FAILURE(MakeDocs(kind, member.visible, rng, d, Tokens)) << "seed " << seed;
        CFindDoc& mem = d.mem;
        CFindDoc& filed = d.filed;
        const std::u16string& text = d.text;
        const int64_t lines = d.lines;
        for (int query = 0; query < 10; ++query) {
            CQuery q;
            const int at = text.empty() ? 0 : pick(0, int(text.size()) - 1);
            // Nine finds in ten are cut from the text itself, so most have something to match. The
            // cut ignores character borders: it may start in the middle of a surrogate pair or of
            // a CRLF, and near the end of the text it comes out shorter than drawn.
            q.find = text.empty() || pick(0, 9) == 0 ? std::u16string(u"a") : text.substr(size_t(at), size_t(pick(1, 5)));
            // A find that ignores case is handed its text already in lower case; the conversion
            // works in place.
            if (!member.matchCase)
                MakeLowerFast(q.find.data(), q.find.data(), long(q.find.size()));
            // For members that work line by line, half of the cuts holding a break are reduced to
            // a bare line feed, so finding just a line end is tried more often.
            if (!member.multiLine && q.find.find_first_of(u"\r\n") != std::u16string::npos && pick(0, 1))
                q.find = u"\n";
            // A CRLF counts once, at its LF; a CR counts when no LF follows it. "a\r\nb\r" has two
            // breaks: the LF at index 2 and the final CR.
            int breaks = 0;
            for (size_t i = 0; i < q.find.size(); ++i)
                if (q.find[i] == u'\n' || (q.find[i] == u'\r' && (i + 1 >= q.find.size() || q.find[i + 1] != u'\n')))
                    ++breaks;
            // One query in five gets a span one larger than its breaks call for, so the answer
            // must agree for a generous span too.
            q.span = breaks + (pick(0, 4) == 0 ? 1 : 0);
            // The member fixes direction, case, selection and whether a multi-line flag is
            // present. Which of the two multi-line flags it is, whole words and wrapping are left
            // to chance.
            q.flags = (member.forward ? ovFindNext : 0) | (member.matchCase ? ovFindReplaceCase : 0) |
                      (member.sel ? ovFindReplaceSelOnly : 0) |
                      (member.multiLine ? (pick(0, 1) ? ovFindReplaceEmbeddedNL : ovExFindSeparateCRLF) : 0) |
                      (pick(0, 2) == 0 ? ovFindReplaceOnlyWord : 0) | (pick(0, 1) ? ovFindAround : 0);
            q.skip = pick(0, 2) == 0;
            auto position = [&] {
                // The row exists, but the column may lie past the end of its line: column 9 is
                // possible on an empty line.
                const int64_t y = pick(0, int(lines) - 1);
                return CPointU{pick(0, 9), y};
            };
            q.start = position();
            // Both ends are drawn independently, so a selection may be reversed or empty. Without
            // a selection, -7 stands in as a position no line has, which makes it visible whether
            // the find wrote a result.
            q.selStart = member.sel ? position() : CPointU{-7, -7};
            q.selEnd = member.sel ? position() : CPointU{-7, -7};
            q.box = member.sel && pick(0, 3) == 0;
            for (int step = 0; step < 5; ++step) {
                // The run in memory comes first and supplies the expected answer for the stored
                // document.
                const CResult want = RunFind(mem, q);
                const CResult got = RunFind(filed, q);
                ASSERT_TRUE(got == want)
                    << FileKindName(kind) << " seed " << seed << " query " << query << " step " << step << " text \""
                    << UnitEscaped(text) << "\" find \"" << UnitEscaped(q.find) << "\" flags " << q.flags << " span " << q.span
                    << " start (" << q.start.x << "," << q.start.y << ")" << (q.box ? " box" : "") << " sel (" << q.selStart.x << "," << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")\ngot " << got.status << " (" << got.s.x
                    << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ") want " << want.status << " ("
                    << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y << ")";
                // Status 0 means a match. After the comparison both documents agree, so stopping
                // on one status stops for both.
                if (got.status != 0)
                    break;
                ++found;
                // The next step starts at the near end of the match, its start going forward and
                // its end going backward, with skip set so the find can move on from there.
                q.start = member.forward ? got.s : got.e;
                q.skip = true;
            }
        }
    }
    // Two documents that both find nothing also agree. This floor, out of at most 60 * 10 * 5 =
    // 3000 steps, keeps the test from passing on empty answers.
    EXPECT_GT(found, 20) << "the seeds find something";
}

// Six kinds times 32 members make 192 tests, named like "Utf8_Case_Prev_Visible_Sel_Lines".
INSTANTIATE_TEST_SUITE_P(AllMembers, ScanFileBackedTest,
                         testing::Combine(testing::ValuesIn(AllFileKinds), testing::Range(0, 32)),
                         [](const testing::TestParamInfo<std::tuple<EFileKind, int>>& info) {
                             return std::string(FileKindName(std::get<0>(info.param))) + "_" +
                                    MemberName(std::get<1>(info.param));
                         });

// ---- Regular expressions ---------------------------------------------------------------

struct CRegexDeleter {
    // An expression made by NewRegexHost must go back through DeleteRegexHost. unique_ptr skips
    // the deleter for a null pointer, so a failed creation needs no extra care.
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

constexpr uint64_t Ruby = ovExFindRegexOnigmo;
// These are shifted as 64-bit values, because shifting a 32-bit one by 54 or more is undefined.
constexpr uint64_t RegexNoOverlap = uint64_t(1) << 54, RegexLookaround = uint64_t(1) << 55,
                   RegexBol = uint64_t(1) << 57, RegexEol = uint64_t(1) << 58, RegexLower = uint64_t(1) << 61;

// The order matters: the first twelve hold no line break. "x*" can match nothing at all, so empty
// matches are compared as well.
const char16_t* const Patterns[] = {u"a+",      u"b.",     u"[aA]b",  u"\\w+",   u"^a",        u"a$",
                                    u"(a|b)\\s", u"\u00E9|\u4E2D", u"ab?",   u".",       u"\\bB",      u"x*",
                                    u"a\nb",     u"\n",     u"b\r?\n.", u".\n^",   u"\U0001F600"};
// Members without multiLine draw only from this many leading patterns. A new pattern without a
// break goes in front of "a\nb" and raises the number; the last pattern has no break either, but
// sits in the multi-line part.
constexpr int LinePatterns = 12;

class ScanFileBackedRegexTest : public testing::TestWithParam<std::tuple<EFileKind, int>> {
    CThreadsForTest m_threads;
};

// Works like the plain test, with a compiled expression in place of the find text and the flags
// that only expressions have.
TEST_P(ScanFileBackedRegexTest, GivesTheInMemoryResult)
{
    const EFileKind kind = std::get<0>(GetParam());
    // Regular expressions have no match-case axis: bit 0 picks the engine's case instead.
    const CMember member = MemberOf(std::get<1>(GetParam()));
    int found = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The same scheme as in the plain test with a wider step between seeds, so no two runs
        // share a random sequence.
        std::mt19937 rng(seed * 7919 + uint32_t(std::get<1>(GetParam())) * 31 + uint32_t(kind));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CDocPair d;
        ASSERT_NO_FATAL_FAILURE(MakeDocs(kind, member.visible, rng, d, Tokens)) << "seed " << seed;
        for (int query = 0; query < 8; ++query) {
            const int count = member.multiLine ? int(std::size(Patterns)) : LinePatterns;
            const std::u16string pattern = Patterns[pick(0, count - 1)];
            // Lower-cased searching is tried only while the engine respects case, in about one
            // such query in four.
            const bool lower = member.matchCase && pick(0, 3) == 0;
            // One compiled expression serves both documents and all steps of the query, so the two
            // runs cannot differ through compilation.
            CRegexPtr regex(NewRegexHost(Ruby | (member.matchCase ? ovFindReplaceCase : 0), pattern.c_str(), nullptr,
                                         false));
            ASSERT_TRUE(regex) << UnitEscaped(pattern);
            CQuery q;
            q.find = pattern;
            int breaks = 0;
            // Counting line feeds is enough, since each break in the patterns has one: "b\r?\n."
            // counts as one break, its optional CR adding nothing.
            for (char16_t c : pattern)
                breaks += c == u'\n' ? 1 : 0;
            q.span = breaks + (pick(0, 4) == 0 ? 1 : 0);
            q.flags = (member.forward ? ovFindNext : 0) | (member.matchCase ? ovFindReplaceCase : 0) |
                      (member.sel ? ovFindReplaceSelOnly : 0) |
                      (member.multiLine ? (pick(0, 1) ? ovFindReplaceEmbeddedNL : ovExFindSeparateCRLF) : 0) |
                      (pick(0, 1) ? ovFindAround : 0) | (lower ? RegexLower : 0);
            // The line start, line end and look-around flags go only with a selection, each in one
            // query of five. The no-overlap flag goes only with backward finds over the whole
            // document.
            if (member.sel)
                q.flags |= (pick(0, 4) == 0 ? RegexBol : 0) | (pick(0, 4) == 0 ? RegexEol : 0) |
                           (pick(0, 4) == 0 ? RegexLookaround : 0);
            else if (!member.forward && pick(0, 2) == 0)
                q.flags |= RegexNoOverlap;
            q.skip = pick(0, 2) == 0;
            auto position = [&] { return CPointU{pick(0, 9), pick(0, int(d.lines) - 1)}; };
            q.start = position();
            q.selStart = member.sel ? position() : CPointU{-7, -7};
            q.selEnd = member.sel ? position() : CPointU{-7, -7};
            q.box = member.sel && pick(0, 3) == 0;
            for (int step = 0; step < 5; ++step) {
                // The counterpart of RunFind with the expression passed along. It starts from
                // fresh copies of the selection every time, so the order of the two runs has no
                // effect.
                auto run = [&](CFindDoc& doc) {
                    CPointU fs = q.selStart, fe = q.selEnd;
                    std::u16string replaced;
                    const char16_t* match = nullptr;
                    int matchLen = -1;
                    const uint32_t status = uint32_t(
                        doc.FindStringLogical(pattern.c_str(), q.start, fs, fe, q.skip, q.flags, replaced, nullptr,
                                              nullptr, regex.get(), q.span, false, q.box, &match, &matchLen, 0, nullptr));
                    return CResult{status, fs, fe};
                };
                const CResult want = run(d.mem);
                const CResult got = run(d.filed);
                ASSERT_TRUE(got == want)
                    << FileKindName(kind) << " seed " << seed << " query " << query << " step " << step << " text \""
                    << UnitEscaped(d.text) << "\" pattern \"" << UnitEscaped(pattern) << "\" flags 0x" << std::hex << q.flags
                    << std::dec << " span " << q.span << " start (" << q.start.x << "," << q.start.y << ")"
                    << (q.skip ? " skip" : "") << (q.box ? " box" : "") << " sel (" << q.selStart.x << ","
                    << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")\ngot " << got.status << " ("
                    << got.s.x << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ") want " << want.status
                    << " (" << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y << ")";
                if (got.status != 0)
                    break;
                ++found;
                // Stepping follows the plain test: from the match's start going forward, from its
                // end going backward.
                q.start = member.forward ? got.s : got.e;
                q.skip = true;
            }
        }
    }
    EXPECT_GT(found, 20) << "the seeds find something";
}

INSTANTIATE_TEST_SUITE_P(AllMembers, ScanFileBackedRegexTest,
                         testing::Combine(testing::ValuesIn(AllFileKinds), testing::Range(0, 32)),
                         [](const testing::TestParamInfo<std::tuple<EFileKind, int>>& info) {
                             std::string name = MemberName(std::get<1>(info.param));
                             // Swaps the leading case word, so "Case_Next_All_Doc_Lines" becomes
                             // "EngineCase_Next_All_Doc_Lines". Bit 0 still decides which word it
                             // is.
                             name.replace(0, name.find('_'), (std::get<1>(info.param) & 1) ? "EngineCase" : "EngineNoCase");
                             return std::string(FileKindName(std::get<0>(info.param))) + "_" + name;
                         });

// ---- Number ranges ---------------------------------------------------------------------

const std::u16string NumberTokens[] = {u"7",  u"12", u"-3", u"25",    u"1.5",   u"10.0.0.1", u"10.1.2.300", u" ",
                                       u"x",  u",",  u"$",  u"kg",    u"1,234", u"0",        u"19",         u"\u00E9",
                                       u"200", u"\u4E2D"};

// Three choices instead of five, as neither case nor multi-line flags are varied for number
// ranges.
class ScanFileBackedNumRangeTest : public testing::TestWithParam<std::tuple<EFileKind, int>> {};

TEST_P(ScanFileBackedNumRangeTest, GivesTheInMemoryResult)
{
    const EFileKind kind = std::get<0>(GetParam());
    const int index = std::get<1>(GetParam());
    // The bits mean something else here than in MemberOf: index 5 is forward and selection, named
    // "_Next_All_Sel".
    const bool forward = (index & 1) != 0, visible = (index & 2) != 0, sel = (index & 4) != 0;
    int found = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed * 104729 + uint32_t(index) * 31 + uint32_t(kind));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CDocPair d;
        ASSERT_NO_FATAL_FAILURE(MakeDocs(kind, visible, rng, d, NumberTokens)) << "seed " << seed;
        for (int query = 0; query < 8; ++query) {
            CNumRange range;
            // One query in three is an address range, the others are ranges of real numbers.
            if (pick(0, 2) == 0) {
                range.m_bInteger = false;
                range.m_bIPv4 = true;
                range.m_nIPv4Min = pick(0, 1) ? 0 : 10u << 24;
                range.m_nIPv4Max = pick(0, 1) ? UINT32_MAX : (11u << 24) - 1;
            } else {
                // The lower bound is at most 10 and the upper at least 10, so the range is never
                // reversed but may shrink to the single value 10.
                range.SetRealBounds(pick(-5, 10), true, pick(10, 30), pick(0, 2) != 0);
                if (pick(0, 4) == 0)
                    range.m_chGroup = u',';
                if (pick(0, 5) == 0)
                    range.m_sPrefix = u"$";
            }
            CQuery q;
            // The text does not set the bounds; those come from range, which is passed beside it.
            // The variant with a line feed tries a range find whose text contains a break.
            q.find = pick(0, 3) == 0 ? u"10-20\n" : u"10-20";
            q.flags = ovExFindNumberRange | (forward ? ovFindNext : 0) | (sel ? ovFindReplaceSelOnly : 0) |
                      (pick(0, 1) ? ovFindAround : 0);
            q.skip = pick(0, 2) == 0;
            auto position = [&] { return CPointU{pick(0, 9), pick(0, int(d.lines) - 1)}; };
            q.start = position();
            q.selStart = sel ? position() : CPointU{-7, -7};
            q.selEnd = sel ? position() : CPointU{-7, -7};
            // A selection ending at column 0 of a line, with and without a wrap.
            if (sel && pick(0, 3) == 0)
                q.selEnd.x = 0;
            q.box = sel && pick(0, 3) == 0;
            for (int step = 0; step < 5; ++step) {
                auto run = [&](CFindDoc& doc) {
                    CPointU fs = q.selStart, fe = q.selEnd;
                    std::u16string replaced;
                    const char16_t* match = nullptr;
                    int matchLen = -1;
                    // The range goes in by address with a null expression, and the span is a fixed
                    // 0 rather than q.span.
                    const uint32_t status = uint32_t(doc.FindStringLogical(q.find.c_str(), q.start, fs, fe, q.skip,
                                                                           q.flags, replaced, nullptr, &range, nullptr,
                                                                           0, false, q.box, &match, &matchLen, 0,
                                                                           nullptr));
                    return CResult{status, fs, fe};
                };
                const CResult want = run(d.mem);
                const CResult got = run(d.filed);
                ASSERT_TRUE(got == want)
                    << FileKindName(kind) << " seed " << seed << " query " << query << " step " << step << " text \""
                    << UnitEscaped(d.text) << "\" flags 0x" << std::hex << q.flags << std::dec << " start (" << q.start.x
                    << "," << q.start.y << ")" << (q.skip ? " skip" : "") << " sel (" << q.selStart.x << ","
                    << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")\ngot " << got.status << " ("
                    << got.s.x << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ") want " << want.status
                    << " (" << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y << ")";
                if (got.status != 0)
                    break;
                ++found;
                q.start = forward ? got.s : got.e;
                q.skip = true;
            }
        }
    }
    EXPECT_GT(found, 20) << "the seeds find something";
}

// Six kinds times eight combinations make 48 tests.
INSTANTIATE_TEST_SUITE_P(AllMembers, ScanFileBackedNumRangeTest,
                         testing::Combine(testing::ValuesIn(AllFileKinds), testing::Range(0, 8)),
                         [](const testing::TestParamInfo<std::tuple<EFileKind, int>>& info) {
                             const int i = std::get<1>(info.param);
                             return std::string(FileKindName(std::get<0>(info.param))) + ((i & 1) ? "_Next" : "_Prev") +
                                    ((i & 2) ? "_Visible" : "_All") + ((i & 4) ? "_Sel" : "_Doc");
                         });

// ---- The hexadecimal view ----------------------------------------------------------------

class ScanFileBackedHexTest : public testing::TestWithParam<int> {};

TEST_P(ScanFileBackedHexTest, GivesTheResultOfTheHexadecimalTextInMemory)
{
    // The model is the hexadecimal text: lines of 16 bytes, three units a byte, nothing
    // between lines; the finds of both documents run in code page 65540.
    const CMember member = MemberOf(GetParam());
    int found = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed * 65537 + uint32_t(GetParam()));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Up to 90 bytes make one to six lines, the last usually short. There is always at least
        // one byte, so the text is never empty and finds can be cut from it without a check.
        std::string bytes(size_t(pick(1, 90)), '\0');
        // 0A and 0D are among the values on purpose: they end lines in a text page but must be
        // ordinary bytes inside a hexadecimal line. The index stops at 5, before the literal's
        // terminator.
        for (char& b : bytes)
            b = char("\x00\x0A\x0D\x41\xAB\xFF"[pick(0, 5)]);
        CFindDoc mem, filed;
        CTempTestFile file(bytes);
        ASSERT_FALSE(ov::Failed(LoadLinesInPlace(filed, file.Path(), 65540)));
        std::vector<std::u16string> hex;
        std::u16string all;
        // Forty bytes become lines of 16, 16 and 8 bytes, which is 48, 48 and 24 units of text.
        for (size_t at = 0; at < bytes.size(); at += 16) {
            const size_t n = std::min<size_t>(16, bytes.size() - at);
            std::u16string line(3 * n, u'\0');
            BytesToHexText(reinterpret_cast<const uint8_t*>(bytes.data() + at), int64_t(n), line.data());
            hex.push_back(line);
            // The lines joined with nothing between them. Finds are cut from this, so some run
            // across the border of two lines.
            all += line;
        }
        AppendTestLines(mem, hex);
        // mem holds ordinary text lines, so it has to be told that it stands for a hexadecimal
        // view. Both documents get the same page and no line ends; a line end left in the model
        // would put a break where the view has none.
        for (CFindDoc* doc : {&mem, &filed}) {
            doc->m_nCodePage = 65540;
            doc->m_nFileCodePage = 65540;
            for (int64_t y = 0; y < doc->GetLineCount(); ++y)
                doc->RecordAt(y)->SetLineEnd(LineEndNone);
            doc->SetViewLines(0, doc->GetLineCount(), -1, false);
        }
        ASSERT_EQ(mem.GetLineCount(), filed.GetLineCount());
        if (member.visible) {
            for (int64_t y = 0; y < mem.GetLineCount(); ++y)
                if (pick(0, 9) < 3) {
                    mem.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
                    filed.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
                }
            SetFilterInForce(mem, true);
            SetFilterInForce(filed, true);
        }
        const int64_t lines = mem.GetLineCount();
        for (int query = 0; query < 8; ++query) {
            CQuery q;
            const int at = pick(0, int(all.size()) - 1);
            // The cut may start inside a byte's digits or on its space, so matches need not line
            // up with whole bytes.
            q.find = all.substr(size_t(at), size_t(pick(1, 8)));
            if (!member.matchCase)
                MakeLowerFast(q.find.data(), q.find.data(), long(q.find.size()));
            // There are no breaks to count in this text, so the span is drawn freely as 0 or 1.
            q.span = pick(0, 1);
            // The multi-line choice always uses the separate CRLF flag here. Whole-word finds and
            // box selections are not part of this test.
            q.flags = (member.forward ? ovFindNext : 0) | (member.matchCase ? ovFindReplaceCase : 0) |
                      (member.sel ? ovFindReplaceSelOnly : 0) | (member.multiLine ? ovExFindSeparateCRLF : 0) |
                      (pick(0, 1) ? ovFindAround : 0);
            q.skip = pick(0, 2) == 0;
            // A full line has 48 units, so columns up to 50 include its end and two places past
            // it.
            auto position = [&] { return CPointU{pick(0, 50), pick(0, int(lines) - 1)}; };
            q.start = position();
            q.selStart = member.sel ? position() : CPointU{-7, -7};
            q.selEnd = member.sel ? position() : CPointU{-7, -7};
            for (int step = 0; step < 5; ++step) {
                const CResult want = RunFind(mem, q);
                const CResult got = RunFind(filed, q);
                ASSERT_TRUE(got == want) << "seed " << seed << " query " << query << " step " << step << " find \""
                                         << UnitEscaped(q.find) << "\" span " << q.span << " start (" << q.start.x << ","
                                         << q.start.y << ")\ngot " << got.status << " (" << got.s.x << "," << got.s.y
                                         << ")-(" << got.e.x << "," << got.e.y << ") want " << want.status << " ("
                                         << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y << ")";
                if (got.status != 0)
                    break;
                ++found;
                q.start = member.forward ? got.s : got.e;
                q.skip = true;
            }
        }
    }
    EXPECT_GT(found, 20) << "the seeds find something";
}

INSTANTIATE_TEST_SUITE_P(AllMembers, ScanFileBackedHexTest, testing::Range(0, 32),
                         [](const testing::TestParamInfo<int>& info) { return MemberName(info.param); });

// ---- Lines that cannot be read -----------------------------------------------------------

int g_nFailLine = -1;
// Filled by RecordCritical and cleared before each find, so its size is the number of reports from
// a single find.
std::vector<int> g_anReports;

// Installed as a plain function pointer, which cannot carry a row with it; the row therefore comes
// from the global. At -1 no line matches and nothing fails.
bool FailAtLine(int64_t line)
{
    return line == g_nFailLine;
}

void RecordCritical(int code, void*)
{
    g_anReports.push_back(code);
}

// Routes critical errors into g_anReports for the life of the object. The handler is a
// process-wide setting, so the destructor restores it on every way out of the scope.
struct CReportHook {
    CReportHook()
    {
        g_anReports.clear();
        m_saved = g_HostSettings.m_pfnCriticalError;
        g_HostSettings.m_pfnCriticalError = RecordCritical;
    }
    ~CReportHook() { g_HostSettings.m_pfnCriticalError = m_saved; }
    PFN_CRITICAL_ERROR m_saved;
};

TEST(ScanFileBacked, UnreadableLineFailsTheFindWithOneReport)
{
    // Line 6 holds the only match; the line that fails lies before it, at it, or after it
    // (then the match is found first, forward).
    std::u16string text;
    // Rows 0 to 11 carry text, and row 6 suits all three matchers: "find" is there as plain text,
    // "f.nd" matches it, and 15 lies within 10 to 20.
    for (int i = 0; i < 12; ++i)
        text += i == 6 ? u"find me 15\n" : u"other\n";
    CRegexPtr regex(NewRegexHost(Ruby | ovFindReplaceCase, u"f.nd", nullptr, false));
    ASSERT_TRUE(regex);
    CNumRange range;
    range.SetRealBounds(10, true, 20, true);
    struct CCase {
        EFileKind kind;
        int failLine;
        bool forward;
        uint32_t status;
        int report;
    };
    // A find fails only if it meets the bad row before the match. With row 9 bad, the forward find
    // stops at row 6 and succeeds, while the backward one starts at row 11, reaches row 9 first
    // and fails. Lines read in place are reported with 12, those of the temporary line file with
    // 13.
    const CCase cases[] = {
        {EFileKind::Utf8, 3, true, 0x80004005u, 12},     {EFileKind::Utf8, 6, true, 0x80004005u, 12},
        {EFileKind::Utf8, 9, true, 0, 0},                {EFileKind::Utf8, 9, false, 0x80004005u, 12},
        {EFileKind::Utf16Le, 0, true, 0x80004005u, 12},  {EFileKind::Utf16Le, 11, false, 0x80004005u, 12},
        {EFileKind::TempFile, 2, true, 0x80004005u, 13}, {EFileKind::SingleByte, 5, true, 0x80004005u, 12},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(FileKindName(c.kind)) + " line " + std::to_string(c.failLine) +
                     (c.forward ? " forward" : " backward"));
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, c.kind, text, file));
        // Installed after Fill, so that loading the document is not disturbed and just the finds
        // meet the failure.
        doc.m_findTuning.m_pfnLoadFails = FailAtLine;
        g_nFailLine = c.failLine;
        CReportHook hook;
        // Half of the matcher number picks the kind: 0 and 1 are plain, 2 and 3 the expression, 4
        // and 5 the number range. The lowest bit adds wrapping.
        for (int matcher = 0; matcher < 6; ++matcher) {
            // Plain, regular expression and number range, each without and with wrap.
            g_anReports.clear();
            CQuery q;
            q.find = u"find";
            q.flags = (c.forward ? ovFindNext : 0) | ((matcher & 1) ? ovFindAround : 0);
            // Backward finds begin at row 11, the last one with text, so both directions have to
            // cross rows to reach the match.
            q.start = c.forward ? CPointU{0, 0} : CPointU{0, 11};
            q.selStart = q.selEnd = CPointU{-7, -7};
            CResult got;
            // RunFind has no room for an expression or a range, so the other matchers call the
            // find directly.
            if (matcher < 2) {
                got = RunFind(doc, q);
            } else {
                CPointU fs = q.selStart, fe = q.selEnd;
                std::u16string replaced;
                const bool numbers = matcher >= 4;
                if (numbers)
                    q.flags |= ovExFindNumberRange;
                got.status = uint32_t(doc.FindStringLogical(u"find", q.start, fs, fe, false, q.flags, replaced, nullptr,
                                                            numbers ? &range : nullptr, numbers ? nullptr : regex.get(),
                                                            0, false, false, nullptr, nullptr, 0, nullptr));
                got.s = fs;
                got.e = fe;
            }
            SCOPED_TRACE("matcher " + std::to_string(matcher));
            EXPECT_EQ(got.status, c.status);
            if (c.status == 0) {
                EXPECT_EQ(got.s.y, 6);
                EXPECT_TRUE(g_anReports.empty());
            } else {
                // The output still holds its starting value, so the caller sees no position from a
                // find that failed. The count below also covers wrapping, where a second pass over
                // the same bad row would show up as a second report.
                EXPECT_EQ(got.s.y, -7) << "no match reported past the failure";
                ASSERT_EQ(g_anReports.size(), 1u);
                EXPECT_EQ(g_anReports[0], c.report);
            }
        }
        g_nFailLine = -1;
    }
}

// Here the file itself changes, rather than a hook refusing a line, and the status differs from
// that of an unreadable line.
TEST(ScanFileBacked, FileCutShortUnderTheDocumentFailsTheFind)
{
    // The file loses its second half after its lines were read in place: the find is
    // refused as one over a file that changed on disk, before any line is read, never a
    // match or "not found".
    for (const EFileKind kind : {EFileKind::Utf8, EFileKind::Utf16Le, EFileKind::Utf16Be}) {
        SCOPED_TRACE(FileKindName(kind));
        std::u16string text;
        // The match sits deep in the part that is cut off. In UTF-8 the file has 3999 * 19 + 8 =
        // 75989 bytes and is cut to 37994, while row 3900 begins at byte 74100.
        for (int i = 0; i < 4000; ++i)
            text += i == 3900 ? u"find me\n" : u"other line of text\n";
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, kind, text, file));
        // truncate wants a narrow path; converting unit by unit is right as long as the path is
        // ASCII.
        const std::string path(file->m_path.begin(), file->m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(Bytes(kind, text).size() / 2)), 0);
        CReportHook hook;
        CQuery q;
        q.find = u"find";
        q.flags = ovFindNext | ovFindReplaceCase;
        q.start = CPointU{0, 0};
        q.selStart = q.selEnd = CPointU{-7, -7};
        const CResult got = RunFind(doc, q);
        EXPECT_EQ(got.status, 0x8007001Eu);
        EXPECT_EQ(got.s.y, -7);
        EXPECT_TRUE(g_anReports.empty()) << "no line was read";
    }
}

// Refuses just the call that is given 1 and lets others through.
bool FirstLowerCopyFails(int64_t n)
{
    return n == 1;
}

TEST(ScanFileBacked, MissingLowerCopyIsOutOfMemory)
{
    // A regular expression prepared for lower-cased text, whose lowered copy cannot be had,
    // is out of memory: the text as written is never searched in its place.
    for (const EFileKind kind : {EFileKind::Utf8, EFileKind::Utf16Le, EFileKind::TempFile}) {
        SCOPED_TRACE(FileKindName(kind));
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        // The second line matches "abc" as written, and the first would match once lowered. A find
        // that fell back to the unlowered text would therefore succeed on row 1, and the expected
        // error shows it did not.
        ASSERT_TRUE(Fill(doc, kind, u"ABC\nabc\n", file));
        doc.m_findTuning.m_pfnLowerCopyFails = FirstLowerCopyFails;
        CRegexPtr regex(NewRegexHost(Ruby | ovFindReplaceCase, u"abc", nullptr, false));
        ASSERT_TRUE(regex);
        CPointU fs{-7, -7}, fe{-7, -7};
        std::u16string replaced;
        EXPECT_EQ(uint32_t(doc.FindStringLogical(u"abc", CPointU{0, 0}, fs, fe, false,
                                                 ovFindNext | ovFindReplaceCase | RegexLower, replaced, nullptr,
                                                 nullptr, regex.get(), 0, false, false, nullptr, nullptr, 0, nullptr)),
                  0x8007000Eu);
        EXPECT_EQ(fs.y, -7);
    }
}

TEST(ScanFileBacked, LoadersRefuseLinesLongerThanTheLimit)
{
    // Sizes are computed in 64 bits: three units per byte of the hexadecimal form of a
    // line of 0x7FFFFFF0 bytes would wrap in 32 bits.
    struct CCase {
        uint32_t codePage;
        uint32_t bytes;
        bool refused;
    };
    // Tripled, 0x2AAAAAAA is 0x7FFFFFFE, which fits a signed 32-bit number and is refused all the
    // same. 0x7FFFFFF0 triples to 0x17FFFFFD0, which 32 bits would cut to 0x7FFFFFD0. 0xFFFFFFFE
    // bytes of UTF-16 are 0x7FFFFFFF units. The UTF-8 size passes the limit and fails later, at
    // reading.
    const CCase cases[] = {{65540, 0x2AAAAAAAu, true}, {65540, 0x7FFFFFF0u, true}, {65537, 0xFFFFFFFEu, true},
                           {65001, 0x7FFFFFFFu, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " bytes " + std::to_string(c.bytes));
        CFindDoc doc;
        CTempTestFile file(std::string("0123456789\n", 11));
        ASSERT_FALSE(ov::Failed(LoadLinesInPlace(doc, file.Path(), c.codePage)));
        CStrLine* rec = doc.RecordAt(0);
        // The record must still refer to the file; otherwise the size changed below would not be
        // what the loaders go by.
        ASSERT_FALSE(rec->InMemory());
        // Only the record claims the huge size; the file keeps its 11 bytes. No huge file or
        // allocation is needed to reach the limit.
        rec->m_cbStored = c.bytes;
        CFindWideBuf buf;
        CStrPtrT<char16_t> out;
        if (c.refused) {
            const bool hex = c.codePage == 65540;
            EXPECT_FALSE(FindLoadLine(rec, &doc, out, buf));
            // A refused append must leave the buffer as it was, with nothing used and no capacity
            // near the claimed size.
            EXPECT_FALSE(FindAppendLine(rec, &doc, buf));
            EXPECT_EQ(buf.m_nUsed, 0);
            EXPECT_LT(buf.m_n, 1 << 20) << "nothing was reserved for the refused line";
            (void)hex;
        } else {
            // Below the limit the bytes are asked of the file, which cannot give them.
            EXPECT_FALSE(FindLoadLineBytes(rec, &doc, out, buf));
        }
    }
}

TEST(ScanFileBacked, LoadersGiveTheLineText)
{
    // Edge cases of the loaders: lone CR, an empty line, a surrogate pair, a single-byte
    // page's table, a stray UTF-8 continuation byte, and the hexadecimal form.
    struct CCase {
        uint32_t codePage;
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    // In the first case CR, CRLF and LF each end a line, and the LF straight after the CRLF makes
    // the empty one. Page 1252 shows that a closing line end leaves an empty last line. Texts with
    // zero bytes pass their length, because a plain literal would stop at the first zero.
    const CCase cases[] = {
        {65001, "a\rb\r\n\nc", {u"a", u"b", u"", u"c"}},
        {65001, "\xF0\x9F\x98\x80x\n\x80y", {u"\U0001F600x", u"\uFFFDy"}},
        {1252, "\x80z\n", {u"\u20ACz", u""}},
        {65537, std::string("a\0\r\0b\0", 6), {u"a", u"b"}},
        {65538, std::string("\0a\0\n\0b", 6), {u"a", u"b"}},
        {65540, std::string("\x01\xAB", 2), {u"01 AB "}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage));
        CFindDoc doc;
        CTempTestFile file(c.bytes);
        ASSERT_FALSE(ov::Failed(LoadLinesInPlace(doc, file.Path(), c.codePage)));
        ASSERT_EQ(doc.GetLineCount(), int64_t(c.lines.size()));
        // Pages from 65537 up, the UTF-16 and hexadecimal ones, go through the wide loaders; UTF-8
        // and page 1252 go through the byte loaders.
        const bool wide = c.codePage >= 65537;
        // Lives across all lines of the case, unlike buf, which is new for each line. The
        // appending loaders collect the whole document here.
        CFindWideBuf joined;
        std::u16string all;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            CFindWideBuf buf;
            CStrPtrT<char16_t> out;
            const CStrLine* rec = doc.RecordAt(y);
            ASSERT_TRUE(wide ? FindLoadLine(rec, &doc, out, buf) : FindLoadLineBytes(rec, &doc, out, buf));
            // The text is taken by pointer and length, without relying on a terminator, and copied
            // while buf is still alive.
            EXPECT_EQ(std::u16string(out.m_p, size_t(out.m_nLen)), c.lines[size_t(y)]) << "line " << y;
            CStrPtrT<char16_t> pos;
            // pos is the part of joined that this call added. It is checked straight away, before
            // another append can grow the buffer and move the text.
            ASSERT_TRUE(wide ? FindAppendLineWithPos(rec, &doc, pos, joined)
                             : FindAppendLineBytesWithPos(rec, &doc, pos, joined));
            EXPECT_EQ(std::u16string(pos.m_p, size_t(pos.m_nLen)), c.lines[size_t(y)]);
            all += c.lines[size_t(y)];
        }
        // Nothing is put between joined lines by the loaders.
        EXPECT_EQ(std::u16string(joined.m_p, size_t(joined.m_nUsed)), all);
    }
}

}  // namespace
