// The regular-expression scan of find in files: the file loop with views that hold their
// lines whole, every file's text as UTF-16, the task's own compiled expression run over each
// whole view (on a lower-cased copy under bit 61), each match reported by the result-line
// handler. An expression that cannot match a line feed and holds a required literal, or is
// anchored at a line start, is run on the lines that may hold a match only, each line its own
// subject: the lines found with a vector search for the literal, the others passed over.
// In a UTF-8 file a literal of ASCII units is searched in the view's bytes themselves, and
// only the lines it picks are converted to UTF-16 for the engine, its matches mapped back to
// the bytes (the file is then searched as bytes, never converted whole).

#include "core/document/grep/grep_match_handlers.h"

#include "core/document/colour/regex_for_each_match.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/regex_literal.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

/// True when no match of pattern can hold a line feed and each line may be searched as a
/// subject of its own: the engine then sees at a line's start and end what it sees after and
/// before a line feed (the start and end of a subject are line starts and ends for "^", "$",
/// word tests and whole words). Conservative: any construct the walk does not know, a negated
/// class, a class escape or property that may take a line feed, the subject anchors \A, \z,
/// \Z and \G, look-arounds, back references, options and a control character send the
/// pattern to the whole-view search; so do a dot that takes line ends and "^" and "$" at the
/// text's ends only.
bool LineLocalPattern(const char16_t* pattern, uint64_t flags)
{
    if (!pattern || (flags & (ovFindMatchDotNL | ovFindSingleLine)))
        return false;
    static constexpr char16_t Punctuation[] = u".[]{}()\\*+?|^$-/,:;=<>!\"'#%&@~_` ";
    auto in = [](const char16_t* set, char16_t c) {
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    };
    // Class escapes that never take a line feed.
    auto safeClassEscape = [](char16_t e) { return e == u'd' || e == u'w' || e == u'S'; };
    static constexpr const char16_t* PosixSafe[] = {u"alpha", u"digit", u"alnum", u"upper", u"lower",
                                                    u"xdigit", u"punct", u"word", u"graph", u"print"};
    for (const char16_t* p = pattern; *p; ++p) {
        const char16_t c = *p;
        if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029)
            return false;
        if (c == u'(') {
            if (p[1] == u'?' && p[2] != u':')
                return false;
            if (p[1] == u'*')
                return false;
            continue;
        }
        if (c == u'\\') {
            const char16_t e = p[1];
            if (!(in(Punctuation, e) || safeClassEscape(e) || e == u'b' || e == u'B'))
                return false;
            ++p;
            continue;
        }
        if (c != u'[')
            continue;
        // A class: positive, of plain characters, punctuation escapes, \d \w \S and the
        // POSIX classes without control characters; no nested class, no intersection.
        ++p;
        if (*p == u'^')
            return false;
        if (*p == u']')
            ++p;
        for (;; ++p) {
            if (!*p || *p < 0x20 || *p == 0x7F || *p == 0x85 || *p == 0x2028 || *p == 0x2029)
                return false;
            if (*p == u']')
                break;
            if (*p == u'&' && p[1] == u'&')
                return false;
            if (*p == u'\\') {
                if (!(in(Punctuation, p[1]) || safeClassEscape(p[1])))
                    return false;
                ++p;
                continue;
            }
            if (*p == u'[') {
                if (p[1] != u':' || p[2] == u'^')
                    return false;
                const char16_t* name = p + 2;
                const char16_t* close = name;
                while (*close && *close != u':')
                    ++close;
                if (close[0] != u':' || close[1] != u']')
                    return false;
                bool known = false;
                for (const char16_t* safe : PosixSafe)
                    known = known || std::u16string_view(name, size_t(close - name)) == safe;
                if (!known)
                    return false;
                p = close + 1;
            }
        }
    }
    return true;
}

/// True when every match of pattern begins at a line start and holds a unit: "^" first,
/// outside every group, then one character, class, dot or class escape that is not made
/// optional, and no alternation anywhere.
bool AnchoredAndNotEmpty(const char16_t* pattern)
{
    if (!pattern || pattern[0] != u'^')
        return false;
    for (const char16_t* p = pattern; *p; ++p) {
        if (*p == u'\\' && p[1])
            ++p;
        else if (*p == u'|')
            return false;
    }
    const char16_t* p = pattern + 1;
    if (*p == u'[') {
        ++p;
        if (*p == u']')
            ++p;
        while (*p && *p != u']') {
            if (*p == u'\\' && p[1])
                ++p;
            else if (*p == u'[') {
                while (*p && !(p[0] == u':' && p[1] == u']'))
                    ++p;
                if (!*p)
                    return false;
                ++p;
            }
            ++p;
        }
        if (*p != u']')
            return false;
        ++p;
    } else if (*p == u'\\') {
        if (!(p[1] == u'd' || p[1] == u'w' || p[1] == u'S' || (p[1] && p[1] < 0x80 && !std::isalnum(int(p[1])))))
            return false;
        p += 2;
    } else if (*p == 0 || *p == u'(' || *p == u')' || *p == u'^' || *p == u'$' || *p == u'*' || *p == u'+' ||
               *p == u'?' || *p == u'{') {
        return false;
    } else {
        p += (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
    }
    // What repeats the first atom: none, "+" or "{n" with n at least 1.
    if (*p == u'*' || *p == u'?')
        return false;
    if (*p == u'{') {
        const char16_t digit = p[1];
        if (!(digit >= u'1' && digit <= u'9'))
            return false;
    }
    return true;
}

/// The per-line search of an expression: which lines may hold a match (the prefilter's
/// literals, found in the text itself, or every line for a pattern anchored at line starts).
struct CLineRoad {
    ov::CRegexPrefilter prefilter;
    /// The longest literal and its other case (empty: exact), searched in the text itself.
    std::u16string find;
    std::u16string alt;
    /// A line with a unit outside ASCII may always match (the literal tested ignoring case).
    bool outsideAscii = false;
    /// Every line is run (anchored at line starts, no literal of two units or more).
    bool everyLine = false;
    /// Every match begins at a line start: the engine is tried there only.
    bool anchored = false;
    /// The literal and its other case as bytes (the literal is ASCII): a UTF-8 file is
    /// searched in its bytes, each line the literal picks converted alone.
    bool bytes = false;
    std::string find8;
    std::string alt8;
};

char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
}

/// True when unit c (ASCII) is what the lower-cased copy makes of some unit outside ASCII
/// (none today: the lowering kernels keep such units outside ASCII; the table follows them
/// if that changes): a line without c's ASCII forms may still hold it.
bool LoweredFromOutsideAscii(char16_t c)
{
    static const std::array<bool, 0x80> table = [] {
        std::array<bool, 0x80> t{};
        for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
            const char16_t unit = char16_t(u);
            char16_t lowered = unit;
            MakeLowerParallelW(&unit, &lowered, 1);
            if (lowered < 0x80)
                t[lowered] = true;
        }
        return t;
    }();
    return c < 0x80 && table[c];
}

/// True when no match of the run's expression holds a line end.
bool StaysInLines(const CGrepData& run, const CRegex& regex)
{
    if (run.m_nFindLineBreaks != 0 || !LineLocalPattern(run.m_pszFind, run.m_nFindFlags))
        return false;
    for (const char16_t c : regex.m_u16.m_sAlnum)
        if (c == u'\n' || c == u'\r')
            return false;
    return true;
}

/// The per-line road of the run's expression, or none (the whole view is searched).
std::optional<CLineRoad> LineRoadOf(const CGrepData& run, const CRegex& regex)
{
    const uint64_t flags = run.m_nFindFlags;
    if ((run.m_pFileSeams && run.m_pFileSeams->m_bRegexWholeViews) || !StaysInLines(run, regex))
        return std::nullopt;
    CLineRoad road;
    // Lines are tested in the text itself: under the lower-cased copy the literal is tested
    // ignoring case, since a capital in the text is a small letter in the copy.
    const uint64_t tested = (flags & GrepLowerCopy) ? flags & ~(GrepMatchCase | GrepLowerCopy) : flags;
    road.prefilter = ov::CRegexPrefilter(run.m_pszFind, tested);
    road.anchored = AnchoredAndNotEmpty(run.m_pszFind);
    // A literal of one unit (a comma) is in nearly every line: an anchored pattern is tried
    // at every line start instead.
    if (road.anchored && (road.prefilter.Empty() || road.prefilter.Literals().front().size() < 2))
        road.prefilter = ov::CRegexPrefilter();
    if (road.prefilter.Empty()) {
        if (!road.anchored)
            return std::nullopt;
        road.everyLine = true;
        return road;
    }
    road.find = road.prefilter.Literals().front();
    if (road.prefilter.IgnoresCase()) {
        for (const char16_t c : road.find)
            road.alt.push_back(AsciiUpper(c));
        if (road.alt == road.find)
            road.alt.clear();
        road.outsideAscii = !road.alt.empty();
        // Matching case on the lower-cased copy, a match is the literal in the copy: its
        // units come from their ASCII forms only, unless a unit outside ASCII lowers to one.
        if ((flags & GrepMatchCase) && (flags & GrepLowerCopy))
            road.outsideAscii = std::any_of(road.find.begin(), road.find.end(), LoweredFromOutsideAscii);
    }
    // An ASCII literal is the same bytes in UTF-8, and none of them is part of another
    // character there; a line with a unit outside ASCII that may match is a line with a
    // byte of 80 or above. Format 6 cuts lines by units, which bytes would not give.
    const bool ascii = std::all_of(road.find.begin(), road.find.end(), [](char16_t c) { return c < 0x80; }) &&
                       std::all_of(road.alt.begin(), road.alt.end(), [](char16_t c) { return c < 0x80; });
    if (ascii && run.m_nOutputFormat != GrepFormat::FileLineTruncated &&
        !(run.m_pFileSeams && run.m_pFileSeams->m_bRegexUnitLines)) {
        road.bytes = true;
        road.find8.assign(road.find.begin(), road.find.end());
        road.alt8.assign(road.alt.begin(), road.alt.end());
    }
    return road;
}

constexpr uint32_t CpUtf8 = 65001;

/// The UTF-16 units the first n bytes of UTF-8 at p decode to.
int64_t UnitsOfBytes(const char* p, int64_t n)
{
    int64_t units = 0;
    for (int64_t at = 0; at < n;) {
        uint32_t step = 0;
        at += ov::Utf8StepOf(p + at, uint64_t(n - at), step);
        units += step;
    }
    return units;
}

/// Calls the result-line handler and notes whether it stopped the engine.
struct CLineCall {
    CGrepMatchContext* context = nullptr;
    bool stopped = false;
    static bool Call(void* self, const char16_t* s, const char16_t* e)
    {
        auto& call = *static_cast<CLineCall*>(self);
        if (FindInFileRegExW<true, GrepHandlerLines, GrepEngineRegex>(call.context, s, e))
            return true;
        call.stopped = true;
        return false;
    }
};

class CRegexSearch final : public CGrepEngineSearch {
public:
    CRegexSearch(CGrepUniqueData& task, CRegex* regex, bool staysInLines, std::optional<CLineRoad> road)
        : m_task(task), m_pRegex(regex), m_bStaysInLines(staysInLines), m_road(std::move(road))
    {
    }

    GrepViewCut Cut() const override { return GrepViewCut::WholeLines; }
    bool SearchesBytes(const CGrepData&, uint32_t codePage) const override
    {
        return codePage == CpUtf8 && m_road && m_road->bytes;
    }
    bool MatchesStayInLines(const CGrepData&) const override { return m_bStaysInLines; }
    int64_t Reach(const CGrepData&) const override { return m_pRegex->m_u16.m_nReach; }
    int32_t FindLength(const CGrepData& run, bool) const override { return run.m_nFindLen; }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        const char16_t* text = view.m_pText;
        const int64_t n = view.m_nSearched;
        // A view whose new part begins at or after its advance holds nothing of its own.
        if (view.m_nFrom >= view.m_nAdvance && view.m_nAdvance < n)
            return 1;
        if (m_road) {
            if (run.m_pFileSeams && run.m_pFileSeams->m_pRegexLineViews)
                run.m_pFileSeams->m_pRegexLineViews->fetch_add(1, std::memory_order_relaxed);
            return SearchLines(run, view);
        }
        const char16_t* searched = text;
        if (run.m_nFindFlags & GrepLowerCopy) {
            char16_t* lower = m_task.m_bufLower.Room(n + 64);
            MakeLowerParallelW(text, lower, long(n));
            searched = lower;
        }
        CGrepMatchContext context;
        FillContext(context, run, view, searched);
        const bool complete = RegexForEachMatch(m_pRegex, FindInFileRegExW<true, GrepHandlerLines, GrepEngineRegex>,
                                                &context, searched, searched + n, 2,
                                                searched + view.m_nContext, searched + n, false);
        // An engine that gave up leaves the rest of the file unknown, not free of matches.
        if (!complete && context.m_nStatus == 1)
            return StatusGrepExpressionGaveUp;
        return context.m_nStatus;
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char>& view) override
    {
        // Only a UTF-8 file with the byte road is searched as bytes.
        if (!m_road || !m_road->bytes)
            return ov::E_NOTIMPL;
        if (view.m_nFrom >= view.m_nAdvance && view.m_nAdvance < view.m_nSearched)
            return 1;
        if (run.m_pFileSeams && run.m_pFileSeams->m_pRegexLineViews)
            run.m_pFileSeams->m_pRegexLineViews->fetch_add(1, std::memory_order_relaxed);
        if (run.m_pFileSeams && run.m_pFileSeams->m_pRegexByteViews)
            run.m_pFileSeams->m_pRegexByteViews->fetch_add(1, std::memory_order_relaxed);
        return SearchByteLines(run, view);
    }

private:
    void FillContext(CGrepMatchContext& context, CGrepData& run, CGrepScanView<char16_t>& view,
                     const char16_t* searched) const
    {
        GrepFillViewContext(context, run, view, searched);
        context.m_pRegex = m_pRegex;
    }

    // The first unit at or after p of a line that may hold a match, or end.
    const char16_t* NextCandidate(const char16_t* p, const char16_t* end)
    {
        const CLineRoad& road = *m_road;
        if (road.everyLine || p >= end)
            return p;
        const int n = int(road.find.size());
        const char16_t* hit = road.alt.empty() ? wmemstr(p, end, road.find.data(), n)
                                               : wmemstr_ic(p, end, road.find.data(), n, road.alt.data());
        if (!hit)
            hit = end;
        if (road.outsideAscii) {
            // The next unit outside ASCII, kept while it lies ahead.
            if (m_pOutside < p || m_pOutsideEnd != end) {
                m_pOutside = NextOutsideRange(p, end, 0, 0x80);
                if (!m_pOutside)
                    m_pOutside = end;
                m_pOutsideEnd = end;
            }
            hit = std::min(hit, m_pOutside);
        }
        return hit;
    }

    // The first byte at or after p of a line that may hold a match, or end.
    const char* NextCandidate(const char* p, const char* end)
    {
        const CLineRoad& road = *m_road;
        if (p >= end)
            return p;
        const int n = int(road.find8.size());
        const char* hit = road.alt8.empty() ? memstr_sbcs(p, end, road.find8.data(), n)
                                            : memstr_sbcs_ic(p, end, road.find8.data(), n, road.alt8.data());
        if (!hit)
            hit = end;
        if (road.outsideAscii) {
            if (m_pOutsideByte < p || m_pOutsideByteEnd != end) {
                m_pOutsideByte = NextChar80OrAbove(p, long(end - p));
                if (!m_pOutsideByte)
                    m_pOutsideByte = end;
                m_pOutsideByteEnd = end;
            }
            hit = std::min(hit, m_pOutsideByte);
        }
        return hit;
    }

    // Walks the lines of the view (up to a line feed) that may hold a match, from the view's
    // search start to its advance, and hands each to take(lineStart, lineEnd), which answers
    // the status the search ends with, or none to go on; none when the lines ran out.
    template <class TUnit, class FTake>
    std::optional<ov::HRESULT> EachCandidateLine(CGrepData& run, const CGrepScanView<TUnit>& view, FTake take)
    {
        const TUnit* const text = view.m_pText;
        const TUnit* const end = text + view.m_nSearched;
        const TUnit* const limit = text + view.m_nAdvance;
        const TUnit* p = text + std::max(view.m_nFrom, view.m_nContext);
        while (p < end) {
            const TUnit* hit = NextCandidate(p, end);
            if (hit >= end)
                break;
            const TUnit* lf = hit > text ? LastLineFeed(text, hit) : nullptr;
            const TUnit* lineStart = lf ? lf + 1 : text;
            if (lineStart >= limit)
                break;
            const TUnit* lineEnd = NextLineFeed(hit, end);
            if (!lineEnd)
                lineEnd = end;
            if (const std::optional<ov::HRESULT> status = take(lineStart, lineEnd))
                return status;
            if (lineEnd == end)
                break;
            if (run.m_bCancel.load(std::memory_order_relaxed))
                return ov::E_ABORT;
            p = lineEnd + 1;
        }
        return std::nullopt;
    }
    static const char* LastLineFeed(const char* text, const char* p)
    {
        return memrchr2X(text, '\n', '\n', (unsigned long)(p - text));
    }
    static const char16_t* LastLineFeed(const char16_t* text, const char16_t* p)
    {
        return wmemrchr2X(text, u'\n', u'\n', (unsigned long)(p - text));
    }
    static const char* NextLineFeed(const char* p, const char* end)
    {
        return memchr_fast(p, '\n', (unsigned long)(end - p));
    }
    static const char16_t* NextLineFeed(const char16_t* p, const char16_t* end)
    {
        return wmemchr_fast(p, u'\n', (unsigned long)(end - p));
    }

    // The per-line road over the bytes of a UTF-8 view: the lines the literal picks, each
    // converted alone to UTF-16 (and lower-cased under the copy) between two line feeds as
    // the whole text has them, is the subject of its own run; the handler maps the matches
    // back to bytes. The decoder ends no character at a line feed, so a line decodes alone
    // exactly as inside the whole view.
    ov::HRESULT SearchByteLines(CGrepData& run, CGrepScanView<char>& view)
    {
        const char* const text = view.m_pText;
        const bool lowered = run.m_nFindFlags & GrepLowerCopy;
        CGrepByteMatchContext context;
        context.m_pGrepData = &run;
        context.m_pView = &view;
        context.m_pBegin = text;
        context.m_pEnd = text + view.m_nSearched;
        context.m_pScanPos = text + view.m_nFrom;
        context.m_pLimit = text + view.m_nAdvance;
        m_pOutsideByte = nullptr;
        m_pOutsideByteEnd = nullptr;
        const char* const first = text + view.m_nContext;
        auto take = [&](const char* lineStart, const char* lineEnd) -> std::optional<ov::HRESULT> {
            const int64_t bytes = lineEnd - lineStart;
            // The line's units at 1, a line feed on either side (the subject is the line).
            char16_t* units = m_task.m_bufText.Room(bytes + 2);
            const int64_t n = bytes > 0 ? BytesToWideHost(CpUtf8, lineStart, bytes, units + 1, bytes) : 0;
            if (bytes > 0 && n <= 0)
                return StatusGrepNoUtf16;
            units[0] = u'\n';
            units[n + 1] = u'\n';
            const char16_t* line = units + 1;
            if (!m_road->prefilter.MayMatch(line, n))
                return std::nullopt;
            const char16_t* searched = line;
            if (lowered) {
                char16_t* lower = m_task.m_bufLower.Room(n + 2);
                MakeLowerParallelW(units, lower, long(n + 2));
                searched = lower + 1;
            }
            context.BeginLine(lineStart, bytes, searched, n);
            const int64_t from = first > lineStart ? UnitsOfBytes(lineStart, first - lineStart) : 0;
            const bool complete = RunLine(FindInFileRegExBytes, &context, searched, searched + n, searched + from);
            return LineOutcome(complete, context.m_nStatus, context.m_bStopped);
        };
        if (const std::optional<ov::HRESULT> status = EachCandidateLine(run, view, take))
            return *status;
        return context.m_nStatus;
    }

    // The per-line road: each line (up to a line feed) that may hold a match is the subject
    // of its own run, on the text or on that line lower-cased into the copy at the same
    // place; the handler sees the same matches in the same order as over the whole view.
    ov::HRESULT SearchLines(CGrepData& run, CGrepScanView<char16_t>& view)
    {
        const char16_t* const text = view.m_pText;
        const int64_t n = view.m_nSearched;
        const char16_t* const end = text + n;
        const bool lowered = run.m_nFindFlags & GrepLowerCopy;
        char16_t* lower = lowered ? m_task.m_bufLower.Room(n + 64) : nullptr;
        const char16_t* const searched = lowered ? lower : text;
        CGrepMatchContext context;
        FillContext(context, run, view, searched);
        CLineCall call;
        call.context = &context;
        m_pOutside = nullptr;
        m_pOutsideEnd = nullptr;
        const char16_t* const first = text + view.m_nContext;
        auto take = [&](const char16_t* lineStart, const char16_t* lineEnd) -> std::optional<ov::HRESULT> {
            if (!m_road->prefilter.Empty() && !m_road->prefilter.MayMatch(lineStart, lineEnd - lineStart))
                return std::nullopt;
            const char16_t* from = std::max(lineStart, first);
            if (lowered) {
                // The line and the units beside it, as the whole copy would hold them.
                const char16_t* a = lineStart > text ? lineStart - 1 : text;
                const char16_t* b = lineEnd < end ? lineEnd + 1 : end;
                MakeLowerParallelW(a, lower + (a - text), long(b - a));
            }
            const int64_t s = lineStart - text, e = lineEnd - text;
            const bool complete = RunLine(CLineCall::Call, &call, searched + s, searched + e, searched + (from - text));
            return LineOutcome(complete, context.m_nStatus, call.stopped);
        };
        if (const std::optional<ov::HRESULT> status = EachCandidateLine(run, view, take))
            return *status;
        return context.m_nStatus;
    }

    // Runs the engine over the line [p, q), its own subject, from r, or once at p for a
    // pattern anchored at line starts. False when the engine gave up.
    bool RunLine(PFN_REGEX_MATCH handler, void* call, const char16_t* p, const char16_t* q, const char16_t* r)
    {
        return m_road->anchored ? MatchAtLineStart(handler, call, p, q, r == p)
                                : RegexForEachMatch(m_pRegex, handler, call, p, q, 0, r, q, false);
    }

    // After a line's run: the status the view's search ends with (the engine gave up, the
    // handler stopped it or set a status), or none to go on with the next line.
    static std::optional<ov::HRESULT> LineOutcome(bool complete, ov::HRESULT status, bool stopped)
    {
        if (!complete && status == 1)
            return StatusGrepExpressionGaveUp;
        if (stopped || status != 1)
            return status;
        return std::nullopt;
    }

    // The one match a pattern anchored at line starts may have in the line [p, q): the one
    // the engine gives at p when the search begins there (none when it begins later), passed
    // over when it fails the whole-word test. False when the engine gave up.
    bool MatchAtLineStart(PFN_REGEX_MATCH handler, void* call, const char16_t* p, const char16_t* q, bool fromStart)
    {
        if (!fromStart || p == q)
            return true;
        bool failed = false;
        if (!ov::RegexSearch(*m_pRegex, p, q, p, true, &failed))
            return !failed;
        int start = 0, length = 0;
        if (!ov::RegexGroup(*m_pRegex, 0, start, length))
            return true;
        const char16_t* begin = p + start;
        const CRegexMatcher& matcher = m_pRegex->m_u16;
        const char16_t* extra = matcher.m_sAlnum.empty() ? nullptr : matcher.m_sAlnum.c_str();
        if (!matcher.m_bWholeWord || IsWholeWordAt(begin, begin > p ? begin - 1 : nullptr, length, extra, q))
            handler(call, begin, begin + length);
        return true;
    }

    CGrepUniqueData& m_task;
    CRegex* m_pRegex;
    bool m_bStaysInLines;
    std::optional<CLineRoad> m_road;
    const char16_t* m_pOutside = nullptr;
    const char16_t* m_pOutsideEnd = nullptr;
    const char* m_pOutsideByte = nullptr;
    const char* m_pOutsideByteEnd = nullptr;
};

}  // namespace

ov::HRESULT GrepFileRegex(CDocCore& core, CGrepData& run, CGrepUniqueData& task)
{
    // Every task compiles its own expression: compiled expressions are never shared.
    CRegex* regex = NewRegexHost(run.m_nFindFlags | GrepCompileOverFiles, run.m_pszFind, nullptr, false);
    if (!regex)
        return StatusGrepBadExpression;
    if (run.m_pFileSeams && run.m_pFileSeams->m_nRegexRetryLimit)
        regex->m_u16.m_nRetryLimit = run.m_pFileSeams->m_nRegexRetryLimit;
    if (run.m_pFileSeams && run.m_pFileSeams->m_pfnCompiled)
        run.m_pFileSeams->m_pfnCompiled(task);
    // The owner deletes the expression and takes it back from the task on every way out,
    // an out-of-memory escape included (the record is reused by the retry).
    struct COwner {
        CGrepUniqueData& task;
        CRegex* regex;
        ~COwner()
        {
            task.m_ppRegex = nullptr;
            DeleteRegexHost(regex);
        }
    } owner{task, regex};
    CRegex* published[1] = {regex};
    task.m_ppRegex = published;
    CRegexSearch search(task, regex, StaysInLines(run, *regex), LineRoadOf(run, *regex));
    return GrepFileLoop(core, run, task, search);
}
