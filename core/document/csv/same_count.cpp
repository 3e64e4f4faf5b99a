// The equal-column-count loops over the three storage kinds: one loop, with the way a line
// is read and a filled line is stored as the storage's policy.

#include "core/document/csv/same_count.h"

#include "core/csv/cell_count.h"
#include "core/csv/cell_quote.h"
#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t FillHistoryKind = 0x1000003;
/// The padded line would not read with the separators appended: its last cell would take
/// them (an escape mode's trailing backslash, the first units of a longer separator).
constexpr ov::HRESULT E_CELL_NOT_HELD = E_TABLE_NOT_HELD;
constexpr int64_t MostUnits = INT32_MAX;
// The largest buffer a CLineBuf is asked for: its slack must still fit an int.
constexpr int64_t MostBufferUnits = 0x7FFFFF00;

/// The working buffers of one call: the build buffer of the file-backed stores and the
/// read buffer of lines not in memory, both sized once from the document's longest line.
struct CSameBuffers {
    CLineBuf m_build;
    CLineBuf m_read;
};

int64_t LongestUnits(const CDocCore* doc)
{
    return std::max<int64_t>(doc->m_nLongestLine, int64_t(doc->m_nWrapWidth));
}

/// Lines held in memory: the text is the line's block; a filled line is appended to in its
/// own block, which grows from the main heap.
struct CMemLines {
    static bool Prepare(const CDocCore*, CSameBuffers&) { return true; }

    static bool Read(CDocCore*, const CStrLine& rec, CSameBuffers&, CStrPtrT<char16_t>& out)
    {
        out.m_p = rec.GetText();
        out.m_nLen = rec.GetLength();
        return true;
    }

    static ov::HRESULT Store(CDocCore* doc, CStrLine* rec, int64_t y, const CStrPtrT<char16_t>&, const CSV& mode,
                             int64_t copies, int64_t newLen, CSameBuffers&)
    {
        const int32_t len = rec->GetLength();
        char16_t* p = EnsureLineCapacity(rec, doc, newLen);
        if (!p)
            return ov::E_OUTOFMEMORY;
        AppendSeparators(p + len, mode, copies);
        p[newLen] = 0;
        rec->CalcRetPos(doc, len, y);
        rec->MarkEdited(doc);
        return ov::S_OK;
    }

    static void AppendSeparators(char16_t* dst, const CSV& mode, int64_t copies)
    {
        const int32_t k = mode.m_nDelimiterLen;
        if (k == 1) {
            std::fill_n(dst, copies, mode.m_szDelimiter[0]);
            return;
        }
        for (int64_t i = 0; i < copies; ++i, dst += k)
            std::memcpy(dst, mode.m_szDelimiter, size_t(k) * 2);
    }
};

/// Lines read in place: the text is read when it is not in memory, and a filled line is
/// built in the build buffer and stored with SetStrLineText.
template <bool TWide>
struct CFileLines {
    static bool Prepare(const CDocCore* doc, CSameBuffers& bufs)
    {
        const int64_t units = LongestUnits(doc);
        return units + 356 <= MostBufferUnits && bufs.m_build.GetBufNoThrow(int(units + 356)) &&
               bufs.m_read.GetBufNoThrow(int(units + 96));
    }

    static bool Read(CDocCore* doc, const CStrLine& rec, CSameBuffers& bufs, CStrPtrT<char16_t>& out)
    {
        out.m_p = nullptr;
        out.m_nLen = 0;
        const bool read = TWide ? rec.GetTextPtrCtx3(doc, out, bufs.m_read, nullptr)
                                : LoadStrLineText(rec, doc, out, bufs.m_read);
        // A line with stored text that gives none is a failed read, never an empty line.
        return read && (out.m_p || (!rec.m_pText && rec.m_cbStored == 0) || (rec.m_pText && rec.GetLength() == 0));
    }

    static ov::HRESULT Store(CDocCore* doc, CStrLine* rec, int64_t y, const CStrPtrT<char16_t>& text,
                             const CSV& mode, int64_t copies, int64_t newLen, CSameBuffers& bufs)
    {
        CLineBuf& build = bufs.m_build;
        if (newLen + 1 > int64_t(build.m_n) &&
            (newLen + 33 > MostBufferUnits || !build.GetBufNoThrow(int(newLen + 33))))
            return ov::E_OUTOFMEMORY;
        if (text.m_nLen > 0)
            std::memcpy(build.m_p, text.m_p, size_t(text.m_nLen) * 2);
        CMemLines::AppendSeparators(build.m_p + text.m_nLen, mode, copies);
        build.m_p[newLen] = 0;
        return SetStrLineText(rec, doc, build.m_p, int32_t(newLen), y);
    }
};

template <ESameStorage TStorage>
using TLinesOf = std::conditional_t<TStorage == ESameStorage::Mem, CMemLines,
                                    CFileLines<TStorage == ESameStorage::Wide>>;

/// Whether the line text[0, len) with copies separators appended splits into n + copies
/// cells and more: false when its last cell would take them. Only a line that may read
/// otherwise is built and scanned again (raises out of memory through the probe).
bool PaddedLineHeld(const CSV& mode, const char16_t* text, int32_t len, int32_t n, int64_t copies)
{
    if (!JoinMayReadOtherwise(mode, std::u16string_view(text ? text : u"", size_t(len))) &&
        !EndsInSeparatorStart(mode, text ? text : u"", len))
        return true;
    std::u16string probe(text ? text : u"", size_t(len));
    for (int64_t i = 0; i < copies; ++i)
        probe.append(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
    return int64_t(CsvCountSeparators(&mode, probe.data(), int32_t(probe.size()))) == int64_t(n) + copies;
}

/// The failure a test injected at line y (0 when none).
ov::HRESULT InjectedFault(const CSameCountArgs& args, int64_t y, uint8_t kind)
{
    const CSameCountFault* f = args.m_pFault;
    if (!f || f->m_nLine != y || f->m_nKind != kind)
        return ov::S_OK;
    return kind == 1 ? ov::E_FAIL : kind == 2 ? ov::E_OUTOFMEMORY : ov::E_FAIL;
}

ov::HRESULT Stop(CSameCountArgs& args, int64_t y, ov::HRESULT status)
{
    args.m_yStopped = y;
    return status;
}

}  // namespace

template <ESameStorage TStorage, ESamePass TPass>
ov::HRESULT MakeColumnsSameLoop(CDocCore* doc, const CSV& mode, CSameCountArgs& args)
{
    using TLines = TLinesOf<TStorage>;
    args.m_yStopped = -1;
    const int32_t k = mode.m_nDelimiterLen;
    if (k < 1 || k > CSV::MaxText)
        return ov::E_INVALIDARG;
    if (args.m_yFirst >= args.m_yEnd)
        return 1;
    if (args.m_yFirst < 0 || args.m_yEnd > doc->GetLogicalLines())
        return ov::E_INVALIDARG;
    // Every line below the target would need at least k x target units.
    if (int64_t(k) * std::max(args.m_nTarget, 0) > MostUnits)
        return Stop(args, args.m_yFirst, E_SAME_LINE_TOO_LONG);
    CSameBuffers bufs;
    if (!TLines::Prepare(doc, bufs))
        return Stop(args, args.m_yFirst, ov::E_OUTOFMEMORY);
    const bool record = !doc->GetEditState().m_bBulkEdit;
    ov::HRESULT result = 1;
    for (int64_t y = args.m_yFirst; y < args.m_yEnd; ++y) {
        // The record as it is: lines not in memory are read in place, never loaded.
        CStrLine* rec = doc->RecordAt(y);
        CStrPtrT<char16_t> text;
        if (!TLines::Read(doc, *rec, bufs, text) || InjectedFault(args, y, 3))
            return Stop(args, y, ov::E_FAIL);
        const int32_t len = text.m_nLen;
        const int32_t n = len > 0 ? CsvCountSeparators(&mode, text.m_p, len) : 0;
        if (n < args.m_nTarget) {
            const int64_t copies = int64_t(args.m_nTarget) - n;
            const int64_t newLen = len + int64_t(k) * copies;
            if (newLen > MostUnits)
                return Stop(args, y, E_SAME_LINE_TOO_LONG);
            // A line the mode cannot pad is refused before it is stored: never one that
            // reads as fewer cells than the others.
            if (!PaddedLineHeld(mode, text.m_p, len, n, copies))
                return Stop(args, y, E_CELL_NOT_HELD);
            ov::HRESULT hr = InjectedFault(args, y, 2);
            if (hr == ov::S_OK)
                hr = InjectedFault(args, y, 1);
            if (hr == ov::S_OK)
                hr = TLines::Store(doc, rec, y, text, mode, copies, newLen, bufs);
            if (hr < 0)
                return Stop(args, y, hr);
            if (record)
                doc->SaveHistoryInsertStringFast(CPointU{len, y}, CPointU{newLen, y}, FillHistoryKind, args.m_nHistory,
                                                 nullptr);
            result = ov::S_OK;
        } else if constexpr (TPass == ESamePass::Grow) {
            if (n > args.m_nTarget) {
                args.m_nTarget = n;
                args.m_yLastRaise = y;
            }
        }
    }
    return result;
}

namespace {

/// The checking pass of SamePaddingHeld over one storage kind: reads every line once, and
/// probes with one separator appended only a line whose last cell may take it.
template <ESameStorage TStorage>
ov::HRESULT SamePaddingHeldOf(CDocCore* doc, const CSV& mode, CSameCountArgs& args, bool grow)
{
    using TLines = TLinesOf<TStorage>;
    args.m_yStopped = -1;
    CSameBuffers bufs;
    if (!TLines::Prepare(doc, bufs))
        return Stop(args, args.m_yFirst, ov::E_OUTOFMEMORY);
    int32_t target = args.m_nTarget;
    // The line of fewest separators among those whose last cell would take a separator
    // appended: it is refused when it is short of the target the pass ends with.
    int64_t refusedLine = -1;
    int32_t refusedCount = INT32_MAX;
    for (int64_t y = args.m_yFirst; y < args.m_yEnd; ++y) {
        CStrLine* rec = doc->RecordAt(y);
        CStrPtrT<char16_t> text;
        if (!TLines::Read(doc, *rec, bufs, text))
            return Stop(args, y, ov::E_FAIL);
        const int32_t len = text.m_nLen;
        const int32_t n = len > 0 ? CsvCountSeparators(&mode, text.m_p, len) : 0;
        if (grow)
            target = std::max(target, n);
        if (n < refusedCount && !PaddedLineHeld(mode, text.m_p, len, n, 1)) {
            refusedCount = n;
            refusedLine = y;
        }
    }
    if (refusedLine >= 0 && refusedCount < target)
        return Stop(args, refusedLine, E_CELL_NOT_HELD);
    return ov::S_OK;
}

}  // namespace

ov::HRESULT SamePaddingHeld(CDocCore* doc, const CSV& mode, CSameCountArgs& args, bool grow)
{
    if (args.m_yFirst >= args.m_yEnd)
        return ov::S_OK;
    if (mode.m_nDelimiterLen < 1 || args.m_yFirst < 0 || args.m_yEnd > doc->GetLogicalLines())
        return ov::E_INVALIDARG;
    switch (SameStorageOf(doc)) {
    case ESameStorage::Mem: return SamePaddingHeldOf<ESameStorage::Mem>(doc, mode, args, grow);
    case ESameStorage::Wide: return SamePaddingHeldOf<ESameStorage::Wide>(doc, mode, args, grow);
    case ESameStorage::Byte: return SamePaddingHeldOf<ESameStorage::Byte>(doc, mode, args, grow);
    }
    return ov::E_FAIL;
}

#define OV_SAME_COUNT_INSTANCE(S, P) \
    template ov::HRESULT MakeColumnsSameLoop<S, P>(CDocCore*, const CSV&, CSameCountArgs&);
OV_SAME_COUNT_INSTANCE(ESameStorage::Mem, ESamePass::Grow)
OV_SAME_COUNT_INSTANCE(ESameStorage::Mem, ESamePass::Fill)
OV_SAME_COUNT_INSTANCE(ESameStorage::Wide, ESamePass::Grow)
OV_SAME_COUNT_INSTANCE(ESameStorage::Wide, ESamePass::Fill)
OV_SAME_COUNT_INSTANCE(ESameStorage::Byte, ESamePass::Grow)
OV_SAME_COUNT_INSTANCE(ESameStorage::Byte, ESamePass::Fill)
#undef OV_SAME_COUNT_INSTANCE

ESameStorage SameStorageOf(const CDocCore* doc)
{
    if (!(doc->m_File.m_bFileBased & 1) && !doc->UsesTempFile())
        return ESameStorage::Mem;
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? ESameStorage::Wide : ESameStorage::Byte;
}
