#pragma once
// The encoding of a file decided from its first bytes (`GrepDecodeFile`), the routines it
// uses (auto-select families, the Japanese detector, JIS to Shift-JIS) and the split of an
// open request's encoding value into code page and detection flags.

#include <cstddef>
#include <cstdint>
#include <string>

/// Detection flags of `GrepDecodeFile`; other bits are ignored.
inline constexpr uint32_t DecodeGuessAll = 0x01;     ///< mark, charset guess and UTF-8 check
inline constexpr uint32_t DecodeMark = 0x02;         ///< byte-order mark
inline constexpr uint32_t DecodeDeclared = 0x04;     ///< an encoding the head declares
inline constexpr uint32_t DecodeAutoSelect = 0x08;   ///< resolve an auto-select code page
inline constexpr uint32_t DecodeUtf8Check = 0x10;    ///< valid UTF-8 gives 65001

/// Status of `GrepDecodeFile` when a declaration or the guess names a charset the project
/// cannot convert (no code page, or no converter for it).
inline constexpr int32_t DecodeNoCodePage = 0x2000000C;

/// Decides how the head [bytes, bytes + n) of a file becomes UTF-16 text, in this order:
/// byte-order marks (flags 0x01 or 0x02; EF BB BF gives 65001, FF FE 65537, FE FF 65538,
/// whatever the parity of n), then, unless a mark was found or noGuess is set, an encoding
/// the head declares (0x04, n of 9 or more; it ends the detection), the charset guess over
/// the whole head (0x01; a guess yields to valid UTF-8 with non-ASCII bytes), the
/// auto-select families (0x08, a requested 50932, 50936, 50949, 50950, 51251, 51253 or
/// 51256; 50220, 51932 and 52936 end the detection) and the UTF-8 check (0x01 or 0x10; a
/// character cut by the end is ignored). cpOut starts as cpAsked; bUnicode is set for
/// 65537 and 65538, bBigEndian for 65538, bBom when the head begins with the mark found,
/// or, for a requested 65001, 65537 or 65538, with that page's mark. Only code pages with
/// a converter are proposed: a declared or guessed charset without one returns
/// `DecodeNoCodePage` at once with cpOut = cpAsked, the three flags clear and its name
/// (printable ASCII bytes only, at most capacity - 1 units, then a 0) in charset when
/// charset is not null and capacity is at least 1. Otherwise returns 0. A negative n
/// counts as 0, one beyond 2^31 - 1 as 2^31 - 1. Reads no byte outside the head. No state
/// between calls; thread-safe. Allocates only for the charset guess.
int32_t GrepDecodeFile(const char* bytes, int64_t n, uint32_t cpAsked, uint32_t detectFlags, uint32_t& cpOut,
                       uint8_t& bUnicode, uint8_t& bBom, uint8_t& bBigEndian, bool noGuess, char16_t* charset,
                       int32_t capacity);

/// The concrete code page of an auto-select code page for the head [bytes, bytes + n):
/// 50932 through `DetectJapaneseEncoding` (EUC-JP pairs 51932, a two-byte designation
/// 50220, ESC ( I 50221, SO 50222, else 932); the other six by the charset guess when it
/// names a member of the family that has a converter, else the family's base page (the
/// auto-select number minus 50,000). Every other code page comes back unchanged.
uint32_t ResolveAutoSelectCodePage(uint32_t autoSelect, const char* bytes, int64_t n);

/// State words and decisions of `DetectJapaneseEncoding`.
inline constexpr uint32_t JapaneseUndecided = 0x10202;
inline constexpr uint32_t JapaneseEucSeen = 0x10301;
inline constexpr uint32_t JapaneseDesignationSeen = 0x10050;

/// Tells Shift-JIS, EUC-JP and the ISO-2022-JP variants apart over [begin, end), carrying
/// the answer in state (the caller sets `JapaneseUndecided` first): 1 when it decided
/// (state 932, 50221 or 50222) and stopped, 0 when it reached the end (state still
/// undecided, `JapaneseEucSeen` or `JapaneseDesignationSeen`). A lead byte with no byte
/// after it in the range decides 932; no byte outside the range is read.
int DetectJapaneseEncoding(const uint8_t* begin, const uint8_t* end, uint32_t& state);

/// The Shift-JIS code of a JIS X 0208 code (row byte high, cell byte low), 0 when the row
/// or the cell lies outside 0x21 ... 0x7E.
uint16_t JisToShiftJis(uint16_t jis);

/// True when codePage is a member of the language family of the auto-select code page
/// (50936, 50949, 50950, 51251, 51253, 51256); false for any other auto-select value.
bool IsCodePageOfFamily(uint32_t autoSelect, uint32_t codePage);

/// The charset guess of `GrepDecodeFile` and `ResolveAutoSelectCodePage`.
using PFN_GUESS_CHARSET = std::string (*)(const void* bytes, size_t size);
/// Test seam for the charset guess (null restores `ov::GuessCharset`). Set it while no
/// detection runs.
void SetCharsetGuessForTest(PFN_GUESS_CHARSET fn);

/// Splits a code-page word (of an open request or a find-in-files file entry) into its code
/// page, left in *word, and the detection flags of `GrepDecodeFile`, returned. The code page
/// is the low 17 bits: 66049 and 66050 become 50932 (with `DecodeAutoSelect`), 65616 50220,
/// 65617 51932; 65000, 65001 and 65536 to 65540 stay; any other value below 4 or above 64,999
/// becomes 65536 (the system default). The flags: `DecodeGuessAll` from bit 20 (detect
/// everything), `DecodeMark` from bit 17 (byte-order marks), `DecodeDeclared` from bit 19
/// (a declared encoding), `DecodeAutoSelect` for the auto-select code pages, and
/// `DecodeUtf8Check` from bit 18 unless the code page is 65537, 65538, 52936 or 65000.
uint32_t SplitCodePageWord(uint32_t* word);
