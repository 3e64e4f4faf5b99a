// Matching brackets: which characters are brackets, and the forward, backward and
// enclosing searches that count only brackets of the starting bracket's colouring class,
// quietly within 100 ms or with progress.

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"

#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr ov::HRESULT E_FAIL_STATUS = static_cast<ov::HRESULT>(0x80004005u);
constexpr int64_t QuietMs = 100;
constexpr int64_t ReportMs = 500;
constexpr uint32_t NoAttr = 255;

const char16_t DefaultOpen[] = u"({[<\u3010\u300C\u300E\uFF62\uFF08\u3014\uFF3B";
const char16_t DefaultClose[] = u")}]>\u3011\u300D\u300F\uFF63\uFF09\u3015\uFF3D";

/// Index of ch in list, comparing eight units per step; -1 when absent.
int FindUnit(const char16_t* list, size_t n, char16_t ch)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        unsigned hit = 0;
        for (unsigned k = 0; k < 8; ++k)
            hit |= unsigned(list[i + k] == ch) << k;
        if (hit)
            return int(i + size_t(__builtin_ctz(hit)));
    }
    for (; i < n; ++i) {
        if (list[i] == ch)
            return int(i);
    }
    return -1;
}

/// Eight units from at: bit k set when unit at + k is a or b.
unsigned MatchEight(const char16_t* at, char16_t a, char16_t b)
{
    unsigned hit = 0;
    for (unsigned k = 0; k < 8; ++k)
        hit |= unsigned(at[k] == a || at[k] == b) << k;
    return hit;
}

/// Index of the first unit of [i, end) that is a or b, eight units per step; end when
/// none is.
int32_t NextOfTwo(const char16_t* text, int32_t i, int32_t end, char16_t a, char16_t b)
{
    for (; i + 8 <= end; i += 8) {
        if (const unsigned hit = MatchEight(text + i, a, b))
            return i + __builtin_ctz(hit);
    }
    for (; i < end; ++i) {
        if (text[i] == a || text[i] == b)
            return i;
    }
    return end;
}

/// Index of the last unit of [0, end) that is a or b, eight units per step; -1 when none is.
int32_t PrevOfTwo(const char16_t* text, int32_t end, char16_t a, char16_t b)
{
    for (; end >= 8; end -= 8) {
        if (const unsigned hit = MatchEight(text + end - 8, a, b))
            return end - 8 + (31 - __builtin_clz(hit));
    }
    while (end-- > 0) {
        if (text[end] == a || text[end] == b)
            return end;
    }
    return -1;
}

char16_t PartnerOf(const CDocCore& doc, char16_t ch, bool opening)
{
    if (ch == 0)
        return 0;
    const std::u16string_view open = doc.m_pConfig ? std::u16string_view(doc.m_pConfig->m_sParenOpen) : DefaultOpen;
    const std::u16string_view close = doc.m_pConfig ? std::u16string_view(doc.m_pConfig->m_sParenClose) : DefaultClose;
    const std::u16string_view from = opening ? open : close;
    const std::u16string_view to = opening ? close : open;
    const int i = FindUnit(from.data(), from.size(), ch);
    return i >= 0 && size_t(i) < to.size() ? to[size_t(i)] : 0;
}

bool IsSpecialAttr(uint32_t word)
{
    for (int b = 0; b < 3; ++b) {
        const uint32_t kind = (word >> (8 * b)) & 0xFF;
        if (kind == 8 || kind == 9 || kind == 10)
            return true;
    }
    return false;
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// One search: its clock, time limit and progress.
struct CParenSearch {
    CDocCore& doc;
    CDocProgress* progress;
    bool quiet;
    int64_t start;
    int64_t lastReport;
    int64_t lines = 0;
    int64_t Now() const { return doc.m_pfnParenClockMs ? doc.m_pfnParenClockMs() : SteadyMs(); }
    /// False when the search must stop (time limit or cancel).
    bool OnLine()
    {
        ++lines;
        if (lines % 100 != 0)
            return true;
        if (quiet)
            return Now() - start <= QuietMs;
        if (progress && Now() - lastReport >= ReportMs) {
            lastReport = Now();
            return progress->ReportPos(lines, doc.GetLogicalLines(), false);
        }
        return true;
    }
    bool OnUnits(int64_t units) const { return !quiet || units % 1000 != 0 || Now() - start <= QuietMs; }
    /// Counts n more units scanned; false when a multiple of 1000 was passed beyond the
    /// time limit.
    bool OnUnitsPassed(int64_t& units, int64_t n) const
    {
        const int64_t before = units;
        units += n;
        return !quiet || before / 1000 == units / 1000 || Now() - start <= QuietMs;
    }
};

/// The attribute words of a whole line up to end (the thread's colour array).
const CColorArrayInfo* ColourLine(CDocCore& doc, CStrLine* rec, int64_t line, int32_t end)
{
    CColorArrayInfo* info = CDocCore::FrameColorInfo();
    const uint8_t comment = doc.IsSmall() ? 0 : rec->SettledCommentState(&doc, line);
    // The attribute-only form: only the token runs (strings, comments) are coloured.
    const int32_t length = rec->GetLength();
    doc.CalcColorPos(info, rec->GetText() ? rec->GetText() : u"", length, 0, std::min(end, length), comment, 0, true,
                     true, 0, 0, 0, 0);
    return info;
}

/// The class of a position of the coloured line: 1 special, 0 plain, -1 not covered.
int ClassAt(const CColorArrayInfo* info, int32_t i)
{
    if (i < info->m_nFrom || i >= info->m_nTo)
        return -1;
    return IsSpecialAttr(info->m_adwColor[size_t(i - info->m_nFrom)]) ? 1 : 0;
}

}  // namespace

char16_t CDocCore::IsLeftParenChar(char16_t ch) const
{
    return PartnerOf(*this, ch, true);
}

char16_t CDocCore::IsRightParenChar(char16_t ch) const
{
    return PartnerOf(*this, ch, false);
}

uint32_t CDocCore::GetPosAttr(CStrLine* rec, int64_t line, int32_t index)
{
    if (!rec || index < 0)
        return NoAttr;
    const CColorArrayInfo* info = ColourLine(*this, rec, line, index + 1);
    if (index < info->m_nFrom || index >= info->m_nTo)
        return NoAttr;
    return info->m_adwColor[size_t(index - info->m_nFrom)];
}

namespace {

/// Forward search for the closer of an opening bracket at pos (exclusive); 0 found (pos
/// set), 1 not found, negative failure.
ov::HRESULT SearchForward(CDocCore& doc, CParenSearch& s, CPointU& pos, char16_t paren, char16_t partner, int cls)
{
    int depth = 1;
    const int64_t last = doc.GetLogicalLines();
    for (int64_t y = pos.y; y < last; ++y) {
        if (y != pos.y && !s.OnLine())
            return E_FAIL_STATUS;
        // A line that cannot be had (its file changed on disk) ends the search: a bracket
        // in it could be the match, or change the depth.
        CStrLine* rec = doc.GetStrLine(y);
        if (!rec)
            return NoteLineUnread(doc);
        const char16_t* text = rec->GetText();
        const int32_t len = rec->GetLength();
        const CColorArrayInfo* info = nullptr;
        int64_t units = 0;
        for (int32_t i = y == pos.y ? int32_t(pos.x) + 1 : 0; i < len; ++i) {
            const int32_t next = NextOfTwo(text, i, len, paren, partner);
            if (!s.OnUnitsPassed(units, int64_t(std::min(next + 1, len) - i)))
                return E_FAIL_STATUS;
            if (next == len)
                break;
            i = next;
            const char16_t c = text[i];
            if (!info)
                info = ColourLine(doc, rec, y, len);
            const int k = ClassAt(info, i);
            if (k < 0)
                return E_FAIL_STATUS;
            if (k != cls)
                continue;
            if (c == paren) {
                ++depth;
            } else if (--depth == 0) {
                pos = {i, y};
                return 0;
            }
        }
    }
    return 1;
}

}  // namespace

ov::HRESULT CDocCore::SearchParenBackward(CStrLine* rec, int64_t line, int32_t& index, int& depth, char16_t paren, char16_t partner,
                                          int cls, int64_t startMs, bool colorsReady)
{
    (void)colorsReady;  // the line is coloured on its first bracket either way
    CParenSearch s{*this, nullptr, startMs != 0, startMs, startMs};
    const char16_t* text = rec->GetText();
    int32_t i = std::clamp<int32_t>(index, 0, rec->GetLength());
    const CColorArrayInfo* info = nullptr;
    int64_t units = 0;
    while (i > 0) {
        const int32_t prev = PrevOfTwo(text, i, paren, partner);
        if (!s.OnUnitsPassed(units, int64_t(i - std::max(prev, 0))))
            return E_FAIL_STATUS;
        if (prev < 0)
            break;
        i = prev;
        const char16_t c = text[i];
        if (!info)
            info = ColourLine(*this, rec, line, i + 1);
        const int k = ClassAt(info, i);
        if (k < 0)
            return static_cast<ov::HRESULT>(-1);
        if (k != cls)
            continue;
        if (c == paren) {
            ++depth;
        } else if (--depth == 0) {
            index = i;
            return 0;
        }
    }
    index = 0;
    return 1;
}

ov::HRESULT CDocCore::SearchParenBackwardMulti(CDocProgress* progress, CPointU& pos, char16_t paren, char16_t partner,
                                               bool plain, bool quiet, bool colorsReady)
{
    const int64_t now = m_pfnParenClockMs ? m_pfnParenClockMs() : SteadyMs();
    CParenSearch s{*this, progress, quiet, quiet ? now : 0, now};
    const int cls = plain ? 0 : 1;
    int depth = 1;
    for (int64_t y = std::min(pos.y, GetLineCount() - 1); y >= 0; --y) {
        if (y != pos.y && !s.OnLine())
            return E_FAIL_STATUS;
        CStrLine* rec = GetStrLine(y);
        if (!rec)
            return NoteLineUnread(*this);
        int32_t i = y == pos.y ? int32_t(std::min<int64_t>(pos.x, rec->GetLength())) : rec->GetLength();
        const ov::HRESULT hr =
            SearchParenBackward(rec, y, i, depth, paren, partner, cls, quiet ? now : 0, colorsReady && y == pos.y);
        if (hr == 0) {
            pos = {i, y};
            return 0;
        }
        if (hr < 0)
            return hr;
    }
    return 1;
}

namespace {

/// The enclosing pair of pos: the next closer forward whose opener lies at or before pos.
int32_t FindEnclosing(CDocCore& doc, CPointU& pos, CPointU& result)
{
    if (pos.x == 0 && pos.y == 0)
        return 0;
    const int64_t now = doc.m_pfnParenClockMs ? doc.m_pfnParenClockMs() : SteadyMs();
    CParenSearch s{doc, nullptr, true, now, now};
    const int64_t last = doc.GetLogicalLines();
    for (int64_t y = pos.y; y < last; ++y) {
        if (y != pos.y && !s.OnLine())
            return 0;
        CStrLine* rec = doc.GetStrLine(y);
        if (!rec) {
            NoteLineUnread(doc);
            return 0;
        }
        int64_t units = 0;
        for (int32_t i = y == pos.y ? int32_t(pos.x) : 0; i < rec->GetLength(); ++i) {
            if (!s.OnUnits(++units))
                return 0;
            const char16_t opener = doc.IsRightParenChar(rec->GetText()[i]);
            if (!opener)
                continue;
            const uint32_t attr = doc.GetPosAttr(rec, y, i);
            CPointU at{i, y};
            const ov::HRESULT hr = doc.SearchParenBackwardMulti(nullptr, at, rec->GetText()[i], opener,
                                                                attr == NoAttr || !IsSpecialAttr(attr), true, true);
            if (hr != 0) {
                if (hr < 0 || hr == 1)
                    return 0;
                continue;
            }
            if (at.y < pos.y || (at.y == pos.y && at.x <= pos.x)) {
                result = {i, y};
                pos = at;
                return 1;
            }
            rec = doc.GetStrLine(y);
            if (!rec) {
                NoteLineUnread(doc);
                break;
            }
        }
    }
    return 0;
}

}  // namespace

int32_t CDocCore::FindCorresParen(CPointU& pos, CPointU& result, bool quiet, bool enclosing)
{
    if (pos.y < 0 || pos.y >= GetLogicalLines())
        return 0;
    result = pos;
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec) {
        NoteLineUnread(*this);
        return 0;
    }
    const int32_t len = rec->GetLength();
    if (pos.x < 0 || pos.x > len)
        return 0;
    int32_t x = int32_t(pos.x);
    char16_t ch = x < len ? rec->GetText()[x] : 0;
    if (m_pMarkdown && ch == u'\\' && x + 1 < len) {
        ++x;
        ch = rec->GetText()[x];
        result.x = x;
    }
    const char16_t closer = IsLeftParenChar(ch);
    const char16_t opener = closer ? 0 : IsRightParenChar(ch);
    if (!closer && !opener)
        return enclosing ? FindEnclosing(*this, pos, result) : 0;
    const uint32_t attr = GetPosAttr(rec, pos.y, x);
    const int cls = attr != NoAttr && IsSpecialAttr(attr) ? 1 : 0;
    CDocProgress* progress = quiet ? nullptr : m_pEditProgress;
    if (progress)
        progress->Start(100, GetLogicalLines(), 534, false);
    CPointU at{x, pos.y};
    int32_t answer = 0;
    if (closer) {
        const int64_t now = m_pfnParenClockMs ? m_pfnParenClockMs() : SteadyMs();
        CParenSearch s{*this, progress, quiet, quiet ? now : 0, now};
        if (SearchForward(*this, s, at, ch, closer, cls) == 0)
            answer = 1;
    } else if (SearchParenBackwardMulti(progress, at, ch, opener, cls == 0, quiet, true) == 0) {
        answer = -1;
    }
    if (progress)
        progress->End();
    if (answer != 0)
        result = at;
    return answer;
}
