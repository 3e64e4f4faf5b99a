// The colour runs of one line: the default fill, the fixed order of colouring passes with
// their forms (drawing, attribute-only, link query), the token loop, and the small
// operations of the colouring entry points.

#include "core/document/colour/color_pos.h"

#include "core/document/doc_core.h"
#include "core/document/colour/colour_state.h"
#include "core/document/colour/links.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/filter/filter_state.h"
#include "core/document/structure/marker_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/search/find_string.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

namespace {

/// Lines are coloured at most this far beyond the visible end (unless a pass needs the
/// whole line), and lower-cased from this far before the window.
constexpr int32_t ColorLookAround = 2084;
constexpr uint32_t ResultNoText = 105;
constexpr uint32_t BookmarkedLineWord = 0x3B3B3B;
constexpr uint32_t ScriptWord = 0x0B0B0B;
constexpr int IdMarkdownCodeBlock = 23264;
constexpr size_t SentinelWords = 12;
constexpr uint32_t SentinelWord = 0xFFFFFFFFu;
/// Units before the lower-cased part that are always copied, a margin only: no pass of the
/// drawing-free form reads below the lower-cased part. The text before them is copied only
/// from the first unit the tokenizer acts on, or whole when a late pass reads it.
constexpr int32_t PrefixTailUnits = 4096;
/// Units searched at a time for the tokenizer's units before the window.
constexpr int64_t ActiveUnitChunk = 0x8000;
/// Text before the window from this many units on is searched for them by a few workers at
/// once, in pieces of ActiveUnitPiece units: the search is bound by memory bandwidth, which
/// four threads already multiply, while every further member's wake-up and any member a busy
/// machine preempts holding a piece delay the answer.
constexpr int64_t ParallelActiveUnits = 0x40000;
constexpr int64_t ActiveUnitPiece = 0x10000;
constexpr int ActiveUnitMembers = 4;

}  // namespace

bool g_bColourCopyWholePrefix = false;
uint64_t g_nColourPrefixLeftInLine = 0;

namespace {

/// The process-wide lower-case copy of the line being coloured; grows only.
CBuf<char16_t, int64_t> g_bufLower;

bool IsQuoteLine(const CConfigCore* config, const char16_t* text, int32_t length)
{
    if (!config || length <= 0)
        return false;
    const char16_t* quotes = config->m_CustomizeInfo.m_szPrefixList;
    for (size_t i = 0; i < sizeof(config->m_CustomizeInfo.m_szPrefixList) / sizeof(char16_t) && quotes[i]; ++i) {
        if (quotes[i] == text[0])
            return true;
    }
    return false;
}

/// The units the default tokenizer family acts on, in any state of any kind: the first unit
/// of every delimiter in both cases, the escape units, the tag characters, the quotes, '%'
/// and the NUL. Its loops look at a line only where one of these stands, so where a scan of
/// that family starts within text holding none of them does not change what it finds.
struct CActiveUnits {
    char16_t m_ach[96] = {};
    size_t m_n = 0;
    void Add(char16_t ch)
    {
        if (std::find(m_ach, m_ach + m_n, ch) != m_ach + m_n || m_n == std::size(m_ach))
            return;
        m_ach[m_n++] = ch;
    }
    void AddBoth(char16_t ch)
    {
        Add(ch);
        if (ch >= u'a' && ch <= u'z')
            Add(char16_t(ch - 0x20));
        else if (ch >= u'A' && ch <= u'Z')
            Add(char16_t(ch + 0x20));
    }
};

CActiveUnits ActiveUnitsOf(const CConfigCore& c)
{
    CActiveUnits units;
    units.Add(0);
    for (const CHiliteSlot& slot : c.m_aSlots) {
        units.AddBoth(slot.m_szLowerComment1[0]);
        units.AddBoth(slot.m_szLowerComment2[0]);
        units.AddBoth(slot.m_szLowerMultiBegin[0]);
        units.AddBoth(slot.m_szLowerMultiEnd[0]);
        units.AddBoth(slot.m_chLowerEscape);
    }
    units.AddBoth(c.m_chLowerTagLeft);
    units.AddBoth(c.m_chLowerTagRight);
    units.AddBoth(c.m_szLowerScriptBegin[0]);
    units.AddBoth(c.m_szLowerScriptEnd[0]);
    units.Add(u'"');
    units.Add(u'\'');
    units.Add(u'%');
    return units;
}

/// The first index in [begin, end) of text holding one of units, or end; the text is read
/// in place, a chunk at a time for all groups of the kernel's width.
int64_t FirstActiveUnitIn(const char16_t* text, int64_t begin, int64_t end, const CActiveUnits& units)
{
    for (int64_t from = begin; from < end; from += ActiveUnitChunk) {
        const int64_t chunkEnd = std::min(end, from + ActiveUnitChunk);
        const int64_t hit = ov::FindAnyUnit(text, from, chunkEnd, units.m_ach, units.m_n);
        if (hit < chunkEnd)
            return hit;
    }
    return end;
}

/// The first index in [0, end) of text holding one of units, or end. A long text is cut into
/// pieces searched by a few workers; the pieces are taken in order, and one that starts past
/// a unit already found is not searched, so the earliest unit is the answer.
int64_t FirstActiveUnit(const char16_t* text, int64_t end, const CActiveUnits& units)
{
    if (end < ParallelActiveUnits || g_nMaxThread < 2)
        return FirstActiveUnitIn(text, 0, end, units);
    std::atomic<int64_t> first{end};
    const int64_t pieces = (end + ActiveUnitPiece - 1) / ActiveUnitPiece;
    ParallelSortDetail::ParallelForThread(pieces, int64_t(1), [&](int64_t k, int) {
        const int64_t from = k * ActiveUnitPiece;
        if (from >= first.load(std::memory_order_relaxed))
            return;
        const int64_t to = std::min(end, from + ActiveUnitPiece);
        const int64_t hit = FirstActiveUnitIn(text, from, to, units);
        if (hit == to)
            return;
        int64_t seen = first.load(std::memory_order_relaxed);
        while (hit < seen && !first.compare_exchange_weak(seen, hit, std::memory_order_relaxed)) {
        }
    }, std::min(ActiveUnitMembers, g_nMaxThread));
    return first.load(std::memory_order_relaxed);
}

/// Whether the filter pass may read the lower-case copy from the line start (a run that
/// holds the filter state may be applying one). The filter pass decides again under its own
/// hold and leaves the line out when a run applied a filter since.
bool FilterMayReadLineStart(const CDocCore& doc)
{
    const auto hold = doc.m_Filter.m_bFilterBusy.Share();
    return !hold.owns_lock() || doc.IsFilterApplied();
}

/// Whether the find or the filter highlight searches the lower-cased copy from the line's
/// start: where a match begins depends on every match before it (each resumes after the
/// last), so after the token loop the text before the window is lower-cased too.
bool HighlightsReadLineStart(const CDocCore& doc)
{
    return doc.m_bFindHiliteOn || FilterMayReadLineStart(doc);
}

/// Whether the drawing-free colouring of a window may leave the text before its lower-cased
/// part uncopied: the default tokenizer family scans the line (its loops look only at their
/// units, found in the line itself), no Markdown, the token runs read only their line
/// comments, and no tag link, marker or find highlight (passes after the token loop that
/// read from the line start). The filter pass gets the copy when a filter is applied.
bool PrefixStaysInLine(const CDocCore& doc, bool noExtras, bool attrOnly, uint8_t attr)
{
    if (!noExtras || attrOnly || (attr & 7) == 7 || !doc.m_pConfig || doc.m_pMarkdown ||
        doc.m_pConfig->m_CustomizeInfo.m_nSpecialSyntax == 3)
        return false;
    if (doc.m_bTagLink || doc.m_bFindHiliteOn ||
        (!g_HostSettings.m_apMarker.empty() && !g_HostSettings.m_bMarkersDisabled))
        return false;
    const CCommentTokenizer* tokenizer = ov::TokenizerFor(doc.m_pConfig);
    return tokenizer && !tokenizer->m_bNoCommentScan && tokenizer->SelectForRuns() == &ov::ScanAttrModeDefault;
}

/// Restores the colouring state's marks of the uncopied line start when a colouring ends,
/// whichever way it ends.
class CPrefixMarks {
public:
    explicit CPrefixMarks(ov::CColourState& state)
        : m_state(state), m_nLowerFrom(state.m_nLowerFrom), m_nUncopiedTo(state.m_nUncopiedTo)
    {
    }
    ~CPrefixMarks()
    {
        m_state.m_nLowerFrom = m_nLowerFrom;
        m_state.m_nUncopiedTo = m_nUncopiedTo;
    }
    CPrefixMarks(const CPrefixMarks&) = delete;
    CPrefixMarks& operator=(const CPrefixMarks&) = delete;

private:
    ov::CColourState& m_state;
    int32_t m_nLowerFrom;
    int32_t m_nUncopiedTo;
};

}  // namespace

bool AllocColorArrayInfoSub(CColorArrayInfo* info, int32_t first, int32_t end)
{
    if (end < first)
        ov::RaiseBadSize();
    info->m_nFrom = 0;
    info->m_nTo = 0;
    const size_t n = size_t(int64_t(end) - first);
    if (info->m_adwColor.size() < n + SentinelWords) {
        if ((uint64_t(n) + 8) * 4 >= g_uMaxAllocSize) {
            info->m_adwColor = {};
            info->m_abFont = {};
            return false;
        }
        try {
            info->m_adwColor.resize(n + SentinelWords);
            info->m_abFont.resize(n + SentinelWords);
        } catch (const std::bad_alloc&) {
            info->m_adwColor = {};
            info->m_abFont = {};
            return false;
        }
    }
    if (info->m_abFont.size() < info->m_adwColor.size())
        info->m_abFont.resize(info->m_adwColor.size());
    // A reused array keeps no style bits of the line it held before: the passes only OR
    // bits in, so stale ones would draw as bold or underlined.
    std::fill_n(info->m_abFont.begin(), n + SentinelWords, uint8_t(0));
    info->m_nFrom = first;
    info->m_nTo = end;
    std::fill_n(info->m_adwColor.begin() + std::ptrdiff_t(n), SentinelWords, SentinelWord);
    return true;
}

void CopyCharsFast(char16_t* dst, const char16_t* src, int64_t count)
{
    if (count == 0)
        return;
    if (!dst || !src || count < 0 || count > 0x3FFFFFFE)
        ov::RaiseBadSize();
    if (count < 0x20000 || g_nMaxThread < 2)
        std::memcpy(dst, src, size_t(count) * sizeof(char16_t));
    else
        memcpy_parallel(dst, src, static_cast<unsigned long>(count) * sizeof(char16_t));
}

void FreeWideBuf(CBuf<char16_t, int64_t>& buf)
{
    buf.Free();
}

int MapColorKind(uint8_t slot)
{
    switch (slot) {
    case 5: case 75: return 0;
    case 6: case 76: return 1;
    case 7: case 77: return 2;
    case 83: case 84: return 3;
    case 85: case 86: return 4;
    case 8: return 5;
    case 9: return 6;
    case 45: return 7;
    case 46: return 8;
    case 87: return 9;
    case 88: return 10;
    case 4: return 21;
    default: return slot >= 48 && slot <= 57 ? slot - 37 : -1;
    }
}

void SetFindHiliteString(CDocCore* doc, std::u16string find, uint64_t flags)
{
    PrepareFindString(find, flags, nullptr);
    // A find refused for the U+0000 an escape gave highlights nothing (not the part before it).
    if (HoldsNul(find))
        find.clear();
    const bool changed = doc->SetFindHiliteCore(std::move(find), flags, (flags & 0x20) != 0);
    if (changed || !doc->m_bFindHiliteOn) {
        doc->m_bFindHiliteOn = 1;
        doc->OnFindHiliteChanged();
    }
}

CColorArrayInfo* CDocCore::FrameColorInfo()
{
    thread_local CColorArrayInfo info = [] {
        CColorArrayInfo made;
        made.m_nFrom = -1;
        made.m_nTo = -1;
        return made;
    }();
    return &info;
}

ov::CColourState& CDocCore::ColourState()
{
    if (!m_pColourState)
        m_pColourState = std::make_unique<ov::CColourState>();
    return *m_pColourState;
}

void CDocCore::ClearColorCache()
{
    if (m_pColourState)
        m_pColourState->ClearCache();
}

void CDocCore::OnFindHiliteChanged()
{
    ColourState().ClearCache();
}

void CDocCore::ClearColourState()
{
    // A new state starts past the old one's epoch, so views see the change.
    const uint64_t epoch = m_pColourState ? m_pColourState->m_nEpoch : 0;
    m_pColourState = std::make_unique<ov::CColourState>();
    m_pColourState->m_nEpoch = epoch + 1;
}

bool CDocCore::AllocColorArrayInfo(CColorArrayInfo* info, int32_t first, int32_t end, uint8_t slot)
{
    assert(ov::IsColouringThread());
    if (!AllocColorArrayInfoSub(info, first, end))
        return false;
    info->m_pDoc = this;
    info->m_pColorInfo = m_pConfig ? &m_pConfig->m_ColorInfo : nullptr;
    info->m_bMarkdown = m_pMarkdown != nullptr;
    if (first < end)
        info->InsertColorPos(first, end, slot, true, false);
    return true;
}

bool CDocCore::NeedLengthCalcColorPos(uint8_t attr, bool noExtras, bool attrOnly) const
{
    const uint8_t kind = attr & 7;
    if (!noExtras && m_pConfig && m_pConfig->m_CustomizeInfo.m_bHilite && kind < 7 &&
        !m_pConfig->m_aSlots[kind].m_aRegex.empty())
        return true;
    return CalcColorNeedsLength(attrOnly);
}

bool CDocCore::CalcColorNeedsLength(bool attrOnly) const
{
    if (attrOnly)
        return false;
    return MarkersNeedLength() || FilterHiliteNeedsLength() || FindHiliteNeedsLength();
}

void CDocCore::CalcColorEarly(CColorArrayInfo* info, int32_t first, int32_t visEnd, int32_t tagPos, int32_t tagLen,
                              uint32_t defColor)
{
    if (tagLen > 0)
        info->InsertColorPos(tagPos, tagPos + tagLen, ovColorMatchingTag, false, false);
    if (defColor == BookmarkedLineWord)
        info->InsertColorPos(first, visEnd, ovColorBookmark, false, false);
}

void CDocCore::CalcColorMiddle(CColorArrayInfo* info, const char16_t* text, int32_t length)
{
    (void)info;
    (void)text;
    (void)length;
}

void CDocCore::CalcColorLate(CColorArrayInfo* info, const char16_t* lower, const char16_t* lowerFirst,
                             const char16_t* lowerVisEnd, const char16_t* text, int32_t length, int32_t first,
                             int32_t visEnd, bool noExtras, bool attrOnly)
{
    if (attrOnly)
        return;
    if (m_bTagLink)
        CalcTagLink(info, lower, text, length, first);
    if (noExtras) {
        CalcMarkers(info, lower, lowerFirst, lowerVisEnd, text, length);
    } else {
        CalcAutoMarker(info, lower, lowerFirst, lowerVisEnd, text, length);
        CalcMarkers(info, lower, lowerFirst, lowerVisEnd, text, length);
        const char16_t* textFirst = text + (lowerFirst - lower);
        CalcUnicode(info, text, text + length, textFirst, text + visEnd);
        CalcInvalid(info, text, text + length, textFirst, text + visEnd);
        CalcSpell(info, text, length, first, visEnd, false);
    }
    CalcFilterHilite(info, lower, lower, lowerVisEnd, text, length);
    if (m_bFindHiliteOn)
        CalcFindHilite(info, lower, lower, lowerVisEnd, text, length);
}

uint32_t CDocCore::CalcColorPos(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first,
                                int32_t end, uint8_t attr, uint8_t tabMode, bool noExtras, bool attrOnly,
                                uint32_t defColor, int32_t tagPos, int32_t tagLen, uint8_t charClass)
{
    // The scratch buffer and the triple table are shared without a lock.
    assert(ov::IsColouringThread());
    ov::CColourState& state = ColourState();
    const size_t slots = m_pConfig ? m_pConfig->m_ColorInfo.m_anAttr.size() : 0;
    if (!state.m_bTriplesBuilt || state.m_nTripleSlots != slots)
        BuildScTripleTable();
    if (!text)
        return ResultNoText;
    if (!AllocColorArrayInfo(info, first, end, uint8_t(defColor & 0xFF)))
        return ResultNoText;
    length = std::max(length, 0);
    if (length > g_nDisableCalcColor)
        return defColor;

    const int32_t visEnd = std::min(length, end);
    const bool whole = NeedLengthCalcColorPos(attr, noExtras, attrOnly);
    int32_t len = length;
    if (int64_t(length) - visEnd > ColorLookAround && !whole)
        len = visEnd + ColorLookAround;
    CalcColorEarly(info, first, visEnd, tagPos, tagLen, defColor);

    if (g_bufLower.m_n < int64_t(len) + 64 && !g_bufLower.TryGetBuf(int64_t(len) + 64))
        return defColor;
    char16_t* lower = g_bufLower.m_p;
    int32_t lowerStart = 0;
    if (first > ColorLookAround && !NeedLowerEntireString() && !whole)
        lowerStart = std::min(first - ColorLookAround, len);
    // The lower-cased part begins at a whole character: a cased letter written as a
    // surrogate pair is lower-cased by the call that holds both its units.
    if (lowerStart > 0 && lowerStart < len && (text[lowerStart] & 0xFC00) == 0xDC00 &&
        (text[lowerStart - 1] & 0xFC00) == 0xD800)
        --lowerStart;
    // Text before the lower-cased part is copied as it is; the drawing-free forms copy only
    // its last units, and the rest when something reads it.
    int32_t copiedFrom = 0;
    if (lowerStart > 2 * PrefixTailUnits && !g_bColourCopyWholePrefix &&
        PrefixStaysInLine(*this, noExtras, attrOnly, attr))
        copiedFrom = lowerStart - PrefixTailUnits;
    // The scan reads the line from the first unit the tokenizer acts on: copied from there.
    if (copiedFrom > 0)
        copiedFrom = int32_t(FirstActiveUnit(text, copiedFrom, ActiveUnitsOf(*m_pConfig)));
    CopyCharsFast(lower + copiedFrom, text + copiedFrom, lowerStart - copiedFrom);
    const CPrefixMarks marks(state);
    state.m_nLowerFrom = copiedFrom;
    if (copiedFrom > 0)
        ++g_nColourPrefixLeftInLine;
    // The vector kernel of one thread (the table's parallel slot holds the scalar kernel,
    // which gives the same units several times slower).
    MakeLowerFast(text + lowerStart, lower + lowerStart, long(len - lowerStart));
    lower[len] = 0;

    const int32_t firstIn = std::clamp(first, 0, visEnd);
    uint32_t color = defColor;
    if (attrOnly) {
        CalcAttr(info, text, len, lower, first, visEnd, attr, noExtras, color, end);
    } else {
        const char16_t* lineEnd = lower + len;
        CalcIPv4(info, lower, lineEnd, lower + firstIn, lower + visEnd);
        CalcIPv6(info, lower, lineEnd, lower + firstIn, lower + visEnd, text);
        CalcHexColor(info, lower, lower + firstIn, lower + visEnd);
        CalcRgbColor(info, lower, lineEnd, lower + firstIn, lower + visEnd);
        if (!noExtras && IsQuoteLine(m_pConfig, text, length))
            info->InsertColorPos(0, length, ovColorCurrentLine, false, false);
        CalcAttr(info, text, len, lower, first, visEnd, attr, noExtras, color, end);
        CalcUrl(info, lower, lower + firstIn, lower + visEnd, text, len, (charClass & 3) != 1);
        const uint32_t links = m_pConfig ? m_pConfig->m_CustomizeInfo.m_nAS : 0;
        const char16_t* textEnd = text + len;
        if (m_pMarkdown) {
            if (links & 0x100)
                CalcUcn(info, text, textEnd, text + firstIn, text + visEnd);
        } else if ((links & 0x180) == 0x180) {
            CalcCharRef(info, text, textEnd, text + firstIn, text + visEnd);
        } else if (links & 0x80) {
            CalcHtmlCharRef(info, text, textEnd, text + firstIn, text + visEnd);
        } else if (links & 0x100) {
            CalcUcn(info, text, textEnd, text + firstIn, text + visEnd);
        }
        if (!noExtras) {
            CalcColorMiddle(info, text, len);
            if (tabMode == 2)
                CalcTabSpace(info, lower, lower + firstIn, lower + visEnd);
            else if (tabMode == 1)
                CalcTab(info, lower, lower + firstIn, lower + visEnd);
        }
    }
    state.m_nLowerFrom = 0;
    if (lowerStart > 0 && HighlightsReadLineStart(*this)) {
        MakeLowerFast(text, lower, long(lowerStart));
        copiedFrom = 0;
    }
    state.m_nUncopiedTo = copiedFrom;
    CalcColorLate(info, lower, lower + firstIn, lower + visEnd, text, len, first, visEnd, noExtras, attrOnly);
    return color;
}

void CDocCore::CalcAttr(CColorArrayInfo* info, const char16_t* text, int32_t length, const char16_t* lower,
                        int32_t first, int32_t visEnd, uint8_t& attr, bool noExtras, uint32_t& color, int32_t end)
{
    if ((attr & 7) == 7 || !m_pConfig)
        return;
    ov::PrepareScanKinds(this);
    const ov::CServerKindWriter writer;
    const CCommentTokenizer* tokenizer = ov::TokenizerFor(m_pConfig);
    const PFN_SCAN_ATTR scan = tokenizer ? tokenizer->SelectForRuns() : nullptr;
    const bool tokenizerOff = !scan || tokenizer->m_bNoCommentScan;
    int32_t cur = 0;
    const char16_t* resume = lower;
    // Nothing before copiedFrom is a unit the tokenizer acts on: a scan from the line start
    // passes over it, so the scan starts there, and so does the first run's line-comment
    // search.
    const int32_t lowerFrom = ColourState().m_nLowerFrom;
    if (lowerFrom > 0 && !tokenizerOff)
        resume = lower + lowerFrom;
    for (;;) {
        const uint8_t noted = attr;
        const char16_t* runEndPtr = nullptr;
        const char16_t* next = nullptr;
        if (!tokenizerOff && resume)
            next = scan(this, resume, attr, &runEndPtr, nullptr, m_pConfig);
        const int32_t runEnd = runEndPtr ? int32_t(runEndPtr - lower) : -1;
        if ((runEnd < 0 && cur < visEnd) || cur < runEnd) {
            int32_t tokenEnd = runEnd;
            if (noExtras && tokenEnd < 0)
                tokenEnd = length;
            const int32_t colourEnd = (noExtras || (tokenEnd >= 0 && tokenEnd <= visEnd)) ? tokenEnd : visEnd;
            const bool before = tokenEnd >= 0 && tokenEnd <= first;
            color = CalcColorPosToken(info, lower, cur, colourEnd, tokenEnd, text, noted, noExtras, end, color, length,
                                      before);
        }
        if (runEnd < 0) {
            // The last run reached the visible end: a line of a fenced code block is script.
            if (m_pMarkdown && info->m_nKey >= 0 && m_pMarkdown->HeadingOf(info->m_nKey) == IdMarkdownCodeBlock) {
                color = ScriptWord;
                info->InsertColorPos(0, end, ovColorScript, false, false);
            }
            return;
        }
        if (!next || next == ScanRestIsComment || runEnd > visEnd)
            return;
        cur = runEnd;
        // A scanner always moves on; should one not, stepping keeps the loop finite.
        resume = next > resume ? next : resume + 1;
        if (resume > lower + length)
            return;
    }
}
