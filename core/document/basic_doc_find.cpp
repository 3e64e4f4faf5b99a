// The find and replace commands of the document object: the next match from a position
// (Find), the first match between two positions (FindScanRange), replace all in the whole
// document or inside a range (ReplaceAll), replace all of a pattern over line breaks piece
// by piece (ReplaceAllMultilineInRange), and the collector of every match of a pattern
// over line breaks (FindAllMultiline), with the engine calls they make.

#include "core/document/basic_doc_find.h"

#include "core/document/find/regex_line_refusal.h"
#include "core/document/history/range_text.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/filter_line_change.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/any_unit.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/find_string.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using ov::find_commands::Guarded;
using ov::find_commands::NothingFound;
using ov::find_commands::TemplateBreaksLines;

namespace {

/// Progress message of the collector ("replacing" / "finding" in the host's table).
constexpr uint16_t CollectMessage = 202;
/// Lines between progress checks of a find from a position.
constexpr int FindProgressInterval = 20000;
/// What a bounded find does not do: resolve escapes again, speak, wrap, mark lines.
constexpr uint64_t NotForRangeFind = ovFindReplaceEscSeq | ovFindReplaceQuiet | ovFindAround | FindMarkFound;

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

bool Same(CPointU a, CPointU b)
{
    return a.x == b.x && a.y == b.y;
}

bool AtOrigin(CPointU p)
{
    return p.x == 0 && p.y == 0;
}

bool HasLineBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

/// The pattern with every CR, and every CR LF, made one LF: the engine matches such an LF
/// against any line end of the document.
std::u16string LineBreaksAsLf(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

/// The selections of a range as the engine takes them (pointers into the caller's list).
std::vector<CSel*> SelPointers(std::vector<CSel>& sels)
{
    std::vector<CSel*> out;
    out.reserve(sels.size());
    for (CSel& sel : sels)
        out.push_back(&sel);
    return out;
}

bool HasSelections(const CBasicDoc::CReplaceRange& range)
{
    return range.m_pSels && !range.m_pSels->empty();
}

bool PointOnALine(CDocCore& doc, CPointU p)
{
    return p.x >= 0 && p.y >= 0 && p.y < std::max<int64_t>(doc.GetLineCount(), 1);
}

bool PointEndsARange(CDocCore& doc, CPointU p)
{
    return PointOnALine(doc, p) || (p.x == 0 && p.y == std::max<int64_t>(doc.GetLineCount(), 1));
}

/// The end of the document's last line.
CPointU DocumentEnd(CDocCore& doc)
{
    const int64_t last = std::max<int64_t>(doc.GetLineCount(), 1) - 1;
    return CPointU{doc.GetLineLength(last, true), last};
}

bool SpanInDocument(CDocCore& doc, CPointU start, CPointU end)
{
    return PointOnALine(doc, start) && PointEndsARange(doc, end) && !Before(end, start);
}

}  // namespace

bool ov::find_commands::TemplateBreaksLines(const std::u16string& replace)
{
    if (replace.size() < 2)
        return false;
    for (size_t i = 0; i + 1 < replace.size(); ++i) {
        if (replace[i] != u'\\')
            continue;
        if (replace[i + 1] == u'n' || replace[i + 1] == u'r')
            return true;
        ++i;
    }
    return false;
}

ov::HRESULT ov::find_commands::FilterRefusesReplacement(CBasicDoc& doc, bool spansLines, bool breaksLines)
{
    if (!doc.IsFilterApplied())
        return 0;
    if (doc.IsFilterLimit() && (spansLines || breaksLines))
        return E_FILTER_LIMITS_LINES;
    return spansLines ? E_FILTER_HIDES_MATCH_LINES : 0;
}

bool ov::find_commands::RangeInDocument(CDocCore& doc, const CBasicDoc::CReplaceRange& range)
{
    if (!SpanInDocument(doc, range.m_ptTop, range.m_ptBottom))
        return false;
    if (range.m_pSels)
        for (const CSel& sel : *range.m_pSels)
            if (!SpanInDocument(doc, CPointU{sel.m_nStartPos, sel.m_nStartLine}, CPointU{sel.m_nEndPos, sel.m_nEndLine}))
                return false;
    return true;
}

// ---- The engine calls --------------------------------------------------------------------

void CEnginePass::SetRange(CBasicDoc::CReplaceRange& range, bool withSels, std::vector<CSel*>& sels)
{
    if (withSels && HasSelections(range)) {
        sels = SelPointers(*range.m_pSels);
        m_pSels = &sels;
    }
    m_bBox = (range.m_nSelType & 1) != 0;
    if (range.m_bCells) {
        m_bCells = true;
        m_ptCellTop = range.m_ptTop;
        m_ptCellBottom = range.m_ptBottom;
    } else {
        m_ptStart = range.m_ptTop;
        m_ptEnd = range.m_ptBottom;
    }
}

ov::HRESULT CEnginePass::RunOn(CDocCore& doc)
{
    return doc.ReplaceString(
        m_setup.m_pRange, m_setup.m_pRegex, m_pSels, m_setup.m_strPattern.c_str(), m_strReplace, m_ptStart, m_ptEnd,
        m_nFlags, m_bBox, m_pJob, uint8_t(m_kind), false, nullptr, &m_nCount, &m_nLines, m_pSelOut, false,
        m_ptCellTop, m_ptCellBottom, m_bCells, m_bCells ? 0 : m_nLineBreaks, m_bFindFirst,
        m_bFindFirst ? &m_ptFoundStart : nullptr, m_bFindFirst ? &m_ptFoundEnd : nullptr, 0, -1, m_setup.m_pFuzzy);
}

ov::HRESULT CLogicalSearch::InDocument(CDocCore& doc, CPointU from)
{
    m_strReplaced.clear();
    m_ptFoundStart = from;
    m_ptFoundEnd = from;
    return doc.FindStringLogical(m_pattern.c_str(), from, m_ptFoundStart, m_ptFoundEnd, m_bSkipFirst, m_nFlags,
                                 m_strReplaced, m_pszTemplate, m_setup.m_pRange, m_setup.m_pRegex, m_setup.m_nLines,
                                 m_bNotAtLineStart, false, nullptr, nullptr, m_nProgress, m_setup.m_pFuzzy);
}

ov::HRESULT CLogicalSearch::InZone(CDocCore& doc, CPointU from, CPointU zoneStart, CPointU zoneEnd, bool box)
{
    m_strReplaced.clear();
    // A selection-only search reads its bounds from the found positions.
    m_ptFoundStart = zoneStart;
    m_ptFoundEnd = zoneEnd;
    return doc.FindStringLogicalInitRegexp(m_pattern.c_str(), from, m_ptFoundStart, m_ptFoundEnd, m_bSkipFirst,
                                           m_nFlags, m_strReplaced, m_pszTemplate, m_setup.m_pRange,
                                           m_setup.m_pRegex, m_setup.m_nLines, m_bNotAtLineStart, box, nullptr,
                                           nullptr, nullptr, nullptr, CPointU{-1, -1}, CPointU{-1, -1}, m_nProgress,
                                           m_setup.m_pFuzzy);
}

ov::HRESULT CBasicDoc::RunEnginePass(CEnginePass& pass)
{
    return pass.RunOn(*this);
}

ov::HRESULT CBasicDoc::RunActualReplace(std::vector<CReplaceInfo>& list, uint64_t flags, int64_t& applied)
{
    applied = 0;
    // The list tells the views each change it applied, or counts the change untold itself:
    // marking the document modified is part of that edit.
    CSpannedEditScope spanned(*this);
    spanned.Told(true);
    const ov::HRESULT status = ActualReplace(&list, GetProgress(), flags, false, nullptr, 0, false, &applied);
    if (applied > 0)
        SetModifiedFlag(true);
    return ReplaceStoppedStatus(status, applied);
}

bool CBasicDoc::ReserveFoundSels(std::vector<CSel>& sels, size_t n)
{
    return TryReserveSelArray(sels, n);
}

char16_t* CFindTextHeap::AllocText(size_t units)
{
    if (units >= SIZE_MAX / sizeof(char16_t) - 1)
        ov::RaiseBadSize();
    ++m_nAllocs;
    if (m_nFailAt > 0 && m_nAllocs == m_nFailAt)
        return nullptr;
    return static_cast<char16_t*>(Alloc((units + 1) * sizeof(char16_t)));
}

// ---- Find ----------------------------------------------------------------------------

ov::HRESULT CBasicDoc::Find(const char16_t* find, uint64_t flags, CPointU start, CPointU& foundStart,
                            CPointU& foundEnd)
{
    if (flags & ovFindReplaceSelOnly)
        return ov::E_INVALIDARG;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        GetProgress()->Start(FindProgressInterval, GetLogicalLines(), 0, false);
        foundStart = start;
        foundEnd = start;
        CLogicalSearch search(setup, setup.m_strPattern, flags);
        const ov::HRESULT status = search.InDocument(*this, start);
        if (status == 0) {
            foundStart = search.m_ptFoundStart;
            foundEnd = search.m_ptFoundEnd;
        }
        return status;
    });
}

// ---- FindScanRange -------------------------------------------------------------------------

ov::HRESULT CBasicDoc::FindScanRange(const char16_t* find, uint64_t flags, CPointU first, CPointU second,
                                     CPointU& start, CPointU& end)
{
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        const bool forward = (flags & FindForwardMask) != 0;
        if (!forward && AtOrigin(first) && AtOrigin(second))
            return NothingFound;
        const uint64_t passFlags = (flags & ~NotForRangeFind) | ovFindReplaceQuiet;
        CFindPass pass(setup, passFlags);
        pass.m_ptStart = first;
        pass.m_ptEnd = second;
        pass.m_bFindFirst = true;
        ov::HRESULT status = RunEnginePass(pass);
        if (status == ov::E_NOTIMPL) {
            // Lines whose storage the engine cannot read yet (read in place, or in the
            // temporary line file): one bounded search of the find dispatcher instead.
            // Forward with both positions at the origin is the whole document, as on the
            // engine's road.
            const CPointU bound = forward && AtOrigin(first) && AtOrigin(second) ? DocumentEnd(*this) : second;
            CLogicalSearch search(setup, setup.m_strPattern, passFlags | ovFindReplaceSelOnly);
            search.m_ptFoundStart = first;
            search.m_ptFoundEnd = bound;
            std::u16string replaced;
            status = FindStringLogical(setup.m_strPattern.c_str(), forward ? first : bound, search.m_ptFoundStart,
                                       search.m_ptFoundEnd, false, search.m_nFlags, replaced, nullptr,
                                       setup.m_pRange, setup.m_pRegex, setup.m_nLines, false, false, nullptr, nullptr,
                                       0, setup.m_pFuzzy);
            if (status != 0)
                return status;
            start = search.m_ptFoundStart;
            end = search.m_ptFoundEnd;
            return 0;
        }
        if (ov::Failed(status))
            return status;
        if (pass.m_nCount == 0 || pass.m_ptFoundStart.y == -1)
            return NothingFound;
        start = pass.m_ptFoundStart;
        end = pass.m_ptFoundEnd;
        return 0;
    });
}

// ---- FindAllMultiline ----------------------------------------------------------------------

namespace {

/// One zone of the collector: where it starts and ends, and whether it is a box.
struct CCollectZone {
    CPointU m_ptStart;
    CPointU m_ptEnd;
    bool m_bBox = false;
};

/// The position one whole character after p: the next column (two units over a surrogate
/// pair), or column 0 of the next line at a line's end; false at the end of the document.
bool StepOneCharacter(CDocCore& doc, CPointU& p)
{
    const int64_t length = doc.GetLineLength(p.y, true);
    if (p.x < length) {
        char16_t pair[2] = {0, 0};
        const CLineTextSegment seg = doc.GetLineTextSegment(p.y, uint64_t(p.x), pair, 2);
        const bool surrogatePair =
            seg.m_cch >= 2 && pair[0] >= 0xD800 && pair[0] <= 0xDBFF && pair[1] >= 0xDC00 && pair[1] <= 0xDFFF;
        p.x += surrogatePair ? 2 : 1;
        return true;
    }
    if (p.y + 1 < doc.GetLineCount()) {
        p = CPointU{0, p.y + 1};
        return true;
    }
    return false;
}

/// A position at or past the end of a zone.
bool AtOrPast(CPointU p, CPointU end)
{
    return !Before(p, end);
}

// ---- The collector's line pre-scan ---------------------------------------------------------

/// The flags the pre-scan road takes: forward, case, escapes resolved, quiet, wrap and the
/// operations (count, bookmark, select all, extract, marks, records). Any other bit may
/// change what a line end or a character matches: the searches then run one after another.
constexpr uint64_t PrescanFlags = ovFindNext | ovFindReplaceCase | ovFindReplaceEscSeq | ovFindReplaceQuiet |
                                  ovFindAround | ovFindSaveHistory | ovFindCount | ovFindBookmark |
                                  ovFindSelectAll | ovFindExtract | FindMarkFound | FindCollectRecords |
                                  RegexEngineMask;
/// The members of the pre-scan's team: the tuning's, else the smaller of the hardware
/// threads and the thread setting.
int PrescanMembers(const CFindTuning& tuning)
{
    const int members = tuning.m_nCollectPrescanMembers > 0 ? tuning.m_nCollectPrescanMembers
                                                             : std::min(ov::HardwareThreadCount(), g_nMaxThread);
    return std::clamp(members, 1, 1024);
}

/// The lines of one part of the pre-scan [first, end), named on all workers: flags[y -
/// first] is set to 1 where a match may start, else 0. Everything the workers use is
/// allocated by the caller; they only read records and write flags.
void ScanPart(CDocCore& doc, int64_t first, int64_t end, const std::u16string& head, bool caseSensitive,
              uint8_t* flags)
{
    const int64_t count = doc.GetLineCount();
    const int members = PrescanMembers(doc.m_findTuning);
    const int64_t n = end - first;
    const int64_t least = std::max<int64_t>(1, doc.m_findTuning.m_nCollectPrescanLeastBlock);
    const int64_t block = std::max(least, n / (16 * int64_t(members)));
    const int64_t blocks = (n + block - 1) / block;
    auto scan = [&](int64_t k, int) {
        const int64_t a = first + k * block, b = std::min(end, a + block);
        for (int64_t y = a; y < b; ++y) {
            const CStrLine* rec = doc.RecordAt(y);
            flags[y - first] = !rec || ov::find_commands::MayStartOn(*rec, y + 1 == count, head, caseSensitive);
        }
    };
    if (members >= 2)
        ParallelSortDetail::ParallelForThread<int64_t>(blocks, 1, scan, members);
    else
        for (int64_t k = 0; k < blocks; ++k)
            scan(k, 0);
}

}  // namespace

bool ov::find_commands::MayMatchUnit(char16_t doc, char16_t find, bool caseSensitive)
{
    if (doc == find)
        return true;
    if (caseSensitive)
        return false;
    if (doc >= 0x80 || find >= 0x80)
        return true;
    const char16_t a = char16_t(doc | 0x20), b = char16_t(find | 0x20);
    return a == b && a >= u'a' && a <= u'z';
}

bool ov::find_commands::MayStartOn(const CStrLine& rec, bool lastLine, const std::u16string& head,
                                   bool caseSensitive)
{
    static constexpr char16_t Breaks[2] = {u'\r', u'\n'};
    static const ov::kernels::PFN_FIND_ANY_UNIT findAny = ov::kernels::FindAnyUnitKernel();
    const char16_t* text = rec.GetText();
    const int32_t n = rec.GetLength();
    if (!text)
        return true;  // not in memory: the search decides
    if (!lastLine && rec.GetLineEnd() == LineEndNone)
        return true;
    if (n > 0 && findAny(text, 0, n, Breaks, 2) < n)
        return true;
    const size_t m = head.size();
    if (size_t(n) < m)
        return false;
    const char16_t* tail = text + (size_t(n) - m);
    for (size_t i = 0; i < m; ++i)
        if (!MayMatchUnit(tail[i], head[i], caseSensitive))
            return false;
    return true;
}

ov::HRESULT CBasicDoc::FindAllMultiline(const CFindSetup& setup, const std::u16string* replace, uint64_t flags,
                                        CFindTextHeap& heap, std::vector<CReplaceInfo>& list,
                                        const CReplaceRange* range)
{
    return Guarded([&]() -> ov::HRESULT {
        // The pattern, its line breaks made one kind unless they are told apart.
        const std::u16string pattern = (flags & ovExFindSeparateCRLF) || setup.m_pRegex
                                           ? setup.m_strPattern
                                           : LineBreaksAsLf(setup.m_strPattern);
        GetProgress()->Start(std::max(1000 / (setup.m_nLines + 1), 200), GetLogicalLines(), CollectMessage, false);
        // The zones: each selection, or the range, or the whole document.
        std::vector<CCollectZone> zones;
        if (range && HasSelections(*range)) {
            for (const CSel& sel : *range->m_pSels)
                zones.push_back({CPointU{sel.m_nStartPos, sel.m_nStartLine}, CPointU{sel.m_nEndPos, sel.m_nEndLine},
                                 false});
        } else if (range) {
            zones.push_back({range->m_ptTop, range->m_ptBottom, (range->m_nSelType & 1) != 0});
        } else {
            zones.push_back({CPointU{0, 0}, CPointU{0, 0}, false});
        }
        // Forward, never wrapping; a zone bounds its searches.
        CLogicalSearch search(setup, pattern,
                              (flags & ~ovFindAround) | ovFindNext | (range ? ovFindReplaceSelOnly : 0));
        search.m_pszTemplate = replace ? replace->c_str() : nullptr;

        // One record: the match and a copy of its replacement in the heap.
        auto record = [&](CPointU s, CPointU e) -> ov::HRESULT {
            const std::u16string& text = search.m_strReplaced;
            if (text.size() > size_t(INT32_MAX))
                return S_OVER_SIZE_LIMIT;
            char16_t* copy = nullptr;
            if (!text.empty()) {
                copy = heap.AllocText(text.size());
                if (!copy)
                    return ov::E_OUTOFMEMORY;  // no record without its text
                std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
                copy[text.size()] = 0;
            }
            list.push_back(CReplaceInfo{copy, s, e, int32_t(text.size())});
            return 0;
        };

        // The whole document, a plain pattern over line breaks whose first line is not
        // empty, in memory, read to its end, unfiltered and not narrowed: a match starts only
        // on a line that ends with that first line, holds a line break of its own or runs on
        // into the next without a line end. Part by part the workers flag those lines, then
        // each flagged line is searched on its own, from where the last match ended, to the
        // end of the line the pattern reaches: the matches of the searches in turn (no match
        // starts on any other line). When the flags do not fit, or more than one line in
        // eight (the tuning's share) of a part is flagged, the searches go on in turn from
        // the last match or the part's start, whichever is later.
        CPointU resume{0, 0};
        const size_t headEnd = pattern.find(u'\n');
        const bool prescan = !range && !setup.m_pRegex && !setup.m_pRange && !setup.m_pFuzzy &&
                             (flags & ~PrescanFlags) == 0 && headEnd != std::u16string::npos && headEnd > 0 &&
                             GetStorageKind() == 5 && !IsReading() && !IsFilterApplied() && !AnyRestrict() &&
                             m_nCodePage != 65540 && GetLineCount() >= m_findTuning.m_nCollectPrescanLines;
        if (prescan) {
            const std::u16string head = pattern.substr(0, headEnd);
            const bool caseSensitive = (flags & ovFindReplaceCase) != 0;
            const int64_t spans = int64_t(std::count(pattern.begin(), pattern.end(), u'\n'));
            const int64_t count = GetLineCount();
            const int64_t partLines = std::max<int64_t>(1, m_findTuning.m_nCollectPrescanPartLines);
            const int64_t most = m_findTuning.m_nCollectPrescanMostFlagged;
            CDocProgress* const progress = GetProgress();
            const ov::ProgressClock clock = m_findTuning.m_pfnNowMs ? m_findTuning.m_pfnNowMs : SteadyMilliseconds;
            CLogicalSearch line(setup, pattern, search.m_nFlags | ovFindReplaceSelOnly);
            line.m_pszTemplate = search.m_pszTemplate;
            CPointU cur{0, 0};
            bool inTurn = false;
            for (int64_t first = 0, part = 0; first < count && !inTurn; first += partLines, ++part) {
                const int64_t end = std::min(count, first + partLines);
                const int64_t n = end - first;
                std::unique_ptr<uint8_t[]> marks;
                if (!(m_findTuning.m_pfnCollectPrescanAllocFails && m_findTuning.m_pfnCollectPrescanAllocFails(part)))
                    marks.reset(new (std::nothrow) uint8_t[size_t(n)]);
                if (!marks) {
                    inTurn = true;
                    resume = Before(cur, CPointU{0, first}) ? CPointU{0, first} : cur;
                    break;
                }
                ScanPart(*this, first, end, head, caseSensitive, marks.get());
                int64_t flagged = 0;
                for (int64_t i = 0; i < n; ++i)
                    flagged += marks[size_t(i)];
                if (most >= 2 && flagged > n / most) {
                    inTurn = true;
                    resume = Before(cur, CPointU{0, first}) ? CPointU{0, first} : cur;
                    break;
                }
                for (int64_t y = first; y < end; ++y) {
                    if (!marks[size_t(y - first)] || y < cur.y)
                        continue;  // no match starts there, or inside the last match
                    const int64_t z = std::min(count - 1, y + spans);
                    const CPointU zoneEnd{GetLineLength(z, true), z};
                    for (;;) {
                        const CPointU from = y == cur.y ? cur : CPointU{0, y};
                        line.m_nProgress = int64_t(list.size());
                        line.m_bNotAtLineStart = from.x != 0;
                        const ov::HRESULT status = line.InZone(*this, from, from, zoneEnd, false);
                        if (status == NothingFound)
                            break;
                        if (status != 0)
                            return status;
                        const CPointU s = line.m_ptFoundStart, e = line.m_ptFoundEnd;
                        if (s.y != y || !Before(s, e))
                            break;  // a later line's match: searched from its own line
                        search.m_strReplaced = line.m_strReplaced;
                        if (const ov::HRESULT failed = record(s, e))
                            return failed;
                        cur = e;
                        if (e.y != y)
                            break;
                    }
                }
                // The part's lines are counted at once and reported as the searches in
                // turn report (the records so far) when 500 ms have passed since the last
                // report (a progress object that never checks is never asked).
                if (progress) {
                    progress->m_nItems += n;
                    if (progress->m_nInterval != 0 && clock() - progress->m_nLastTime >= ov::ProgressReportMs &&
                        !progress->SetPos(int64_t(list.size()), 0))
                        return ov::E_ABORT;
                }
            }
            if (!inTurn)
                return 0;
        }

        for (const CCollectZone& zone : zones) {
            CPointU cur = range ? zone.m_ptStart : resume;
            bool first = true, retried = false, afterNonEmpty = false;
            search.m_bNotAtLineStart = cur.x != 0;
            for (;;) {
                if (range && AtOrPast(cur, zone.m_ptEnd))
                    break;
                search.m_nProgress = int64_t(list.size());
                search.m_bSkipFirst = range ? retried : false;
                const ov::HRESULT status = range ? search.InZone(*this, cur, zone.m_ptStart, zone.m_ptEnd, zone.m_bBox)
                                                 : search.InDocument(*this, cur);
                if (status == NothingFound)
                    break;
                if (status != 0)
                    return status;
                const CPointU s = search.m_ptFoundStart, e = search.m_ptFoundEnd;
                const bool emptyAtCur = Same(s, cur) && Same(e, cur);
                if (range) {
                    // Inside a zone an empty match where the last one ended is tried once
                    // more past it, then the search moves on by one character.
                    if (!first && emptyAtCur) {
                        if (!retried) {
                            retried = true;
                            continue;
                        }
                        if (!StepOneCharacter(*this, cur))
                            break;
                        first = retried = false;
                        search.m_bNotAtLineStart = cur.x != 0;
                        continue;
                    }
                    if (Before(zone.m_ptEnd, e))
                        break;  // ends after the zone: not recorded, the zone is done
                    if (Same(s, e) && e.x == 0 && e.y == zone.m_ptEnd.y && zone.m_ptEnd.x == 0 && setup.m_pRegex)
                        break;
                    retried = false;
                    if (const ov::HRESULT failed = record(s, e))
                        return failed;
                    cur = e;
                    first = false;
                    search.m_bNotAtLineStart = e.x != 0;
                    continue;
                }
                // The whole document: an empty match right after a non-empty one is
                // skipped by one character.
                if (afterNonEmpty && emptyAtCur) {
                    if (!StepOneCharacter(*this, cur))
                        break;
                    afterNonEmpty = false;
                    search.m_bNotAtLineStart = cur.x != 0;
                    continue;
                }
                if (const ov::HRESULT failed = record(s, e))
                    return failed;
                cur = e;
                if (!Same(s, e)) {
                    afterNonEmpty = true;
                } else {
                    afterNonEmpty = false;
                    if (!StepOneCharacter(*this, cur))
                        break;
                }
                search.m_bNotAtLineStart = cur.x != 0;
            }
        }
        return 0;
    });
}

// ---- ReplaceAll ------------------------------------------------------------------------

ov::HRESULT CBasicDoc::RefuseLinesTooLong(const CRegex* regex, const CReplaceRange* range, bool spansLines)
{
    // No range: every line. A box or cells: every line from the top to the bottom. A
    // stream, or each selection of a multi-selection: the lines holding a unit of it (one
    // ending at column 0 of a line holds nothing of it, one starting at a line's end only its
    // break, which a match spanning lines may start at: such a pattern keeps that line).
    if (!range)
        return ov::RefuseRegexLinesTooLong(*this, &regex, 1, 0, GetLogicalLines());
    if (range->m_nSelType == 1 || range->m_bCells)
        return ov::RefuseRegexLinesTooLong(*this, &regex, 1, std::max<int64_t>(range->m_ptTop.y, 0),
                                           int64_t(range->m_ptBottom.y) + 1);
    if (HasSelections(*range))
        return ov::RefuseSelsLinesTooLong(*this, &regex, 1, *range->m_pSels, spansLines);
    int64_t first = 0, end = 0;
    ov::LinesHoldingStream(*this, range->m_ptTop.x, range->m_ptTop.y, range->m_ptBottom.x, range->m_ptBottom.y, first,
                           end, spansLines);
    return ov::RefuseRegexLinesTooLong(*this, &regex, 1, first, end);
}

ov::HRESULT CBasicDoc::ReplaceAll(const char16_t* find, const char16_t* replace, uint64_t flags, long long* count,
                                  CReplaceRange* range)
{
    long long ignored = 0;
    long long& replaced = count ? *count : ignored;
    replaced = 0;
    // The engine keeps an inserted column off its collect road; only the insert-column
    // command, which refuses line breaks, may ask for that.
    flags &= ~(ovFindExtract | ovExFindInsertColumn);
    // The selection-only flag and the range go together; every position lies in the document.
    if (((flags & ovFindReplaceSelOnly) != 0) != (range != nullptr))
        return ov::E_INVALIDARG;
    if (range && !ov::find_commands::RangeInDocument(*this, *range))
        return ov::E_INVALIDARG;
    // A document still being read is never edited.
    if (IsReading())
        return ov::E_FAIL;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        // All or nothing: a line the expression cannot search (longer than the engine takes
        // at once, its matches without a bound) refuses the whole Replace All before a line
        // above it is changed.
        const bool spansLines = setup.m_nLines > 0 || HasLineBreak(setup.m_strPattern);
        if (const ov::HRESULT refused = RefuseLinesTooLong(setup.m_pRegex, range, spansLines); ov::Failed(refused))
            return refused;
        // The replacement, unescaped as the pattern was.
        std::u16string replacement = replace ? replace : u"";
        {
            std::u16string pattern = find ? find : u"";
            uint64_t adjusted = flags;
            PrepareFindString(pattern, adjusted, &replacement);
            if ((flags & ovFindReplaceEscSeq) && !(adjusted & (ovFindReplaceRegExp | ovExFindNumberRange)))
                replacement = UnescapeString(replacement.c_str(), (adjusted & FindSeparateLineEnds) != 0);
        }
        // While a filter hides lines, nothing that would change hidden lines unseen or add
        // or remove lines under the filter limit is replaced: refused before anything
        // changes.
        if (const ov::HRESULT refused = ov::find_commands::FilterRefusesReplacement(
                *this, spansLines,
                HasLineBreak(replacement) || ((flags & ovFindReplaceRegExp) && TemplateBreaksLines(replacement))))
            return refused;
        // The replacements open a new undo step (a refusal above opens none).
        GetEditState().m_bNewUndoGroup = true;
        // The shape of the pattern.
        const bool hasBreak = HasLineBreak(setup.m_strPattern);
        const int32_t breaks = setup.m_nLines;
        // A pattern over line breaks that the engine's line-piece compare cannot take as
        // Find Next and Count take it: an expression, or a plain text matched as whole
        // words (the engine's pieces do not look at the units around a match). Such a
        // pattern is collected by the find's own search.
        const bool searchedOverLines =
            breaks > 0 && (setup.m_pRegex || ((flags & ovFindReplaceOnlyWord) && !setup.m_pRange && !setup.m_pFuzzy));
        // A replacement that changes lines is collected and applied as one list.
        const auto lineChanging = [&] {
            const bool changes = spansLines || HasLineBreak(replacement) ||
                                 ((flags & ovFindReplaceRegExp) && TemplateBreaksLines(replacement));
            return changes ? flags | FindCollectRecords : flags;
        };
        // The engine's replace pass, quiet, over the range (with its selections or not).
        const auto engineReplace = [&](uint64_t passFlags, bool withSels) -> ov::HRESULT {
            CReplacePass pass(setup, passFlags | ovFindReplaceQuiet, replacement);
            std::vector<CSel*> sels;
            if (range)
                pass.SetRange(*range, withSels, sels);
            const ov::HRESULT status = RunEnginePass(pass);
            replaced = pass.m_nCount;
            if (range && !range->m_bCells)
                range->m_ptBottom = pass.m_ptEnd;
            return status;
        };
        // Inside a range: cells take the engine's pass; a box too, unless it has
        // selections and the pattern a line break; a multi-selection goes piece by piece
        // when the pattern spans lines, and so does a stream searched by an expression over
        // line breaks.
        if (range) {
            const bool withSels = HasSelections(*range);
            if (range->m_bCells)
                return engineReplace(flags, true);
            if (range->m_nSelType == 1)
                return withSels && hasBreak ? ReplaceAllMultilineInRange(setup, replacement, flags, &replaced, *range)
                                            : engineReplace(flags, true);
            if (withSels)
                return spansLines ? ReplaceAllMultilineInRange(setup, replacement, flags, &replaced, *range)
                                  : engineReplace(flags, true);
            if (searchedOverLines)
                return ReplaceAllMultilineInRange(setup, replacement, flags, &replaced, *range);
            return engineReplace(lineChanging(), false);
        }
        // The whole document: an expression over line breaks (or whole words over them) is
        // collected first.
        const uint64_t passFlags = lineChanging();
        if (searchedOverLines) {
            CFindTextHeap heap;
            heap.m_nFailAt = m_nFindHeapFailAtForTest;
            std::vector<CReplaceInfo> list;
            if (const ov::HRESULT status = FindAllMultiline(setup, &replacement, passFlags, heap, list, nullptr))
                return status;
            if (list.empty())
                return NothingFound;
            int64_t applied = 0;
            const ov::HRESULT status = RunActualReplace(list, passFlags, applied);
            replaced = applied;
            return ov::Failed(status) ? status : 0;
        }
        return engineReplace(passFlags, false);
    });
}

// ---- ReplaceAllMultilineInRange --------------------------------------------------------------

ov::HRESULT CBasicDoc::ReplaceAllMultilineInRange(const CFindSetup& setup, const std::u16string& replace,
                                                  uint64_t flags, long long* count, CReplaceRange& range)
{
    long long ignored = 0;
    long long& replaced = count ? *count : ignored;
    return Guarded([&]() -> ov::HRESULT {
        // The selections from the top of the document down.
        std::vector<CSel*> order;
        if (HasSelections(range)) {
            order = SelPointers(*range.m_pSels);
            std::sort(order.begin(), order.end(), [](const CSel* a, const CSel* b) {
                return a->m_nStartLine < b->m_nStartLine ||
                       (a->m_nStartLine == b->m_nStartLine && a->m_nStartPos < b->m_nStartPos);
            });
        }
        // Each piece's ends, kept from the end of the document.
        std::vector<CSaveBottomPos> marks;
        const size_t pieces = order.empty() ? 1 : order.size();
        marks.reserve(pieces * 2);
        if (order.empty()) {
            marks.emplace_back(this, range.m_ptTop);
            marks.emplace_back(this, range.m_ptBottom);
        } else {
            for (const CSel* sel : order) {
                marks.emplace_back(this, CPointU{sel->m_nStartPos, sel->m_nStartLine});
                marks.emplace_back(this, CPointU{sel->m_nEndPos, sel->m_nEndLine});
            }
        }
        const uint64_t pieceFlags = flags | FindCollectRecords;
        bool found = false;
        // Piece by piece.
        for (size_t j = 0; j < pieces; ++j) {
            const CPointU start = marks[2 * j].GetPos();
            const CPointU end = marks[2 * j + 1].GetPos();
            CReplaceRange piece;
            piece.m_ptTop = start;
            piece.m_ptBottom = end;
            CFindTextHeap heap;
            heap.m_nFailAt = m_nFindHeapFailAtForTest;
            std::vector<CReplaceInfo> list;
            // A piece that fails after earlier pieces changed text says that part stays.
            if (const ov::HRESULT status = FindAllMultiline(setup, &replace, pieceFlags, heap, list, &piece))
                return ReplaceStoppedStatus(status, replaced);
            if (!list.empty()) {
                found = true;
                int64_t applied = 0;
                const ov::HRESULT status = RunActualReplace(list, pieceFlags, applied);
                replaced += applied;
                if (ov::Failed(status))
                    return ReplaceStoppedStatus(status, replaced);
            }
            const CPointU newEnd = marks[2 * j + 1].GetPos();
            if (!order.empty()) {
                CSel& sel = *order[j];
                sel.m_nStartPos = int32_t(start.x);
                sel.m_nStartLine = start.y;
                sel.m_nEndPos = int32_t(newEnd.x);
                sel.m_nEndLine = newEnd.y;
                sel.m_nCaretPos = int32_t(newEnd.x);
                sel.m_nCaretLine = newEnd.y;
            }
            range.m_ptBottom = newEnd;
        }
        return found ? 0 : NothingFound;
    });
}
