#pragma once
// The platform's byte decoder for a Windows code page, used only to probe the
// tables of the table code pages when they are first built.

#include <cstddef>
#include <cstdint>

struct UConverter;

namespace ov::cp {

/// Decodes short byte strings of one code page, stopping at the first byte
/// sequence without a mapping. Not thread-safe; one per build.
class CPlatformDecoder {
public:
    CPlatformDecoder() = default;
    CPlatformDecoder(const CPlatformDecoder&) = delete;
    CPlatformDecoder& operator=(const CPlatformDecoder&) = delete;
    ~CPlatformDecoder();

    /// False when the platform has no converter for the code page.
    bool Open(uint32_t codePage);
    /// Units of the decoded bytes, or -1 when they do not decode completely or
    /// need more than `cap` units.
    int Decode(const uint8_t* bytes, size_t count, char16_t* out, int cap);

private:
    UConverter* m_pConv = nullptr;
};

/// The platform converter name of a code page, or null when it has none.
const char* PlatformConverterName(uint32_t codePage);

} // namespace ov::cp
