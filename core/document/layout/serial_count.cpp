// Counting the characters between two positions (LogicalToSerial) on the line-range
// driver, and selection lengths (GetSelStringLength).

#include "core/document/layout/count_chars.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

constexpr ov::HRESULT E_BAD_END = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_COUNT_STOPPED = static_cast<ov::HRESULT>(0x80004004u);

thread_local const std::atomic<bool>* t_pCountStop = nullptr;

bool CountStopped()
{
    return t_pCountStop && t_pCountStop->load(std::memory_order_relaxed);
}

/// The progress a count with a Stop reports to: every report asks the Stop, nothing shows.
class CCountStopProgress final : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override { return !CountStopped(); }
    bool CheckCancel() override { return !CountStopped(); }
    bool Step() override { return !CountStopped(); }
};
/// Returned by GetSelStringLength at the limit when the caller asks for a marker.
constexpr int64_t LimitMarker = -0x5FFFFFD8;

/// Code points of the first min(index, length) units of a line.
int64_t PrefixPoints(CDocCore* doc, int64_t line, int64_t index)
{
    CStrLine* rec = doc->RecordAt(line);
    if (!rec || index <= 0)
        return 0;
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    rec->GetStrPtrBuf(doc, text, buf);
    if (!text.m_p)
        return 0;
    const int64_t n = std::min<int64_t>(index, text.m_nLen);
    return Utf16Utf32Len(text.m_p, (unsigned long)n) + (index > text.m_nLen ? 1 : 0);
}

}  // namespace

void SetCharCountStop(const std::atomic<bool>* stop)
{
    t_pCountStop = stop;
}

const std::atomic<bool>* CharCountStop()
{
    return t_pCountStop;
}

ov::HRESULT CDocCore::LogicalToSerialStatus(const char* name, CPointU from, CPointU to, int64_t limit, uint8_t mode,
                                            bool perLine, bool utf32, bool visibleOnly, bool prefix,
                                            uint8_t threading, int64_t& count)
{
    const int64_t prefixLen = prefix && m_pConfig ? int64_t(std::char_traits<char16_t>::length(
                                                        m_pConfig->m_CustomizeInfo.m_szPrefix))
                                                  : 0;
    const bool inArray = to.y >= 0 && to.y < GetLineCount();
    count = utf32 && to.x > 0 && inArray ? PrefixPoints(this, to.y, to.x) : to.x;
    if (!perLine)
        count += (to.y - from.y) * (mode == 1 ? 1 : 2);
    count -= utf32 && from.x > 0 ? PrefixPoints(this, from.y, from.x) : from.x;
    ov::HRESULT status = 0;
    if (CountStopped()) {
        count = 0;
        return E_COUNT_STOPPED;
    }
    if (from.y < to.y) {
        CCountNumOfCharsData data;
        // With a Stop the walk reports to it, so that it ends at the Stop, not at its end.
        CCountStopProgress stopProgress;
        if (t_pCountStop)
            data.m_pProgress = &stopProgress;
        data.strLabel = name;
        data.m_nWholeFirst = data.m_nFirst = std::max<int64_t>(from.y, 0);
        data.m_nEnd = std::min(to.y, GetLineCount());
        data.nCrLfMode = mode;
        data.bExactCrLf = perLine;
        data.bCodePoints = utf32;
        data.bSkipHidden = visibleOnly;
        data.nLimit = limit > 0 ? std::max<int64_t>(limit - count, 1) : 0;
        int64_t lines = 0;
        if (threading == 2 || m_nEnumMapViews.load(std::memory_order_acquire) != 0) {
            data.bMappedView = m_File.IsOpen() && m_File.m_nStorage != 0 && m_File.m_nStorage != 2 &&
                               !m_bSortedSinceSave && m_File.m_pView;
            status = DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
                this, data, &lines, 0, false);
        } else {
            status = WalkMapViews<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
                this, data, &lines, threading == 1 ? 2 : 0, nullptr);
        }
        if (status < 0 || CountStopped()) {
            count = 0;
            return status < 0 ? status : E_COUNT_STOPPED;
        }
        count += lines;
    }
    if (prefix)
        count += prefixLen * (to.y - from.y + 1);
    if (limit > 0 && count > limit)
        count = limit;
    return status;
}

int64_t CDocCore::LogicalToSerial(const char* name, CPointU from, CPointU to, int64_t limit, uint8_t mode,
                                  bool perLine, bool utf32, bool visibleOnly, bool prefix, uint8_t threading)
{
    int64_t count = 0;
    LogicalToSerialStatus(name, from, to, limit, mode, perLine, utf32, visibleOnly, prefix, threading, count);
    return count;
}

int64_t CDocCore::GetSelStringLength(CPointU from, CPointU to, bool prefix, uint8_t mode, int64_t limit, bool marker,
                                     bool visibleOnly, bool perLine, bool utf32, uint8_t threading, bool clamp)
{
    const int64_t last = std::max<int64_t>(GetLineCount() - 1, 0);
    from.y = std::clamp<int64_t>(from.y, 0, last);
    to.y = std::clamp<int64_t>(to.y, 0, last);
    const int64_t endLen = (GetLineCount() > 0 ? int64_t(GetLineLength(to.y, true)) : 0) + 1;
    if (clamp) {
        to.x = std::min(to.x, endLen);
        // A start on the end's line stays where it is (both lie in one line); otherwise, with
        // each line's own line end, it may lie inside that line end (the copy takes the rest
        // of it) and past it the line gives nothing.
        if (from.y < to.y) {
            const CStrLine* rec = mode == 0 && GetLineCount() > 0 ? RecordAt(from.y) : nullptr;
            const uint8_t kind = rec ? rec->GetLineEnd() : LineEndNone;
            const int64_t own = kind == LineEndCrLf ? 2 : kind == LineEndNone ? 0 : 1;
            from.x = std::min<int64_t>(from.x, GetLineLength(from.y, true) + own);
        } else {
            from.x = std::min(from.x, to.x);
        }
    } else if (to.x > endLen) {
        return E_BAD_END;
    }
    if (to.y < from.y || (to.y == from.y && to.x < from.x))
        return 0;
    // A start inside its line's own line end (between CR and LF) copies that line's whole
    // line end when the line ends are given by the mode: it counts from the text's end.
    // An end there copies no part of a line end when the mode writes none.
    if (mode != 0 && from.y < to.y && GetLineCount() > 0)
        from.x = std::min<int64_t>(from.x, GetLineLength(from.y, true));
    if (mode == 3 && GetLineCount() > 0)
        to.x = std::min<int64_t>(to.x, GetLineLength(to.y, true));
    if (to.y == from.y && to.x < from.x)
        return 0;
    int64_t count = -1;
    // Lines untouched in file order: the count is the file's bytes between the two
    // positions, measured without converting them. Only with the line ends counted as
    // stored is that the count the walk gives (the other modes count nominal line ends).
    if (!prefix && !visibleOnly && perLine && mode == 0 && m_nFileCodePage != 65540 && m_bFileOrderIntact &&
        !m_bSortedSinceSave && m_File.IsOpen()) {
        const int64_t a = GetDiskPosFast(from), b = GetDiskPosFast(to);
        if (a >= 0 && a < b)
            count = m_File.GetUnicodeLength(this, a, b, true, utf32, t_pCountStop);
        if (CountStopped())
            return E_COUNT_STOPPED;
    }
    if (count < 0) {
        const ov::HRESULT status = LogicalToSerialStatus("GetSelStringLength", from, to, limit, mode, perLine, utf32,
                                                         visibleOnly, prefix, threading, count);
        // A failed count is passed on: callers size their copies from it.
        if (status < 0)
            return status;
    }
    if (limit > 0 && count >= limit)
        return marker ? LimitMarker : limit;
    return count;
}
