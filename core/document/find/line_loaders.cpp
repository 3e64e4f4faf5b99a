// The find loops' line loaders over file-backed lines: the unlocked line readers run inside
// the map-fault guard into a per-thread scratch buffer, whose text is then copied into the
// find buffer outside it.

#include "core/document/find/line_loaders.h"

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/platform/map_fault_guard.h"

#include <algorithm>
#include <cstring>

namespace {

CLineBuf& Scratch()
{
    thread_local CLineBuf buf;
    return buf;
}

/// Units the reader may write for rec, in 64 bits: half the bytes of UTF-16 text (also all
/// text in the temporary line file), three per byte of the hexadecimal form, at most one
/// per byte of a byte encoding.
int64_t UnitsNeeded(const CStrLine& rec, ELineTextKind kind)
{
    const int64_t bytes = int64_t(rec.m_cbStored);
    if (!rec.InSourceFile() || kind == ELineTextKind::Wide)
        return bytes / 2;
    return kind == ELineTextKind::Hex ? 3 * bytes : bytes;
}

/// The text of a file-backed line in the scratch buffer; false when it cannot be had.
template <ELineTextKind TKind>
bool ReadToScratch(const CStrLine& rec, CDocCore* doc, CStrPtrT<char16_t>& text)
{
    const int64_t units = UnitsNeeded(rec, TKind);
    if (units > MaxFindLineUnits)
        return false;
    CLineBuf& scratch = Scratch();
    // Sized before the guard: nothing under it allocates.
    if (units + 1 > int64_t(scratch.m_n) && !scratch.GetBufNoThrow(int(units + 35)))
        return false;
    text = CStrPtrT<char16_t>{};
    auto read = [&] {
        ReadLineText<TKind, false, false>(rec, doc, text, scratch, nullptr);
        // Text handed out in place (UTF-16 source bytes, a block of the line file) is
        // copied while the guard still holds.
        if (text.m_p && text.m_p != scratch.m_p && text.m_nLen > 0) {
            std::memmove(scratch.m_p, text.m_p, size_t(text.m_nLen) * sizeof(char16_t));
            text.m_p = scratch.m_p;
        }
    };
    if (!ov::GuardedMapAccess(read))
        return false;
    return text.m_p != nullptr && text.m_nLen >= 0 && text.m_nLen <= units;
}

template <ELineTextKind TKind>
bool LineText(const CStrLine& rec, CDocCore* doc, CStrPtrT<char16_t>& text)
{
    if (rec.m_pText) {
        text.m_p = rec.m_pText->Text();
        text.m_nLen = rec.m_pText->m_nLen;
        return true;
    }
    if (rec.m_cbStored == 0) {
        text.m_p = u"";
        text.m_nLen = 0;
        return true;
    }
    return ReadToScratch<TKind>(rec, doc, text);
}

template <ELineTextKind TKind>
bool Load(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf)
{
    CStrPtrT<char16_t> text;
    const bool read = LineText<TKind>(*rec, doc, text);
    const int64_t n = read ? text.m_nLen : 0;
    char16_t* p = ReserveLineCopy(buf, n);
    if (n > 0)
        std::memcpy(p, text.m_p, size_t(n) * sizeof(char16_t));
    p[n] = 0;
    out.m_p = p;
    out.m_nLen = int32_t(n);
    return read;
}

template <ELineTextKind TKind>
bool Append(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>* out, CFindWideBuf& buf)
{
    CStrPtrT<char16_t> text;
    if (!LineText<TKind>(*rec, doc, text))
        return false;
    const int64_t at = buf.m_nUsed;
    AppendWideBuf(buf, text.m_p, text.m_nLen);
    if (out) {
        out->m_p = buf.m_p + at;
        out->m_nLen = text.m_nLen;
    }
    return true;
}

bool IsHex(const CDocCore* doc)
{
    return doc->m_nFileCodePage == 65540;
}

}  // namespace

bool FindLoadLine(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf)
{
    return IsHex(doc) ? Load<ELineTextKind::Hex>(rec, doc, out, buf) : Load<ELineTextKind::Wide>(rec, doc, out, buf);
}

bool FindLoadLineBytes(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf)
{
    return Load<ELineTextKind::Byte>(rec, doc, out, buf);
}

bool FindAppendLine(const CStrLine* rec, CDocCore* doc, CFindWideBuf& buf)
{
    return IsHex(doc) ? Append<ELineTextKind::Hex>(rec, doc, nullptr, buf)
                      : Append<ELineTextKind::Wide>(rec, doc, nullptr, buf);
}

bool FindAppendLineWithPos(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf)
{
    return IsHex(doc) ? Append<ELineTextKind::Hex>(rec, doc, &out, buf)
                      : Append<ELineTextKind::Wide>(rec, doc, &out, buf);
}

bool FindAppendLineBytes(const CStrLine* rec, CDocCore* doc, CFindWideBuf& buf)
{
    return Append<ELineTextKind::Byte>(rec, doc, nullptr, buf);
}

bool FindAppendLineBytesWithPos(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf)
{
    return Append<ELineTextKind::Byte>(rec, doc, &out, buf);
}

bool FindLineText(const CStrLine* rec, CDocCore* doc, bool wide, CStrPtrT<char16_t>& out)
{
    if (!wide)
        return LineText<ELineTextKind::Byte>(*rec, doc, out);
    return IsHex(doc) ? LineText<ELineTextKind::Hex>(*rec, doc, out) : LineText<ELineTextKind::Wide>(*rec, doc, out);
}

void ReportFindLoadFailure(const CStrLine* rec, const CDocCore* doc)
{
    if (!rec->InSourceFile()) {
        OnCriticalError(13);
        return;
    }
    // A source file changed on disk is no fault to report: the find answers the file-changed
    // status and the user is told in its words.
    if (CheckSourceUnchanged(*doc) < 0)
        return;
    // The big-endian reader reports a failed read itself; a refused size it never saw.
    const bool readerReported = doc->m_nFileCodePage == 65538 && UnitsNeeded(*rec, ELineTextKind::Wide) <= MaxFindLineUnits;
    if (!readerReported)
        OnCriticalError(12);
}
