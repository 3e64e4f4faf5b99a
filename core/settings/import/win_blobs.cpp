/*
 * Turns the two stored forms of exported settings into bytes and typed lists. DecodeIniStruct
 * stands alone: it decodes digit pairs and accepts them only if the closing checksum agrees.
 * ParseWindowsStream checks the tag, then passes one CBlobReader through the section readers,
 * whose shared position is the only record of where the next section starts. A false from a reader
 * ends the parse and may leave lists partly filled.
 */
#include "core/settings/import/win_blobs.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/settings/import/detail/blob_reader.h"
#include "core/settings/import/detail/hex_pairs.h"

#include <climits>

namespace ov {
namespace {

using detail::CBlobReader;

// A section's count: four bytes must remain for it, and it must be 0 or more and fit in
// what remains after it at `entrySize` bytes per entry.
bool ReadCount(CBlobReader& in, uint64_t entrySize, int32_t& count)
{
    return in.I32(count) && in.Fits(count, entrySize);
}

// sizeof(T) serves as the entry size in the stream too, so `read` must take exactly that many
// bytes. The count is checked before the resize, which keeps the list no larger than the bytes
// left.
template <typename T, typename TRead>
bool ReadValues(CBlobReader& in, std::vector<T>& list, TRead read)
{
    int32_t count = 0;
    if (!ReadCount(in, sizeof(T), count))
        return false;
    list.resize(static_cast<size_t>(count));
    for (T& value : list) {
        if (!read(value))
            return false;
    }
    return true;
}

bool ReadUtf8String(CBlobReader& in, std::u16string& text)
{
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!in.U16(length) || !in.Bytes(length, bytes))
        return false;
    text.clear();
    if (length == 0)
        return true;
    // UTF-8 never needs more units than bytes; a failed conversion is the empty string.
    text.resize(length);
    const int units = MultiByteToUtf16(65001, 0, reinterpret_cast<const char*>(bytes), length, text.data(), length);
    text.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return true;
}

bool ReadUtf16String(CBlobReader& in, std::u16string& text)
{
    int32_t count = 0;
    if (!in.I32(count) || !in.Fits(count, 2))
        return false;
    text.resize(static_cast<size_t>(count));
    return in.Units(static_cast<uint64_t>(count), text.data());
}

bool ReadString(CBlobReader& in, EWindowsStringForm form, std::u16string& text)
{
    return form == EWindowsStringForm::Utf8 ? ReadUtf8String(in, text) : ReadUtf16String(in, text);
}

// An empty string is just its length prefix, 2 or 4 bytes, so this is the lower bound for count
// checks.
uint64_t SmallestString(EWindowsStringForm form)
{
    return form == EWindowsStringForm::Utf8 ? 2 : 4;
}

bool ReadStrings(CBlobReader& in, EWindowsStringForm form, std::vector<std::u16string>& list)
{
    int32_t count = 0;
    if (!ReadCount(in, SmallestString(form), count))
        return false;
    list.resize(static_cast<size_t>(count));
    for (std::u16string& text : list) {
        if (!ReadString(in, form, text))
            return false;
    }
    return true;
}

bool SkipBlobs(CBlobReader& in)
{
    int32_t count = 0;
    if (!ReadCount(in, 4, count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!in.I32(length) || length < 0 || !in.Skip(static_cast<uint64_t>(length)))
            return false;
    }
    return true;
}

// ReadCount has already shown that count * recordSize fits in the bytes left, so the product
// cannot overflow.
bool SkipFixed(CBlobReader& in, uint64_t recordSize)
{
    int32_t count = 0;
    return ReadCount(in, recordSize, count) && in.Skip(static_cast<uint64_t>(count) * recordSize);
}

// Flags are packed eight to a byte, lowest bit first: 10 flags take (10 + 7) / 8 = 2 bytes, and
// flag 9 is bit 1 of the second. An entry is smaller than a byte, so Bytes does the bounds check
// in place of ReadCount, before the resize.
bool ReadFlags(CBlobReader& in, std::vector<bool>& flags)
{
    int32_t count = 0;
    if (!in.I32(count) || count < 0)
        return false;
    const uint64_t byteCount = (static_cast<uint64_t>(count) + 7) / 8;
    const uint8_t* bytes = nullptr;
    if (!in.Bytes(byteCount, bytes))
        return false;
    flags.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = (bytes[i / 8] >> (i % 8)) & 1;
    return true;
}

// Each string is read in full only to step over it, as its length is known only from its prefix.
bool SkipKeyedStrings(CBlobReader& in, EWindowsStringForm form)
{
    int32_t count = 0;
    if (!ReadCount(in, 2 + SmallestString(form), count))
        return false;
    std::u16string text;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t key = 0;
        if (!in.U16(key) || !ReadString(in, form, text))
            return false;
    }
    return true;
}

// Sections carry no marker, so this order is the format, and && runs it left to right. Unwanted
// sections must still be walked to reach the next one.
bool ParseSections(CWindowsStream& s, CBlobReader& in, EWindowsStringForm form)
{
    return ReadValues(in, s.m_aInt64, [&](int64_t& v) { return in.I64(v); })
           && ReadValues(in, s.m_aInt32, [&](int32_t& v) { return in.I32(v); })
           && ReadValues(in, s.m_aInt16, [&](uint16_t& v) { return in.U16(v); })
           && ReadValues(in, s.m_aByte, [&](uint8_t& v) { return in.U8(v); })
           && ReadStrings(in, form, s.m_aString) && SkipBlobs(in)
           && SkipFixed(in, WindowsStreamFixedRecordBytes)
           && ReadValues(in, s.m_aInt32Ext, [&](int32_t& v) { return in.I32(v); })
           && ReadFlags(in, s.m_aFlag) && SkipKeyedStrings(in, form) && SkipFixed(in, 6);
}

}  // namespace

bool DecodeIniStruct(const char16_t* text, size_t length, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!text || length < 2 || length % 2 != 0)
        return false;
    // Every pair but the last is a byte; the last is their sum modulo 256.
    const size_t count = length / 2 - 1;
    bytes.resize(count);
    unsigned sum = 0;
    // A pair that is not two digits gives a negative number, which can never equal sum & 255. For
    // "0A141E" the bytes are 10 and 20, and their sum 30 matches 1E.
    const int checksum = detail::DecodeHexPair(text + 2 * count);
    if (detail::DecodeHexPairs(text, count, bytes.data(), sum) && checksum == static_cast<int>(sum & 255))
        return true;
    bytes.clear();
    return false;
}

void CWindowsStream::Clear()
{
    *this = CWindowsStream();
}

bool ParseWindowsStream(CWindowsStream& stream, const uint8_t* data, size_t size, uint32_t tag,
                        EWindowsStringForm form)
{
    stream.Clear();
    CBlobReader in(data, size);
    uint32_t kind = 0;
    if (!in.U32(kind) || kind != tag || !ParseSections(stream, in, form))
        return false;
    uint32_t terminator = 1;
    // Exactly four bytes must remain, which refuses both a cut-off stream and trailing data.
    return in.Left() == 4 && in.U32(terminator) && terminator == 0;
}

}  // namespace ov
