// ISO-2022-JP (50220-50222) and EUC-JP (51932) over the 932 table.

#include "core/runtime/host/codepage/detail/codecs.h"

namespace ov::cp {

int64_t JisToUtf16(uint32_t, const uint8_t*, size_t, char16_t*, size_t, bool)
{
    return ResultCodePage;
}

int64_t Utf16ToJis(uint32_t, const char16_t*, size_t, uint8_t*, size_t, bool*)
{
    return ResultCodePage;
}

} // namespace ov::cp
