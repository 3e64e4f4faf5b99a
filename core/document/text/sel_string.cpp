// The text of a span: the partial first and last lines on the calling thread, the whole
// lines between them range by range, each range split into parts whose output windows are
// measured first so that the parts write side by side into the caller's buffer.

#include "core/document/text/sel_string.h"

#include "core/document/text/sel_string_part_task.h"

#include "core/document/enum_map_view.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr int32_t E_FAIL_STATUS = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_ABORT_STATUS = static_cast<int32_t>(0x80004004u);
constexpr int32_t E_OUTOFMEMORY_STATUS = static_cast<int32_t>(0x8007000Eu);
constexpr int64_t ProgressLines = 2000000;

/// The text of a line for the partial first and last lines, read through buf.
bool LineText(CDocCore* doc, int64_t line, CLineBuf& buf, CStrPtrT<char16_t>& text)
{
    text = {};
    CStrLine* rec = line >= 0 && line < doc->GetLineCount() ? doc->RecordAt(line) : nullptr;
    if (!rec)
        return true;
    if (rec->m_pText) {
        text.m_p = rec->m_pText->Text();
        text.m_nLen = rec->m_pText->m_nLen;
        return true;
    }
    if (rec->m_cbStored == 0)
        return true;
    // A stored byte gives at most one unit, three in the hexadecimal view.
    const int64_t units = int64_t(rec->m_cbStored) * (doc->m_nFileCodePage == 65540 ? 3 : 1);
    if (buf.m_n < units + 96 && !buf.GetBufNoThrow(int(std::min<int64_t>(units + 96, 0x7FFFFF00)))) {
        NoteLineReadFailure(ov::E_OUTOFMEMORY);  // told as memory, not as an unreadable line
        return false;
    }
    if (!doc->ReadsLinesInPlace()) {
        rec->GetStrPtrBuf(doc, text, buf);
        return text.m_p != nullptr;
    }
    // A line of a file read in place is read under the map-fault guard, its text copied
    // into buf while the guard holds (the buffer was sized before: nothing under it
    // allocates), and taken only while the file is as it was opened: a file changed on
    // disk gives zeros or another program's bytes.
    const CSourceWatch watch(*doc);
    auto read = [&] {
        rec->GetStrPtrBuf(doc, text, buf);
        if (text.m_p && text.m_p != buf.m_p && text.m_nLen > 0 && text.m_nLen < buf.m_n) {
            std::memmove(buf.m_p, text.m_p, size_t(text.m_nLen) * sizeof(char16_t));
            text.m_p = buf.m_p;
        }
    };
    if (!ov::GuardedMapAccess(read) || !text.m_p || (text.m_nLen > 0 && text.m_p != buf.m_p) || watch.Check() < 0) {
        text = {};
        return false;
    }
    return true;
}

/// The status of a partial line that could not be had: the file-changed status when its
/// file read in place changed on disk, else the cause its read noted (`LineUnreadStatus`).
int32_t LineTextFailure(const CDocCore* doc)
{
    return int32_t(LineUnreadStatus(*doc));
}

/// Lines of [first, end) a part writes: all, or those not hidden. The prefix goes before
/// exactly these lines, so the window is measured with them (the length count adds a prefix
/// for the end line too, and for hidden lines, which would leave unwritten units between
/// two windows).
int64_t CopiedLines(CDocCore* doc, int64_t first, int64_t end, bool skipHidden)
{
    if (!skipHidden)
        return end - first;
    int64_t n = 0;
    for (int64_t line = first; line < end; ++line) {
        const CStrLine* rec = doc->RecordAt(line);
        n += rec && !(rec->m_byFlags & LINE_HIDDEN) ? 1 : 0;
    }
    return n;
}

const char16_t* LineEndText(uint8_t mode, uint8_t kind, int64_t& units)
{
    static constexpr const char16_t* Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    if (mode == 1) {
        units = kind != LineEndNone ? 1 : 0;
        return u"\n";
    }
    if (mode == 2) {
        units = kind != LineEndNone ? 2 : 0;
        return u"\r\n";
    }
    if (mode == 3) {
        units = 0;
        return u"";
    }
    units = LineEndUnits[kind & 3];
    return Ends[kind & 3];
}

/// Units of lines [first, end) as a part copies them, before quote prefixes. The length
/// count stops at the start of its end line, so a part that ends with the document's last
/// line measures that line's text and line end itself.
int64_t PartLength(CDocCore* doc, const CGetSelStringData* data, int64_t first, int64_t end)
{
    const uint8_t threading = uint8_t(data->m_bInView + 1);
    if (end < doc->GetLineCount())
        return doc->GetSelStringLength(CPointU{0, first}, CPointU{0, end}, false, data->m_nLineEnd, 0, false,
                                       data->m_bSkipHidden, true, false, threading, false);
    const int64_t last = end - 1;
    int64_t length = 0;
    if (first < last) {
        length = doc->GetSelStringLength(CPointU{0, first}, CPointU{0, last}, false, data->m_nLineEnd, 0, false,
                                         data->m_bSkipHidden, true, false, threading, false);
        if (length < 0)
            return length;
    }
    const CStrLine* rec = doc->RecordAt(last);
    if (!rec || (data->m_bSkipHidden && (rec->m_byFlags & LINE_HIDDEN)))
        return length;
    int64_t endUnits = 0;
    LineEndText(data->m_nLineEnd, rec->GetLineEnd(), endUnits);
    return length + doc->GetLineLength(last, true) + endUnits;
}

}  // namespace

CGetSelStringUniqData::~CGetSelStringUniqData()
{
    delete m_pThreadBuf;
}

int32_t CGetSelStringUniqData::Initialize(CDocCore* doc, const CGetSelStringData* /*data*/)
{
    m_pThreadBuf = new CThreadBuf(doc, false, false);
    return 0;
}

const char16_t* CDocCore::QuotePrefix() const
{
    return m_pConfig ? m_pConfig->m_CustomizeInfo.m_szPrefix : u"";
}

namespace ov::detail {

int SelStringPartCount(CDocCore* doc, int64_t n)
{
    if (doc->m_nFileCodePage == 65540 || g_nMaxThread < 2)
        return 1;
    const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nMaxLineWidth.load());
    const int64_t minLines = longest < 9937 ? 10000 : longest < 99937 ? 100 : longest < 999937 ? 10 : 2;
    if (n < minLines)
        return 1;
    const int64_t threads = std::clamp(g_nMaxThread, 1, 1024);
    const int parts = std::max(int(std::min(n / minLines + 1, threads) / 2), 2);
    return doc->CanReadFileInParallel() ? parts : 1;
}

bool ReportFromSelStringPart(CGetSelStringData& data)
{
    if (data.m_pProgress->SetPos(data.m_yRangeFirst - data.m_yFirst, data.m_pProgress->m_nTotal))
        return true;
    data.m_bCancelledAtReport = true;
    data.m_bCancel = true;
    return false;
}

}  // namespace ov::detail

int32_t CDocCore::GetSelStringLogicalBufMap(CGetSelStringData* data)
{
    const int64_t n = data->m_yRangeLast - data->m_yRangeFirst;
    data->m_cchWritten = 0;
    if (n < 1)
        return 0;
    data->m_yRangeEnd = data->m_yRangeLast;
    const int parts = ov::detail::SelStringPartCount(this, n);
    const int64_t perPart = n / parts + 1;
    std::unique_ptr<CGetSelStringUniqData[]> records(new (std::nothrow) CGetSelStringUniqData[size_t(parts)]);
    if (!records)
        return E_OUTOFMEMORY_STATUS;
    char16_t* const bufferLast = data->m_pOutEnd - 1;
    int prepared = 0;
    int64_t s = data->m_yRangeFirst;
    char16_t* out = data->m_pOut;
    while (prepared < parts && s < data->m_yRangeLast) {
        CGetSelStringUniqData& part = records[size_t(prepared)];
        const int64_t e = std::min(s + perPart, data->m_yRangeLast);
        int64_t length = 0;
        auto prepare = [&] {
            length = PartLength(this, data, s, e);
            if (length >= 0)
                length += data->m_cchQuote * CopiedLines(this, s, e, data->m_bSkipHidden);
            if (length >= 0)
                part.Initialize(this, data);
        };
        // A part without memory fails the whole copy as out of memory: the parts prepared
        // before it do not reach the range's end, and a copy that went on without this
        // part's lines would hand out a text missing them.
        if (!ov::CallCatchNoMemory(prepare))
            return E_OUTOFMEMORY_STATUS;
        if (length < 0)
            return int32_t(length);
        part.m_yFirst = s;
        part.m_yLast = e;
        part.m_pOut = out;
        // A window never reaches the buffer's last unit, and is empty once the buffer is.
        part.m_pOutEnd = out >= bufferLast ? out : length >= bufferLast - out ? bufferLast : out + length;
        out = part.m_pOutEnd;
        ++prepared;
        s = e;
        if (out >= bufferLast)
            break;
    }

    CSelStringPartWait join;
    std::unique_ptr<CSelStringPartTask[]> slots(new (std::nothrow) CSelStringPartTask[size_t(prepared)]);
    if (!slots)
        return E_OUTOFMEMORY_STATUS;
    for (int k = 0; k < prepared; ++k)
        slots[size_t(k)] = CSelStringPartTask{this, data, &records[size_t(k)], &join, 1};
    bool cancelled = false;
    if (data->m_pProgress) {
        data->m_progressThread = std::this_thread::get_id();
        data->m_bCancelledAtReport = false;
        for (int k = 0; k < prepared; ++k)
            SubmitSelStringPartTask(&slots[size_t(k)]);
        std::unique_lock<std::mutex> lock(join.m_mutex);
        int seen = join.m_nFinished;
        while (join.m_nFinished < prepared) {
            join.m_cv.wait_for(lock, std::chrono::milliseconds(std::max<int32_t>(data->m_nWaitStepMs, 1)));
            if (join.m_nFinished == seen && join.m_nFinished < prepared) {
                lock.unlock();
                if (!cancelled) {
                    const int64_t done = data->m_yRangeFirst - data->m_yFirst;
                    if (!data->m_pProgress->SetPos(done, data->m_pProgress->m_nTotal)) {
                        data->m_bCancel = true;
                        cancelled = true;
                    }
                }
                // A whole step passed: a part no worker has taken yet runs here (reporting
                // as this thread would; after a cancel it copies nothing).
                RunQueuedSelStringParts(slots.get(), 0, prepared);
                cancelled = cancelled || data->m_bCancelledAtReport;
                lock.lock();
            }
            seen = join.m_nFinished;
        }
    } else {
        for (int k = 1; k < prepared; ++k)
            SubmitSelStringPartTask(&slots[size_t(k)]);
        GetSelStringPartTask(&slots[0]);
        WaitSelStringParts(join, slots.get(), prepared);
    }

    int32_t result;
    if (data->m_pProgress) {
        result = cancelled ? E_ABORT_STATUS : 1;
        for (int k = 0; k < prepared; ++k) {
            const int32_t r = slots[size_t(k)].m_nStatus;
            if (r < 0)
                result = r;
            else if (r == 0 && result == 1)
                result = 0;
        }
    } else {
        result = slots[0].m_nStatus;
        bool laterZero = false;
        for (int k = 1; k < prepared; ++k) {
            const int32_t r = slots[size_t(k)].m_nStatus;
            if (r < 0)
                result = r;
            laterZero |= r == 0;
        }
        if (result == 1 && laterZero)
            result = 0;
    }
    if (result >= 0)
        data->m_cchWritten = records[size_t(prepared - 1)].m_pOutEnd - data->m_pOut;
    return result;
}

int64_t CDocCore::GetSelStringLogicalBuf(char16_t* buf, uint64_t cch, CPointU start, CPointU end, bool quote,
                                         uint8_t lineEnd, bool convert, bool skipHidden, bool noRelease,
                                         bool progress)
{
    if (cch == 0)
        return 0;
    buf[0] = 0;
    TakeLineReadFailure();  // a cause noted before this copy is none of its own
    CLineBuf scratch;
    char16_t* p = buf;
    char16_t* const E = buf + std::min<uint64_t>(cch, uint64_t(INT64_MAX));
    const char16_t* prefix = QuotePrefix();
    const int64_t q = quote ? int64_t(std::char_traits<char16_t>::length(prefix)) : 0;
    int64_t status = 0;
    auto put = [&](const char16_t* s, int64_t n) {
        if (n <= 0)
            return true;
        if (E - p < n)
            return false;
        std::memcpy(p, s, size_t(n) * sizeof(char16_t));
        p += n;
        return true;
    };
    int64_t wholeFirst = start.y;
    if (start.y < end.y && start.x >= 1) {
        CStrPtrT<char16_t> text;
        bool had = true;
        bool ok = (q == 0 || put(prefix, q)) && (had = LineText(this, start.y, scratch, text));
        if (ok) {
            const int64_t N = text.m_nLen, x = start.x;
            const CStrLine* rec = RecordAt(start.y);
            int64_t endUnits = 0;
            const char16_t* ends = LineEndText(lineEnd, rec ? rec->GetLineEnd() : LineEndNone, endUnits);
            if (lineEnd == 0 && x > N) {
                const int64_t skip = std::min(N + endUnits, x) - N;
                ok = put(ends + skip, endUnits - skip);
            } else {
                const int64_t from = std::min(N, x);
                ok = put(text.m_p + from, N - from) && put(ends, endUnits);
            }
        }
        if (!ok)
            status = had ? E_FAIL_STATUS : LineTextFailure(this);
        wholeFirst = start.y + 1;
    }
    // Lines outside the document are never walked: a span past the end copies what exists.
    wholeFirst = std::max<int64_t>(wholeFirst, 0);
    const int64_t wholeEnd = std::min(end.y, GetLogicalLines());
    if (status >= 0 && wholeFirst < wholeEnd) {
        // Whole lines of a file read in place are copied from its map: a file another
        // program cut or rewrote meanwhile gives zeros or foreign bytes, so the copy is
        // taken only while the file is as it was opened. Lines all held in memory read
        // nothing of the file and need no check.
        const bool readsFile = RangeReadsSourceFile(*this, wholeFirst, wholeEnd);
        const CSourceWatch watch(*this);
        std::unique_ptr<CProgressDlg> progressDlg;
        if (progress && !noRelease && wholeEnd - wholeFirst > ProgressLines) {
            progressDlg = std::make_unique<CProgressDlg>();
            progressDlg->Begin(convert ? 543 : 535, nullptr, !convert, false, false);
            progressDlg->Start(int(ProgressLines), wholeEnd - wholeFirst, 534, convert);
        }
        if (!noRelease && UsesTempFile())
            ReleasePendingLines();
        m_TempLineFile.m_bAllCached.store(0);
        if (UsesTempFile())
            m_TempLineFile.CacheWholeFile();
        CGetSelStringData data;
        data.m_yFirst = wholeFirst;
        data.m_pProgress = progressDlg.get();
        data.m_pOut = p;
        data.m_pOutEnd = E;
        data.m_cchQuote = q;
        data.m_nLineEnd = lineEnd;
        data.m_bSkipHidden = skipHidden;
        {
            CEnumMapView views(this, wholeFirst, wholeEnd);
            int64_t first = 0, last = 0;
            bool inView = false;
            const ov::HRESULT init = views.Init(first, last, &inView);
            if (init < 0) {
                status = init;
            } else {
                do {
                    SourceReadPoint(first);  // a test's point between the views the copy reads
                    data.m_yRangeFirst = first;
                    data.m_yRangeLast = last;
                    data.m_bInView = inView;
                    const int32_t r = GetSelStringLogicalBufMap(&data);
                    if (r < 0) {
                        status = r;
                        break;
                    }
                    p += data.m_cchWritten;
                    data.m_pOut += data.m_cchWritten;
                } while (views.GetNext(first, last) == 0);
            }
        }
        m_TempLineFile.m_bAllCached.store(0);
        if (progressDlg)
            progressDlg->End();
        if (status >= 0 && readsFile && watch.Check() < 0)
            status = E_SOURCE_CHANGED;
    }
    if (status >= 0 && end.x >= 1) {
        const bool prefixOk = q == 0 || put(prefix, q);
        CStrPtrT<char16_t> text;
        if (!LineText(this, end.y, scratch, text)) {
            status = LineTextFailure(this);
        } else if (!prefixOk) {
            status = E_FAIL_STATUS;
        } else {
            const int64_t x0 = start.y == end.y ? start.x : 0, N = text.m_nLen;
            if (x0 <= N && !put(text.m_p + x0, std::min(N, end.x) - x0))
                status = E_FAIL_STATUS;
            if (status >= 0 && end.x > N && lineEnd != 3 && E - p > 1) {
                const CStrLine* rec = RecordAt(end.y);
                int64_t units = 0;
                const char16_t* ends = LineEndText(lineEnd, rec ? rec->GetLineEnd() : LineEndNone, units);
                if (lineEnd != 0)
                    units = lineEnd == 1 ? 1 : 2;
                const int64_t a = std::max(x0, N) - N, b = std::min(end.x, N + units) - N;
                if (b > a && E - p > b - a)
                    put(ends + a, b - a);
            }
        }
    }
    if (p < E) {
        *p = 0;
        return status < 0 ? status : (p - buf) + 1;
    }
    E[-1] = 0;
    return E_FAIL_STATUS;
}

std::u16string CDocCore::GetSelCStringLogical(CPointU start, CPointU end, uint8_t lineEnd, uint32_t cchMax,
                                              bool failOverLimit, bool noRelease)
{
    if (start.y > end.y || (start.y == end.y && start.x >= end.x))
        return {};
    if (!FilterTopBottom(start, end))
        return {};
    const bool skip = IsFilterApplied();
    const int64_t length = GetSelStringLength(start, end, false, lineEnd, cchMax, failOverLimit, skip, false, false,
                                              uint8_t(noRelease ? 1 : 0), false);
    if (length < 1 || length > 0x7FFFFFFE)
        return {};
    if (!failOverLimit && !skip && length == int64_t(cchMax) && length < (1 << 20))
        end = SerialToLogical(start.x + int64_t(cchMax), lineEnd == 1 || lineEnd == 2 ? lineEnd : 0, start.y);
    std::u16string text(size_t(length + 1), u'\0');
    const int64_t n = GetSelStringLogicalBuf(text.data(), uint64_t(length + 1), start, end, false, lineEnd, false,
                                             skip, noRelease, true);
    if (n < 1)
        return {};
    // The count written keeps U+0000 units of the text.
    text.resize(size_t(n - 1));
    return text;
}
