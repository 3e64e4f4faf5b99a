// Comment states of lines: the tokenizer state at the start of each line, recalculated
// line by line with the scan of the configuration's special-syntax kind, or cleared in
// parallel blocks when the configuration has no comment or quote syntax.

#include "core/document/doc_core.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/layout/record_walk.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <thread>

namespace {

constexpr int64_t ClearBlockLines = 65536;
constexpr uint64_t CommentShift = 48;

uint8_t StoredState(const CStrLine& r)
{
    return uint8_t(r.m_qwWrap >> CommentShift);
}

void StoreState(CStrLine& r, uint8_t state)
{
    r.m_qwWrap = (r.m_qwWrap & ~(uint64_t(0xFF) << CommentShift)) | (uint64_t(state) << CommentShift);
}

/// The line's text, NUL-terminated, in buf (lower-cased when lower).
const char16_t* ScanText(CDocCore* doc, const CStrLine& r, CLineBuf& buf, bool lower, int32_t& len)
{
    CStrPtrT<char16_t> text;
    r.GetStrPtrBuf(doc, text, buf);
    len = text.m_p ? text.m_nLen : 0;
    if (!text.m_p)
        return nullptr;
    if (!lower && text.m_p[len] == 0)
        return text.m_p;
    CLineBuf copy;
    char16_t* dst = copy.TryGetBuf(len + 64);
    if (!dst)
        return nullptr;
    if (lower)
        MakeLowerFast(text.m_p, dst, len);
    else
        std::copy(text.m_p, text.m_p + len, dst);
    dst[len] = 0;
    std::swap(buf.m_p, copy.m_p);
    std::swap(buf.m_n, copy.m_n);
    return buf.m_p;
}

}  // namespace

/// The comment-state scan of one line for a special-syntax kind: the tokenizer runs from
/// the start of the line to its end, updating state.
template <int TKind>
void ScanCommentLine(CDocCore* doc, const CStrLine& r, uint8_t& state)
{
    const CCommentTokenizer* tokenizer = doc->m_pTokenizer;
    PFN_SCAN_ATTR scan = nullptr;
    if (tokenizer)
        scan = TKind >= 1 && TKind <= 3 && tokenizer->m_apfnScan[TKind] ? tokenizer->m_apfnScan[TKind]
                                                                          : tokenizer->m_apfnScan[0];
    if (!scan || (state & 7) == 7)
        return;
    const bool lower = doc->NeedLowerEntireString();
    CLineBuf buf;
    int32_t len = 0;
    char16_t* text = const_cast<char16_t*>(ScanText(doc, r, buf, lower, len));
    if (!text)
        return;
    const char16_t* p = text;
    const char16_t* end = text + len;
    while (p && p < end) {
        const char16_t* runEnd = nullptr;
        const char16_t* next = scan(doc, p, state, &runEnd, nullptr, doc->m_pConfig);
        if (!next || next == ScanRestIsComment || (state & 7) == 7)
            break;
        p = next > p ? next : p + 1;
    }
    // Strings end at the line end unless the kind lets them continue ("QuoteContinue").
    const uint8_t quotes = doc->m_pConfig ? doc->m_pConfig->m_aSlots[state & 7].m_byteQuoteType : 0;
    if (!((doc->m_abAttrOptions[state & 7] | quotes) & 4))
        state &= uint8_t(~0x60);
}

template void ScanCommentLine<0>(CDocCore*, const CStrLine&, uint8_t&);
template void ScanCommentLine<1>(CDocCore*, const CStrLine&, uint8_t&);
template void ScanCommentLine<2>(CDocCore*, const CStrLine&, uint8_t&);
template void ScanCommentLine<3>(CDocCore*, const CStrLine&, uint8_t&);

namespace {

/// The scan of one line with the instance of a special-syntax kind: kinds 1 and 2 their
/// own, every other kind that of kind 0.
void ScanCommentLineOfKind(CDocCore* doc, uint8_t kind, const CStrLine& r, uint8_t& state)
{
    if (kind == 1)
        ScanCommentLine<1>(doc, r, state);
    else if (kind == 2)
        ScanCommentLine<2>(doc, r, state);
    else
        ScanCommentLine<0>(doc, r, state);
}

}  // namespace

void CStrLine::ReCalcComment(CDocCore* doc, uint8_t& state)
{
    ScanCommentLineOfKind(doc, doc->m_pConfig ? doc->m_pConfig->m_CustomizeInfo.m_nSpecialSyntax : 0, *this, state);
}

void CDocCore::ReCalcCommentSub(int64_t first, int64_t end, uint8_t& state, EStateWalk walk)
{
    if (IsSmall())
        return;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    const uint8_t kind = m_pConfig ? m_pConfig->m_CustomizeInfo.m_nSpecialSyntax : 0;
    const bool settles = walk == EStateWalk::UntilSettled && kind != 3;
    const auto settled = [&](const CStrLine& r) { return settles && StoredState(r) == state; };
    if (m_pTokenizer && m_pTokenizer->m_bNoCommentScan) {
        WalkRecords<32>(m_aLines, first, end, [&](CStrLine& r, int64_t) {
            if (settled(r))
                return false;
            StoreState(r, state);
            return true;
        });
        return;
    }
    // The embedded kinds are filled before the pass; this ordered pass may store the page's
    // server-script kind.
    ov::PrepareScanKinds(this);
    const ov::CServerKindWriter writer;
    WalkRecords<32>(m_aLines, first, end, [&](CStrLine& r, int64_t) {
        if (kind == 3) {
            state = StoredState(r);
            ScanCommentLine<3>(this, r, state);
            return true;
        }
        if (settled(r))
            return false;
        StoreState(r, state);
        ScanCommentLineOfKind(this, kind, r, state);
        return true;
    });
}

// The range is recomputed from the state its first line starts in. When the line after it
// then starts in another state, the lines below follow: to the end of the document, or,
// when the range holds every line whose text changed, up to the first one that already
// starts in the state the walk carries (its text is unchanged, so it and every line after
// it were right before).
//
// The walk below the range is bounded: past m_nStateWalkLines lines or m_nStateWalkUnits
// units, whichever comes first, the rest is marked due (m_nStatesDueFrom) and walked by its
// first reader. Lines the edit added or removed above the mark move the lines it names, so
// the mark moves by the change in line count (up to the range's end when the edit reached
// it); every line above the mark keeps its right state, so a walk that meets a line above
// the mark already starting in the carried state ends there and leaves the mark alone.
bool CDocCore::ReCalcCommentSub(int64_t first, int64_t n, EStateWalk walk)
{
    const int64_t count = GetLineCount();
    if (IsSmall() || first < 0 || first >= count || n <= 0)
        return false;
    const uint8_t kind = m_pConfig ? m_pConfig->m_CustomizeInfo.m_nSpecialSyntax : 0;
    SettleStatesTo(first - 1);
    uint8_t state = StartStateOf(first);
    const int64_t end = std::min(first + n, count);
    if (m_nStatesDueFrom != INT64_MAX)
        MarkStatesDue(std::max(end, m_nStatesDueFrom + (count - m_nStatesDueLineCount)));
    ReCalcCommentSub(first, end, state);
    if (end >= count) {
        MarkStatesDue(INT64_MAX);
        return false;
    }
    if (end < m_nStatesDueFrom && StoredState(*RecordAt(end)) == state)
        return false;
    if (kind == 3 || !m_pTokenizer || m_pTokenizer->m_bNoCommentScan) {
        // Markdown keeps its stored kinds; a walk that scans nothing is cheap: walked whole.
        ReCalcCommentSub(end, count, state, walk);
        MarkStatesDue(INT64_MAX);
        return true;
    }
    const bool settles = walk == EStateWalk::UntilSettled;
    const int64_t lines = std::max<int64_t>(m_nStateWalkLines, 1);
    int64_t units = 0;
    int64_t capped = INT64_MAX;  // the first line left unwalked by the bound
    bool settled = false;
    ov::PrepareScanKinds(this);
    const ov::CServerKindWriter writer;
    WalkRecords<32>(m_aLines, end, count, [&](CStrLine& r, int64_t y) {
        if (settles && StoredState(r) == state) {
            settled = true;
            return false;
        }
        if (y - end >= lines || units >= m_nStateWalkUnits) {
            capped = y;
            return false;
        }
        StoreState(r, state);
        ScanCommentLineOfKind(this, kind, r, state);
        units += CStrLine::GetLength(&r, this);
        return true;
    });
    // Settled: the lines below were right (above the mark) or are still due (below it).
    if (!settled)
        MarkStatesDue(capped);
    return true;
}

void CDocCore::SettleStatesTo(int64_t line)
{
    const int64_t from = m_nStatesDueFrom;
    if (from == INT64_MAX || line < from)
        return;
    const int64_t count = GetLineCount();
    // Cleared first: nothing the walk calls walks again.
    MarkStatesDue(INT64_MAX);
    if (IsSmall() || from >= count)
        return;
    const int64_t end = line >= count - 1 ? count : line + 1;
    uint8_t state = StartStateOf(from);
    ReCalcCommentSub(from, end, state);
    MarkStatesDue(end >= count ? INT64_MAX : end);
}

uint8_t CDocCore::LineStartState(int64_t line)
{
    if (IsSmall() || line < 0 || line >= GetLineCount())
        return 0;
    SettleStatesTo(line);
    return StoredState(*RecordAt(line));
}

// Not the state the line holds: a step that moved records (the Undo of a sort puts them
// back in their old order) brings each record's old state along, so the line's own state
// may belong to another place. The line above, unchanged, leaves the right one.
uint8_t CDocCore::StartStateOf(int64_t line)
{
    // The first line starts in none; a line past the document has no line above it. The
    // line just past the last one is asked for: it starts in the state the last one leaves.
    if (line <= 0 || line > GetLineCount() || IsSmall())
        return 0;
    const CStrLine& above = *RecordAt(line - 1);
    uint8_t state = StoredState(above);
    // A tokenizer that scans nothing carries the state through every line.
    if (m_pTokenizer && m_pTokenizer->m_bNoCommentScan)
        return state;
    ov::PrepareScanKinds(this);
    const ov::CServerKindWriter writer;
    ScanCommentLineOfKind(this, m_pConfig ? m_pConfig->m_CustomizeInfo.m_nSpecialSyntax : 0, above, state);
    return state;
}

bool CDocCore::CarriesCommentState() const
{
    const CCustomizeInfo* info = m_pConfig ? &m_pConfig->m_CustomizeInfo : nullptr;
    if (!info)
        return false;
    if (info->m_szMultiCommentBegin[0] != 0 || info->m_nSpecialSyntax != 0)
        return true;
    // Quotes that go on over a line end (the option of an attribute or of its quotes).
    if ((info->m_bQuoteType & 3) == 0)
        return false;
    for (unsigned k = 0; k < CConfigCore::SlotCount; ++k)
        if ((m_abAttrOptions[k] | m_pConfig->m_aSlots[k].m_byteQuoteType) & 4)
            return true;
    return false;
}

bool CDocCore::EditsWalkCommentStates() const
{
    if (!m_pConfig)
        return false;
    const CCustomizeInfo& info = m_pConfig->m_CustomizeInfo;
    return info.m_szMultiCommentBegin[0] != 0 || (info.m_bQuoteType & 3) != 0 ||
           m_pConfig->m_aSlots[0].m_szLowerComment1[0] != 0 || info.m_nSpecialSyntax == 1 ||
           info.m_nSpecialSyntax == 2;
}

void CDocCore::ReCalcComment()
{
    OnRecalcStart();
    if (IsSmall())
        return;
    const bool markdown = m_pConfig && m_pConfig->m_CustomizeInfo.m_nSpecialSyntax == 3;
    if (!markdown && !EditsWalkCommentStates()) {
        MarkStatesDue(INT64_MAX);
        ClearComment();
        return;
    }
    MarkStatesDue(INT64_MAX);
    uint8_t state = 0;
    ReCalcCommentSub(0, GetLineCount(), state);
}

bool CDocCore::ReCalcCommentLines(std::vector<int64_t>& lines)
{
    // Edits keep the stored states right for the settings SetViewLinesSub walks from an
    // edited line for; kind 3 reads the stored kinds and always walks everything.
    if (!EditsWalkCommentStates())
        return false;
    const uint8_t kind = m_pConfig->m_CustomizeInfo.m_nSpecialSyntax;
    OnRecalcStart();
    if (IsSmall())
        return true;
    // Its walks end at a line that starts in the state they carry: right only above the
    // due mark, so the due lines are walked first.
    SettleStatesTo(INT64_MAX);
    const int64_t count = GetLineCount();
    // A tokenizer that scans nothing: the whole walk leaves every state 0.
    if (m_pTokenizer && m_pTokenizer->m_bNoCommentScan) {
        for (const int64_t y : lines) {
            if (y >= 0 && y < count && StoredState(*RecordAt(y)) != 0)
                StoreState(*RecordAt(y), 0);
        }
        return true;
    }
    std::sort(lines.begin(), lines.end());
    ov::PrepareScanKinds(this);
    const ov::CServerKindWriter writer;
    int64_t walked = 0;  // lines below it are walked
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        int64_t y = lines[i];
        if (y < walked || y < 0 || y >= count)
            continue;
        uint8_t state = StartStateOf(y);
        next = i + 1;
        for (;;) {
            CStrLine& r = *RecordAt(y);
            StoreState(r, state);
            ScanCommentLineOfKind(this, kind, r, state);
            if (++y >= count)
                break;
            while (next < lines.size() && lines[next] < y)
                ++next;
            // A changed line is walked; an unchanged one that starts in the state the walk
            // carries ends it (the lines after it were right before).
            if ((next >= lines.size() || lines[next] != y) && StoredState(*RecordAt(y)) == state)
                break;
        }
        walked = y;
    }
    return true;
}

void CDocCore::ClearComment() const
{
    const int64_t count = GetLineCount();
    if (IsSmall() || count == 0)
        return;
    const int64_t blocks = (count + ClearBlockLines - 1) / ClearBlockLines;
    const int64_t hardware = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 1024);
    const int64_t piece = std::max<int64_t>(1, blocks / (16 * hardware));
    auto clear = [this, count](int64_t block) {
        const int64_t first = block * ClearBlockLines;
        WalkRecords<32>(m_aLines, first, std::min(first + ClearBlockLines, count), [](CStrLine& r, int64_t) {
            if (StoredState(r) != 0)
                StoreState(r, 0);
            return true;
        });
    };
    ParallelSortDetail::ParallelFor<int64_t>(blocks, piece, clear);
}
