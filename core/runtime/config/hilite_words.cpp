/*
 * Builds the highlight state of a configuration: word lists per slot, lower-case delimiters,
 * first-character tables and bracket pairs. Built-in words are unpacked from front-coded tables
 * chosen by configuration name, and user words are inserted one at a time. The delimiters come
 * from the customize record, and while they are copied their characters are classed by how much
 * case mapping they need. The slots and the script and tag delimiters live in CConfigCore, so they
 * are reset before a new fill, and first characters are marked once the lists are filled.
 */
#include "core/runtime/config/config_core.h"

#include "core/runtime/config/hilite_builtin_data.h"
#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/locale/locale.h"

#include <algorithm>
#include <cstring>

namespace {

// The position is the configuration number and also indexes the packed word tables, so reordering
// the names would attach the wrong words to them.
constexpr const char16_t* BuiltInNames[ov::detail::BuiltInConfigCount] = {
    u"x86 Assembler", u"Bat", u"C++", u"C#", u"CSS", u"Orvane Syntax", u"HTML", u"Ini", u"PHP", u"Java",
    u"JavaScript", u"JavaScript for Orvane", u"Perl", u"Python", u"Ruby", u"Script", u"SQL", u"Text", u"XML",
    u"VBScript", u"VBScript for Orvane", u"Pascal", u"JSP", u"PerlScript", u"Windows Script", u"TeX", u"RHTML",
    u"Markdown", u"ovCompare", u"JSON",
};
// Index of "Text" in the names above; it must move with that entry.
constexpr int TextConfig = 17;

// The row number is the bit tested in m_wParenPairBits, so rows can't be reordered without
// changing the meaning of stored bits.
constexpr char16_t ParenPairs[15][2] = {
    {u'(', u')'}, {u'{', u'}'}, {u'[', u']'}, {u'<', u'>'}, {0x3010, 0x3011}, {0x300C, 0x300D},
    {0x300E, 0x300F}, {0xFF62, 0xFF63}, {0xFF08, 0xFF09}, {0x3014, 0x3015}, {0xFF3B, 0xFF3D},
    {0x201C, 0x201D}, {0x2018, 0x2019}, {0x300A, 0x300B}, {0x3016, 0x3017},
};

char16_t LowerChar(char16_t ch)
{
    char16_t lower = ch;
    return ov::MapCase(nullptr, ov::MapCaseLower, &ch, 1, &lower, 1) == 1 ? lower : ch;
}

char16_t UpperChar(char16_t ch)
{
    char16_t upper = ch;
    return ov::MapCase(nullptr, ov::MapCaseUpper, &ch, 1, &upper, 1) == 1 ? upper : ch;
}

// 0 means no case, 1 an ASCII letter, 2 a character from 0xC0 up whose lower and upper forms
// differ. Other characters below 0xC0 give 0 without a mapping call.
uint8_t CaseClassOf(char16_t ch)
{
    if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'))
        return 1;
    return ch >= 0xC0 && LowerChar(ch) != UpperChar(ch) ? 2 : 0;
}

// Highest class of the characters of a zero-terminated text (stops at class 2).
uint8_t CaseClassOf(const char16_t* text)
{
    uint8_t cls = 0;
    for (; *text && cls < 2; ++text)
        cls = std::max(cls, CaseClassOf(*text));
    return cls;
}

// A text that doesn't fit with its terminator leaves the destination empty instead of cut short,
// since a shortened delimiter would match other text. The scan stops at M, so an unterminated
// source is not overrun.
template <size_t N, size_t M>
void LowerCopy(char16_t (&dest)[N], const char16_t (&source)[M])
{
    dest[0] = 0;
    size_t n = 0;
    while (n < M && source[n])
        ++n;
    if (n > N - 1)
        return;
    for (size_t i = 0; i < n; ++i)
        dest[i] = LowerChar(source[i]);
    dest[n] = 0;
}

// Decodes one packed list (see hilite_builtin_data.h) and appends its words.
void DecodePacked(const ov::detail::CPackedHiliteWords& packed, uint64_t extraFlags, bool lowerAscii,
                  CHiliteList& list)
{
    if (!packed.pData)
        return;
    list.reserve(list.size() + static_cast<size_t>(packed.nWords));
    std::u16string word;
    const unsigned char* p = packed.pData;
    const unsigned char* end = p + packed.nBytes;
    for (int i = 0; i < packed.nWords && p < end; ++i) {
        // Keeps the shared prefix of the previous word: after "int", a count of 3 and the rest
        // "ern" give "intern". The minimum stops a count beyond the previous length from padding
        // the word with NULs.
        word.resize(std::min<size_t>(*p++, word.size()));
        for (; p < end && *p; ++p)
            word.push_back(lowerAscii && *p >= 'A' && *p <= 'Z' ? char16_t(*p + 32) : char16_t(*p));
        // Here p is at the zero byte; without an attribute byte after it the word is dropped and
        // decoding ends.
        if (p + 1 >= end)
            break;
        const uint8_t attr = p[1];
        p += 2;
        const uint64_t flags = extraFlags | (attr & 0x10 ? HiliteWholeWord : 0) | (attr & 0x20 ? HiliteRightAll : 0) |
                               (attr & 0x40 ? HiliteInsideTag : 0);
        // An attribute of 0x12 gives colour 2 and whole word. The word is copied, not moved,
        // because the next one takes its prefix from it.
        list.push_back(ov::MakeHiliteEntry(word, static_cast<int8_t>(attr & 0x0F), flags));
    }
}

// Sets marks and never clears them, so marks from earlier lists remain until ResetHiliteState.
// Words starting at 128 or above leave no mark.
void MarkFirst(const CHiliteList& list, uint16_t (&table)[128])
{
    for (const auto& h : list) {
        if (!h.m_sWord.empty() && h.m_sWord[0] < 128)
            table[h.m_sWord[0]] = 1;
    }
}

} // namespace

uint64_t CHilite::GetFlags() const
{
    // The inverse of MakeHiliteEntry: an entry rebuilt from its text, colour and these flags
    // compares equal.
    return (m_bWord ? HiliteWholeWord : 0) | (m_bRegExp ? HiliteRegExp : 0) | (m_bRightAll ? HiliteRightAll : 0) |
           (m_bRightAllBeyond ? HiliteRightAllBeyond : 0) | (m_bCase ? HiliteCase : 0) |
           (m_bInsideTag ? HiliteInsideTag : 0);
}

bool CHilite::operator==(const CHilite& other) const
{
    return m_sWord == other.m_sWord && m_nColor == other.m_nColor && GetFlags() == other.GetFlags();
}

CConfigCore::CConfigCore()
{
    m_CustomizeInfo.Initialize();
    m_ColorInfo.SetThemeDefaults(false);
}

void CConfigCore::ResetHiliteState()
{
    for (auto& slot : m_aSlots) {
        slot.m_aCase.clear();
        slot.m_aNoCase.clear();
        slot.m_aRegex.clear();
        std::fill(std::begin(slot.m_awFirstCase), std::end(slot.m_awFirstCase), 0);
        std::fill(std::begin(slot.m_awFirstNoCase), std::end(slot.m_awFirstNoCase), 0);
        slot.m_chLowerEscape = 0;
        slot.m_byteQuoteType = 0;
        slot.m_bUsed = 0;
        slot.m_szLowerMultiBegin[0] = slot.m_szLowerMultiEnd[0] = 0;
        slot.m_szLowerComment1[0] = slot.m_szLowerComment2[0] = 0;
    }
    m_chLowerTagLeft = m_chLowerTagRight = 0;
    m_szLowerScriptBegin[0] = m_szLowerScriptEnd[0] = 0;
    m_asFaces.clear();
}

void CConfigCore::MakeLowerDelimiters(unsigned slotIndex)
{
    if (slotIndex >= SlotCount)
        return;
    CHiliteSlot& slot = m_aSlots[slotIndex];
    const CCustomizeInfo& ci = m_CustomizeInfo;
    slot.m_chLowerEscape = LowerChar(ci.m_chEscape);
    slot.m_byteQuoteType = ci.m_bQuoteType;
    LowerCopy(slot.m_szLowerMultiBegin, ci.m_szMultiCommentBegin);
    LowerCopy(slot.m_szLowerMultiEnd, ci.m_szMultiCommentEnd);
    LowerCopy(slot.m_szLowerComment1, ci.m_szNewLineComment1);
    LowerCopy(slot.m_szLowerComment2, ci.m_szNewLineComment2);
    // Syntax 2 fills the script delimiters and leaves the tag characters alone; the other values
    // do the opposite.
    if (ci.m_nSpecialSyntax == 2) {
        LowerCopy(m_szLowerScriptBegin, ci.m_szScriptBegin);
        LowerCopy(m_szLowerScriptEnd, ci.m_szScriptEnd);
    } else {
        m_chLowerTagLeft = LowerChar(ci.m_chTagLeft);
        m_chLowerTagRight = LowerChar(ci.m_chTagRight);
    }
    m_bNoDelimiter = 0;
    m_byteCaseClass = 0;
    // With nothing to look for, the case class stays 0 and the scan below is skipped. An escape
    // character alone does not count as a delimiter.
    if (ci.m_nSpecialSyntax == 0 && !ci.m_szNewLineComment1[0] && !ci.m_szNewLineComment2[0] &&
        !ci.m_szMultiCommentBegin[0] && ci.m_bQuoteType == 0 && !ci.m_chTagLeft) {
        m_bNoDelimiter = 1;
        return;
    }
    const char16_t chars[] = {ci.m_chEscape, ci.m_chTagLeft, ci.m_chTagRight, 0};
    // The lower-case script texts are read even when this call did not fill them, so
    // ResetHiliteState has to have emptied them first or old ones would raise the class.
    for (const char16_t* text : std::initializer_list<const char16_t*>{chars, m_szLowerScriptBegin, m_szLowerScriptEnd,
                                 ci.m_szNewLineComment1, ci.m_szNewLineComment2, ci.m_szMultiCommentBegin,
                                 ci.m_szMultiCommentEnd}) {
        m_byteCaseClass = std::max(m_byteCaseClass, CaseClassOf(text));
        if (m_byteCaseClass == 2)
            break;
    }
}

void CConfigCore::MakeParenPairs()
{
    m_sParenOpen.clear();
    m_sParenClose.clear();
    for (int bit = 0; bit < 15; ++bit) {
        // Both strings grow together, so equal positions form a pair: bits 0 and 2 (value 5) give
        // "([" and ")]".
        if (m_CustomizeInfo.m_wParenPairBits & (1u << bit)) {
            m_sParenOpen.push_back(ParenPairs[bit][0]);
            m_sParenClose.push_back(ParenPairs[bit][1]);
        }
    }
    m_sParenOpen.shrink_to_fit();
    m_sParenClose.shrink_to_fit();
}

void CConfigCore::MarkFirstChars(unsigned slotIndex)
{
    if (slotIndex >= SlotCount)
        return;
    CHiliteSlot& slot = m_aSlots[slotIndex];
    MarkFirst(slot.m_aCase, slot.m_awFirstCase);
    MarkFirst(slot.m_aNoCase, slot.m_awFirstNoCase);
}

// Returns true only when this call raises the shared case class to 2; a class already at 2, or
// raised just to 1, gives false. The slot's word lists must be filled beforehand, as their first
// characters are marked here.
bool CConfigCore::FillSlotFromProps(unsigned slotIndex, const CCustomizeInfo& props)
{
    if (slotIndex >= SlotCount)
        return false;
    MarkFirstChars(slotIndex);
    CHiliteSlot& slot = m_aSlots[slotIndex];
    slot.m_chLowerEscape = LowerChar(props.m_chEscape);
    slot.m_byteQuoteType = props.m_bQuoteType;
    LowerCopy(slot.m_szLowerMultiBegin, props.m_szMultiCommentBegin);
    LowerCopy(slot.m_szLowerMultiEnd, props.m_szMultiCommentEnd);
    LowerCopy(slot.m_szLowerComment1, props.m_szNewLineComment1);
    LowerCopy(slot.m_szLowerComment2, props.m_szNewLineComment2);
    // The tag characters are shared by all slots, so only slot 0 may set them.
    if (slotIndex == 0) {
        m_chLowerTagLeft = LowerChar(props.m_chTagLeft);
        m_chLowerTagRight = LowerChar(props.m_chTagRight);
    }
    if (m_byteCaseClass == 2)
        return false;
    const char16_t chars[] = {props.m_chEscape, props.m_chTagLeft, props.m_chTagRight, 0};
    uint8_t cls = m_byteCaseClass;
    for (const char16_t* text : std::initializer_list<const char16_t*>{chars, props.m_szNewLineComment1,
                                 props.m_szNewLineComment2, props.m_szMultiCommentBegin, props.m_szMultiCommentEnd})
        cls = std::max(cls, CaseClassOf(text));
    if (cls == m_byteCaseClass)
        return false;
    m_byteCaseClass = cls;
    return cls == 2;
}

namespace ov {

int BuiltInConfigNumber(const char16_t* name)
{
    // The comparison is exact, case included: "C++" gives 2, "c++" gives -1.
    if (!name)
        return -1;
    for (int i = 0; i < ov::detail::BuiltInConfigCount; ++i) {
        if (std::u16string_view(BuiltInNames[i]) == name)
            return i;
    }
    return -1;
}

const char16_t* BuiltInConfigName(int number)
{
    return number >= 0 && number < ov::detail::BuiltInConfigCount ? BuiltInNames[number] : nullptr;
}

void AddHiliteWord(CConfigCore& config, uint8_t slotIndex, std::u16string word, int8_t color, uint64_t flags)
{
    if (color == -1 || !IsUsableHiliteText(word) || slotIndex >= CConfigCore::SlotCount)
        return;
    CHiliteSlot& slot = config.m_aSlots[slotIndex];
    CHilite hilite = MakeHiliteEntry(std::move(word), color, flags);
    FoldHiliteCase(hilite);
    // The expression option wins over match case, and expressions are appended because their
    // arrival order is kept.
    if (flags & HiliteRegExp) {
        slot.m_aRegex.push_back(std::move(hilite));
    } else {
        // After the last equal text, so that equal texts keep their order
        // through a save and a load.
        CHiliteList& list = flags & HiliteCase ? slot.m_aCase : slot.m_aNoCase;
        // Needs a list already sorted by text. Adding "if" to "for", "if", "while" inserts at
        // index 2.
        const auto at = std::upper_bound(list.begin(), list.end(), hilite.m_sWord,
                                         [](const std::u16string& w, const CHilite& h) { return w < h.m_sWord; });
        list.insert(at, std::move(hilite));
    }
    if (flags & HiliteRightAllBeyond)
        slot.m_bBeyond = 1;
}

void AddDefaultHiliteWordsOfKind(int number, CHiliteList& caseList, CHiliteList& noCaseList, CHiliteList& regexList)
{
    // Also catches the -1 of an unknown name, so such a configuration simply gets no words.
    if (number < 0 || number >= ov::detail::BuiltInConfigCount || number == TextConfig)
        return;
    // Expressions and match-case words keep their letters as packed; just the ignore-case list is
    // lowered, the form FoldHiliteCase gives user words. Words are appended, so a list that
    // already held some may need SortHiliteWords afterwards.
    DecodePacked(ov::detail::aPackedHWRegex[number], HiliteCase | HiliteRegExp, false, regexList);
    DecodePacked(ov::detail::aPackedHWCase[number], HiliteCase, false, caseList);
    DecodePacked(ov::detail::aPackedHWNoCase[number], 0, true, noCaseList);
}

void AddDefaultHiliteWords(const CCustomizeInfo& props, CConfigCore& config, uint8_t slotIndex)
{
    if ((props.m_byteDefHighlight != 1 && props.m_byteDefHighlight != 2) || !props.m_szConfigCopiedFrom[0] ||
        slotIndex >= CConfigCore::SlotCount)
        return;
    CHiliteSlot& slot = config.m_aSlots[slotIndex];
    AddDefaultHiliteWordsOfKind(BuiltInConfigNumber(props.m_szConfigCopiedFrom), slot.m_aCase, slot.m_aNoCase,
                                slot.m_aRegex);
}

} // namespace ov
