/*
 * Gives the configuration record its defaults, copies it and compares it. The record is treated as
 * three regions: the font arrays, one contiguous block of scalars handled as raw bytes, and the
 * text buffers, which count only up to their terminator. Initialize zeroes everything before it
 * fills in values, and the later steps build on those zeros. The scalar members are set through
 * the X-lists but copied and compared by byte range, so the order in which they are declared
 * matters here.
 */
#include "core/runtime/config/customize_info.h"

#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/codepage/code_page.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

struct CFontDefault {
    uint8_t charSet;
    const char16_t* face;
};

constexpr const char16_t* Consolas = u"Consolas";
// The row number is the font slot. GetDefaultFontHeight relies on the same order: rows 4, 5, 9, 10
// and 11, which have faces other than Consolas, are the ones that get -16.
constexpr CFontDefault FontDefaults[CCustomizeInfo::FontSlots] = {
    {1, Consolas}, {178, Consolas}, {186, Consolas}, {238, Consolas},
    {134, u"Microsoft YaHei UI"}, {136, u"Microsoft JhengHei UI"}, {204, Consolas}, {161, Consolas},
    {177, Consolas}, {128, u"MS Gothic"}, {129, u"Malgun Gothic"}, {222, u"Cordia New"},
    {162, Consolas}, {163, Consolas}, {0, Consolas}, {255, Consolas},
    {1, Consolas}, {1, Consolas}, {1, Consolas}, {1, Consolas},
};
constexpr int JapaneseSlot = 9;
constexpr unsigned JapaneseLanguage = 1041;
constexpr const char16_t* JapaneseGothic = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";

template <size_t N>
void CopyFace(char16_t (&dest)[N], const char16_t* face)
{
    // One unit stays reserved for the terminator, so a 32-unit face array takes at most 31 units
    // of a name.
    const size_t n = std::min(std::char_traits<char16_t>::length(face), N - 1);
    std::copy_n(face, n, dest);
    dest[n] = 0;
}

void InitFonts(CCustomizeInfo& info)
{
    const bool japanese = ov::GetUiLanguageHost() == JapaneseLanguage;
    for (int slot = 0; slot < CCustomizeInfo::FontSlots; ++slot) {
        CLogFont& font = info.m_alfScreen[slot];
        font.lfCharSet = FontDefaults[slot].charSet;
        font.lfHeight = info.GetDefaultFontHeight(slot);
        CopyFace(font.lfFaceName, slot == JapaneseSlot && japanese ? JapaneseGothic : FontDefaults[slot].face);
        info.m_alfPrint[slot] = font;
    }
    // Slot 0 takes over the whole font of the system code page's slot, character set included, so
    // this must follow the loop that fills the slots. With index 9, slot 0 ends up with character
    // set 128 and height -16. Index 0 or one out of range leaves slot 0 as it is.
    const int ansiSlot = ov::CharsetIndexFromCodePageHost(ov::AnsiCodePage());
    if (ansiSlot > 0 && ansiSlot < CCustomizeInfo::FontSlots) {
        info.m_alfScreen[0] = info.m_alfScreen[ansiSlot];
        info.m_alfPrint[0] = info.m_alfScreen[ansiSlot];
    }
}

void InitUrlChars(uint8_t (&table)[128])
{
    // The passes depend on their order, since the later ones overwrite entries of the first: 'a'
    // stays 1, '<' drops to 0 and '.' becomes 2. Space, control codes and 127 are 0 from the
    // start.
    for (int ch = 0; ch < 128; ++ch)
        table[ch] = ch > 32 && ch < 127 ? 1 : 0;
    for (char ch : std::string_view("\"<>[]`{|}"))
        table[static_cast<uint8_t>(ch)] = 0;
    for (char ch : std::string_view("!'(),.:;?"))
        table[static_cast<uint8_t>(ch)] = 2;
}

template <size_t N>
size_t TextLength(const char16_t (&text)[N])
{
    size_t n = 0;
    while (n < N && text[n])
        ++n;
    return n;
}

template <size_t N>
void CopyText(char16_t (&dest)[N], const char16_t (&source)[N])
{
    const size_t n = TextLength(source);
    std::copy_n(source, n, dest);
    // A source that fills its array has no terminator, and then none is written. Otherwise the
    // units of the destination behind the terminator keep their old content.
    if (n < N)
        dest[n] = 0;
}

template <size_t N>
bool SameText(const char16_t (&a)[N], const char16_t (&b)[N])
{
    const size_t n = TextLength(a);
    return n == TextLength(b) && std::equal(a, a + n, b);
}

bool SameFont(const CLogFont& a, const CLogFont& b)
{
    // Five 32-bit numbers and eight bytes precede the face name without gaps, so comparing bytes
    // is exact there. The face is compared as text because units behind its terminator may differ.
    return std::memcmp(&a, &b, offsetof(CLogFont, lfFaceName)) == 0 && SameText(a.lfFaceName, b.lfFaceName);
}

// The scalar block runs from m_ptShowScrollBar to the end of m_chTagRight.
constexpr size_t ScalarBegin = offsetof(CCustomizeInfo, m_ptShowScrollBar);
// m_chTagRight must stay the last entry of OV_CUSTOMIZE_INTS_2: a scalar added behind it would be
// neither copied by assign nor compared by operator==.
constexpr size_t ScalarEnd = offsetof(CCustomizeInfo, m_chTagRight) + sizeof(char16_t);

} // namespace

void CCustomizeInfo::Initialize()
{
    // Texts and font numbers without a default of their own rely on this zeroing, and it also
    // covers the padding between scalars, which operator== compares. It requires a record without
    // virtual functions or members that own resources.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    InitFonts(*this);
    m_ptShowScrollBar = {1, 1};
#define OV_SET_INT(type, name, rule, initial) name = static_cast<type>(initial);
    OV_CUSTOMIZE_INTS_1(OV_SET_INT)
    OV_CUSTOMIZE_INTS_2(OV_SET_INT)
#undef OV_SET_INT
    InitUrlChars(m_abUrlChar);
    // The terminator behind this single unit comes from the zeroing above.
    m_szPrefix[0] = u'>';
    // The literal capacities here must match those listed for the same members in
    // OV_CUSTOMIZE_TEXTS.
    ov::GetDefaultCustomizeStringHost(0, m_szHeader, 116);
    ov::GetDefaultCustomizeStringHost(1, m_szFooter, 116);
    ov::GetDefaultCustomizeStringHost(2, m_szKinsokuBegin, 128);
    ov::GetDefaultCustomizeStringHost(3, m_szKinsokuEnd, 128);
    ov::GetDefaultCustomizeStringHost(4, m_szPrefixList, 40);
}

void CCustomizeInfo::assign(const CCustomizeInfo& other)
{
    // memcpy must not be given overlapping ranges, so copying a record onto itself ends here.
    if (&other == this)
        return;
    std::memcpy(reinterpret_cast<char*>(this) + ScalarBegin, reinterpret_cast<const char*>(&other) + ScalarBegin,
                ScalarEnd - ScalarBegin);
#define OV_COPY_TEXT(name, capacity) CopyText(name, other.name);
    OV_CUSTOMIZE_TEXTS(OV_COPY_TEXT)
#undef OV_COPY_TEXT
    std::copy(std::begin(other.m_alfScreen), std::end(other.m_alfScreen), m_alfScreen);
    std::copy(std::begin(other.m_alfPrint), std::end(other.m_alfPrint), m_alfPrint);
}

bool CCustomizeInfo::operator==(const CCustomizeInfo& other) const
{
    if (std::memcmp(reinterpret_cast<const char*>(this) + ScalarBegin,
                    reinterpret_cast<const char*>(&other) + ScalarBegin, ScalarEnd - ScalarBegin) != 0)
        return false;
    for (int slot = 0; slot < FontSlots; ++slot) {
        if (!SameFont(m_alfScreen[slot], other.m_alfScreen[slot]) || !SameFont(m_alfPrint[slot], other.m_alfPrint[slot]))
            return false;
    }
// Each text adds one "&& SameText(...)" behind the leading true, so the comparison stops at the
// first text that differs.
#define OV_SAME_TEXT(name, capacity) &&SameText(name, other.name)
    return true OV_CUSTOMIZE_TEXTS(OV_SAME_TEXT);
#undef OV_SAME_TEXT
}

int CCustomizeInfo::GetDefaultFontHeight(int slot) const
{
    // In a LOGFONT a negative height asks for a character height instead of a cell height.
    return slot == 4 || slot == 5 || slot == 9 || slot == 10 || slot == 11 ? -16 : -15;
}

bool CCustomizeInfo::IsSpellInCheckedAny() const
{
    // m_bSpell and m_bSpellCamelCase do not count here. A new spell-in option has to be added both
    // here and in IsSpellInCheckedAll; with the initial values this one is true and the other
    // false.
    return m_bSpellQuote || m_bSpellSingleQuotes || m_bSpellDoubleQuotes || m_bSpellComment || m_bSpellScript ||
           m_bSpellInTag || m_bSpellHilite || m_bSpellHyperlink || m_bSpellRest;
}

bool CCustomizeInfo::IsSpellInCheckedAll() const
{
    return m_bSpellQuote && m_bSpellSingleQuotes && m_bSpellDoubleQuotes && m_bSpellComment && m_bSpellScript &&
           m_bSpellInTag && m_bSpellHilite && m_bSpellHyperlink && m_bSpellRest;
}
