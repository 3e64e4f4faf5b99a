#pragma once
// The two binary layers of the Windows edition's exported settings: structure values
// written as hexadecimal digit pairs with a checksum, and the typed-section stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

/// Decodes a structure value stored as text: two hexadecimal digits per byte (either
/// case), then one more pair holding the sum of the bytes modulo 256. True with the bytes
/// (checksum not included) in `bytes`; false, `bytes` empty, for a text shorter than one
/// pair, of odd length, with a character that is no hexadecimal digit, or whose checksum
/// does not match.
bool DecodeIniStruct(const char16_t* text, size_t length, std::vector<uint8_t>& bytes);

/// How the strings of a typed-section stream are written.
enum class EWindowsStringForm : uint8_t {
    Utf8,   ///< unsigned 16-bit byte length, then UTF-8 bytes
    Utf16,  ///< signed 32-bit unit count, then UTF-16 units
};

/// The kept lists of one typed-section stream, and one read cursor per list. Each
/// `Next...` takes the next value of its list; past the end it gives 0, the empty string
/// or false. A string taken is moved out of the list. One importer call owns a stream.
struct CWindowsStream {
    std::vector<int64_t> m_aInt64;
    std::vector<int32_t> m_aInt32;
    std::vector<int32_t> m_aInt32Ext;
    std::vector<uint16_t> m_aInt16;
    std::vector<uint8_t> m_aByte;
    std::vector<std::u16string> m_aString;
    std::vector<bool> m_aFlag;

    int64_t NextInt64() { return Next(m_aInt64, m_nAtInt64); }
    int32_t NextInt32() { return Next(m_aInt32, m_nAtInt32); }
    int32_t NextInt32Ext() { return Next(m_aInt32Ext, m_nAtInt32Ext); }
    uint16_t NextInt16() { return Next(m_aInt16, m_nAtInt16); }
    uint8_t NextByte() { return Next(m_aByte, m_nAtByte); }
    bool NextFlag() { return m_nAtFlag < m_aFlag.size() ? m_aFlag[m_nAtFlag++] : false; }
    std::u16string NextString()
    {
        return m_nAtString < m_aString.size() ? std::move(m_aString[m_nAtString++]) : std::u16string();
    }
    /// The next `n` flags as the bits 0 to n - 1 of a number.
    uint32_t NextFlagBits(int n)
    {
        uint32_t bits = 0;
        for (int i = 0; i < n; ++i)
            bits |= NextFlag() ? 1u << i : 0u;
        return bits;
    }

    /// Values not yet taken from a list.
    size_t Int32Left() const { return m_aInt32.size() - m_nAtInt32; }
    size_t Int32ExtLeft() const { return m_aInt32Ext.size() - m_nAtInt32Ext; }
    size_t Int16Left() const { return m_aInt16.size() - m_nAtInt16; }
    size_t StringsLeft() const { return m_aString.size() - m_nAtString; }
    size_t FlagsLeft() const { return m_aFlag.size() - m_nAtFlag; }

    /// Empties every list and sets every cursor to the start.
    void Clear();

private:
    template <typename T>
    static T Next(const std::vector<T>& list, size_t& at)
    {
        return at < list.size() ? list[at++] : T(0);
    }

    size_t m_nAtInt64 = 0;
    size_t m_nAtInt32 = 0;
    size_t m_nAtInt32Ext = 0;
    size_t m_nAtInt16 = 0;
    size_t m_nAtByte = 0;
    size_t m_nAtString = 0;
    size_t m_nAtFlag = 0;
};

/// Smallest stream: the tag, eleven counts of 0 and the terminator.
inline constexpr size_t WindowsStreamMinBytes = 52;
/// Bytes of one skipped fixed record.
inline constexpr size_t WindowsStreamFixedRecordBytes = 92;

/// Parses `size` bytes at `data` into `stream`: the kind tag, which must equal `tag`, the
/// eleven typed sections and the terminator 0 as the last four bytes. UTF-8 strings are
/// converted to UTF-16 (text that does not convert gives the empty string). False when
/// the bytes end early, a count is negative or cannot fit in the bytes left, the tag or
/// the terminator differ, or bytes follow the terminator; the lists are then of no use.
bool ParseWindowsStream(CWindowsStream& stream, const uint8_t* data, size_t size, uint32_t tag,
                        EWindowsStringForm form);

}  // namespace ov
