/*
 * Moves text between UTF-16 and the bytes of a code page, on either side of the Base64 step.
 * BytesToWideChar turns decoded bytes into units; EncodeBase64 goes the other way, through the
 * caller's byte buffer and then base64_encode. GetConvert1CP chooses a code page for such a
 * conversion and may rewrite the conversion kind it was given.
 */
#include "core/runtime/config/base64.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/platform/status.h"

#include <algorithm>

namespace {

constexpr uint32_t Utf8 = 65001;

} // namespace

uint32_t BytesToWideChar(const std::vector<uint8_t>& bytes, char16_t* outFirst, char16_t* outLast,
                         uint32_t codePage, int64_t& count)
{
    // The whole input is searched before anything is written, and count keeps its old value on
    // each early return.
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end())
        return StatusBase64ZeroByte;
    if (bytes.empty())
        return StatusBase64NothingToDo;
    if (outLast <= outFirst)
        return StatusCodecNoRoom;  // a capacity of 0 would only measure
    count = BytesToWideHost(codePage, reinterpret_cast<const char*>(bytes.data()),
                            static_cast<int64_t>(bytes.size()), outFirst, outLast - outFirst);
    // A conversion that produced nothing failed, also when the converter left no error number.
    return count == 0 ? static_cast<uint32_t>(ov::LastErrorFailure()) : 0;
}

int64_t EncodeBase64(const char16_t* first, const char16_t* last, char16_t* output, int64_t capacity,
                     uint32_t codePage, uint8_t* byteBuf, int64_t byteBufSize)
{
    if (last <= first)
        return 0;
    const int64_t bytes = WideToMultiByteHost(codePage, first, last - first, reinterpret_cast<char*>(byteBuf),
                                              byteBufSize);
    if (bytes <= 0)
        return 0;
    return base64_encode(byteBuf, bytes, output, capacity);
}

uint32_t GetConvert1CP(uint32_t& flags, uint32_t docCodePage)
{
    const uint32_t kind = flags & 0xF000F;
    uint32_t codePage;
    // The mask 0xF000B ignores bit 2, so the last test accepts both 0x10008 and 0x1000C.
    if (kind == 0x10006 || kind == 0x1000A || (kind & 0xF000B) == 0x10008) {
        codePage = Utf8;
    } else {
        codePage = docCodePage == 0 || docCodePage == 65537 || docCodePage == 65538 ? Utf8 : docCodePage;
        if (kind == 0x10005 && docCodePage == 65536)
            codePage = ov::AnsiCodePage();
        else if (kind == 0x10005 && docCodePage == 65616)
            codePage = 50220;
        else if (kind == 0x10005 && docCodePage == 65617)
            codePage = 51932;
    }
    // Done after the choice, so an ANSI code page of 65001 counts too. Kind 0x10005 becomes
    // 0x10006 and 0x10007 becomes 0x10008; flag bits outside 0xF000F stay as they were.
    if (codePage == Utf8 && (kind == 0x10005 || kind == 0x10007))
        flags = (flags & ~0xF000Fu) | (kind + 1);
    return codePage;
}
