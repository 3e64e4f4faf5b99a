#pragma once
// File associations: which configuration a file opens with, by file-name
// pattern; the built-in list and the lookup of a file's configuration.

#include <cstdint>
#include <string>
#include <vector>

struct CRegex;

namespace ov {

inline constexpr uint32_t AssociationEnabled = 1;  ///< flags bit 0
inline constexpr uint32_t AssociationRegex = 2;    ///< flags bit 1: the pattern is a regular expression

/// One association. A wildcard pattern is a list of items separated by ";".
struct CFileAssociation {
    std::u16string m_sPattern;
    std::u16string m_sConfig;
    uint32_t m_nFlags = AssociationEnabled;

    bool operator==(const CFileAssociation&) const = default;
};

/// The 72 built-in associations ("rakefile", "gemfile", then one "*.ext" per
/// extension), all enabled wildcard patterns.
std::vector<CFileAssociation> MakeDefaultAssociations();

/// Most backtracking steps one regular-expression association may take on a
/// name; a match that needs more counts as no match.
inline constexpr unsigned long AssociationRetryLimit = 100000;

/// The configuration of the first enabled association with a non-empty pattern
/// that matches the whole of `fileName`: wildcard items (spaces before an item
/// skipped, "*.*" matching every name) without regard to case, or a regular
/// expression without regard to case whose match at the first unit covers the
/// name. An expression that does not compile or reaches the retry limit does
/// not match. Otherwise, and for a null or empty name, `fallback` (null: empty).
std::u16string FindAssociatedConfig(const std::vector<CFileAssociation>& associations, const char16_t* fileName,
                                    const char16_t* fallback);

/// `FindAssociatedConfig` over one list with its regular expressions compiled
/// once, for callers that look up many names. It gives the same answers. One
/// lookup at a time: the compiled expressions keep their match state.
class CAssociationFinder {
public:
    explicit CAssociationFinder(std::vector<CFileAssociation> associations);
    ~CAssociationFinder();
    CAssociationFinder(const CAssociationFinder&) = delete;
    CAssociationFinder& operator=(const CAssociationFinder&) = delete;

    std::u16string Find(const char16_t* fileName, const char16_t* fallback);

private:
    std::vector<CFileAssociation> m_list;
    std::vector<::CRegex*> m_regex;  ///< per association; null for wildcards and failed compiles
};

class ISettingsStore;

/// Writes "associate.word", "associate.config" and "associate.flags" (flags
/// zero-extended), one element per association. Every list loads back, so it
/// always writes and returns true.
bool SaveAssociations(ISettingsStore& store, const std::vector<CFileAssociation>& associations);
/// Replaces `associations` when the three keys are present with arrays of one
/// length (flags: the low 32 bits); false and the list untouched otherwise.
bool LoadAssociations(const ISettingsStore& store, std::vector<CFileAssociation>& associations);

}  // namespace ov
