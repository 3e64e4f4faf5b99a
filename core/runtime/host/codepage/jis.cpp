// ISO-2022-JP (50220-50222) and EUC-JP (51932) over the 932 table: JIS X 0208
// codes are read and written through their Shift_JIS forms, and the
// user-defined rows hold the Private Use Area from U+E000.

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/detail/table_code_page.h"

namespace ov::cp {
namespace {

constexpr uint8_t Esc = 0x1B, So = 0x0E, Si = 0x0F;
constexpr char16_t MiddleDot = 0x30FB; // the default character of 932

// JIS X 0208 codes of the full-width forms of the half-width katakana A1-DF.
constexpr uint16_t FullWidthKana[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529,
    0x2563, 0x2565, 0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B,
    0x252D, 0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541,
    0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, 0x254E, 0x254F, 0x2552, 0x2555,
    0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};

enum EMode { ModeAscii = 0, ModeKanji = 1, ModeKanaEsc = 2, ModeKanaSo = 3 };

bool InJisRange(uint8_t b) { return b >= 0x21 && b <= 0x7E; }

// The user-defined characters U+E000-U+E3AB sit on the JIS X 0208 rows 85-94
// (first byte 75-7E, EUC-JP F5-FE), 94 to a row. Rows 89-92 (79-7C) carry the
// NEC-selected IBM extensions instead, so their share of the range has no code.
constexpr char16_t UserFirst = 0xE000, UserLast = 0xE3AB;
constexpr unsigned UserFirstRow = 0x75;

bool IsUserRow(unsigned j1)
{
    return (j1 >= UserFirstRow && j1 <= 0x78) || j1 == 0x7D || j1 == 0x7E;
}

// The JIS code of a user-defined character, 0 when it has none.
uint16_t UserDefinedJis(char16_t u)
{
    if (u < UserFirst || u > UserLast)
        return 0;
    const unsigned k = u - UserFirst, j1 = UserFirstRow + k / 94;
    return IsUserRow(j1) ? static_cast<uint16_t>(j1 << 8 | (0x21 + k % 94)) : 0;
}

// The character of a JIS X 0208 code, -1 when it has none.
int32_t JisToChar(const CCodePageTable& t, uint8_t j1, uint8_t j2)
{
    if (!InJisRange(j1) || !InJisRange(j2))
        return -1;
    const unsigned s1 = (j1 < 0x5F ? 0x81u : 0xC1u) + (j1 - 0x21u) / 2;
    const unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1Fu : 0x20u) : 0x7Eu);
    const int32_t ch = t.m_abLead[s1] ? t.m_aPair[s1 * 256 + s2] : t.m_aByte[s1];
    return ch >= 0 ? ch : UserDefinedChar(j1, j2);
}

// Bytes of the ISO-2022-JP switch at s[i] in the mode, 0 when none starts there.
size_t SwitchLength(const uint8_t* s, size_t n, size_t i, int mode)
{
    if (s[i] == So)
        return mode != ModeKanaSo ? 1 : 0;
    if (s[i] == Si)
        return mode == ModeKanaSo ? 1 : 0;
    if (s[i] != Esc || n - i < 3)
        return 0;
    if (s[i + 1] == '$' && (s[i + 2] == '@' || s[i + 2] == 'B'))
        return 3;
    if (s[i + 1] == '(' && (s[i + 2] == 'B' || s[i + 2] == 'J' || s[i + 2] == 'I'))
        return 3;
    return 0;
}

void ApplySwitch(const uint8_t* s, int& mode, int& saved)
{
    if (s[0] == So) {
        saved = mode;
        mode = ModeKanaSo;
    } else if (s[0] == Si) {
        mode = saved;
    } else if (s[1] == '$') {
        mode = ModeKanji;
    } else {
        mode = s[2] == 'I' ? ModeKanaEsc : ModeAscii;
    }
}

int64_t DecodeAsciiRun(const uint8_t* s, size_t n, COut<char16_t>& out, bool strict)
{
    for (size_t i = 0; i < n;) {
        if (s[i] == Si) {
            ++i;
            continue;
        }
        // In strict mode a byte 80-FF fails after the bytes before it are decoded, so the
        // count shows where the failure lies.
        size_t end = i;
        bool bad = false;
        while (end < n && s[end] != Si && !(bad = strict && s[end] >= 0x80))
            ++end;
        if (end > i) {
            const int64_t r = TableToUtf16(932, s + i, end - i, out.pDst ? out.pDst + out.n : nullptr,
                                           out.pDst ? out.nCap - out.n : 0, false);
            if (r < 0)
                return r;
            out.n += static_cast<size_t>(r);
        }
        if (bad)
            return ResultIllegal;
        i = end;
    }
    return 0;
}

int64_t DecodeKanjiRun(const CCodePageTable& t, const uint8_t* s, size_t n, COut<char16_t>& out,
                       bool strict)
{
    for (size_t i = 0; i + 1 < n; i += 2) {
        int32_t ch = JisToChar(t, s[i], s[i + 1]);
        if (ch < 0 && strict)
            return ResultIllegal;
        if (!out.PutCodePoint(static_cast<uint32_t>(ch < 0 ? MiddleDot : ch)))
            return ResultRange;
    }
    if (strict && n % 2)
        return ResultIllegal; // the last odd byte is dropped otherwise
    return 0;
}

int64_t DecodeKanaRun(const CCodePageTable& t, uint32_t codePage, const uint8_t* s, size_t n,
                      COut<char16_t>& out, bool strict)
{
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == Si || s[i] == Esc)
            continue;
        if (strict && (codePage == 50220 || s[i] >= 0x80))
            return ResultIllegal;
        const int32_t ch = t.m_aByte[s[i] | 0x80];
        if (!out.Put(ch >= 0 && ch < 0x10000 ? static_cast<char16_t>(ch) : MiddleDot))
            return ResultRange;
    }
    return 0;
}

int64_t DecodeIso2022(const CCodePageTable& t, uint32_t codePage, const uint8_t* s, size_t n,
                      COut<char16_t>& out, bool strict)
{
    int mode = ModeAscii, saved = ModeAscii;
    for (size_t i = 0; i < n;) {
        if (const size_t sw = SwitchLength(s, n, i, mode)) {
            ApplySwitch(s + i, mode, saved);
            i += sw;
            continue;
        }
        size_t end = i + 1;
        while (end < n && !SwitchLength(s, n, end, mode))
            ++end;
        int64_t r;
        if (mode == ModeAscii)
            r = DecodeAsciiRun(s + i, end - i, out, strict);
        else if (mode == ModeKanji)
            r = DecodeKanjiRun(t, s + i, end - i, out, strict);
        else
            r = DecodeKanaRun(t, codePage, s + i, end - i, out, strict);
        if (r < 0)
            return r;
        i = end;
    }
    return static_cast<int64_t>(out.n);
}

// Decodes the EUC-JP character at s[i]; returns the bytes it took.
size_t DecodeEucChar(const CCodePageTable& t, const uint8_t* s, size_t n, size_t i, int32_t& ch,
                     bool& bad)
{
    const uint8_t b = s[i];
    bad = false;
    if (b < 0x80) {
        ch = b;
        return 1;
    }
    if (i + 1 >= n) { // a final byte 80-FF is dropped
        ch = -1;
        bad = true;
        return 1;
    }
    const uint8_t c = s[i + 1];
    if (b == 0x8E && c >= 0xA1 && c <= 0xDF) {
        ch = t.m_aByte[c];
    } else if (b == 0x8E) {
        ch = c >= 0x80 ? MiddleDot : c;
        bad = true;
    } else if (b >= 0xA1 && b <= 0xFE && c >= 0xA1 && c <= 0xFE) {
        ch = JisToChar(t, static_cast<uint8_t>(b - 0x80), static_cast<uint8_t>(c - 0x80));
        if (ch < 0) { // a code with no character: the default, or a failure when strict
            ch = MiddleDot;
            bad = true;
        }
    } else {
        ch = MiddleDot;
        bad = true;
    }
    return 2;
}

int64_t DecodeEuc(const CCodePageTable& t, const uint8_t* s, size_t n, COut<char16_t>& out,
                  bool strict)
{
    for (size_t i = 0; i < n;) {
        int32_t ch;
        bool bad;
        i += DecodeEucChar(t, s, n, i, ch, bad);
        if (bad && strict)
            return ResultIllegal;
        if (ch >= 0 && !out.PutCodePoint(static_cast<uint32_t>(ch)))
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

// IBM extension codes move to the NEC-selected codes of the same characters.
uint16_t ToNecSelected(uint16_t code)
{
    if (code >= 0xFA40 && code <= 0xFA49)
        return static_cast<uint16_t>(code - 0xFA40 + 0xEEEF);
    if (code >= 0xFA55 && code <= 0xFA57)
        return static_cast<uint16_t>(code - 0xFA55 + 0xEEFA);
    if (code < 0xFA5C || code > 0xFC4B)
        return code;
    const unsigned lead = code >> 8, trail = code & 0xFF;
    unsigned k = (lead - 0xFA) * 188 + (trail - 0x5C);
    if (trail >= 0x80)
        --k;
    const unsigned row = k % 188;
    return static_cast<uint16_t>((0xED + k / 188) << 8 | (0x40 + row + (row > 62 ? 1 : 0)));
}

uint16_t SjisToJis(uint16_t code)
{
    const unsigned s1 = code >> 8, s2 = code & 0xFF;
    unsigned j1 = 2 * (s1 - (s1 < 0xE0 ? 0x70 : 0xB0));
    if (s2 < 0x9F)
        --j1;
    const unsigned j2 = s2 < 0x80 ? s2 - 0x1F : s2 < 0x9F ? s2 - 0x20 : s2 - 0x7E;
    return static_cast<uint16_t>((j1 & 0xFF) << 8 | (j2 & 0xFF));
}

struct CJisWriter {
    COut<uint8_t> out;
    int mode = ModeAscii;
    bool bFull = false;

    void Bytes(std::initializer_list<uint8_t> bytes)
    {
        if (!out.Room(bytes.size())) {
            bFull = true;
            return;
        }
        for (uint8_t b : bytes)
            out.Put(b);
    }
    void ToAscii()
    {
        if (mode == ModeKanaSo)
            Bytes({Si});
        else if (mode == ModeKanji || mode == ModeKanaEsc)
            Bytes({Esc, '(', 'B'});
        mode = ModeAscii;
    }
    void Kanji(uint16_t jis)
    {
        if (mode == ModeKanaSo) {
            Bytes({Si});
            mode = ModeAscii;
        }
        if (mode != ModeKanji)
            Bytes({Esc, '$', 'B'});
        mode = ModeKanji;
        Bytes({static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis)});
    }
    void Kana(uint32_t codePage, uint8_t b)
    {
        if (codePage == 50221) {
            if (mode == ModeKanaSo)
                Bytes({Si});
            if (mode != ModeKanaEsc)
                Bytes({Esc, '(', 'I'});
            mode = ModeKanaEsc;
        } else if (mode != ModeKanaSo) {
            if (mode == ModeKanji || mode == ModeKanaEsc)
                Bytes({Esc, '(', 'B'});
            Bytes({So});
            mode = ModeKanaSo;
        }
        Bytes({static_cast<uint8_t>(b - 0x80)});
    }
};

// What one unit is written as: a one-byte code of the 932 table (A1-DF being
// half-width katakana) or a JIS X 0208 code.
struct CJisUnit {
    bool bDouble;
    uint16_t nCode;
};

// The code of one unit (each unit alone; surrogates have none). A code is used
// only when the decoders read it back as the same unit; any other unit, such as
// a user-defined character without a JIS row, a byte 80-FF that is no
// katakana, or SO and SI, which ISO-2022-JP (`iso`) reads as shifts, is written
// as 3F with the default reported.
CJisUnit EncodeUnit(const CCodePageTable& t, char16_t u, bool iso, bool* usedDefault)
{
    if (const uint16_t user = UserDefinedJis(u))
        return {true, user};
    const int32_t code = u >= 0xD800 && u <= 0xDFFF ? -1 : t.Encode(u);
    if (code > 0xFF) {
        const uint16_t jis = SjisToJis(ToNecSelected(static_cast<uint16_t>(code)));
        if (JisToChar(t, static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis)) == u)
            return {true, jis};
    } else if (code >= 0 && t.m_aByte[code] == u) {
        const bool kana = code >= 0xA1 && code <= 0xDF;
        const bool shift = iso && (code == So || code == Si);
        if ((code < 0x80 && !shift) || kana)
            return {false, static_cast<uint16_t>(code)};
    }
    *usedDefault = true;
    return {false, 0x3F};
}

// True when the units after an ESC at s[i] would be written as the rest of an
// escape sequence, so the decoder would take the ESC for a switch.
bool EscStartsSwitch(const CCodePageTable& t, const char16_t* s, size_t n, size_t i)
{
    if (n - i < 3)
        return false;
    bool unused = false;
    const CJisUnit a = EncodeUnit(t, s[i + 1], true, &unused);
    const CJisUnit b = EncodeUnit(t, s[i + 2], true, &unused);
    if (a.bDouble || b.bDouble)
        return false;
    return (a.nCode == '$' && (b.nCode == '@' || b.nCode == 'B'))
           || (a.nCode == '(' && (b.nCode == 'B' || b.nCode == 'J' || b.nCode == 'I'));
}

// Full-width JIS code of half-width katakana `b`, combining a voiced-sound
// mark that follows; `consumed` tells whether the mark was taken.
uint16_t FullWidthKanaCode(uint8_t b, int32_t nextCode, bool& consumed)
{
    uint16_t jis = FullWidthKana[b - 0xA1];
    consumed = false;
    if (nextCode == 0xDE && b >= 0xB6 && b <= 0xC4) {
        ++jis;
        consumed = true;
    } else if ((nextCode == 0xDE || nextCode == 0xDF) && b >= 0xCA && b <= 0xCE) {
        jis = static_cast<uint16_t>(jis + (nextCode == 0xDE ? 1 : 2));
        consumed = true;
    }
    return jis;
}

int64_t EncodeIso2022(const CCodePageTable& t, uint32_t codePage, const char16_t* s, size_t n,
                      COut<uint8_t> out, bool* usedDefault)
{
    CJisWriter w{out};
    for (size_t i = 0; i < n && !w.bFull; ++i) {
        CJisUnit unit = EncodeUnit(t, s[i], true, usedDefault);
        if (!unit.bDouble && unit.nCode == Esc && EscStartsSwitch(t, s, n, i)) {
            unit.nCode = 0x3F;
            *usedDefault = true;
        }
        const uint16_t code = unit.nCode;
        const bool kana = !unit.bDouble && code >= 0xA1 && code <= 0xDF;
        if (unit.bDouble) {
            w.Kanji(code);
        } else if (kana && codePage == 50220) {
            bool usedDefaultNext = false, consumed = false;
            int32_t next = -1;
            if (i + 1 < n) {
                const CJisUnit after = EncodeUnit(t, s[i + 1], true, &usedDefaultNext);
                next = after.bDouble ? -1 : after.nCode;
            }
            w.Kanji(FullWidthKanaCode(static_cast<uint8_t>(code), next, consumed));
            i += consumed ? 1 : 0;
        } else if (kana) {
            w.Kana(codePage, static_cast<uint8_t>(code));
        } else {
            w.ToAscii();
            w.Bytes({static_cast<uint8_t>(code)});
        }
    }
    if (!w.bFull)
        w.ToAscii();
    return w.bFull ? ResultRange : static_cast<int64_t>(w.out.n);
}

int64_t EncodeEuc(const CCodePageTable& t, const char16_t* s, size_t n, COut<uint8_t>& out,
                  bool* usedDefault)
{
    for (size_t i = 0; i < n; ++i) {
        const CJisUnit unit = EncodeUnit(t, s[i], false, usedDefault);
        const uint16_t code = unit.nCode;
        uint8_t bytes[2];
        size_t count = 2;
        if (unit.bDouble) {
            bytes[0] = static_cast<uint8_t>((code >> 8) + 0x80);
            bytes[1] = static_cast<uint8_t>((code & 0xFF) + 0x80);
        } else if (code >= 0xA1 && code <= 0xDF) {
            bytes[0] = 0x8E;
            bytes[1] = static_cast<uint8_t>(code);
        } else {
            bytes[0] = static_cast<uint8_t>(code);
            count = 1;
        }
        if (!out.Room(count))
            return ResultRange;
        for (size_t k = 0; k < count; ++k)
            out.Put(bytes[k]);
    }
    return static_cast<int64_t>(out.n);
}

} // namespace

int32_t UserDefinedChar(uint8_t j1, uint8_t j2)
{
    if (!IsUserRow(j1) || !InJisRange(j2))
        return -1;
    return UserFirst + static_cast<int32_t>((j1 - UserFirstRow) * 94 + (j2 - 0x21));
}

int64_t JisToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                   bool strict)
{
    const CCodePageTable* t = GetCodePageTable(932);
    if (!t)
        return ResultCodePage;
    COut<char16_t> out{dst, cap};
    return codePage == 51932 ? DecodeEuc(*t, src, len, out, strict)
                             : DecodeIso2022(*t, codePage, src, len, out, strict);
}

int64_t JisFirstInvalid(uint32_t codePage, const uint8_t* src, size_t len)
{
    const CCodePageTable* t = GetCodePageTable(932);
    if (!t)
        return ResultCodePage;
    COut<char16_t> out{nullptr, 0};
    const int64_t r = codePage == 51932 ? DecodeEuc(*t, src, len, out, true)
                                        : DecodeIso2022(*t, codePage, src, len, out, true);
    return r == ResultIllegal ? static_cast<int64_t>(out.n) : r < 0 ? r : -1;
}

int64_t Utf16ToJis(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                   bool* usedDefault)
{
    const CCodePageTable* t = GetCodePageTable(932);
    if (!t)
        return ResultCodePage;
    COut<uint8_t> out{dst, cap};
    return codePage == 51932 ? EncodeEuc(*t, src, len, out, usedDefault)
                             : EncodeIso2022(*t, codePage, src, len, out, usedDefault);
}

} // namespace ov::cp
