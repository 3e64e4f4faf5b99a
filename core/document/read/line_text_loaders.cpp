// The checked loaders: the unlocked line readers with a result the save writers act on.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"

namespace {

// True for a line the readers answer without reading: held in memory or empty.
bool AnsweredWithoutReading(const CStrLine& line, CStrPtrT<char16_t>& out)
{
    if (line.m_pText) {
        out.m_p = line.m_pText->Text();
        out.m_nLen = line.m_pText->m_nLen;
        return true;
    }
    return line.m_cbStored == 0;
}

template <ELineTextKind TKind>
bool Load(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    if (AnsweredWithoutReading(line, out))
        return true;
    out.m_p = nullptr;
    out.m_nLen = 0;
    ReadLineText<TKind, false, false>(line, doc, out, buf, nullptr);
    return out.m_p != nullptr;
}

}  // namespace

bool LoadStrLineTextChecked(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    if (AnsweredWithoutReading(line, out))
        return true;
    // The reader reports unreadable bytes of a big-endian line itself; a closed file
    // whose bytes are not held is reported here before any read is tried.
    if (line.InSourceFile() && doc->m_nFileCodePage == 65538 && !doc->m_File.IsOpen() &&
        !doc->m_File.IsHeldWhole()) {
        OnCriticalError(12);
        NoteLineReadFailure(ov::E_FAIL);
        return false;
    }
    return Load<ELineTextKind::Wide>(line, doc, out, buf);
}

bool LoadStrLineTextHex(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    return Load<ELineTextKind::Hex>(line, doc, out, buf);
}

// UTF-8 text of a file held whole is decoded straight from the held bytes: the common case
// of saving and of whole-document passes, where the general reader's steps cost a third of
// the decoding itself.
bool LoadHeldUtf8(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    const CMyFile& file = doc->m_File;
    const uint64_t pos = line.GetStoredPos();
    const uint32_t c = line.m_cbStored;
    if (pos < file.m_nRangeStart || pos + c > file.m_nRangeEnd) {
        NoteLineReadFailure(ov::E_FAIL);
        return false;
    }
    if (int64_t(c) + 1 > int64_t(buf.m_n) && (c > 0x7FFFFF00 || !buf.GetBufNoThrow(int(c) + 35))) {
        NoteLineReadFailure(c > 0x7FFFFF00 ? ov::E_FAIL : ov::E_OUTOFMEMORY);
        return false;
    }
    const long units = Utf8ToUtf16_fast(file.m_pData + (pos - file.m_nRangeStart), long(c), buf.m_p, long(buf.m_n));
    buf.m_p[units] = 0;
    out.m_p = buf.m_p;
    out.m_nLen = int32_t(units);
    if (units <= 0)
        NoteLineReadFailure(ov::E_FAIL);
    return units > 0;
}

bool LoadStrLineText(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    if (AnsweredWithoutReading(line, out))
        return true;
    if (line.InSourceFile() && doc->m_nFileCodePage == 65001 && doc->m_File.IsHeldWhole())
        return LoadHeldUtf8(line, doc, out, buf);
    // Decoded bytes that give no characters are a failure, unlike a line of no bytes.
    if (!Load<ELineTextKind::Byte>(line, doc, out, buf))
        return false;
    if (out.m_nLen <= 0) {
        NoteLineReadFailure(ov::E_FAIL);
        return false;
    }
    return true;
}
