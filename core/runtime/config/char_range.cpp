/*
 * Decides whether a code point belongs to a set given by an interval and a list of script and
 * category codes, and renders such a set as text. CalcPropsOf turns the comma-separated list into
 * one flag per table entry, and MatchOf reads only those flags, so they have to be recomputed
 * whenever m_sProps changes. Both are templates because the two range classes share member names
 * but no base class. GetText works from the stored strings, not from the flags.
 */
#include "core/runtime/config/char_range.h"

#include "core/runtime/host/unicode/unicode_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

// The position of an entry is its script number: CalcPropsOf sets m_abScript by index in this
// table, and MatchOf looks it up with the number from ov::UnicodeScriptId. Reordering the entries
// would make a code select a different script.
const char* const aszScriptShortCode[ScriptCount] = {
    "Adlm", "Aghb", "Ahom", "Arab", "Armi", "Armn", "Avst", "Bali", "Bamu", "Bass", "Batk", "Beng", "Bhks", "Bopo",
    "Brah", "Brai", "Bugi", "Buhd", "Cakm", "Cans", "Cari", "Cham", "Cher", "Chrs", "Copt", "Cpmn", "Cprt", "Cyrl",
    "Deva", "Diak", "Dogr", "Dsrt", "Dupl", "Egyp", "Elba", "Elym", "Ethi", "Geor", "Glag", "Gong", "Gonm", "Goth",
    "Gran", "Grek", "Gujr", "Guru", "Hang", "Hani", "Hano", "Hatr", "Hebr", "Hira", "Hluw", "Hmng", "Hmnp", "Hrkt",
    "Hung", "Ital", "Java", "Kali", "Kana", "Kawi", "Khar", "Khmr", "Khoj", "Kits", "Knda", "Kthi", "Lana", "Laoo",
    "Latn", "Lepc", "Limb", "Lina", "Linb", "Lisu", "Lyci", "Lydi", "Mahj", "Maka", "Mand", "Mani", "Marc", "Medf",
    "Mend", "Merc", "Mero", "Mlym", "Modi", "Mong", "Mroo", "Mtei", "Mult", "Mymr", "Nagm", "Nand", "Narb", "Nbat",
    "Newa", "Nkoo", "Nshu", "Ogam", "Olck", "Orkh", "Orya", "Osge", "Osma", "Ougr", "Palm", "Pauc", "Perm", "Phag",
    "Phli", "Phlp", "Phnx", "Plrd", "Prti", "Rjng", "Rohg", "Runr", "Samr", "Sarb", "Saur", "Sgnw", "Shaw", "Shrd",
    "Sidd", "Sind", "Sinh", "Sogd", "Sogo", "Sora", "Soyo", "Sund", "Sylo", "Syrc", "Tagb", "Takr", "Tale", "Talu",
    "Taml", "Tang", "Tavt", "Telu", "Tfng", "Tglg", "Thaa", "Thai", "Tibt", "Tirh", "Tnsa", "Toto", "Ugar", "Vaii",
    "Vith", "Wara", "Wcho", "Xpeo", "Xsux", "Yezi", "Yiii", "Zanb", "Zinh", "Zyyy", "Zzzz",
};

// Bound in the same way to the numbers of ov::UnicodeGeneralCategory: "Cc" is 0, "Lu" is 8 and
// "Zs" is 28.
const char* const aszGeneralShortCode[GeneralCategoryCount] = {
    "Cc", "Cf", "Cn", "Co", "Ll", "Lm", "Lo", "Lt", "Lu", "Mc", "Me", "Mn", "Nd", "Nl", "No",
    "Pc", "Pd", "Pe", "Pf", "Pi", "Po", "Ps", "Sc", "Sk", "Sm", "So", "Zl", "Zp", "Zs",
};

// Entry i names the script of aszScriptShortCode[i], for example "Aghb" and "Caucasian_Albanian"
// at index 1, so an insertion in one table needs the same insertion in the other.
const char* const aszScriptLongCode[ScriptCount] = {
    "Adlam", "Caucasian_Albanian", "Ahom", "Arabic", "Imperial_Aramaic", "Armenian", "Avestan", "Balinese", "Bamum",
    "Bassa_Vah", "Batak", "Bengali", "Bhaiksuki", "Bopomofo", "Brahmi", "Braille", "Buginese", "Buhid", "Chakma",
    "Canadian_Aboriginal", "Carian", "Cham", "Cherokee", "Chorasmian", "Coptic", "Cypro_Minoan", "Cypriot",
    "Cyrillic", "Devanagari", "Dives_Akuru", "Dogra", "Deseret", "Duployan", "Egyptian_Hieroglyphs", "Elbasan",
    "Elymaic", "Ethiopic", "Georgian", "Glagolitic", "Gunjala_Gondi", "Masaram_Gondi", "Gothic", "Grantha", "Greek",
    "Gujarati", "Gurmukhi", "Hangul", "Han", "Hanunoo", "Hatran", "Hebrew", "Hiragana", "Anatolian_Hieroglyphs",
    "Pahawh_Hmong", "Nyiakeng_Puachue_Hmong", "Katakana_Or_Hiragana", "Old_Hungarian", "Old_Italic", "Javanese",
    "Kayah_Li", "Katakana", "Kawi", "Kharoshthi", "Khmer", "Khojki", "Khitan_Small_Script", "Kannada", "Kaithi",
    "Tai_Tham", "Lao", "Latin", "Lepcha", "Limbu", "Linear_A", "Linear_B", "Lisu", "Lycian", "Lydian", "Mahajani",
    "Makasar", "Mandaic", "Manichaean", "Marchen", "Medefaidrin", "Mende_Kikakui", "Meroitic_Cursive",
    "Meroitic_Hieroglyphs", "Malayalam", "Modi", "Mongolian", "Mro", "Meetei_Mayek", "Multani", "Myanmar",
    "Nag_Mundari", "Nandinagari", "Old_North_Arabian", "Nabataean", "Newa", "Nko", "Nushu", "Ogham", "Ol_Chiki",
    "Old_Turkic", "Oriya", "Osage", "Osmanya", "Old_Uyghur", "Palmyrene", "Pau_Cin_Hau", "Old_Permic", "Phags_Pa",
    "Inscriptional_Pahlavi", "Psalter_Pahlavi", "Phoenician", "Miao", "Inscriptional_Parthian", "Rejang",
    "Hanifi_Rohingya", "Runic", "Samaritan", "Old_South_Arabian", "Saurashtra", "SignWriting", "Shavian", "Sharada",
    "Siddham", "Khudawadi", "Sinhala", "Sogdian", "Old_Sogdian", "Sora_Sompeng", "Soyombo", "Sundanese",
    "Syloti_Nagri", "Syriac", "Tagbanwa", "Takri", "Tai_Le", "New_Tai_Lue", "Tamil", "Tangut", "Tai_Viet", "Telugu",
    "Tifinagh", "Tagalog", "Thaana", "Thai", "Tibetan", "Tirhuta", "Tangsa", "Toto", "Ugaritic", "Vai", "Vithkuqi",
    "Warang_Citi", "Wancho", "Old_Persian", "Cuneiform", "Yezidi", "Yi", "Zanabazar_Square", "Inherited", "Common",
    "Unknown",
};

// Parallel to aszGeneralShortCode; these names use spaces where the script names use underscores.
const char* const aszGeneralLongCode[GeneralCategoryCount] = {
    "Control", "Format", "Unassigned", "Private Use", "Lowercase Letter", "Modifier Letter", "Other Letter",
    "Titlecase Letter", "Uppercase Letter", "Spacing Mark", "Enclosing Mark", "Nonspacing Mark", "Decimal Number",
    "Letter Number", "Other Number", "Connector Punctuation", "Dash Punctuation", "Close Punctuation",
    "Final Punctuation", "Initial Punctuation", "Other Punctuation", "Open Punctuation", "Currency Symbol",
    "Modifier Symbol", "Math Symbol", "Other Symbol", "Line Separator", "Paragraph Separator", "Space Separator",
};

namespace {

constexpr uint32_t MaxCodePoint = 0x10FFFF;

// Items are compared whole and case-sensitively without trimming, so "Lu" with a space in front is
// unknown. A list of unknown items only leaves both Exist flags false, and MatchOf then goes by
// the interval alone.
template <typename TRange>
void CalcPropsOf(TRange& r)
{
    // The loop below only sets flags, so those of an earlier list have to be cleared first.
    std::fill(std::begin(r.m_abScript), std::end(r.m_abScript), false);
    std::fill(std::begin(r.m_abGC), std::end(r.m_abGC), false);
    r.m_bScriptExist = r.m_bGCExist = false;
    const std::string_view props = r.m_sProps;
    // For "Latn,Grek,Lu" the items start at 0, 5 and 10; the last search finds no comma, takes the
    // size 12 instead, and pos becomes 13, which ends the loop. Empty items between commas match
    // no code.
    for (size_t pos = 0; !props.empty() && pos <= props.size();) {
        const size_t comma = std::min(props.find(',', pos), props.size());
        const std::string_view item = props.substr(pos, comma - pos);
        for (int i = 0; i < ScriptCount; ++i) {
            if (item == aszScriptShortCode[i])
                r.m_abScript[i] = r.m_bScriptExist = true;
        }
        for (int i = 0; i < GeneralCategoryCount; ++i) {
            if (item == aszGeneralShortCode[i])
                r.m_abGC[i] = r.m_bGCExist = true;
        }
        pos = comma + 1;
    }
}

// Codes of one kind are alternatives, while interval, category and script must all agree. With
// "Latn,Grek,Lu", U+0041 passes as Lu and Latn, but U+0061 fails because its category is Ll.
template <typename TRange>
bool MatchOf(const TRange& r, uint32_t cp)
{
    if (cp > MaxCodePoint)
        return false;
    // m_nMin alone tells whether there is an interval. The casts make the comparison signed, so a
    // negative bound is not converted to a huge unsigned number.
    if (r.m_nMin != -1 && (static_cast<int64_t>(cp) < r.m_nMin || static_cast<int64_t>(cp) > r.m_nMax))
        return false;
    if (r.m_bGCExist) {
        // As unsigned, a negative answer becomes huge, so the one comparison below keeps the index
        // inside the array. A number outside the table skips the flag test and does not reject the
        // code point.
        const unsigned gc = static_cast<unsigned>(ov::UnicodeGeneralCategory(cp));
        if (gc < GeneralCategoryCount && !r.m_abGC[gc])
            return false;
    }
    if (r.m_bScriptExist) {
        const unsigned script = static_cast<unsigned>(ov::UnicodeScriptId(cp));  // -1 counts as beyond the list
        if (script < ScriptCount && !r.m_abScript[script])
            return false;
    }
    return true;
}

// Makes one unit from each byte, which is exact for ASCII such as the property codes and the
// interval text.
std::u16string Widen(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string IntervalText(int32_t min, int32_t max)
{
    // Two values of at most 8 hex digits give 21 characters and a terminator, so 40 is enough for
    // any pair, negative ones included.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "U+%04x-U+%04x", static_cast<unsigned>(min), static_cast<unsigned>(max));
    return Widen(buffer);
}

// Cuts the text to fit and always terminates what it writes; a capacity of 1 yields just the
// terminator. The result is the full size with terminator, whatever was written.
int WriteText(const std::u16string& text, char16_t* output, int capacity)
{
    if (output && capacity > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
        std::copy_n(text.data(), n, output);
        output[n] = 0;
    }
    return static_cast<int>(text.size()) + 1;
}

} // namespace

CCharRange::CCharRange(int32_t from, int32_t to, const char* props)
    : m_nMin(from), m_nMax(to), m_sProps(props ? props : "")
{
    CalcProps();
}

void CCharRange::CalcProps()
{
    CalcPropsOf(*this);
}

bool CCharRange::Match(uint32_t codePoint) const
{
    return MatchOf(*this, codePoint);
}

void CStrCharRange::Set(int32_t from, int32_t to, const char* props, const char16_t* find, const char16_t* treatAs,
                        bool charRange, bool enabled)
{
    m_nMin = from;
    m_nMax = to;
    m_sFind = find ? find : u"";
    m_sTreatAs = treatAs ? treatAs : u"";
    m_bCharRange = charRange;
    m_bEnabled = enabled;
    // CalcProps reads the stored m_sProps, so the assignment has to come first.
    if (props && *props) {
        m_sProps = props;
        CalcProps();
    }
}

void CStrCharRange::CalcProps()
{
    CalcPropsOf(*this);
}

bool CStrCharRange::Match(uint32_t codePoint) const
{
    return MatchOf(*this, codePoint);
}

int CStrCharRange::GetText(char16_t* output, int capacity) const
{
    if (!m_bCharRange)
        return WriteText(m_sFind, output, capacity);
    const std::u16string props = Widen(m_sProps);
    const std::u16string interval = m_nMin != -1 ? IntervalText(m_nMin, m_nMax) : u"";
    const std::u16string comma = !props.empty() && !interval.empty() ? u"," : u"";
    // Comma, dots and terminator are counted whether or not they are used, so the answer can
    // exceed the length of the text written.
    const int needed = static_cast<int>(props.size() + interval.size()) + 1 + 3 + 1;
    std::u16string text = props + comma + interval;
    if (output && static_cast<int>(text.size()) + 1 > capacity) {
        // With "Latn,Grek", the interval U+0041-U+005a (13 characters) and capacity 20, room is 20
        // - 1 - 3 - 14 = 2, giving "La...,U+0041-U+005a": 19 units and the terminator. A negative
        // room drops the whole list, and WriteText then cuts the end.
        const int room = capacity - 1 - 3 - static_cast<int>(comma.size() + interval.size());
        text = props.substr(0, static_cast<size_t>(std::max(room, 0))) + u"..." + comma + interval;
    }
    WriteText(text, output, capacity);
    return needed;
}
