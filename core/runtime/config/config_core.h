#pragma once
// The configuration record of the core: properties, colour set, highlight
// word lists per slot with their derived delimiter data, guides and outline
// properties; the highlight-word operations and the settings-store load/save.

#include "core/runtime/config/char_range.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/config/outline_prop.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ov {
class ISettingsStore;
}

/// External highlight flags (`ov::AddHiliteWord`, the stored "hilite.flags").
inline constexpr uint64_t HiliteWholeWord = 1;
inline constexpr uint64_t HiliteRegExp = 2;
inline constexpr uint64_t HiliteRightAll = 4;
inline constexpr uint64_t HiliteRightAllBeyond = 8;
inline constexpr uint64_t HiliteCase = 16;
inline constexpr uint64_t HiliteInsideTag = 32;

/// One highlight word.
class CHilite {
public:
    CHilite() = default;
    CHilite(const CHilite&) = default;
    CHilite(CHilite&&) noexcept = default;  // the lists sort and grow by moving
    CHilite& operator=(const CHilite&) = default;
    CHilite& operator=(CHilite&&) noexcept = default;
    virtual ~CHilite() = default;

    std::u16string m_sWord;
    int8_t m_nColor = 0;
    bool m_bWord : 1 = false;
    bool m_bRightAll : 1 = false;
    bool m_bInsideTag : 1 = false;
    bool m_bRegExp : 1 = false;
    bool m_bCase : 1 = false;
    bool m_bRightAllBeyond : 1 = false;

    /// The six options as the external flag word.
    uint64_t GetFlags() const;
    /// Same word, colour and options.
    bool operator==(const CHilite& other) const;
};

using CHiliteList = std::vector<CHilite>;

/// The words and delimiter copies of one slot.
struct CHiliteSlot {
    CHiliteList m_aCase;     ///< match case, sorted by units
    CHiliteList m_aNoCase;   ///< ignore case (lower-cased), sorted
    CHiliteList m_aRegex;    ///< regular expressions, insertion order
    uint16_t m_awFirstCase[128] = {};
    uint16_t m_awFirstNoCase[128] = {};
    uint8_t m_bBeyond = 0;
    uint8_t m_bUsed = 0;
    char16_t m_chLowerEscape = 0;
    uint8_t m_byteQuoteType = 0;
    char16_t m_szLowerMultiBegin[16] = {};
    char16_t m_szLowerMultiEnd[16] = {};
    char16_t m_szLowerComment1[16] = {};
    char16_t m_szLowerComment2[16] = {};
};

/// A configuration as the core keeps it.
class CConfigCore {
public:
    static constexpr int SlotCount = 7;
    static constexpr uint8_t SpecialSlot = 6;

    std::u16string m_sName;
    CCustomizeInfo m_CustomizeInfo{};
    CColorInfo m_ColorInfo;
    std::vector<std::u16string> m_asFaces;
    CHiliteSlot m_aSlots[SlotCount];
    char16_t m_chLowerTagLeft = 0;
    char16_t m_chLowerTagRight = 0;
    char16_t m_szLowerScriptBegin[8] = {};
    char16_t m_szLowerScriptEnd[8] = {};
    uint8_t m_bNoDelimiter = 0;
    uint8_t m_byteCaseClass = 0;   ///< 0 no cased delimiter, 1 ASCII letters, 2 other cased letters
    std::u16string m_sParenOpen;   ///< enabled bracket pairs, opening characters
    std::u16string m_sParenClose;  ///< closing characters at the same indexes
    std::set<int32_t> m_setGuides;
    COutlineProp m_OutlineProp;
    int m_nPrefixLen = 0;
    /// The character check's user-defined ranges ("Character ranges").
    std::vector<CCharRange> m_aCharRanges;

    CConfigCore();

    /// Empties every slot's lists, first-character tables and delimiter
    /// copies, the tag and script copies and the faces list.
    void ResetHiliteState();
    /// Rebuilds the slot's lower-cased delimiters, the tag or script copies,
    /// the no-delimiter flag and the case class from m_CustomizeInfo.
    void MakeLowerDelimiters(unsigned slot);
    /// Rebuilds the bracket lists from `m_wParenPairBits`.
    void MakeParenPairs();
    /// Marks the first characters (below 128) of the slot's sorted lists.
    void MarkFirstChars(unsigned slot);
    /// Fills the slot's delimiter data from another configuration's
    /// properties and raises the case class; true when it became 2.
    bool FillSlotFromProps(unsigned slot, const CCustomizeInfo& props);
};

namespace ov {

/// Number of a built-in configuration name (exact comparison), or -1.
int BuiltInConfigNumber(const char16_t* name);
/// The name of built-in configuration `number` (0..29), or null.
const char16_t* BuiltInConfigName(int number);

/// Adds one word to a slot: colour -1, an empty word or one longer than
/// 10,000 units adds nothing; without case or regular expression the word is
/// lower-cased; sorted lists put it after the last word not greater than it.
void AddHiliteWord(CConfigCore& config, uint8_t slot, std::u16string word, int8_t color, uint64_t flags);
/// Appends the built-in words of configuration `number` (0..29, not 17).
void AddDefaultHiliteWordsOfKind(int number, CHiliteList& caseList, CHiliteList& noCaseList, CHiliteList& regexList);
/// With `m_byteDefHighlight` 1 or 2, appends the built-in words of the
/// configuration named by `m_szConfigCopiedFrom` to the slot.
void AddDefaultHiliteWords(const CCustomizeInfo& props, CConfigCore& config, uint8_t slot);

/// Stored values that loading left out: `count` elements of `key` from index
/// `first`, and why.
struct CConfigLoadDrop {
    std::string key;
    size_t first = 0;
    size_t count = 0;
    const char* reason = "";
};

/// Resets the configuration to its defaults, then reads it from the store.
/// False (defaults kept) when the store has no "version". A malformed store
/// loads what is valid: the four colour arrays keep one length, 105 items
/// plus 0 to 29 extra (the longest stored array, clamped), values beyond it
/// or outside 32 bits are left out, and highlight words without a colour or
/// flags are skipped. What was left out is appended to `dropped`, or, when it
/// is null, written to standard error one line each.
bool LoadConfig(const ISettingsStore& store, CConfigCore& config, std::vector<CConfigLoadDrop>* dropped = nullptr);
/// Writes the configuration.
void SaveConfig(ISettingsStore& store, const CConfigCore& config);
/// Loads another configuration's words and delimiters into a slot; `store`
/// may be null, `builtInRow` is its built-in number or -1. True when the case
/// class became 2 through this call.
bool LoadConfigAttrFromStore(const ISettingsStore* store, CConfigCore& config, uint8_t slot, int builtInRow);

} // namespace ov
