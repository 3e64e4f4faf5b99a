#pragma once
// Colour runs of a drawn line: one colour cell and one font-style byte per
// character position, and the operations that lay colour items over runs.

#include <cstdint>
#include <vector>

class CDocCore;
class CColorInfo;

/// Colour cell bytes, lowest first: text item, background item, decoration
/// item, flags (1 = inverted). Item 0 in a byte means no item.
class CColorArrayInfo {
public:
    static constexpr uint32_t InvertedFlag = 0x01000000u;
    static constexpr uint8_t BracesItem = 12;

    std::vector<uint32_t> m_adwColor;  ///< one cell per position, index 0 for m_nFrom
    std::vector<uint8_t> m_abFont;     ///< one font-style byte per position
    const CDocCore* m_pDoc = nullptr;  ///< null: the record is not in use
    /// The logical line the record was computed for; negative when none.
    int64_t m_nKey = -1;
    int m_nFrom = 0;
    int m_nTo = 0;
    /// Kept by the document's colour cache: the result of the computation that filled the
    /// record and the matching-tag range it was computed with.
    uint32_t m_nCachedResult = 0;
    int32_t m_nCachedTagPos = 0;
    int32_t m_nCachedTagLen = 0;
    /// Filled by the colouring code from the document: its configuration's
    /// colour set (null when it has none) and whether it is in Markdown mode.
    const CColorInfo* m_pColorInfo = nullptr;
    bool m_bMarkdown = false;
    /// Words the speller failed on (a failure status, a throw, another answer) while this
    /// record's spelling runs were made: such a word is not marked, so a search that found
    /// nothing after one cannot say the text is clean. Only the record's own passes count.
    uint64_t m_nSpellFailures = 0;

    /// Lays `item` over positions [from, to), clipped to the cells. Replace
    /// without background-only overwrites whole cells; otherwise the text and
    /// background bytes follow the item's inherit markers, the decoration byte
    /// takes an item with an attribute, and the attribute's font bits are ORed in.
    void InsertColorPos(int from, int to, uint8_t item, bool replace, bool backgroundOnly);
    /// Marks the character at `pos` with the braces item; on a backslash of a
    /// Markdown document (`line` given) the mark goes to the next position.
    void InsertBold(int pos, const char16_t* line);
    /// The cell of `pos` (positions before m_nFrom read the first cell); 0 at
    /// or after m_nTo or when the record is not in use.
    uint32_t GetPosColor(int pos) const;
    /// Sets the inverted flag of cell `index` unless one of its item bytes is 1.
    void InvertColorPos(int index);
};
