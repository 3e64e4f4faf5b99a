// The checked loaders: the unlocked line readers with a result the save writers act on.

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/runtime/host/failure_hooks.h"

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
        return false;
    }
    return Load<ELineTextKind::Wide>(line, doc, out, buf);
}

bool LoadStrLineTextHex(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    return Load<ELineTextKind::Hex>(line, doc, out, buf);
}

bool LoadStrLineText(const CStrLine& line, CDocCore* doc, CStrPtrT<char16_t>& out, CLineBuf& buf)
{
    return Load<ELineTextKind::Byte>(line, doc, out, buf) && out.m_nLen > 0;
}
