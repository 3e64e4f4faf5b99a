// Edge cases of the document's find and replace commands as tables: arguments refused,
// a document being read, positions outside the document, the range find's origin rule,
// when a replace collects its records first, the collector's empty matches, zones and line
// breaks, find all's selections, line counts and bookmarks, the marks of a match ending at a
// line start, the parallel thresholds; and the faults: the collector's heap failing at
// record k, an application cancelled at its k-th report in piece j, a selection list that does not fit, the found-line flag while workers clear,
// Undo giving back the caret and selections the caller recorded.

#include "core/document/basic_doc_find.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT Nothing = 1;
constexpr ov::HRESULT Cancelled = static_cast<ov::HRESULT>(0x80004004u);

struct CPassSeen {
    EEnginePass kind;
    uint64_t flags;
    bool sels, box, cells;
};

/// Watches the engine calls and the bookmark notices; cancels the j-th application of a
/// collected list at its k-th report; refuses the room for found selections when asked.
class CEdgeDoc : public CBasicDoc {
public:
    CEdgeDoc() : CBasicDoc(nullptr, nullptr) {}
    ov::HRESULT RunEnginePass(CEnginePass& pass) override
    {
        m_passes.push_back({pass.m_kind, pass.m_nFlags, pass.m_pSels != nullptr, pass.m_bBox, pass.m_bCells});
        return CBasicDoc::RunEnginePass(pass);
    }
    ov::HRESULT RunActualReplace(std::vector<CReplaceInfo>& list, uint64_t flags, int64_t& applied) override
    {
        m_listFlags.push_back(flags);
        m_listSizes.push_back(list.size());
        if (++m_nApplyCalls != m_nCancelApplyAt)
            return CBasicDoc::RunActualReplace(list, flags, applied);
        CReplaceTuning tuning;
        tuning.m_nProgressInterval = 1;
        tuning.m_nProgressMs = 0;
        m_pReplaceTuning = &tuning;
        CCancelAfter progress(m_nCancelReports);
        CDocProgress* before = m_pProgress;
        m_pProgress = &progress;
        const ov::HRESULT status = CBasicDoc::RunActualReplace(list, flags, applied);
        m_pProgress = before;
        m_pReplaceTuning = nullptr;
        return status;
    }
    bool ReserveFoundSels(std::vector<CSel>& sels, size_t n) override
    {
        return !m_bRefuseSels && CBasicDoc::ReserveFoundSels(sels, n);
    }
    IDocObserver* GetObserver() override { return &m_observer; }
    /// Cancels at its k-th report.
    class CCancelAfter : public CDocProgress {
    public:
        explicit CCancelAfter(int k) : m_nAt(k) {}
        bool ReportPos(int64_t pos, int64_t total, bool part) override
        {
            CDocProgress::ReportPos(pos, total, part);
            return ++m_nReports != m_nAt;
        }
        int m_nAt;
        int m_nReports = 0;
    };
    struct CCountingObserver : IDocObserver {
        void OnBookmarksChanged() override { ++m_nBookmarkNotices; }
        int m_nBookmarkNotices = 0;
    };
    CCountingObserver m_observer;
    std::vector<CPassSeen> m_passes;
    std::vector<uint64_t> m_listFlags;
    std::vector<size_t> m_listSizes;
    int m_nApplyCalls = 0;
    int m_nCancelApplyAt = 0;
    int m_nCancelReports = 1;
    bool m_bRefuseSels = false;
};

struct CLoaded {
    std::unique_ptr<CEdgeDoc> doc = std::make_unique<CEdgeDoc>();
    std::unique_ptr<CTempTestFile> file;
};

CLoaded Load(const std::u16string& text)
{
    CLoaded d;
    EXPECT_TRUE(FillDocument(*d.doc, EDocStorage::Memory, text, d.file));
    return d;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

std::string Pos(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

std::string SelsText(const std::vector<CSel>& sels)
{
    std::string out;
    for (const CSel& s : sels)
        out += (out.empty() ? "" : " ") + Pos({s.m_nStartPos, s.m_nStartLine}) + "-" +
               Pos({s.m_nEndPos, s.m_nEndLine}) + "^" + Pos({s.m_nCaretPos, s.m_nCaretLine});
    return out;
}

std::string Records(const std::vector<CReplaceInfo>& list)
{
    std::string out;
    for (const CReplaceInfo& r : list)
        out += (out.empty() ? "" : " ") + Pos(r.m_ptStart) + "-" + Pos(r.m_ptEnd) +
               (r.m_pText ? "=" + Narrow(std::u16string(r.m_pText, size_t(r.m_nLength))) : "");
    return out;
}

CSel MakeSel(CPointU a, CPointU b)
{
    return CSel{a.y, b.y, b.y, int32_t(a.x), int32_t(b.x), int32_t(b.x), 0};
}

bool Replay(CBasicDoc& doc, bool redo, CPointU* caret = nullptr, std::vector<CSel>* selsOut = nullptr)
{
    CPointU c{0, 0}, s{0, 0}, e{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool done = doc.UndoRedo(c, redo, s, e, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    if (caret)
        *caret = c;
    if (selsOut)
        *selsOut = sels ? *sels : std::vector<CSel>{};
    delete sels;
    return done;
}

/// The collector over the whole document (range null) or a range.
std::string Collect(CBasicDoc& doc, const char16_t* find, uint64_t flags, const std::u16string* replace,
                    const CBasicDoc::CReplaceRange* range, ov::HRESULT* status = nullptr)
{
    CFindSetup setup;
    EXPECT_EQ(doc.SetupFind(find, flags, setup), 0);
    CFindTextHeap heap;
    std::vector<CReplaceInfo> list;
    const ov::HRESULT hr = doc.FindAllMultiline(setup, replace, flags, heap, list, range);
    if (status)
        *status = hr;
    else
        EXPECT_EQ(hr, 0);
    return Records(list);
}

// ---- Find and the range find ---------------------------------------------------------------

TEST(DocFindEdges, FindAndTheRangeFind)
{
    CLoaded d = Load(u"ab ab\nab");
    CEdgeDoc& doc = *d.doc;
    CPointU s{-7, -7}, e{-7, -7};
    EXPECT_EQ(doc.Find(u"ab", ovFindNext | ovFindReplaceSelOnly, {0, 0}, s, e), ov::E_INVALIDARG);
    EXPECT_EQ(Pos(s) + Pos(e), "(-7,-7)(-7,-7)") << "outputs untouched";
    EXPECT_EQ(doc.Find(u"", ovFindNext, {0, 0}, s, e), ov::E_INVALIDARG);
    EXPECT_EQ(doc.Find(u"ab", ovFindNext, {1, 0}, s, e), 0);
    EXPECT_EQ(Pos(s) + Pos(e), "(3,0)(5,0)");
    EXPECT_EQ(doc.Find(u"ab", 0, {3, 0}, s, e), 0);
    EXPECT_EQ(Pos(s) + Pos(e), "(0,0)(2,0)");
    EXPECT_EQ(doc.Find(u"zz", ovFindNext, {1, 0}, s, e), Nothing);
    EXPECT_EQ(Pos(s) + Pos(e), "(1,0)(1,0)") << "both at the start";

    struct Row {
        uint64_t flags;
        CPointU first, second;
        ov::HRESULT status;
        std::string match;
        size_t passes;
    } rows[] = {
        {0, {0, 0}, {0, 0}, Nothing, "", 0},           // backward at the origin: no search
        {ovFindNext, {0, 0}, {0, 0}, 0, "(0,0)(2,0)", 1},  // forward at the origin searches
        {ovFindNext, {1, 0}, {2, 1}, 0, "(3,0)(5,0)", 1},
        {0, {0, 0}, {2, 1}, 0, "(0,1)(2,1)", 1},       // backward: the last match
        {ovFindNext | ovFindAround, {4, 0}, {1, 1}, Nothing, "", 1},
        {ovFindNext | ovFindReplaceRegExp, {1, 0}, {2, 1}, 0, "(3,0)(5,0)", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Pos(r.first) + Pos(r.second) + " flags " + std::to_string(r.flags));
        doc.m_passes.clear();
        CPointU a{-7, -7}, b{-7, -7};
        EXPECT_EQ(doc.FindScanRange(u"ab", r.flags, r.first, r.second, a, b), r.status);
        EXPECT_EQ(r.status == 0 ? Pos(a) + Pos(b) : "", r.match);
        ASSERT_EQ(doc.m_passes.size(), r.passes);
        if (r.passes) {
            EXPECT_EQ(doc.m_passes[0].kind, EEnginePass::Find);
            EXPECT_EQ(doc.m_passes[0].flags & (ovFindAround | ovFindReplaceEscSeq | FindMarkFound), 0u);
            EXPECT_NE(doc.m_passes[0].flags & ovFindReplaceQuiet, 0u);
        }
    }
}

// ---- Replace all: arguments and roads ---------------------------------------------------

TEST(DocFindEdges, ReplaceAllRefusesARangeAndFlagThatDisagree)
{
    CLoaded d = Load(u"ab");
    CBasicDoc::CReplaceRange range;
    range.m_ptBottom = {2, 0};
    long long count = 9;
    EXPECT_EQ(d.doc->ReplaceAll(u"ab", u"c", ovFindNext, &count, &range), ov::E_INVALIDARG);
    EXPECT_EQ(count, 0);
    count = 9;
    EXPECT_EQ(d.doc->ReplaceAll(u"ab", u"c", ovFindNext | ovFindReplaceSelOnly, &count, nullptr), ov::E_INVALIDARG);
    EXPECT_EQ(count, 0);
    count = 9;
    EXPECT_EQ(d.doc->FindAll(u"ab", ovFindNext, &count, &range, nullptr, nullptr), ov::E_INVALIDARG);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Narrow(d.doc->GetText()), "ab");
    EXPECT_TRUE(d.doc->m_passes.empty());
}

TEST(DocFindEdges, NothingChangesWhileTheDocumentIsBeingRead)
{
    enum ECommand { Replace, Find, Mark };
    struct Row {
        ECommand command;
        const char16_t* find;
        uint64_t flags;
        bool withSels;
    } rows[] = {
        {Replace, u"b\\nc", ovFindReplaceRegExp, false},  // collected over the document
        {Replace, u"b\nc", ovFindReplaceSelOnly, true},    // piece by piece
        {Replace, u"ab", 0, false},                         // the engine's pass
        {Find, u"b\nc", 0, false},                         // the collector
        {Find, u"ab", 0, false},                            // the engine's pass
        {Mark, u"b\nc", 0, false},                         // the collector
        {Mark, u"ab", 0, false},                            // the engine's pass
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(int(r.command)) + " " + Narrow(r.find));
        const std::u16string text = u"ab\ncd\nab";
        CLoaded d = Load(text);
        CEdgeDoc& doc = *d.doc;
        doc.RecordAt(1)->m_byFlags |= LINE_FIND_MARK;
        doc.m_bFoundLines.store(1);
        std::vector<CSel> sels{MakeSel({1, 0}, {1, 1})};
        const std::string selsBefore = SelsText(sels);
        CBasicDoc::CReplaceRange range;
        range.m_pSels = &sels;
        range.m_ptBottom = {1, 1};
        doc.m_bReading.store(1);
        long long count = -1;
        ov::HRESULT status = 0;
        if (r.command == Replace)
            status = doc.ReplaceAll(r.find, u"-", r.flags | ovFindNext, &count, r.withSels ? &range : nullptr);
        else if (r.command == Find)
            status = doc.FindAll(r.find, r.flags | ovFindNext, &count, nullptr, nullptr, nullptr);
        else
            status = doc.MarkFoundLines(r.find, r.flags | ovFindNext, &count);
        doc.m_bReading.store(0);
        EXPECT_EQ(status, ov::E_FAIL);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        EXPECT_EQ(SelsText(sels), selsBefore);
        EXPECT_TRUE(doc.m_listSizes.empty()) << "no list applied";
        EXPECT_NE(doc.RecordAt(1)->m_byFlags & LINE_FIND_MARK, 0) << "the marks untouched";
        EXPECT_EQ(doc.m_bFoundLines.load(), 1);
    }
}

TEST(DocFindEdges, PositionsOutsideTheDocumentAreRefused)
{
    enum ECommand { Replace, Find };
    struct Row {
        ECommand command;
        const char16_t* find;
        uint64_t flags;
        CPointU top, bottom;
        CPointU selStart, selEnd;  // selEnd.y -1: no selections
    } rows[] = {
        // A stream searched by an expression over line breaks: piece by piece.
        {Replace, u"b\\nc", ovFindReplaceRegExp, {0, 0}, {0, 5}, {0, 0}, {0, -1}},
        {Replace, u"b\\nc", ovFindReplaceRegExp, {-1, 0}, {1, 1}, {0, 0}, {0, -1}},
        {Replace, u"b\\nc", ovFindReplaceRegExp, {1, 2}, {0, 0}, {0, 0}, {0, -1}},  // start after end
        // A multi-selection with a selection past the last line.
        {Replace, u"b\nc", 0, {0, 0}, {1, 1}, {1, 0}, {1, 7}},
        {Replace, u"b\nc", 0, {0, 0}, {1, 1}, {1, -2}, {1, 1}},
        // The engine's pass.
        {Replace, u"ab", 0, {0, 0}, {0, 9}, {0, 0}, {0, -1}},
        {Replace, u"ab", 0, {0, 0}, {1, 1}, {0, 0}, {0, 8}},
        // Find all: the collector and the engine.
        {Find, u"b\nc", 0, {0, 0}, {0, 7}, {0, 0}, {0, -1}},
        {Find, u"b\nc", 0, {0, 0}, {1, 1}, {5, 1}, {0, 1}},  // a selection ending before it starts
        {Find, u"ab", 0, {0, -1}, {1, 1}, {0, 0}, {0, -1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(int(r.command)) + " " + Narrow(r.find) + " " + Pos(r.top) + Pos(r.bottom) + " " +
                     Pos(r.selStart) + Pos(r.selEnd));
        const std::u16string text = u"ab\ncd\nab";
        CLoaded d = Load(text);
        CEdgeDoc& doc = *d.doc;
        std::vector<CSel> sels;
        if (r.selEnd.y >= 0)
            sels.push_back(CSel{r.selStart.y, r.selEnd.y, r.selEnd.y, int32_t(r.selStart.x), int32_t(r.selEnd.x),
                                int32_t(r.selEnd.x), 0});
        const std::string selsBefore = SelsText(sels);
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = r.top;
        range.m_ptBottom = r.bottom;
        if (!sels.empty())
            range.m_pSels = &sels;
        long long count = -1;
        const uint64_t flags = r.flags | ovFindNext | ovFindReplaceSelOnly;
        const ov::HRESULT status = r.command == Replace ? doc.ReplaceAll(r.find, u"-", flags, &count, &range)
                                                         : doc.FindAll(r.find, flags, &count, &range, nullptr, nullptr);
        EXPECT_EQ(status, ov::E_INVALIDARG);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        EXPECT_EQ(SelsText(sels), selsBefore) << "the caller's selections untouched";
        EXPECT_EQ(Pos(range.m_ptBottom), Pos(r.bottom));
        EXPECT_TRUE(doc.m_passes.empty());
    }
}

TEST(DocFindEdges, WhichReplaceCollectsItsRecordsFirst)
{
    enum EScope { Whole, Stream, WithSels, Box, Cells };
    struct Row {
        const char16_t* find;
        const char16_t* with;
        uint64_t flags;
        EScope scope;
        bool collects;
    } rows[] = {
        {u"ab", u"x\ny", 0, Whole, true},
        {u"ab", u"x\ny", 0, Stream, true},
        {u"ab", u"x\ny", 0, WithSels, false},
        {u"ab", u"x\ny", 0, Box, false},
        {u"ab", u"x\ny", 0, Cells, false},
        {u"ab", u"xy", 0, Whole, false},
        {u"ab", u"\\n", ovFindReplaceRegExp, Whole, true},
        {u"ab", u"\\r", ovFindReplaceRegExp, Stream, true},
        {u"ab", u"\\\\n", ovFindReplaceRegExp, Whole, false},  // an escaped backslash, then n
        {u"ab", u"\\", ovFindReplaceRegExp, Whole, false},
        {u"ab", u"\\n", 0, Whole, false},  // no expression: a backslash and an n
        {u"b\nc", u"-", 0, Whole, true},
        {u"ab", u"\\x0a", ovFindReplaceEscSeq, Whole, true},  // unescaped like the pattern: a line feed
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.find) + " -> " + Narrow(r.with) + " scope " + std::to_string(int(r.scope)));
        CLoaded d = Load(u"ab\nab\ncd");
        CEdgeDoc& doc = *d.doc;
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = {0, 0};
        range.m_ptBottom = {2, 1};
        std::vector<CSel> sels{MakeSel({0, 1}, {2, 1}), MakeSel({0, 0}, {2, 0})};
        if (r.scope == WithSels)
            range.m_pSels = &sels;
        if (r.scope == Box)
            range.m_nSelType = 1;
        if (r.scope == Cells) {
            range.m_bCells = true;
            range.m_ptBottom = {0, 1};
        }
        long long count = 0;
        const uint64_t flags = r.flags | ovFindNext | (r.scope == Whole ? 0 : ovFindReplaceSelOnly);
        doc.ReplaceAll(r.find, r.with, flags, &count, r.scope == Whole ? nullptr : &range);
        ASSERT_FALSE(doc.m_passes.empty());
        EXPECT_EQ(doc.m_passes.back().kind, EEnginePass::Replace);
        EXPECT_EQ((doc.m_passes.back().flags & FindCollectRecords) != 0, r.collects);
        EXPECT_EQ(doc.m_passes.back().sels, r.scope == WithSels);
        EXPECT_EQ(doc.m_passes.back().box, r.scope == Box);
        EXPECT_EQ(doc.m_passes.back().cells, r.scope == Cells);
        EXPECT_NE(doc.m_passes.back().flags & ovFindReplaceQuiet, 0u);
    }
}

TEST(DocFindEdges, ReplaceAllRoadsAndResults)
{
    struct Row {
        const char16_t* text;
        const char16_t* find;
        const char16_t* with;
        uint64_t flags;
        const char* want;
        long long count;
    } rows[] = {
        // "a CR LF b" without telling line ends apart is a, any line end, b.
        {u"xa\r\nby\na\nb", u"a\r\nb", u"-", 0, "x-y<A>-", 2},
        {u"xa\r\nby\na\nb", u"a\r\nb", u"-", ovExFindSeparateCRLF, "x-y<A>a<A>b", 1},
        // An expression over a line break: the collector, then one list.
        {u"ab\ncd\nab\ncd", u"b\\nc", u"<\\0>", ovFindReplaceRegExp, "a<b<A>c>d<A>a<b<A>c>d", 2},
        // Empty matches of a pattern over line breaks never split an emoji.
        {u"\U0001F600\nx", u"\\n?", u"-", ovFindReplaceRegExp,
         "-<D83D><DE00>-x-", 3},
        {u"abc", u"zz", u"-", 0, "abc", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.text) + " / " + Narrow(r.find));
        CLoaded d = Load(r.text);
        long long count = -1;
        const ov::HRESULT status = d.doc->ReplaceAll(r.find, r.with, r.flags | ovFindNext, &count, nullptr);
        EXPECT_EQ(status, r.count ? 0 : Nothing);
        EXPECT_EQ(Narrow(d.doc->GetText()), r.want);
        EXPECT_EQ(count, r.count);
        if (r.count) {
            ASSERT_TRUE(Replay(*d.doc, false));
            EXPECT_EQ(Narrow(d.doc->GetText()), Narrow(r.text));
        }
    }
}

TEST(DocFindEdges, MultiLineReplaceInSelectionsGoesTopDown)
{
    CLoaded d = Load(u"ab\ncd\nab\ncd\nab\ncd");
    CEdgeDoc& doc = *d.doc;
    // Bottom-first as a view keeps them; the middle pair is left alone.
    std::vector<CSel> sels{MakeSel({0, 4}, {2, 5}), MakeSel({1, 0}, {1, 1})};
    CBasicDoc::CReplaceRange range;
    range.m_pSels = &sels;
    range.m_ptTop = {1, 0};
    range.m_ptBottom = {2, 5};
    long long count = 0;
    ASSERT_EQ(doc.ReplaceAll(u"b\nc", u"[\n\n]", ovFindNext | ovFindReplaceSelOnly, &count, &range), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Narrow(doc.GetText()), "a[<A><A>]d<A>ab<A>cd<A>a[<A><A>]d");
    EXPECT_EQ(SelsText(sels), "(0,5)-(2,7)^(2,7) (1,0)-(1,2)^(1,2)");
    EXPECT_EQ(Pos(range.m_ptBottom), "(2,7)");
    EXPECT_EQ(doc.m_listSizes, (std::vector<size_t>{1, 1})) << "one list per selection";
    ASSERT_TRUE(Replay(doc, false));
    EXPECT_EQ(Narrow(doc.GetText()), "ab<A>cd<A>ab<A>cd<A>ab<A>cd") << "one undo step";
}

// ---- The collector -------------------------------------------------------------------

TEST(DocFindEdges, TheCollectorsMatches)
{
    struct Row {
        const char16_t* text;
        const char16_t* find;
        uint64_t flags;
        CPointU top, bottom;  // bottom.y -1: the whole document
        const char16_t* templ;
        const char* want;
    } rows[] = {
        // One empty match per position, none right after a non-empty one.
        {u"axx", u"x*", ovFindReplaceRegExp, {0, 0}, {0, -1}, nullptr, "(0,0)-(0,0) (1,0)-(3,0)"},
        {u"a\nx", u"x*", ovFindReplaceRegExp, {0, 0}, {0, -1}, nullptr, "(0,0)-(0,0) (1,0)-(1,0) (0,1)-(1,1)"},
        // An emoji is one character: the step never lands between its halves.
        {u"\U0001F600", u"x*", ovFindReplaceRegExp, {0, 0}, {0, -1}, nullptr, "(0,0)-(0,0) (2,0)-(2,0)"},
        // In a zone: an empty match where the last ended is tried once more, then skipped;
        // one at the zone's end is found.
        {u"axxb", u"x*", ovFindReplaceRegExp, {0, 0}, {4, 0}, nullptr, "(0,0)-(0,0) (1,0)-(3,0) (4,0)-(4,0)"},
        {u"\U0001F600b", u"x*", ovFindReplaceRegExp, {0, 0}, {3, 0}, nullptr,
         "(0,0)-(0,0) (2,0)-(2,0) (3,0)-(3,0)"},
        // A match ending after its zone is not recorded and ends the zone.
        {u"ab\ncd ab\ncd", u"b\nc", 0, {0, 0}, {0, 1}, nullptr, ""},
        {u"ab\ncd ab\ncd", u"b\nc", 0, {0, 0}, {7, 1}, nullptr, "(1,0)-(1,1)"},
        // A plain CR LF stands for any line end.
        {u"a\r\nb a\nb", u"a\r\nb", 0, {0, 0}, {0, -1}, nullptr, "(0,0)-(1,1) (2,1)-(1,2)"},
        // The replacement text of each record, groups expanded.
        {u"ab\ncd", u"(b)\\n(c)", ovFindReplaceRegExp, {0, 0}, {0, -1}, u"\\2\\1", "(1,0)-(1,1)=cb"},
        {u"ab\ncd", u"b\nc", 0, {0, 0}, {0, -1}, u"", "(1,0)-(1,1)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.text) + " / " + Narrow(r.find) + " " + Pos(r.top) + Pos(r.bottom));
        CLoaded d = Load(r.text);
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = r.top;
        range.m_ptBottom = r.bottom;
        const bool whole = r.bottom.y < 0;
        const std::u16string templ = r.templ ? r.templ : u"";
        const uint64_t flags = r.flags | ovFindReplaceCase | (whole ? 0 : ovFindReplaceSelOnly);
        EXPECT_EQ(Collect(*d.doc, r.find, flags, r.templ ? &templ : nullptr, whole ? nullptr : &range), r.want);
    }
}

TEST(DocFindEdges, TheCollectorsHeapFailingAtRecordK)
{
    const std::u16string text = u"ab\ncd\nab\ncd\nab\ncd";
    const std::u16string templ = u"[\\0]";
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        CLoaded d = Load(text);
        CFindSetup setup;
        ASSERT_EQ(d.doc->SetupFind(u"b\\nc", ovFindReplaceRegExp, setup), 0);
        CFindTextHeap heap;
        heap.m_nFailAt = k;
        std::vector<CReplaceInfo> list;
        const ov::HRESULT status = d.doc->FindAllMultiline(setup, &templ, ovFindNext | ovFindReplaceRegExp, heap, list, nullptr);
        EXPECT_EQ(status, k <= 3 ? ov::E_OUTOFMEMORY : 0);
        EXPECT_EQ(list.size(), size_t(k <= 3 ? k - 1 : 3));
        for (const CReplaceInfo& info : list)
            EXPECT_TRUE(info.m_pText != nullptr && info.m_nLength > 0) << "no record without its text";

        // Through replace all: nothing is replaced.
        d.doc->m_nFindHeapFailAtForTest = k;
        long long count = -1;
        const ov::HRESULT replaced = d.doc->ReplaceAll(u"b\\nc", templ.c_str(), ovFindNext | ovFindReplaceRegExp, &count, nullptr);
        EXPECT_EQ(replaced, k <= 3 ? ov::E_OUTOFMEMORY : 0);
        EXPECT_EQ(Narrow(d.doc->GetText()), k <= 3 ? Narrow(text) : "a[b<A>c]d<A>a[b<A>c]d<A>a[b<A>c]d");
        EXPECT_EQ(count, k <= 3 ? 0 : 3);
    }
}

/// The pool of a team, counting the tasks handed to it. Each runs at once on the thread
/// that hands it over, after looking at the document's found-line flag: the extra member
/// claims and works blocks before the pass can return.
struct CWatchingPool {
    static inline int s_tasks = 0;
    static inline int s_flagSeenZero = 0;
    static inline CBasicDoc* s_doc = nullptr;
    static bool Submit(void (*fn)(void*), void* arg)
    {
        ++s_tasks;
        if (s_doc && s_doc->m_bFoundLines.load() == 0)
            ++s_flagSeenZero;
        fn(arg);
        return true;
    }
};

/// A seeded text of short lines: letters in both cases, blanks, an emoji, e and sigma with
/// an accent or in capitals, CR LF, LF and lone CR line ends.
std::u16string ManyLines(std::mt19937& rng, int lines)
{
    static const std::u16string Units[] = {u"a", u"b", u"x", u"B", u"X", u" ", u"ab", u"\U0001F600",
                                           u"\u00E9", u"\u00C9", u"\u03A3", u"\u03C3"};
    std::u16string t;
    for (int y = 0; y < lines; ++y) {
        const int n = int(rng() % 5);
        for (int k = 0; k < n; ++k)
            t += Units[rng() % (sizeof Units / sizeof Units[0])];
        if (y + 1 < lines)
            t += rng() % 4 == 0 ? u"\r\n" : rng() % 4 == 0 ? u"\r" : u"\n";
    }
    return t;
}

/// Sets the collector's pre-scan tuning of doc: from (least lines), part, least block and the
/// flagged share that hands over to the searches in turn.
void SetPrescan(CBasicDoc& doc, int64_t from, int64_t part, int64_t least, int64_t most)
{
    doc.m_findTuning.m_nCollectPrescanLines = from;
    doc.m_findTuning.m_nCollectPrescanPartLines = part;
    doc.m_findTuning.m_nCollectPrescanLeastBlock = least;
    doc.m_findTuning.m_nCollectPrescanMostFlagged = most;
}

/// The part of the pre-scan whose line flags fail to allocate (-1: none).
std::atomic<int64_t> g_prescanFailingPart{-1};
bool PrescanPartFails(int64_t part)
{
    return part == g_prescanFailingPart.load();
}

TEST(DocFindEdges, TheCollectorsPrescanGivesTheMatchesOfItsSearchesInTurn)
{
    struct CPat {
        const char16_t* find;
        uint64_t flags;
        const char16_t* templ;
    };
    static const CPat pats[] = {
        {u"b\nx", ovFindReplaceCase, nullptr},
        {u"B\nX", 0, nullptr},
        {u"x\r\na", ovFindReplaceCase, u"-"},
        {u"ab\n\nb", ovFindReplaceCase, nullptr},
        {u"\U0001F600\nx", ovFindReplaceCase, nullptr},
        {u"x\n", ovFindReplaceCase, nullptr},
        {u"b\na\nb", 0, nullptr},
        // Folding beyond ASCII: e with an accent against its capital, sigma in both cases.
        {u"\u00E9\nx", 0, nullptr},
        {u"\u00C9\nX", ovFindReplaceCase, nullptr},
        {u"a\u03C3\nb", 0, nullptr},
        {u"x\rb", ovFindReplaceCase, nullptr},
        // The first line empty, and an expression: their searches run in turn on both.
        {u"\nb", ovFindReplaceCase, nullptr},
        {u"b\\nx", ovFindReplaceCase | ovFindReplaceRegExp, nullptr},
    };
    const int savedThreads = g_nMaxThread;
    const int savedTeam = ParallelSortDetail::SetTeamThreadsForTest(4);
    std::mt19937 rng(16601);
    int teamRuns = 0;
    for (int round = 0; round < 260; ++round) {
        const CPat& pat = pats[size_t(round) % (sizeof pats / sizeof pats[0])];
        const std::u16string text = ManyLines(rng, 2 + int(rng() % 80));
        SCOPED_TRACE("round " + std::to_string(round) + " find " + Narrow(pat.find) + " text " + Narrow(text));
        CLoaded d = Load(text);
        // Every fifth round narrowed to a few lines (the searches then run in turn).
        const bool narrowed = round % 5 == 4 && d.doc->GetLineCount() > 4;
        if (narrowed) {
            d.doc->m_nRestrictTop = 1;
            d.doc->m_nRestrictBottom = d.doc->GetLineCount() - 1;
        }
        const std::u16string templ = pat.templ ? pat.templ : u"";
        const uint64_t flags = pat.flags | ovFindNext | ovFindCount | ovFindReplaceQuiet;
        SetPrescan(*d.doc, INT64_MAX, 1, 1, 0);
        g_nMaxThread = 15;
        const std::string inTurn = Collect(*d.doc, pat.find, flags, pat.templ ? &templ : nullptr, nullptr);
        // Parts and blocks of a few lines, on one thread, on the team run inline (to see
        // it taken) and on the team's own threads; then handing over to the searches in
        // turn at a dense part and where the flags of a part cannot be had.
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const int64_t part = 1 + int64_t(rng() % 16);
            SetPrescan(*d.doc, 0, part, 1 + int64_t(rng() % 4), run == 3 ? 8 : 0);
            g_prescanFailingPart = run == 4 ? int64_t(rng() % 4) : -1;
            d.doc->m_findTuning.m_pfnCollectPrescanAllocFails = run == 4 ? &PrescanPartFails : nullptr;
            g_nMaxThread = run == 0 ? 1 : 15;
            d.doc->m_findTuning.m_nCollectPrescanMembers = run == 0 ? 1 : 4;
            const auto savedSubmit =
                run == 1 ? ParallelSortDetail::SetTeamSubmitForTest(&CWatchingPool::Submit) : nullptr;
            CWatchingPool::s_tasks = 0;
            EXPECT_EQ(Collect(*d.doc, pat.find, flags, pat.templ ? &templ : nullptr, nullptr), inTurn);
            if (run == 1) {
                ParallelSortDetail::SetTeamSubmitForTest(savedSubmit);
                teamRuns += CWatchingPool::s_tasks > 0;
            }
            d.doc->m_findTuning.m_pfnCollectPrescanAllocFails = nullptr;
        }
    }
    g_prescanFailingPart = -1;
    ParallelSortDetail::SetTeamThreadsForTest(savedTeam);
    g_nMaxThread = savedThreads;
    EXPECT_GT(teamRuns, 60) << "the pre-scan's blocks ran on the team";
}

/// A record of the collector's pre-scan built by hand: its text block and line end.
struct CHandRecord {
    CHandRecord(const std::u16string& text, uint8_t lineEnd)
        : m_block((size_t(StrStructBytes(int64_t(text.size()))) + 1) / 2, 0)
    {
        auto* block = reinterpret_cast<StrStruct*>(m_block.data());
        block->m_nLen = int32_t(text.size());
        std::memcpy(block->Text(), text.data(), text.size() * sizeof(char16_t));
        m_rec.m_pText = block;
        m_rec.SetLineEnd(lineEnd);
    }
    std::vector<char16_t> m_block;
    CStrLine m_rec{};
};

TEST(DocFindEdges, WhereTheCollectorsPrescanLetsAMatchStart)
{
    struct CRow {
        const char* name;
        std::u16string text;
        uint8_t lineEnd;
        bool last;
        std::u16string head;
        bool caseSensitive;
        bool want;
    };
    const CRow rows[] = {
        {"ends_with_the_head", u"xab", LineEndLf, false, u"ab", true, true},
        {"head_elsewhere", u"abx", LineEndLf, false, u"ab", true, false},
        {"ascii_case_folded", u"xAB", LineEndCrLf, false, u"ab", false, true},
        {"ascii_case_kept", u"xAB", LineEndCrLf, false, u"ab", true, false},
        {"not_a_letter_pair", u"x@", LineEndLf, false, u"`", false, false},
        {"e_accent_folded", u"x\u00C9", LineEndLf, false, u"\u00E9", false, true},
        {"e_accent_case_kept", u"x\u00C9", LineEndLf, false, u"\u00E9", true, false},
        {"sigma_folded", u"\u03A3", LineEndLf, false, u"\u03C3", false, true},
        {"sigma_case_kept", u"\u03A3", LineEndLf, false, u"\u03C3", true, false},
        {"surrogate_pair_at_the_end", u"a\U0001F600", LineEndLf, false, u"\U0001F600", true, true},
        {"other_pair_at_the_end", u"a\U0001F601", LineEndLf, false, u"\U0001F600", true, false},
        {"head_longer_than_the_line", u"b", LineEndLf, false, u"ab", false, false},
        {"empty_line", u"", LineEndLf, false, u"a", false, false},
        {"own_lf_inside", u"a\nb", LineEndLf, false, u"zz", true, true},
        {"own_cr_inside", u"a\rb", LineEndCr, false, u"zz", true, true},
        {"own_lf_at_the_start", u"\nb", LineEndLf, false, u"zz", true, true},
        {"no_line_end_before_the_last", u"ab", LineEndNone, false, u"zz", true, true},
        {"no_line_end_on_the_last", u"ab", LineEndNone, true, u"zz", true, false},
        {"last_line_with_the_head", u"zz", LineEndNone, true, u"zz", true, true},
        {"lone_cr_end", u"xb", LineEndCr, false, u"b", true, true},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        const CHandRecord rec(r.text, r.lineEnd);
        EXPECT_EQ(ov::find_commands::MayStartOn(rec.m_rec, r.last, r.head, r.caseSensitive), r.want);
    }
    // A record whose text is not in memory: the search decides.
    CStrLine away{};
    away.SetLineEnd(LineEndLf);
    EXPECT_TRUE(ov::find_commands::MayStartOn(away, false, u"ab", true));
}

/// A steady clock that runs ahead of the core's by one more second at every reading (a
/// report records the core's time): every check reports.
int64_t SecondPerReading()
{
    static std::atomic<int64_t> ahead{0};
    return SteadyMilliseconds() + ahead.fetch_add(1000) + 1000;
}

TEST(DocFindEdges, ACancelInsideTheCollectorsSearchesChangesNothing)
{
    // 3,000 lines, "b" LF "c" LF "d" on lines 10 apart: the collector counts the lines it
    // passes on the progress object (checked every 500 on the searches in turn, after each
    // part of 500 on the pre-scan's road), each check reports, and the k-th report cancels;
    // the pre-scan's road has six parts and reports eight times, so the seventh and eighth
    // come from its searches.
    std::u16string text;
    for (int y = 0; y < 300; ++y)
        text += u"ab\ncd\nde\nx\nx\nx\nx\nx\nx\nx\n";
    for (const bool prescan : {false, true}) {
        for (const int k : {1, 2, 3, 7, 8}) {
            SCOPED_TRACE(std::string(prescan ? "pre-scan" : "in turn") + " report " + std::to_string(k));
            CLoaded d = Load(text);
            CEdgeDoc& doc = *d.doc;
            SetPrescan(doc, prescan ? 0 : INT64_MAX, 500, 64, 8);
            doc.m_findTuning.m_pfnNowMs = &SecondPerReading;
            CEdgeDoc::CCancelAfter progress(k);
            doc.m_pProgress = &progress;
            auto again = [&] {
                progress.m_nReports = 0;
                progress.m_nLastTime = 0;
            };
            long long count = -1, lines = -1;
            EXPECT_EQ(doc.FindAll(u"b\nc\nd", ovFindNext, &count, nullptr, nullptr, &lines), Cancelled);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(progress.m_nReports, k) << "stopped at the report that cancelled";
            again();
            std::vector<CSel> sels{MakeSel({0, 0}, {1, 0})};
            EXPECT_EQ(doc.FindAll(u"b\nc\nd", ovFindNext, &count, nullptr, &sels, nullptr), Cancelled);
            EXPECT_TRUE(sels.empty());
            again();
            EXPECT_EQ(doc.FindAll(u"b\nc\nd", ovFindNext | ovFindBookmark, &count, nullptr, nullptr, nullptr),
                      Cancelled);
            EXPECT_EQ(doc.m_observer.m_nBookmarkNotices, 0);
            again();
            EXPECT_EQ(doc.MarkFoundLines(u"b\nc\nd", ovFindNext, &count), Cancelled);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(doc.m_bFoundLines.load(), 0);
            again();
            // Replace all of an expression over a line break collects first (in turn, six
            // reports): nothing applied.
            if (k <= 3) {
                EXPECT_EQ(doc.ReplaceAll(u"b\\nc", u"-", ovFindNext | ovFindReplaceRegExp, &count, nullptr),
                          Cancelled);
                EXPECT_EQ(count, 0);
                EXPECT_TRUE(doc.m_listSizes.empty()) << "no list handed on";
            }
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                ASSERT_FALSE(doc.IsBookmarkLine(y)) << y;
                ASSERT_EQ(doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK, 0) << y;
            }
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_TRUE(doc.IsUndoEmpty());
            doc.m_pProgress = nullptr;
            doc.m_findTuning.m_pfnNowMs = nullptr;
        }
    }
}

TEST(DocFindEdges, AnApplicationCancelledInPieceJKeepsTheEarlierPieces)
{
    const std::u16string text = u"ab\ncd\nab\ncd\nab\ncd";
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        CLoaded d = Load(text);
        CEdgeDoc& doc = *d.doc;
        doc.m_nCancelApplyAt = j;
        std::vector<CSel> sels{MakeSel({0, 4}, {2, 5}), MakeSel({0, 2}, {2, 3}), MakeSel({0, 0}, {2, 1})};
        CBasicDoc::CReplaceRange range;
        range.m_pSels = &sels;
        range.m_ptBottom = {2, 5};
        long long count = -1;
        const ov::HRESULT status =
            doc.ReplaceAll(u"b\nc", u"-", ovFindNext | ovFindReplaceSelOnly, &count, &range);
        EXPECT_EQ(status, Cancelled);
        EXPECT_EQ(count, j - 1) << "the count is what was applied";
        std::u16string want = text;
        for (int k = 0; k < j - 1; ++k)
            want.replace(want.find(u"b\nc"), 3, u"-");
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(want));
        if (j > 1) {
            ASSERT_TRUE(Replay(doc, false));
            EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        }
    }
    // The whole document, one list cancelled at its k-th report: the count is what it
    // applied, and one Undo gives the text back.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE("report " + std::to_string(k));
        CLoaded d = Load(text);
        d.doc->m_nCancelApplyAt = 1;
        d.doc->m_nCancelReports = k;
        long long count = -1;
        EXPECT_EQ(d.doc->ReplaceAll(u"b\\nc", u"-", ovFindNext | ovFindReplaceRegExp, &count, nullptr), Cancelled);
        const std::u16string after = d.doc->GetText();
        long long applied = 0;
        for (size_t at = after.find(u'-'); at != std::u16string::npos; at = after.find(u'-', at + 1))
            ++applied;
        EXPECT_EQ(count, applied);
        EXPECT_LT(count, 3);
        if (count > 0) {
            ASSERT_TRUE(Replay(*d.doc, false));
            EXPECT_EQ(Narrow(d.doc->GetText()), Narrow(text));
        }
    }
}

// ---- Find all and the marks -----------------------------------------------------------------

TEST(DocFindEdges, FindAllOverLineBreaks)
{
    CLoaded d = Load(u"ab\nab\nab\nxab\nab");
    CEdgeDoc& doc = *d.doc;
    std::vector<CSel> sels{MakeSel({0, 0}, {0, 0})};
    long long count = 0, lines = 0;
    ASSERT_EQ(doc.FindAll(u"b\na", ovFindNext, &count, nullptr, &sels, &lines), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(SelsText(sels), "(2,3)-(1,4)^(1,4) (1,1)-(1,2)^(1,2) (1,0)-(1,1)^(1,1)") << "the last match first";
    for (const CSel& s : sels)
        EXPECT_EQ(s.m_nExtra, -1);
    EXPECT_TRUE(doc.m_passes.empty()) << "the collector, not the engine";

    // Matches that end on one line count it once, by the line they end on (they start on
    // two lines here).
    CLoaded e = Load(u"xa\naa");
    ASSERT_EQ(e.doc->FindAll(u"a\\n?", ovFindNext | ovFindReplaceRegExp, &count, nullptr, nullptr, &lines), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines, 1);

    // Bookmarks go on the lines the matches start on.
    ASSERT_EQ(doc.FindAll(u"b\nx", ovFindNext | ovFindBookmark, &count, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 1);
    for (int64_t y = 0; y < 5; ++y)
        EXPECT_EQ(doc.IsBookmarkLine(y), y == 2) << y;
    // Several lines bookmarked at once: the observers hear of it once.
    {
        CLoaded b = Load(u"ab\nab\nab\nxab\nab");
        ASSERT_EQ(b.doc->FindAll(u"b\na", ovFindNext | ovFindBookmark, &count, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(count, 3);
        std::string lined;
        for (int64_t y = 0; y < 5; ++y)
            lined += b.doc->IsBookmarkLine(y) ? char('0' + y) : '-';
        EXPECT_EQ(lined, "01-3-");
        EXPECT_EQ(b.doc->m_observer.m_nBookmarkNotices, 1);
    }

    // In a cell range a pattern over line breaks takes the engine's road.
    doc.m_passes.clear();
    CBasicDoc::CReplaceRange cells;
    cells.m_bCells = true;
    cells.m_ptBottom = {0, 2};
    doc.FindAll(u"b\na", ovFindNext | ovFindReplaceSelOnly, &count, &cells, nullptr, nullptr);
    ASSERT_EQ(doc.m_passes.size(), 1u);
    EXPECT_TRUE(doc.m_passes[0].cells);
    EXPECT_EQ(doc.m_passes[0].kind, EEnginePass::Find);
}

TEST(DocFindEdges, SelectionsThatDoNotFit)
{
    for (const char16_t* find : {u"ab", u"b\na"}) {
        SCOPED_TRACE(Narrow(find));
        CLoaded d = Load(u"ab\nab\nab");
        d.doc->m_bRefuseSels = true;
        std::vector<CSel> sels{MakeSel({0, 0}, {1, 0})};
        long long count = -1, lines = -1;
        EXPECT_EQ(d.doc->FindAll(find, ovFindNext, &count, nullptr, &sels, &lines), ov::E_OUTOFMEMORY);
        EXPECT_TRUE(sels.empty()) << "never a part of the selections";
        EXPECT_EQ(count, 0) << "nothing counted for a command that failed";
        EXPECT_EQ(lines, 0);
    }
}

TEST(DocFindEdges, MarksOfMatches)
{
    CLoaded d = Load(u"0\n1\n2\nab\ncd\n\nx\nab");
    CEdgeDoc& doc = *d.doc;
    auto marked = [&] {
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.RecordAt(y)->m_byFlags & LINE_FIND_MARK)
                out += std::to_string(y);
        return out;
    };
    long long count = 0;
    // Lines 3 to 5, ending at column 0 of line 5: lines 3 and 4.
    ASSERT_EQ(doc.MarkFoundLines(u"ab\ncd\n", ovFindNext, &count), 0);
    EXPECT_EQ(marked(), "34");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(doc.m_bFoundLines.load(), 1);
    // One-line patterns: the engine marks (the old marks gone first).
    ASSERT_EQ(doc.MarkFoundLines(u"ab", ovFindNext, &count), 0);
    EXPECT_EQ(marked(), "37");
    EXPECT_EQ(count, 2);
    // An empty pattern clears the marks and answers nothing.
    EXPECT_EQ(doc.MarkFoundLines(u"", ovFindNext, &count), Nothing);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(marked(), "");
    EXPECT_EQ(doc.m_bFoundLines.load(), 0);
    // After a marking that found nothing the flag is 0 and clearing touches nothing.
    EXPECT_EQ(doc.MarkFoundLines(u"zz", ovFindNext, &count), Nothing);
    doc.RecordAt(1)->m_byFlags |= LINE_FIND_MARK;
    doc.ClearFoundLines();
    EXPECT_EQ(marked(), "1");
}


TEST(DocFindEdges, ClearingTheMarksOfManyLines)
{
    const int savedThreads = g_nMaxThread;
    const int savedTeam = ParallelSortDetail::SetTeamThreadsForTest(4);
    const auto savedSubmit = ParallelSortDetail::SetTeamSubmitForTest(&CWatchingPool::Submit);
    for (const int64_t n : {int64_t(262143), int64_t(262144)}) {
        for (const int threads : {1, 15}) {
            SCOPED_TRACE("lines " + std::to_string(n) + " threads " + std::to_string(threads));
            g_nMaxThread = threads;
            auto doc = std::make_unique<CEdgeDoc>();
            doc->NewDocument(2);
            std::vector<std::u16string> lines(size_t(n - 1), u"x");
            AppendTestLines(*doc, lines);
            ASSERT_EQ(doc->GetLineCount(), n);
            for (int64_t y = 0; y < doc->GetLineCount(); y += 3)
                doc->RecordAt(y)->m_byFlags |= LINE_FIND_MARK | LINE_BOOKMARK;
            doc->m_bFoundLines.store(1);
            CWatchingPool::s_doc = doc.get();
            CWatchingPool::s_tasks = 0;
            CWatchingPool::s_flagSeenZero = 0;
            doc->ClearFoundLines();
            CWatchingPool::s_doc = nullptr;
            EXPECT_EQ(CWatchingPool::s_tasks > 0, n >= 262144 && threads >= 2) << "the parallel road";
            EXPECT_EQ(CWatchingPool::s_flagSeenZero, 0) << "the flag stays 1 while workers clear";
            EXPECT_EQ(doc->m_bFoundLines.load(), 0);
            int64_t left = 0, bookmarks = 0;
            for (int64_t y = 0; y < doc->GetLineCount(); ++y) {
                left += (doc->RecordAt(y)->m_byFlags & LINE_FIND_MARK) != 0;
                bookmarks += (doc->RecordAt(y)->m_byFlags & LINE_BOOKMARK) != 0;
            }
            EXPECT_EQ(left, 0);
            EXPECT_EQ(bookmarks, (doc->GetLineCount() + 2) / 3) << "only the found mark changes";
        }
    }
    ParallelSortDetail::SetTeamSubmitForTest(savedSubmit);
    ParallelSortDetail::SetTeamThreadsForTest(savedTeam);
    g_nMaxThread = savedThreads;
}

TEST(DocFindEdges, MarksOnOneThreadAndOnFifteen)
{
    // The record passes go parallel from 64 lines here, so that the clearing of the old
    // marks takes the team's road on fifteen threads and the serial loop on one.
    const int64_t savedFrom = ov::detail::ParallelRecordPassLines;
    ov::detail::ParallelRecordPassLines = 64;
    const int savedTeam = ParallelSortDetail::SetTeamThreadsForTest(4);
    const auto savedSubmit = ParallelSortDetail::SetTeamSubmitForTest(&CWatchingPool::Submit);
    const int savedThreads = g_nMaxThread;
    std::u16string text;
    for (int y = 0; y < 3000; ++y)
        text += (y % 7 == 0 ? u"ab" : u"xx") + std::u16string(y % 5 == 0 ? u"\r\n" : u"\n");
    std::vector<std::string> results;
    for (const int threads : {1, 15}) {
        SCOPED_TRACE(threads);
        g_nMaxThread = threads;
        CLoaded d = Load(text);
        CWatchingPool::s_tasks = 0;
        long long one = 0, two = 0, found = 0;
        ASSERT_EQ(d.doc->MarkFoundLines(u"ab", ovFindNext, &one), 0);
        std::string marks;
        for (int64_t y = 0; y < d.doc->GetLineCount(); ++y)
            marks += (d.doc->RecordAt(y)->m_byFlags & LINE_FIND_MARK) ? '1' : '0';
        ASSERT_EQ(d.doc->MarkFoundLines(u"b\nx", ovFindNext, &two), 0);
        for (int64_t y = 0; y < d.doc->GetLineCount(); ++y)
            marks += (d.doc->RecordAt(y)->m_byFlags & LINE_FIND_MARK) ? '1' : '0';
        ASSERT_EQ(d.doc->FindAll(u"ab", ovFindNext, &found, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(CWatchingPool::s_tasks > 0, threads == 15) << "the parallel road on fifteen threads only";
        results.push_back(marks + " " + std::to_string(one) + " " + std::to_string(two) + " " + std::to_string(found));
    }
    g_nMaxThread = savedThreads;
    ParallelSortDetail::SetTeamSubmitForTest(savedSubmit);
    ParallelSortDetail::SetTeamThreadsForTest(savedTeam);
    ov::detail::ParallelRecordPassLines = savedFrom;
    EXPECT_EQ(results[0], results[1]);
}

// ---- Undo gives back what the caller recorded ---------------------------------------------

TEST(DocFindEdges, UndoGivesBackTheCaretAndSelections)
{
    struct Row {
        const char16_t* find;
        const char16_t* with;
        uint64_t flags;
        bool withSels;
    } rows[] = {
        {u"ab", u"-", 0, false},
        {u"b\nc", u"-\n-", 0, false},
        {u"b\\nc", u"-", ovFindReplaceRegExp, false},
        {u"b\nc", u"[\n]", ovFindReplaceSelOnly, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.find));
        const std::u16string text = u"ab\ncd\nab\ncd";
        CLoaded d = Load(text);
        CEdgeDoc& doc = *d.doc;
        std::vector<CSel> sels{MakeSel({1, 2}, {1, 3}), MakeSel({0, 0}, {2, 1})};
        const std::vector<CSel> before = sels;
        const CPointU caret{1, 3};
        // The caller's command: one undo step that begins with the caret and selections.
        CEditState& state = doc.GetEditState();
        state.m_nCombineUndo = 2;
        state.m_bNewUndoGroup = true;
        doc.SaveHistoryCaretPos(0, caret, caret, caret, 0, &sels);
        CBasicDoc::CReplaceRange range;
        range.m_pSels = &sels;
        range.m_ptBottom = {1, 3};
        long long count = 0;
        ASSERT_EQ(doc.ReplaceAll(r.find, r.with, r.flags | ovFindNext, &count, r.withSels ? &range : nullptr), 0);
        state.m_nCombineUndo = 0;
        ASSERT_NE(Narrow(doc.GetText()), Narrow(text));
        CPointU back{-1, -1};
        std::vector<CSel> selsBack;
        ASSERT_TRUE(Replay(doc, false, &back, &selsBack));
        EXPECT_EQ(Narrow(doc.GetText()), Narrow(text));
        EXPECT_EQ(Pos(back), Pos(caret));
        EXPECT_EQ(SelsText(selsBack), SelsText(before));
    }
}

}  // namespace
