// Preparing a find (`CDocCore::SetupFind`), counting the capture groups of an expression,
// and one page of matches with their texts and groups (`CDocCore::FindMatchesPage`).

#include "core/document/find/find_setup.h"

#include "core/document/doc_core.h"
#include "core/document/find/candidate_line.h"
#include "core/document/find/line_loaders.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_string.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

namespace {

constexpr ov::HRESULT StatusBadArg = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT StatusBadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr ov::HRESULT StatusBadFuzzy = static_cast<ov::HRESULT>(0xA0000043u);
constexpr ov::HRESULT StatusCancelled = static_cast<ov::HRESULT>(0x80004004u);

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// Line breaks of a text: CR LF, a lone CR and a lone LF count one each.
int64_t CountBreaks(const std::u16string& s)
{
    int64_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\n')
            ++n;
        else if (s[i] == u'\r') {
            ++n;
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        }
    }
    return n;
}

/// The progress display of a page search, ended on every way out.
class CPageProgress {
public:
    CPageProgress(CDocProgress* progress, int64_t lines, int64_t total) : m_progress(progress)
    {
        if (m_progress)
            m_progress->Begin(170, nullptr, false, false, false);
        AutoProgressBegin();
        if (m_progress) {
            const int interval = lines < 0 ? 200 : int(std::max<int64_t>(1000 / (lines + 1), 200));
            m_progress->Start(interval, total, 202, false);
        }
    }
    ~CPageProgress()
    {
        AutoProgressEnd();
        if (m_progress)
            m_progress->End();
    }
    CPageProgress(const CPageProgress&) = delete;
    CPageProgress& operator=(const CPageProgress&) = delete;

private:
    CDocProgress* m_progress;
};

}  // namespace

CFindSetup::CFindSetup() : m_pfnDeleteRegex(DeleteRegexHost) {}

CFindSetup::~CFindSetup()
{
    if (m_pRegex && m_pfnDeleteRegex)
        m_pfnDeleteRegex(m_pRegex);
}

int CountRegexCaptureGroups(std::u16string_view p)
{
    auto at = [&](size_t i) -> char16_t { return i < p.size() ? p[i] : u'\0'; };
    int count = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            // A leading ^ and a ] right after the opening (or after that ^) belong to the class.
            size_t j = i + 1;
            if (at(j) == u'^')
                ++j;
            if (at(j) == u']')
                ++j;
            while (j < p.size() && p[j] != u']') {
                if (p[j] == u'\\')
                    ++j;
                ++j;
            }
            i = j;
        } else if (c == u'(') {
            if (at(i + 1) != u'?')
                ++count;
            else if (at(i + 2) == u'\'' || (at(i + 2) == u'<' && at(i + 3) != u'=' && at(i + 3) != u'!') ||
                     (at(i + 2) == u'P' && at(i + 3) == u'<'))
                ++count;
        }
    }
    return std::min(count, 9);
}

ov::HRESULT CDocCore::SetupFind(const char16_t* pszFind, uint64_t nFlags, CFindSetup& setup) const
{
    std::u16string find = pszFind ? pszFind : u"";
    if ((nFlags & ovFindReplaceEscSeq) && !(nFlags & (ovFindReplaceRegExp | ovExFindNumberRange)))
        find = UnescapeString(find.c_str(), (nFlags & (ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF)) != 0);
    // The scans would search only the units before a U+0000 an escape gave: refused.
    if (find.empty())
        return StatusBadArg;
    if (HoldsNul(find))
        return StatusFindHoldsNul;
    setup.m_strPattern = find;
    if (!(nFlags & (ovFindReplaceCase | ovFindReplaceRegExp)))
        MakeLowerFast(setup.m_strPattern.data(), setup.m_strPattern.data(), long(setup.m_strPattern.size()));
    int64_t lines = 0;
    if (nFlags & ovFindReplaceRegExp)
        lines = CountNLForSearch(setup.m_strPattern.c_str(), nFlags);
    else if (!(nFlags & ovFindReplaceEmbeddedNL))
        lines = CountBreaks(setup.m_strPattern);
    setup.m_nLines = int32_t(std::min(lines, GetLineCount() - 1));
    if (nFlags & ovExFindNumberRange) {
        const CNumberLocale locale = FrameNumberLocale();
        if (setup.m_range.ParseStringChars(find.c_str(), locale.m_wchDec, locale.m_wchThousand, nFlags) == 0)
            return StatusBadRange;
        setup.m_pRange = &setup.m_range;
    }
    if (nFlags & ovFindReplaceRegExp) {
        CRegex* regex = NewRegexHost(nFlags, setup.m_strPattern.c_str(), nullptr, false);
        if (setup.m_pRegex && setup.m_pfnDeleteRegex)
            setup.m_pfnDeleteRegex(setup.m_pRegex);
        setup.m_pRegex = regex;
        if (!regex)
            return StatusBadArg;
    }
    if (nFlags & ovExFindFuzzy) {
        if (!g_HostFuzzy.SetFind(&setup.m_fuzzy, find.data(), int64_t(find.size()), (nFlags & ovFindReplaceCase) != 0))
            return StatusBadFuzzy;
        setup.m_pFuzzy = &setup.m_fuzzy;
    }
    return 0;
}

namespace {

/// The text of a match from the document's lines into out (empty), at most maxText units,
/// never ending on half of a surrogate pair.
void MatchText(CDocCore& doc, CPointU s, CPointU e, int64_t maxText, std::u16string& out)
{
    const int64_t count = doc.GetLineCount();
    if (maxText <= 0 || s.y > e.y || s.y < 0 || s.y >= count || !doc.RecordAt(s.y))
        return;
    // Units [from, to) of a line (to < 0: to its end), then its line end when asked.
    auto append = [&](int64_t line, int64_t from, int64_t to, bool withEnd) {
        const int64_t len = doc.GetLineLength(line, true);
        const int64_t stop = to < 0 ? len : std::min(len, to);
        if (from < stop) {
            const size_t at = out.size();
            out.resize(at + size_t(stop - from));
            const CLineTextSegment seg = doc.GetLineTextSegment(line, uint64_t(from), out.data() + at, stop - from);
            out.resize(at + size_t(std::max<int64_t>(seg.m_cch, 0)));
        }
        static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
        if (withEnd && line + 1 < count)
            out += Ends[doc.RecordAt(line)->GetLineEnd() & 3];
    };
    if (s.y == e.y) {
        // A match inside one line: one read, which stops at the line's end as its length
        // would, and takes no more than the cut below looks at.
        const int64_t span = e.x - s.x;
        const int64_t want = span > maxText ? maxText + 1 : span;
        if (want > 0) {
            out.resize(size_t(want));
            // A line held in memory is read in place without the lines' lock, as the page's
            // scans read it: pages run on the document's owner thread and their callers
            // never run one while the document is being read, so no other thread changes
            // the lines meanwhile; held text lives in the line heap, never in a mapped file
            // (no map-fault guard is needed). Any other line, and the last line while
            // reading, takes the document's read under the lock.
            const StrStruct* held = s.y < doc.GetLogicalLines() ? doc.RecordAt(s.y)->m_pText : nullptr;
            const CLineTextSegment seg =
                held ? MakeLineTextSegment(held->Text(), held->m_nLen, uint64_t(s.x), out.data(), want, false)
                     : doc.GetLineTextSegment(s.y, uint64_t(s.x), out.data(), want);
            out.resize(size_t(std::max<int64_t>(seg.m_cch, 0)));
        }
    } else {
        append(s.y, s.x, -1, true);
        for (int64_t line = s.y + 1; line <= e.y && line < count && int64_t(out.size()) < maxText; ++line)
            append(line, 0, line == e.y ? e.x : -1, line != e.y);
    }
    if (int64_t(out.size()) > maxText) {
        size_t cut = size_t(maxText);
        if (cut > 0 && out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF && out[cut] >= 0xDC00 && out[cut] <= 0xDFFF)
            --cut;
        out.resize(cut);
    }
}

/// The most items a page makes room for before it takes its first: more grow the list.
constexpr int64_t MostItemsReserved = 1024;

/// What a page has taken so far: its items (their texts are read once the searches are
/// over) and the counts; a counting page (no items kept) only the counts.
struct CPageTaken {
    CFindMatchesResult& m_result;
    const CRegex* m_pRegex;
    int m_nGroups;
    bool m_bKeepItems = true;
    bool m_bHavePrev = false;
    int64_t m_nPrevLine = 0;

    /// Takes the match [s, e) the last search found; `replaced` holds its groups' texts
    /// one after another (the engine's state still describes the match).
    void Take(CPointU s, CPointU e, const std::u16string& replaced)
    {
        ++m_result.m_nMatches;
        if (!m_bHavePrev || s.y != m_nPrevLine)
            ++m_result.m_nLines;
        m_bHavePrev = true;
        m_nPrevLine = s.y;
        if (!m_bKeepItems)
            return;
        // Made in place: nothing of the item is moved afterwards.
        CFindMatchesItem& item = m_result.m_items.emplace_back();
        item.m_ptStart = s;
        item.m_ptEnd = e;
        size_t at = 0;
        for (int k = 1; k <= m_nGroups; ++k) {
            const size_t n = size_t(std::max(ov::RegexGroupLength(*m_pRegex, k), 0));
            item.m_groups.push_back(at < replaced.size() ? replaced.substr(at, n) : std::u16string());
            at += n;
        }
    }
};

/// The page inside the scans of the whole document: takes every match the page would take
/// for as long as the page's next search is a plain one from the match's end (the match
/// was not empty, the page is not full, no cancel), so a page is one walk over its lines.
/// An empty match, and one the count's rule passes over (empty, where a non-empty one
/// ended), go back to the page.
class CPageTake final : public CFindPageSink {
public:
    /// stop: the tuning's page stop (null: none).
    CPageTake(CPageTaken& taken, int64_t pageSize, const std::atomic<bool>* cancel, bool (*stop)(),
              const CFindMatchesRange& range)
        : m_taken(taken), m_pageSize(pageSize), m_pCancel(cancel), m_pfnStop(stop), m_range(range)
    {
    }

    /// Whether a stop ended a scan of the page before one of its runs.
    bool Stopped() const { return m_bStopped; }

    /// A search of the page begins at from; afterNonEmpty: a non-empty match ended there.
    void Start(CPointU from, bool afterNonEmpty)
    {
        m_from = from;
        m_afterNonEmpty = afterNonEmpty;
        m_moved = false;
        m_lastTaken = false;
    }
    /// The scan searched again from a match's end: where the last search began.
    bool Moved() const { return m_moved; }
    CPointU From() const { return m_from; }
    /// The match the call returned is taken already.
    bool LastTaken() const { return m_lastTaken; }

    bool OnMatch(CFindScanArgs& args) override
    {
        const CPointU s = *args.pptFoundStart;
        const CPointU e = *args.pptFoundEnd;
        const bool empty = s.x == e.x && s.y == e.y;
        m_lastTaken = false;
        if (m_afterNonEmpty && empty && s.x == m_from.x && s.y == m_from.y)
            return false;
        m_taken.Take(s, e, *args.pstrReplaced);
        m_lastTaken = true;
        const bool cancelled = m_pCancel && m_pCancel->load(std::memory_order_relaxed);
        if (empty || m_taken.m_result.m_nMatches >= m_pageSize || cancelled)
            return false;
        // The arguments of the page's next search: from the match's end, nothing skipped.
        m_from = e;
        m_afterNonEmpty = true;
        m_moved = true;
        *args.pptStart = e;
        args.bNotBol = e.x != 0;
        args.bSkipFirst = false;
        *args.pptFoundStart = m_range.m_ptStart;
        *args.pptFoundEnd = m_range.m_ptEnd;
        args.pstrReplaced->clear();
        args.llProgress = m_taken.m_result.m_nMatches;
        return true;
    }

    bool StopAsked() override
    {
        if ((m_pCancel && m_pCancel->load(std::memory_order_relaxed)) || (m_pfnStop && m_pfnStop()))
            m_bStopped = true;
        return m_bStopped;
    }

    int64_t NextCandidateLine(CDocCore& doc, int64_t line, int64_t last, const char16_t* find, int64_t n,
                              const char16_t* alt, uint64_t flags, bool& candidate) override
    {
        const CFindTuning& tuning = doc.m_findTuning;
        candidate = true;
        if (m_bStopped) {
            candidate = false;
            return last + 1;
        }
        if (!tuning.m_bPageCandidates || m_bNoFlags || (flags & (ovFindReplaceRegExp | ovExFindFuzzy)) || n <= 0 ||
            line > last)
            return line;
        // The flags answer for the find text they were made for. The texts are never copied
        // (nothing here can run out of memory): a hash of both stands for them. Each scan of
        // the page has a matcher of its own, so the second form may move between scans. Asked
        // again with the very pointers of the last ask, the hash is not made again. Equal
        // pointers need not mean the same scan (a later scan's texts may lie at the same
        // addresses), but a page taker lives for one page, whose find text and second form
        // never change: equal pointers there always point at equal texts.
        if (m_nFlagged > 0 && !(find == m_pLastFind && alt == m_pLastAlt && n == m_nFind && flags == m_flags)) {
            const uint64_t hash = TextsHash(find, n, alt);
            if (hash != m_nHash || n != m_nFind || (alt != nullptr) != m_bAlt || flags != m_flags)
                m_nFlagged = 0;
        }
        m_pLastFind = find;
        m_pLastAlt = alt;
        if (line < m_nFirst || line >= m_nFirst + m_nFlagged) {
            // A stop before a run ends the scan; the page then answers cancelled.
            if (StopAsked()) {
                candidate = false;
                return last + 1;
            }
            if (!Flag(doc, line, last, find, n, alt, flags))
                return line;
        }
        const uint8_t* at = m_pFlags.get() + (line - m_nFirst);
        const uint8_t* end = m_pFlags.get() + std::min(m_nFlagged, last + 1 - m_nFirst);
        if (const void* hit = std::memchr(at, 1, size_t(end - at)))
            return m_nFirst + (static_cast<const uint8_t*>(hit) - m_pFlags.get());
        // None in the run: the scan counts the lines passed over, then asks from the next.
        candidate = false;
        return m_nFirst + (end - m_pFlags.get());
    }

private:
    /// Flags the lines from `line` on (at most to last): a run of the tuning's length, twice
    /// the last one's after a run without a candidate. False when the flags cannot be had
    /// (the page then visits every line).
    bool Flag(CDocCore& doc, int64_t line, int64_t last, const char16_t* find, int64_t n, const char16_t* alt,
              uint64_t flags)
    {
        const CFindTuning& tuning = doc.m_findTuning;
        const int64_t most = std::max<int64_t>(1, tuning.m_nPageCandidateMostLines);
        const int64_t least = std::clamp<int64_t>(tuning.m_nPageCandidateLines, 1, most);
        const bool noneInLast = m_nFlagged > 0 && !std::memchr(m_pFlags.get(), 1, size_t(m_nFlagged));
        m_nRun = m_nRun == 0 || !noneInLast ? least : std::min(most, 2 * m_nRun);
        const int64_t count = std::min(m_nRun, last - line + 1);
        if (count > m_nCapacity) {
            m_pFlags.reset(new (std::nothrow) uint8_t[size_t(count)]);
            m_nCapacity = m_pFlags ? count : 0;
            if (!m_pFlags) {
                m_bNoFlags = true;
                m_nFlagged = 0;
                return false;
            }
        }
        m_nHash = TextsHash(find, n, alt);
        m_nFind = n;
        m_bAlt = alt != nullptr;
        m_flags = flags;
        ov::find_detail::CCandidateRequest request;
        request.first = line;
        request.last = line + count - 1;
        request.find = find;
        request.n = n;
        request.alt = alt;
        request.flags = flags;
        const int members = std::max(1, tuning.m_nPageCandidateMembers);
        // About four blocks a member.
        const int64_t block = std::max<int64_t>(1, count / (4 * int64_t(members)));
        ov::find_detail::FlagCandidateLines(doc, request, block, members, m_pFlags.get());
        m_nFirst = line;
        m_nFlagged = count;
        if (tuning.m_pfnPageCandidatesFlagged)
            tuning.m_pfnPageCandidatesFlagged(line, count);
        return true;
    }

    CPageTaken& m_taken;
    int64_t m_pageSize;
    const std::atomic<bool>* m_pCancel;
    bool (*m_pfnStop)();
    CFindMatchesRange m_range;
    CPointU m_from;
    bool m_afterNonEmpty = false;
    bool m_moved = false;
    bool m_lastTaken = false;
    bool m_bStopped = false;
    /// A hash of the find text's n units and of its second form (when given).
    static uint64_t TextsHash(const char16_t* find, int64_t n, const char16_t* alt)
    {
        uint64_t h = 14695981039346656037ull;
        for (int64_t k = 0; k < n; ++k)
            h = (h ^ find[k]) * 1099511628211ull;
        if (alt)
            for (int64_t k = 0; k < n; ++k)
                h = (h ^ alt[k]) * 1099511628211ull;
        return h;
    }

    // The candidate flags of lines m_nFirst ... m_nFirst + m_nFlagged - 1, for the m_nFind
    // units of find text (and a second form when m_bAlt) hashed to m_nHash, with m_flags; the
    // last run's length.
    std::unique_ptr<uint8_t[]> m_pFlags;
    int64_t m_nCapacity = 0;
    int64_t m_nFirst = 0;
    int64_t m_nFlagged = 0;
    int64_t m_nRun = 0;
    uint64_t m_nHash = 0;
    int64_t m_nFind = 0;
    bool m_bAlt = false;
    /// The texts of the last ask, as given.
    const char16_t* m_pLastFind = nullptr;
    const char16_t* m_pLastAlt = nullptr;
    uint64_t m_flags = 0;
    bool m_bNoFlags = false;
};

}  // namespace

// A page with maxText below 0 (`FindMatchesCountOnly`) is a counting page: the counts and
// where the next page starts, exactly as a page of items gives them, but no items.
ov::HRESULT CDocCore::FindMatchesPageInScope(const char16_t* pszFind, uint64_t nFlags,
                                      const std::vector<CFindMatchesRange>* pRanges, const CPointU* pStart,
                                      int64_t pageSize, int64_t maxText, CFindMatchesResult& result,
                                      const std::atomic<bool>* pCancel)
{
    // One watch over the whole page: its searches and the reads of its matches' texts.
    const CSourceWatchPass watch(*this);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    bool stopped = false;
    auto page = [&]() -> ov::HRESULT {
        result = CFindMatchesResult{};
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(pszFind, nFlags, setup))
            return status;
        std::u16string pattern = setup.m_strPattern;
        if (!(nFlags & ovExFindSeparateCRLF) && !setup.m_pRegex) {
            std::u16string joined;
            for (size_t i = 0; i < pattern.size(); ++i) {
                if (pattern[i] == u'\r') {
                    joined += u'\n';
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\n')
                        ++i;
                } else {
                    joined += pattern[i];
                }
            }
            pattern = std::move(joined);
        }
        const int groups = setup.m_pRegex ? CountRegexCaptureGroups(setup.m_strPattern) : 0;
        // The groups' texts one after another, cut apart by their lengths afterwards (a group
        // may hold any unit, so no separator could stand between them); none for a counting
        // page, which keeps no groups.
        std::u16string templ;
        for (int k = 1; maxText >= 0 && k <= groups; ++k) {
            templ += u'\\';
            templ += char16_t(u'0' + k);
        }
        CPageProgress progress(GetProgress(), setup.m_nLines, GetLogicalLines());
        std::vector<CFindMatchesRange> whole;
        if (!pRanges)
            whole.push_back(CFindMatchesRange{});
        else if (pRanges->empty())
            return 0;
        const std::vector<CFindMatchesRange>& ranges = pRanges ? *pRanges : whole;
        // Forward without wrapping; given ranges bound the search like a selection.
        const uint64_t flags = (nFlags & ~ovFindAround) | ovFindNext | (pRanges ? ovFindReplaceSelOnly : 0);
        auto cancelled = [&] { return pCancel && pCancel->load(std::memory_order_relaxed); };
        CPointU fs, fe;
        std::u16string replaced;
        CPageTaken taken{result, setup.m_pRegex, groups, maxText >= 0};
        // A page of items takes them into room made once (an MCP page holds 1,000 at most).
        if (maxText >= 0)
            result.m_items.reserve(size_t(std::clamp<int64_t>(pageSize, 0, MostItemsReserved)));
        // Over the whole document the page's searches run inside one call (the ranges'
        // searches one call each).
        std::optional<CPageTake> oneWalk;
        if (!pRanges && m_findTuning.m_bPageOneWalk)
            oneWalk.emplace(taken, pageSize, pCancel, m_findTuning.m_pfnPageStop, ranges[0]);
        struct CNoteStop {
            std::optional<CPageTake>& walk;
            bool& stopped;
            ~CNoteStop() { stopped = walk && walk->Stopped(); }
        } noteStop {oneWalk, stopped};
        auto search = [&](const CFindMatchesRange& r, CPointU from, int64_t counted, CPageTake* take) {
            fs = r.m_ptStart;
            fe = r.m_ptEnd;
            replaced.clear();
            const char16_t* tmpl = templ.empty() ? nullptr : templ.c_str();
            if (pRanges)
                return FindStringLogicalInitRegexp(pattern.c_str(), from, fs, fe, false, flags, replaced, tmpl,
                                                   setup.m_pRange, setup.m_pRegex, setup.m_nLines, from.x != 0,
                                                   r.m_bBox != 0, nullptr, nullptr, nullptr, nullptr, CPointU{0, -1},
                                                   CPointU{0, -1}, counted, setup.m_pFuzzy);
            return FindStringLogical(pattern.c_str(), from, fs, fe, false, flags, replaced, tmpl, setup.m_pRange,
                                     setup.m_pRegex, setup.m_nLines, from.x != 0, false, nullptr, nullptr, counted,
                                     setup.m_pFuzzy, take);
        };
        // The position one whole character after p (two units over a surrogate pair), or
        // column 0 of the next line at a line's end; false at the end of the document.
        auto step = [&](CPointU& p) {
            const int64_t len = GetLineLength(p.y, true);
            if (p.x < len) {
                char16_t pair[2] = {0, 0};
                const CLineTextSegment seg = GetLineTextSegment(p.y, uint64_t(p.x), pair, 2);
                p.x += seg.m_cch >= 2 && pair[0] >= 0xD800 && pair[0] <= 0xDBFF && pair[1] >= 0xDC00 && pair[1] <= 0xDFFF
                           ? 2
                           : 1;
                return true;
            }
            if (p.y + 1 < GetLineCount()) {
                p = CPointU{0, p.y + 1};
                return true;
            }
            return false;
        };
        // The count's rule for empty matches: an empty match right where a non-empty one
        // ended is not reported; the search goes on one character further (from is moved).
        // With take, the matches it takes are the page's already (the one returned too when
        // LastTaken), and from is where the last search began.
        auto searchAfter = [&](const CFindMatchesRange& r, CPointU& from, int64_t counted, bool afterNonEmpty,
                               CPageTake* take) {
            for (;;) {
                if (take)
                    take->Start(from, afterNonEmpty);
                const ov::HRESULT status = search(r, from, counted, take);
                if (take && take->Moved()) {
                    from = take->From();
                    afterNonEmpty = true;
                }
                if (status != 0 || (take && take->LastTaken()) || !afterNonEmpty ||
                    !(fs.x == from.x && fs.y == from.y && fe.x == fs.x && fe.y == fs.y))
                    return status;
                if (!step(from))
                    return ov::HRESULT(1);
                afterNonEmpty = false;
                if (pRanges && !Before(from, r.m_ptEnd))
                    return ov::HRESULT(1);
            }
        };
        CPageTake* take = oneWalk ? &*oneWalk : nullptr;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const CFindMatchesRange& r = ranges[i];
            CPointU pos = pStart && Before(r.m_ptStart, *pStart) ? *pStart : r.m_ptStart;
            bool docEnd = false;
            bool afterNonEmpty = false;
            for (;;) {
                if (cancelled())
                    return StatusCancelled;
                if (pRanges && !Before(pos, r.m_ptEnd))
                    break;
                const ov::HRESULT status = searchAfter(r, pos, result.m_nMatches, afterNonEmpty, take);
                if (status == 1)
                    break;
                if (status != 0)
                    return status;
                // The engine's state still describes this match: the replacement was built
                // from it.
                if (!(take && take->LastTaken()))
                    taken.Take(fs, fe, replaced);
                // An empty match moves on by one character, or to the next line.
                CPointU next = fe;
                afterNonEmpty = !(fe.y == fs.y && fe.x == fs.x);
                if (!afterNonEmpty && !step(next))
                    docEnd = true;
                if (result.m_nMatches < pageSize) {  // every match taken is counted, kept or not
                    if (docEnd)
                        break;
                    pos = next;
                    continue;
                }
                if (docEnd)
                    return 0;
                result.m_ptNext = next;
                if (cancelled())
                    return StatusCancelled;
                for (size_t j = i; j < ranges.size(); ++j) {
                    const CFindMatchesRange& rj = ranges[j];
                    CPointU from = Before(rj.m_ptStart, next) ? next : rj.m_ptStart;
                    if (pRanges && !Before(from, rj.m_ptEnd))
                        continue;
                    // The next page starts past an empty match the rule passes over.
                    const bool same = from.x == next.x && from.y == next.y;
                    const ov::HRESULT status2 = searchAfter(rj, from, 0, afterNonEmpty && same, nullptr);
                    if (same)
                        result.m_ptNext = from;
                    if (status2 == 0) {
                        result.m_bMore = true;
                        return 0;
                    }
                    if (status2 != 1)
                        return status2;
                }
                return 0;
            }
        }
        return 0;
    };
    ov::HRESULT status = page();
    // A scan a stop cut short may have ended anywhere: the page is cancelled, not short.
    if (status >= 0 && (stopped || (pCancel && pCancel->load(std::memory_order_relaxed))))
        status = StatusCancelled;
    if (status < 0) {
        // A failed page answers nothing: no text is read from a file that may have changed.
        result = CFindMatchesResult{};
        if (const ov::HRESULT changed = MayBeLineUnread(status) ? watch.Check() : 0; changed < 0)
            return changed;
        return status;
    }
    // The texts once the searches are over: the scans' line buffers are theirs alone.
    for (CFindMatchesItem& item : result.m_items)
        MatchText(*this, item.m_ptStart, item.m_ptEnd, maxText, item.m_strText);
    if (const ov::HRESULT changed = watch.Check(); changed < 0) {
        result = CFindMatchesResult{};
        return changed;
    }
    return status;
}
