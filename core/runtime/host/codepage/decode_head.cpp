// The encoding of a file decided from its head: marks, declarations, the charset guess,
// the auto-select families and the UTF-8 check, in that order.

#include "core/runtime/host/codepage/decode_head.h"

#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

namespace {

std::atomic<PFN_GUESS_CHARSET> g_pfnGuessCharset{&ov::GuessCharset};

std::string Guess(const void* bytes, size_t size)
{
    return g_pfnGuessCharset.load(std::memory_order_relaxed)(bytes, size);
}

struct CFamily {
    uint32_t nAutoSelect;
    uint32_t anMembers[8];
};

// The members a charset guess may give for each auto-select code page (0 ends a row).
constexpr CFamily Families[] = {
    {50936, {936, 20936, 50227, 51936, 52936, 54936}},
    {50949, {949, 1361, 50225, 51949}},
    {50950, {950, 20000, 20002, 50229, 51950}},
    {51251, {855, 866, 1251, 10007, 20866, 20880, 21866, 28595}},
    {51253, {737, 869, 1253, 10006, 28597}},
    {51256, {708, 720, 864, 1256, 10004, 28596}},
};

bool IsAutoSelect(uint32_t codePage)
{
    if (codePage == 50932)
        return true;
    for (const CFamily& family : Families)
        if (family.nAutoSelect == codePage)
            return true;
    return false;
}

bool HasUtf8Mark(const uint8_t* s, size_t n)
{
    return n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
}

// 65537 for FF FE, 65538 for FE FF, else 0. FF FE 00 00 counts as UTF-16 too: UTF-32 is
// not told apart here.
uint32_t Utf16MarkPage(const uint8_t* s, size_t n)
{
    if (n < 2)
        return 0;
    if (s[0] == 0xFF && s[1] == 0xFE)
        return 65537;
    if (s[0] == 0xFE && s[1] == 0xFF)
        return 65538;
    return 0;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The head without a character its end may have cut: a last lead byte goes, and so does a
// lead byte at most two bytes before a last continuation byte, with what follows it. A
// complete character at the very end may go too; that only shortens the check.
size_t TrimCutCharacter(const uint8_t* s, size_t n)
{
    const uint8_t last = s[n - 1];
    if (last >= 0xC0)
        return n - 1;
    if (last < 0x80)
        return n;
    for (size_t back = 1; back <= 2 && back < n; ++back) {
        const uint8_t b = s[n - 1 - back];
        if (!IsContinuation(b))
            return b >= 0xC0 ? n - 1 - back : n;
    }
    return n;
}

bool HasHighByte(const uint8_t* s, size_t n)
{
    return std::any_of(s, s + n, [](uint8_t b) { return b >= 0x80; });
}

// Valid UTF-8 once a cut character is trimmed; an empty head passes.
bool IsValidUtf8Head(const uint8_t* s, size_t n)
{
    const size_t kept = n == 0 ? 0 : TrimCutCharacter(s, n);
    if (kept == 0)
        return true;
    return ov::MultiByteToUtf16(65001, ov::MbErrInvalidChars, reinterpret_cast<const char*>(s), int(kept),
                                nullptr, 0) > 0;
}

// The name of a charset the project cannot convert, for a failure line or a message: only
// printable ASCII bytes, so that a misbehaving guess cannot put stray units into the text.
void CopyCharsetName(const std::string& name, char16_t* out, int32_t capacity)
{
    if (!out || capacity < 1)
        return;
    int32_t k = 0;
    for (const char c : name) {
        if (k >= capacity - 1)
            break;
        const auto b = uint8_t(c);
        if (b >= 0x20 && b < 0x7F)
            out[k++] = char16_t(b);
    }
    out[k] = 0;
}

// What the content of the head says: nothing, a declared page (the detection ends), a
// guessed page (found), or a charset the project cannot convert (its name in charset).
enum class EContent { None, Settled, Found, Unsupported };

EContent ContentCodePage(const uint8_t* s, size_t len, uint32_t flags, uint32_t& cpOut, char16_t* charset,
                         int32_t capacity)
{
    if (len >= 9 && (flags & DecodeDeclared)) {
        if (const uint32_t declared = ov::FindDeclaredCodePage(s, len)) {
            if (!ov::HasConverter(declared)) {
                const char* name = ov::CharsetNameOfCodePage(declared);
                CopyCharsetName(name ? name : std::to_string(declared), charset, capacity);
                return EContent::Unsupported;
            }
            cpOut = declared;
            return EContent::Settled;
        }
    }
    if (len == 0 || !(flags & DecodeGuessAll))
        return EContent::None;
    const std::string name = Guess(s, len);
    if (name.empty())
        return EContent::None;
    const uint32_t guessed = ov::CodePageOfCharsetName(name);
    if (guessed == 0 || !ov::HasConverter(guessed)) {
        CopyCharsetName(name, charset, capacity);
        return EContent::Unsupported;
    }
    // On a short head the guess may name a legacy page for valid UTF-8 with non-ASCII
    // characters ("caf\xC3\xA9" reads as windows-1250); such a head is UTF-8.
    if (guessed != 65001 && HasHighByte(s, len) && IsValidUtf8Head(s, len)) {
        cpOut = 65001;
        return EContent::Found;
    }
    cpOut = guessed == 20127 && g_HostSettings.m_bOpenUsasciiSystem ? ov::AnsiCodePage() : guessed;
    return EContent::Found;
}

bool IsUndecidedOrEuc(uint32_t state)
{
    return state == 0x10201 || state == JapaneseUndecided || state == 0x10300 || state == JapaneseEucSeen;
}

bool IsEucByte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

// The first ESC or SO at or after p, or end.
const uint8_t* NextEscapeOrShiftOut(const uint8_t* p, const uint8_t* end)
{
    while (p < end && *p != 0x1B && *p != 0x0E)
        ++p;
    return p;
}

// Passes over, while the state is open, what only confirms it: ASCII other than ESC and SO,
// the bytes 0x80, 0xA0 and 0xFF, and EUC-JP pairs (which set `JapaneseEucSeen`). Stops at
// ESC, SO, a byte that decides, or end.
const uint8_t* SkipOpenRun(const uint8_t* p, const uint8_t* end, uint32_t& state)
{
    bool paired = false;
    while (p < end) {
        const uint8_t c = *p;
        if (c < 0x80) {
            if (c == 0x1B || c == 0x0E)
                break;
            ++p;
            continue;
        }
        if (c == 0x80 || c == 0xA0 || c == 0xFF) {
            ++p;
            continue;
        }
        if (end - p < 2)
            break;
        const uint8_t next = p[1];
        const bool pair = c == 0x8E ? next >= 0xA1 && next <= 0xDF : c >= 0xA1 && IsEucByte(next);
        if (!pair)
            break;
        paired = true;
        p += 2;
    }
    if (paired)
        state = JapaneseEucSeen;
    return p;
}

}  // namespace

uint16_t JisToShiftJis(uint16_t jis)
{
    const unsigned row = jis >> 8, cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return 0;
    const unsigned first = (row <= 0x5E ? 0x81 : 0xC1) + (row - 0x21) / 2;
    const unsigned second = row % 2 == 0 ? cell + 0x7E : cell < 0x60 ? cell + 0x1F : cell + 0x20;
    return uint16_t(first << 8 | second);
}

int DetectJapaneseEncoding(const uint8_t* begin, const uint8_t* end, uint32_t& state)
{
    if (begin >= end || state == 932)
        return 0;
    int escape = 0;  // 1 after ESC, 2 after ESC $, 3 after ESC (
    bool twoByte = false, pending = false;
    for (const uint8_t* p = begin; p < end; ++p) {
        if (escape == 0) {
            // While the state is open, quiet ASCII and EUC-JP pairs go in a tight loop; after
            // it, everything but ESC and SO is passed over, since pairs are never classified
            // again and how the other bytes pair up no longer matters. (The two-byte mode
            // only comes with a state that is not open.)
            if (IsUndecidedOrEuc(state)) {
                p = SkipOpenRun(p, end, state);
            } else {
                p = NextEscapeOrShiftOut(p, end);
                pending = false;
            }
            if (p == end)
                break;
        }
        const uint8_t c = *p;
        if (escape == 1) {
            escape = c == '$' ? 2 : c == '(' ? 3 : 0;
            continue;
        }
        if (escape == 2) {
            if (c == 0x40 || c == 'B') {
                state = JapaneseDesignationSeen;
                twoByte = true;
            }
            escape = 0;
            continue;
        }
        if (escape == 3) {
            if (c == 'I') {
                state = 50221;
                return 1;
            }
            if (c == 'B' || c == 'H' || c == 'J')
                twoByte = false;
            escape = 0;
            continue;
        }
        if (c == 0x0F)
            continue;
        if (c == 0x1B) {
            pending = false;
            escape = 1;
            continue;
        }
        if (c == 0x0E) {
            state = 50222;
            return 1;
        }
        if (pending) {
            pending = false;
            continue;
        }
        if (twoByte) {
            pending = true;
            continue;
        }
        if (!IsUndecidedOrEuc(state) || c < 0x81 || c == 0xA0 || c == 0xFF)
            continue;
        // A lead byte: the pair it starts, where the head holds a byte after it.
        const bool hasNext = p + 1 < end;
        const uint8_t next = hasNext ? p[1] : 0;
        bool euc = false;
        if (c == 0x8E)
            euc = hasNext && next >= 0xA1 && next <= 0xDF;
        else if (c >= 0xA1)
            euc = hasNext && IsEucByte(next) && JisToShiftJis(uint16_t((c & 0x7F) << 8 | (next & 0x7F))) != 0;
        if (!euc) {
            state = 932;
            return 1;
        }
        state = JapaneseEucSeen;
        ++p;
    }
    return 0;
}

bool IsCodePageOfFamily(uint32_t autoSelect, uint32_t codePage)
{
    for (const CFamily& family : Families) {
        if (family.nAutoSelect != autoSelect)
            continue;
        for (const uint32_t member : family.anMembers)
            if (member != 0 && member == codePage)
                return true;
        return false;
    }
    return false;
}

uint32_t ResolveAutoSelectCodePage(uint32_t autoSelect, const char* bytes, int64_t n)
{
    if (!IsAutoSelect(autoSelect))
        return autoSelect;
    const size_t size = n > 0 && bytes ? size_t(n) : 0;
    if (autoSelect == 50932) {
        uint32_t state = JapaneseUndecided;
        const auto* s = reinterpret_cast<const uint8_t*>(bytes);
        DetectJapaneseEncoding(s, s + size, state);
        switch (state) {
        case JapaneseEucSeen: return 51932;
        case JapaneseDesignationSeen: return 50220;
        case 50221: return 50221;
        case 50222: return 50222;
        default: return 932;
        }
    }
    const uint32_t base = autoSelect - 50000;
    if (size == 0)
        return base;
    const std::string name = Guess(bytes, size);
    if (name.empty())
        return base;
    // A member the converters do not take would make the file unreadable: the base page.
    const uint32_t guessed = ov::CodePageOfCharsetName(name);
    return IsCodePageOfFamily(autoSelect, guessed) && ov::HasConverter(guessed) ? guessed : base;
}

int32_t GrepDecodeFile(const char* bytes, int64_t n, uint32_t cpAsked, uint32_t detectFlags, uint32_t& cpOut,
                       uint8_t& bUnicode, uint8_t& bBom, uint8_t& bBigEndian, bool noGuess, char16_t* charset,
                       int32_t capacity)
{
    bUnicode = bBom = bBigEndian = 0;
    cpOut = cpAsked;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    const size_t len = !s || n <= 0 ? 0 : size_t(n > INT_MAX ? INT_MAX : n);
    const bool utf8Mark = HasUtf8Mark(s, len);
    // A UTF-16 mark counts whatever the parity: a truncated UTF-16 file of odd size is
    // still UTF-16 (its callers handle the odd byte).
    const uint32_t utf16Mark = Utf16MarkPage(s, len);

    EContent content = EContent::None;
    if ((detectFlags & (DecodeGuessAll | DecodeMark)) && (utf8Mark || utf16Mark)) {
        cpOut = utf8Mark ? 65001 : utf16Mark;
        bBom = 1;
        content = EContent::Found;
    }
    if (content == EContent::None && !noGuess) {
        content = ContentCodePage(s, len, detectFlags, cpOut, charset, capacity);
        if (content == EContent::Unsupported) {
            cpOut = cpAsked;
            return DecodeNoCodePage;
        }
    }
    if (content == EContent::None && (detectFlags & DecodeAutoSelect) && IsAutoSelect(cpAsked)) {
        cpOut = ResolveAutoSelectCodePage(cpAsked, bytes, int64_t(len));
        if (cpOut == 50220 || cpOut == 51932 || cpOut == 52936)
            content = EContent::Settled;
    }
    if (content == EContent::None && (detectFlags & (DecodeGuessAll | DecodeUtf8Check)) && IsValidUtf8Head(s, len))
        cpOut = 65001;
    // A caller that asks for a Unicode page without detection still learns to skip its mark.
    if (!bBom && cpAsked == 65001)
        bBom = utf8Mark;
    else if (!bBom && (cpAsked == 65537 || cpAsked == 65538))
        bBom = utf16Mark != 0;
    bUnicode = cpOut == 65537 || cpOut == 65538;
    bBigEndian = cpOut == 65538;
    return 0;
}

void SetCharsetGuessForTest(PFN_GUESS_CHARSET fn)
{
    g_pfnGuessCharset.store(fn ? fn : &ov::GuessCharset);
}

uint32_t SplitCodePageWord(uint32_t* word)
{
    const uint32_t bits = *word;
    uint32_t flags = ((bits >> 20) & 1 ? DecodeGuessAll : 0) | ((bits >> 17) & 1 ? DecodeMark : 0) |
                     ((bits >> 19) & 1 ? DecodeDeclared : 0);
    uint32_t cp = bits & 0x1FFFF;
    if (cp == 66049 || cp == 66050) {
        cp = 50932;
        flags |= DecodeAutoSelect;
    } else if (cp == 65616) {
        cp = 50220;
    } else if (cp == 65617) {
        cp = 51932;
    } else if ((cp < 4 || cp > 64999) && cp != 65000 && cp != 65001 && !(cp >= 65536 && cp <= 65540)) {
        cp = 65536;
    }
    switch (cp) {
    case 50932: case 50936: case 50949: case 50950: case 51251: case 51253: case 51256:
        flags |= DecodeAutoSelect;
        break;
    default:
        break;
    }
    if ((bits >> 18) & 1 && cp != 65537 && cp != 65538 && cp != 52936 && cp != 65000)
        flags |= DecodeUtf8Check;
    *word = cp;
    return flags;
}
