#pragma once
// Character ranges: a code-point interval combined with a list of Unicode
// scripts and general categories, for the invalid-character check
// (`CCharRange`) and the fuzzy-matching options (`CStrCharRange`).

#include <cstdint>
#include <string>

inline constexpr int ScriptCount = 165;
inline constexpr int GeneralCategoryCount = 29;

/// The script codes in alphabetical order ("Adlm" .. "Zzzz"): index = script number.
extern const char* const aszScriptShortCode[ScriptCount];
/// The general-category abbreviations in alphabetical order ("Cc" .. "Zs").
extern const char* const aszGeneralShortCode[GeneralCategoryCount];
/// The Unicode names of the scripts and general categories, in the order of the short codes
/// ("Adlam" .. "Unknown"; "Control" .. "Space Separator").
extern const char* const aszScriptLongCode[ScriptCount];
extern const char* const aszGeneralLongCode[GeneralCategoryCount];

/// A range of the character check.
class CCharRange {
public:
    int32_t m_nMin = -1;  ///< first code point, or -1 for no interval
    int32_t m_nMax = -1;  ///< last code point (inclusive)
    std::string m_sProps; ///< comma-separated scripts and categories, e.g. "Latn,Grek,Lu"
    bool m_abScript[ScriptCount] = {};
    bool m_bScriptExist = false;
    bool m_abGC[GeneralCategoryCount] = {};
    bool m_bGCExist = false;

    CCharRange() = default;
    /// Sets the interval and the property list (null for none) and computes the flags.
    CCharRange(int32_t from, int32_t to, const char* props);
    /// Recomputes the flags from `m_sProps`; unknown items are ignored.
    void CalcProps();
    /// True when the code point lies in the interval (or there is none), has a
    /// named category (or none is named) and a named script (or none is
    /// named). Code points above U+10FFFF never match.
    bool Match(uint32_t codePoint) const;
};

/// An entry of the fuzzy options: a character range or a literal text.
class CStrCharRange {
public:
    int32_t m_nMin = -1;
    int32_t m_nMax = -1;
    std::string m_sProps;
    std::u16string m_sFind;     ///< the literal text of a non-range entry
    std::u16string m_sTreatAs;  ///< what matched characters count as; empty: ignored
    bool m_abScript[ScriptCount] = {};
    bool m_bScriptExist = false;
    bool m_abGC[GeneralCategoryCount] = {};
    bool m_bGCExist = false;
    bool m_bCharRange = false;  ///< a character range, not a literal text
    bool m_bEnabled = false;

    CStrCharRange() = default;
    /// Sets the interval, the texts and the switches; a non-empty property list
    /// replaces `m_sProps` and recomputes the flags, else both stay.
    void Set(int32_t from, int32_t to, const char* props, const char16_t* find, const char16_t* treatAs,
             bool charRange, bool enabled);
    /// Recomputes the flags from `m_sProps`.
    void CalcProps();
    /// As `CCharRange::Match`.
    bool Match(uint32_t codePoint) const;
    /// One past the end of this item's match at first within [first, last), or null
    /// (core/search/fuzzy/fuzzy_treat.cpp).
    const char16_t* Match(const char16_t* first, const char16_t* last) const;
    /// The display text: for a range the property list, then (with an
    /// interval) a comma when the list is not empty and "U+xxxx-U+yyyy"; for a
    /// literal the find text. A buffer too small gets the list cut and "..."
    /// before the interval, within `capacity` units. Returns the units the
    /// text needs (terminator, and for a range a comma and "..." included);
    /// null `output` writes nothing.
    int GetText(char16_t* output, int capacity) const;
};
