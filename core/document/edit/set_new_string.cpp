// Replacing the whole text of a line.

#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

#include <cstring>
#include <string>

ov::HRESULT CStrLine::SetNewString(CDocCore* doc, const char16_t* text, int32_t n, int64_t line, bool markEdited)
{
    if (n < 0)
        n = text ? int32_t(std::char_traits<char16_t>::length(text)) : 0;
    // The text may lie in this line's own block, which a reservation may reuse or drop.
    const std::u16string copy(text ? text : u"", size_t(text ? n : 0));
    char16_t* dst = ReserveLineCapacity(this, doc, copy.size());
    if (!dst)
        return ov::E_OUTOFMEMORY;
    if (!copy.empty())
        std::memcpy(dst, copy.data(), copy.size() * 2);
    dst[copy.size()] = 0;
    CalcRetPos(doc, 0, line);
    if (markEdited)
        MarkEdited(doc);
    else
        m_wFlags |= LineFlag::Held;
    return ov::S_OK;
}
