#pragma once
// The compiled expression of a view's replace steps, kept from one step to the next while
// the find stays the same: a step compiles its expression only when the find changed.

#include <cstdint>
#include <string>

class IViewCoreHooks;
struct CRegex;

class CViewRegexCache {
public:
    CViewRegexCache() = default;
    CViewRegexCache(const CViewRegexCache&) = delete;
    CViewRegexCache& operator=(const CViewRegexCache&) = delete;
    ~CViewRegexCache() { Clear(); }

    /// The expression of pattern (as the find prepared it; typed as the user wrote it) under
    /// flags: the one kept when the same hooks made it from the same texts and flags under
    /// the same host settings of expressions, else a new one from hooks, kept for the next
    /// call. Null when the pattern does not compile. The cache owns the expression; one step
    /// at a time uses it. Memory running out leaves the cache empty and is passed on.
    CRegex* Get(IViewCoreHooks& hooks, const std::u16string& pattern, uint64_t flags, const char16_t* typed);
    /// Frees the kept expression.
    void Clear() noexcept;

private:
    CRegex* m_pRegex = nullptr;
    uint64_t m_nHooks = 0;  ///< the serial of the hooks that made it (0: none)
    std::u16string m_pattern, m_typed, m_alnum;
    uint64_t m_nFlags = 0;
    uint8_t m_nEngine = 0;
};
