#pragma once
// What makes the text a read put into a document differ from its file's bytes: the causes
// a read notes (`CDocCore::m_bTextNotFileBytes` is a set of them) and their words, the one
// source of what the save question and the agent's save refusal say.

#include <cstdint>
#include <string>

/// Bytes the encoding cannot read, held as the replacement character.
inline constexpr uint8_t ReadLossBadBytes = 1;
/// A NUL byte, held as a space.
inline constexpr uint8_t ReadLossNul = 2;
/// A UTF-16 file under the other byte order's mark: a save writes the encoding's own.
inline constexpr uint8_t ReadLossOtherOrderMark = 4;
/// The odd last byte of a UTF-16 file, not read.
inline constexpr uint8_t ReadLossOddLastByte = 8;
/// Bytes the encoding reads but writes otherwise: a character with more than one code
/// (Shift-JIS, Big5), or UTF-7 written in another form.
inline constexpr uint8_t ReadLossRewritten = 16;

/// True when text a code page reads without a byte it cannot read may still be written back
/// as other bytes (a character with two codes, a stateful page's shifts); false where every
/// character's bytes come back (UTF-8, UTF-16, a table page whose every code round-trips).
/// Decided once per code page (a table page's codes are each decoded and encoded back once,
/// on first use). Thread-safe.
bool SaveMayRewriteBytes(uint32_t codePage);

/// False when no line of the bytes (whole lines) can be one `SaveRewritesBytes` answers
/// true for: a table page's span holds no code that does not come back. Thread-safe.
bool SaveMayRewriteSpan(uint32_t codePage, const char* bytes, int64_t n);

/// True when the bytes, decoded in the code page and encoded back as a save writes them,
/// are not the same bytes. Only for a page `SaveMayRewriteBytes` answers true for.
/// Thread-safe.
bool SaveRewritesBytes(uint32_t codePage, const char* bytes, int64_t n);

/// One cause's words: what the text holds in place of the bytes, and what a save over the
/// file writes for them (both English, localized by the caller that shows them).
struct CReadLossWords {
    uint8_t cause;
    const char* found;
    const char* saveWrites;
};

inline constexpr CReadLossWords ReadLossWordTable[] = {
    {ReadLossBadBytes, "bytes its encoding cannot read show as the replacement character (\uFFFD)",
     "a replacement character for each byte its encoding could not read"},
    {ReadLossNul, "a NUL byte shows as a space", "a space for each NUL byte"},
    {ReadLossOtherOrderMark, "its UTF-16 byte order mark is the other byte order\u2019s",
     "the encoding\u2019s own byte order mark"},
    {ReadLossOddLastByte, "the odd last byte of a UTF-16 file is left out", "the file without its odd last byte"},
    {ReadLossRewritten, "some of its characters are written in its encoding with other bytes than the file\u2019s",
     "those characters in the encoding\u2019s own bytes"},
};

/// The causes of a document's read: its noted set, and bytes not read when the read's
/// check for a character that does not convert found one (invalidFound).
inline uint8_t ReadLossCauses(uint8_t noted, bool invalidFound)
{
    return uint8_t((noted & 31) | (invalidFound || (noted & ~31) != 0 ? ReadLossBadBytes : 0));
}

/// The words of each cause in causes (found or saveWrites, picked by field, passed
/// through localize), joined by "; ".
template <typename Localize>
std::string ReadLossList(uint8_t causes, const char* CReadLossWords::*field, Localize localize)
{
    std::string out;
    for (const CReadLossWords& words : ReadLossWordTable)
        if (causes & words.cause) {
            if (!out.empty())
                out += "; ";
            out += localize(words.*field);
        }
    return out;
}
