#pragma once
// The colouring state a document keeps: the colour triple table, the colour-array cache
// for windows of long lines, and the compiled regular-expression highlight items.

#include "core/runtime/config/color_array_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CRegex;
class CConfigCore;

namespace ov {

/// One colour slot applied to a run: the bits of a colour word it keeps (0 replaces the
/// whole word, all ones changes nothing), the bits it writes and the style bits it ORs in.
struct CScTriple {
    uint32_t m_nKeep = 0xFFFFFFFFu;
    uint32_t m_nValue = 0;
    uint8_t m_byStyle = 0;
};

/// What identifies a cached colour array: the logical line and the document's revision
/// (its edit count) when the line was read. Both must match for a cached array to be used.
struct CColorCacheKey {
    int64_t m_nLine = -1;
    uint64_t m_nRevision = 0;
};

/// One cached colour array and the arguments it was computed with.
struct CColorCacheEntry {
    CColorArrayInfo m_info;
    uint64_t m_nRevision = 0;
    /// The filter generation the colours were computed under.
    uint64_t m_nFilterGeneration = 0;
    const char16_t* m_pText = nullptr;
    int32_t m_nLength = -1;
    uint32_t m_nDefColor = 0;
    uint8_t m_byAttr = 0;
    uint8_t m_byTabMode = 0;
    uint8_t m_byCharClass = 0;
    bool m_bNoExtras = false;
    bool m_bAttrOnly = false;
};

/// A compiled regular-expression highlight item with its colour condition: the byte of the
/// colour word at the match start that is tested (-1 none; 0 text, 1 background, 2 style),
/// equal or different, and the slot number it is compared with.
struct CHiliteRegexItem {
    CRegex* m_pRegex = nullptr;
    int8_t m_nCondByte = -1;
    bool m_bCondEqual = true;
    uint8_t m_nCondValue = 0;
    /// Units every match begins with (empty: none known), and their other ASCII case for an
    /// item that ignores case (empty for a match-case item).
    std::u16string m_sLead;
    std::u16string m_sLeadAlt;
};

/// The ASCII letters, digits and underscores that every match of pattern begins with: after
/// leading comment groups "(?#...)" and word boundaries "\b", the plain units up to the
/// first other one (a unit a quantifier follows is not counted). Empty when the pattern has
/// an alternative ("|" anywhere) or begins otherwise.
std::u16string RegexLeadUnits(std::u16string_view pattern);

/// Reads a colour condition at the start of a pattern ("(?#_text_c", "(?#_back_c" or
/// "(?#_font_s", then "==" or "!=" and a number 0 to 104); other patterns get none.
void ParseColorCondition(std::u16string_view pattern, CHiliteRegexItem& item);

/// Where the words of a sorted highlight list that begin with each ASCII unit lie, and
/// whether any of them may match inside a word (not whole-word), so that the word scanner
/// passes over positions that no word can start at without a search.
struct CHiliteWordIndex {
    uint16_t m_anFirst[128] = {};
    uint16_t m_anCount[128] = {};
    uint8_t m_abInsideWord[128] = {};
    /// Some word of the list (any first unit) may match inside a word.
    bool m_bAnyInsideWord = false;
};

/// The colouring state of one document. Main-thread state like the colouring itself.
class CColourState {
public:
    static constexpr size_t CacheEntries = 256;
    static constexpr int Kinds = 7;

    CColourState() = default;
    CColourState(const CColourState&) = delete;
    CColourState& operator=(const CColourState&) = delete;
    ~CColourState();

    /// Drops the cached arrays.
    void ClearCache();
    /// Frees the compiled highlight items of every kind.
    void FreeRegex();
    /// The compiled items of a kind's regular-expression list, compiled again when the list
    /// changed size or the configuration is another one (a pattern that does not compile
    /// keeps a null entry and is skipped).
    const std::vector<CHiliteRegexItem>& RegexItems(const CConfigCore& config, unsigned kind);
    /// The index of a kind's match-case (matchCase) or ignore-case word list, made again when
    /// the list changed size or the configuration is another one.
    const CHiliteWordIndex& WordIndex(const CConfigCore& config, unsigned kind, bool matchCase);

    std::vector<CScTriple> m_aTriples;
    bool m_bTriplesBuilt = false;
    size_t m_nTripleSlots = 0;

    /// Cached arrays, least recently used first.
    std::vector<std::unique_ptr<CColorCacheEntry>> m_aCache;
    /// Number of cached computations made (read by tests).
    uint64_t m_nCacheComputes = 0;
    /// Counts the times the colours were cleared (the cache emptied, the configuration
    /// installed again): a view that keeps drawn lines draws them again when it moved.
    uint64_t m_nEpoch = 0;
    /// Set when the filter colours of a line were left out because a run or a clear held
    /// the compiled state: such a computation is not kept.
    bool m_bFilterSkipped = false;
    /// While a line is coloured: the first unit of the lower-case buffer that holds the
    /// line (0 all of it); no unit the tokenizer acts on stands before it.
    int32_t m_nLowerFrom = 0;
    /// While the passes after the token loop run: the units at the start of the lower-case
    /// buffer that were left uncopied (0 none); the filter pass, deciding under its hold,
    /// leaves such a line out rather than read them.
    int32_t m_nUncopiedTo = 0;
    /// Set by the colouring when a configured highlight item could not search a line: the
    /// line is longer than the engine's window and the item's expression has no bound on its
    /// matches, so none of its matches there are shown (`ov::TakeHiliteItemsTooLong` takes
    /// it), with the kind and index of the last such item in the configuration's lists
    /// (noted without allocating: the colouring runs every frame).
    bool m_bItemsTooLong = false;
    uint8_t m_nItemTooLongKind = 0;
    size_t m_nItemTooLongIndex = 0;
    /// What the last refusal taken was told for: the document's change count and the
    /// engine's window (a configuration installed starts a new state, so it is told again).
    bool m_bItemsTooLongTold = false;
    uint64_t m_nItemsTooLongToldChanges = 0;
    int64_t m_nItemsTooLongToldWindow = 0;

private:
    std::vector<CHiliteRegexItem> m_aRegex[Kinds];
    bool m_abRegexBuilt[Kinds] = {};
    CHiliteWordIndex m_aWordIndex[Kinds][2];
    size_t m_anWordIndexSize[Kinds][2] = {};
    bool m_abWordIndexBuilt[Kinds][2] = {};
    const CConfigCore* m_pRegexConfig = nullptr;

    /// Forgets what was made from another configuration.
    void UseConfig(const CConfigCore& config);
};

}  // namespace ov
