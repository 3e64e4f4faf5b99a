// Document-level tag searches: the tag corresponding to the tag at a position, and the
// element around a position. Both read one line at a time and give up at a time limit or
// when the user cancels the progress.

#include "core/document/doc_core.h"

#include "core/document/read/source_watch.h"
#include "core/document/structure/detail/tag_scan.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/clock.h"

#include <algorithm>

using namespace ov::tag_detail;

namespace {

constexpr int64_t TimeLimitMs = 60;
// The clock is read on each hundredth line only, so a timed search can run past its limit by up to
// that many lines.
constexpr int64_t CheckEveryLines = 100;
constexpr int64_t ProgressReportMs = 500;
constexpr unsigned TitleFindTag = 170;
constexpr uint16_t MessageFindTag = 529;
// Lines searched on each side of the position in a markdown document under a time limit.
constexpr int64_t MarkdownReach = 40;
constexpr int64_t CDataLookBack = 1000;

// A strict order by line, then column: equal positions are not before each other, which the range
// tests below use to include their ends.
bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// The time limit or the progress of a search; Stop says whether to give up after a line.
class CTagSearchLimit {
public:
    CTagSearchLimit(CDocCore& doc, bool timeLimit, const char16_t* name)
        : m_doc(doc), m_bTimeLimit(timeLimit), m_nStart(Now())
    {
        // Timed searches leave the progress pointer null, so the destructor ends only a progress
        // that was begun here.
        if (timeLimit)
            return;
        m_pProgress = doc.GetProgress();
        if (m_pProgress) {
            m_pProgress->Begin(TitleFindTag, name, false, false, false);
            m_pProgress->Start(int(CheckEveryLines), doc.GetLineCount(), MessageFindTag, false);
        }
    }
    ~CTagSearchLimit()
    {
        if (m_pProgress)
            m_pProgress->End();
    }
    // Resets the clock but not the line count: after 30 lines of one phase, the next clock reading
    // comes 70 lines into the following one.
    void Restart() { m_nStart = Now(); }
    // Counts a line per call, so a loop has to call it once for each line, including those it had
    // nothing to scan on.
    bool Stop()
    {
        ++m_nLines;
        if (m_bTimeLimit)
            return m_nLines % CheckEveryLines == 0 && Now() - m_nStart > TimeLimitMs;
        // Without a time limit and without a progress object, nothing stops the search before the
        // document's edge.
        if (!m_pProgress)
            return false;
        ++m_pProgress->m_nItems;
        // The user is asked only when the interval has come round and 500 ms have passed since the
        // last report; SetPos returning false ends the search. An interval of 0 or less turns
        // reporting off and also keeps the modulo from dividing by zero.
        if (m_pProgress->m_nInterval <= 0 || m_pProgress->m_nItems % m_pProgress->m_nInterval != 0)
            return false;
        if (ov::SteadyMilliseconds() - m_pProgress->m_nLastTime < ProgressReportMs)
            return false;
        return !m_pProgress->SetPos(0, m_pProgress->m_nTotal);
    }

private:
    // A clock set on the document replaces the steady one for the time limit. Start and test both
    // read it here, so their difference stays meaningful; progress reports use the steady clock
    // directly.
    int64_t Now() const { return m_doc.m_pfnTagClockMs ? m_doc.m_pfnTagClockMs() : ov::SteadyMilliseconds(); }
    CDocCore& m_doc;
    bool m_bTimeLimit;
    int64_t m_nStart;
    int64_t m_nLines = 0;
    CDocProgress* m_pProgress = nullptr;
};

}  // namespace

namespace {

/// The record of line y, or null; a line that cannot be had (its file changed on disk) is
/// noted for the words of the key that searched.
CStrLine* TagLine(CDocCore& doc, int64_t y)
{
    CStrLine* rec = doc.GetStrLine(y);
    if (!rec)
        NoteLineUnread(doc);
    return rec;
}

}  // namespace

int CDocCore::FindCorresTag(CPointU pt, CPointU& tag, bool timeLimit, CPointU& content)
{
    // Line -1 marks that there is no content position. It is set before any return, and only the
    // backward search below can fill it in.
    content = CPointU{0, -1};
    if (pt.y < 0 || pt.y >= GetLogicalLines() || !TagLine(*this, pt.y))
        return 0;
    tag = pt;
    char16_t nameBuf[80];
    uint8_t kind = 0;
    const int found = GetCurrTag(tag, nameBuf, kind);
    if (!found)
        return 0;
    CTagSearchLimit limit(*this, timeLimit, nameBuf);
    std::vector<std::u16string> stack;
    const int64_t lines = GetLogicalLines();
    // Result 1 searches towards the end of the document, any other non-zero result towards its
    // start.
    if (found == 1) {
        std::u16string name = nameBuf;
        // The scan starts as if inside the tag at tag.x. This state, the name stack and the CDATA
        // flag live outside the loop because a tag or section may run over several lines.
        uint8_t inTag = 1;
        bool close = false, inCData = false;
        const char16_t* firstOpen = nullptr;
        for (int64_t y = tag.y; y < lines; ++y) {
            CStrLine* rec = TagLine(*this, y);
            if (!rec || !rec->GetText())
                return 0;
            const char16_t* p = rec->GetText() + (y == tag.y ? tag.x : 0);
            const char16_t* closePos = nullptr;
            const bool decided = SearchTagForward(rec, p, stack, inTag, close, name, closePos, true, firstOpen, inCData);
            // Stored for each line that reports a position, before the decision is looked at, so
            // the latest one stands.
            if (closePos)
                tag = CPointU{closePos - rec->GetText(), y};
            // A decision succeeds only with no open names left, and on the starting line only if a
            // close position was reported there as well.
            if (decided)
                return stack.empty() && (y != pt.y || closePos) ? 1 : 0;
            if (limit.Stop())
                return 0;
        }
        return 0;
    }
    // A closing tag, or the "/>" of a self-closing one (scanned as from inside its tag).
    const bool selfClose = kind == 1;
    // The stack starts with the name still to be paired, and the search has succeeded when a
    // decision leaves it empty.
    stack.emplace_back(selfClose ? u"" : nameBuf);
    uint8_t state = selfClose ? 1 : 0;
    bool selfClosing = false, inCData = false;
    for (int64_t y = tag.y; y >= 0; --y) {
        CStrLine* rec = TagLine(*this, y);
        if (!rec || !rec->GetText())
            return 0;
        // The first line is scanned from the unit before the tag, so the tag does not pair with
        // itself. An empty line gives -1 and is skipped, yet still counts towards the limit.
        const int64_t start = y == tag.y ? tag.x - 1 : rec->GetLength() - 1;
        if (start >= 0) {
            const char16_t* p = rec->GetText() + start;
            const char16_t* tagEnd = nullptr;
            const bool decided = SearchTagBackward(rec, p, stack, state, selfClosing, tagEnd, inCData);
            if (tagEnd)
                content = CPointU{tagEnd - rec->GetText(), y};
            if (decided) {
                tag = CPointU{p - rec->GetText(), y};
                return stack.empty() ? 1 : 0;
            }
        }
        if (limit.Stop())
            return 0;
    }
    return 0;
}

// Works in three stages: look back for the nearest tag boundary, scan forward from the position
// with the state found, then choose a range and check that it holds pt. begin and end may already
// be written when false is returned, so they count only on true.
bool CDocCore::GetCurrTagBeginEnd(CPointU pt, CPointU& begin, CPointU& end, bool timeLimit, std::u16string* name)
{
    if (IsReading())
        return false;
    CStrLine* rec = TagLine(*this, pt.y);
    if (!rec || !rec->GetText())
        return false;
    const char16_t* text = rec->GetText();
    const int64_t len = rec->GetLength();
    // A position right after the last unit is accepted; the reads at that place then meet the
    // terminating NUL.
    if (pt.x < 0 || pt.x > len || len > g_nDisableCalcColor)
        return false;
    const bool markdown = m_pMarkdown != nullptr;
    int64_t q = pt.x;
    // Moves the start into the tag under the position so that the backward scan meets its "<". In
    // "<b>x</b>", offset 4 on the second "<" becomes 6, past the slash, and offset 2 on ">"
    // becomes 1.
    if (text[q] == u'<')
        ++q;
    if (text[q] == u'/' && text[q + 1] != u'>')
        ++q;
    else if (text[q] == u'>' && q != 0)
        --q;
    if (markdown && text[q] == u'\\')
        ++q;

    // Backward phase: the nearest tag boundary before the position.
    CTagSearchLimit limit(*this, timeLimit, nullptr);
    const bool reach = timeLimit && markdown;
    int64_t lowest = reach ? std::max<int64_t>(pt.y - MarkdownReach, 0) : 0;
    uint8_t state = 2;
    bool close = false, inCData = false, haveBegin = false, haveEnd = false;
    std::u16string backName;
    CPointU beginCand, closeEnd;
    int64_t foundLine = -1;
    int64_t foundX = 0;
    for (int64_t y = pt.y; y >= lowest; --y) {
        CStrLine* r = y == pt.y ? rec : TagLine(*this, y);
        if (!r || !r->GetText())
            break;
        const int64_t start = y == pt.y ? q : r->GetLength() - 1;
        if (start > 0) {
            const char16_t* p = r->GetText() + start;
            const char16_t *closePos = nullptr, *tagStart = nullptr;
            if (SearchAnyTagBackward(r, p, state, close, closePos, backName, tagStart, inCData)) {
                if (tagStart) {
                    beginCand = CPointU{tagStart - r->GetText(), y};
                    haveBegin = true;
                }
                if (closePos) {
                    closeEnd = CPointU{closePos - r->GetText(), y};
                    haveEnd = true;
                }
                foundLine = y;
                foundX = p - r->GetText();
                break;
            }
        }
        // Running out of the limit is not a failure here: the forward phase still runs, with
        // nothing known from behind.
        if (limit.Stop())
            break;
    }
    // An undecided scan may have left partial values, which would mislead the forward scan, so it
    // starts from neutral ones.
    if (foundLine < 0) {
        state = 0;
        backName.clear();
        close = false;
    } else {
        // Inside a CDATA section the boundary found is no tag.
        lowest = std::max<int64_t>(foundLine - CDataLookBack, 0);
        // Walks back from the boundary to the nearest CDATA marker. Meeting "]]>" first means an
        // earlier section has ended and the boundary stands; meeting "<![CDATA[" first discards
        // it. With no marker within 1000 lines the boundary is kept.
        for (int64_t y = foundLine; y >= lowest; --y) {
            CStrLine* r = TagLine(*this, y);
            if (!r || !r->GetText())
                break;
            const char16_t* t = r->GetText();
            const int64_t n = r->GetLength();
            int64_t i = y == foundLine ? std::min(foundX, n - 1) : n - 1;
            int marker = 0;
            for (; i >= 0 && !marker; --i) {
                if (HasAt(t, n, i, u"]]>"))
                    marker = 1;
                else if (HasAt(t, n, i, u"<![CDATA["))
                    marker = 2;
            }
            if (marker == 2) {
                haveBegin = haveEnd = false;
                state = 0;
                backName.clear();
                close = false;
            }
            if (marker)
                break;
        }
    }

    // Forward phase from the position itself.
    const bool stopWhenEmpty = state == 1 && !backName.empty();
    std::vector<std::u16string> stack;
    std::u16string fwdName = backName;
    uint8_t inTag = state;
    bool fwdClose = close, fwdCData = false;
    const char16_t* firstOpenPtr = nullptr;
    CPointU firstOpen{0, -1};
    const int64_t lastLine = reach ? std::min(GetLogicalLines() - 1, pt.y + MarkdownReach) : GetLogicalLines() - 1;
    // Gives the forward phase a full time allowance, whatever the backward phase used.
    limit.Restart();
    for (int64_t y = pt.y; y <= lastLine; ++y) {
        CStrLine* r = TagLine(*this, y);
        if (!r || !r->GetText())
            break;
        const char16_t* p = r->GetText() + (y == pt.y ? pt.x : 0);
        const char16_t* closePos = nullptr;
        // Kept to notice the moment the pointer first becomes set: only then is firstOpen
        // recorded, so later opening tags do not replace it.
        const char16_t* before = firstOpenPtr;
        const bool decided =
            SearchTagForward(r, p, stack, inTag, fwdClose, fwdName, closePos, stopWhenEmpty, firstOpenPtr, fwdCData);
        // A close position found ahead replaces one from the backward phase.
        if (closePos) {
            closeEnd = CPointU{closePos - r->GetText(), y};
            haveEnd = true;
        }
        if (firstOpenPtr && !before)
            firstOpen = CPointU{firstOpenPtr - r->GetText(), y};
        // The pointer belongs to this line only; later lines keep the position.
        firstOpenPtr = firstOpenPtr ? r->GetText() : nullptr;
        if (decided || limit.Stop())
            break;
    }

    // Decide.
    if (haveBegin && firstOpen.y >= 0 && !backName.empty() && fwdName != backName) {
        begin = beginCand;
        end = firstOpen;
    } else {
        if (!haveEnd)
            return false;
        end = closeEnd;
        CPointU content;
        // Finds the partner of the end tag. This call makes a limit of its own, so its time comes
        // on top of both phases.
        if (!FindCorresTag(end, begin, timeLimit, content))
            return false;
        // A position at or after the content start and before the end tag gets the content range.
        // It returns here, so end is not moved past a ">" as it is below.
        if (content.y >= 0 && !Before(pt, content) && Before(pt, end)) {
            begin = content;
            if (name)
                *name = backName;
            return Before(begin, end) || Before(end, begin);
        }
    }
    CStrLine* r = TagLine(*this, end.y);
    if (!r || !r->GetText())
        return false;
    const char16_t* t = r->GetText();
    int64_t i = end.x;
    // Extends end to one past the next ">", making it exclusive: a ">" at offset 7 gives 8. The
    // ">" must be on the same line, otherwise there is no result.
    while (t[i] && t[i] != u'>')
        ++i;
    if (!t[i])
        return false;
    end.x = i + 1;
    // pt may lie on either edge of the range; a range of no extent is refused.
    if (Before(end, pt) || Before(pt, begin) || (begin.x == end.x && begin.y == end.y))
        return false;
    if (name)
        *name = backName;
    return true;
}
