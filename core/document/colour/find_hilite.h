#pragma once
// One find string highlighted in a document, with its find flags (a record small enough
// for the settings import to fill without the document core), and the other pieces of a
// document's find highlight: the plain strings of a batch and their heap, and the compiled
// regular expressions of the highlighted strings.

#include "core/runtime/memory/private_heap.h"
#include "core/search/multi/find_simple_item.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CRegex;

struct CFindHilite {
    std::u16string m_strFind;
    uint64_t m_nFlags = 0;

    bool operator==(const CFindHilite&) const = default;
};

/// The last answer of `ov::RefuseFindHiliteLinesTooLongKept` for a document, with what it was
/// asked for: the document's change count, the highlight (on, its strings and their flags),
/// the separated-values mode the expressions are compiled with, and the engine's window.
struct CFindHiliteRefusalKnown {
    bool m_bValid = false;
    uint64_t m_nChanges = 0;
    uint8_t m_bOn = 0;
    uint8_t m_nCsvMode = 0;
    int64_t m_nWindow = 0;
    std::vector<CFindHilite> m_aHilite;
    int32_t m_nAnswer = 0;
    /// The document's longest line at change count m_nLongestChanges, read once for every
    /// highlight asked about until the text changes.
    bool m_bLongestValid = false;
    uint64_t m_nLongestChanges = 0;
    int64_t m_nLongest = 0;
};


/// The heap that holds the texts of a batch highlight's plain strings (allocations are safe
/// from several threads, so the lists can be filled in parallel).
using CFindSimpleHeap = CMyHeap<char16_t, 0u, 16ul>;

/// A quick test over the four plain-string lists: per list, one bit per hash of the first
/// units its strings begin with, so that most positions need no lookup. Made again when
/// the lists are not the ones it was made from.
struct CFindSimpleIndex {
    static constexpr unsigned HashBits = 20;
    std::vector<uint64_t> m_aBits[4];
    int32_t m_anPrefix[4] = {};  ///< units hashed per list; 0 when the list holds no string
    /// Per list: the lengths of its strings, shortest first, and an open-addressing table
    /// of its strings by their units (entries are list indexes + 1; 0 is free).
    std::vector<int32_t> m_aLengths[4];
    std::vector<uint32_t> m_aTable[4];
    unsigned m_anShift[4] = {};
    const CFindSimple* m_apData[4] = {};
    size_t m_anSize[4] = {};
    const char16_t* m_apFirst[4] = {};
    const char16_t* m_apLast[4] = {};
    bool m_bBuilt = false;

    /// Whether it was made from these lists.
    bool IsFor(const std::vector<CFindSimple> lists[4]) const;
    void Build(const std::vector<CFindSimple> lists[4]);
    void Clear() { *this = CFindSimpleIndex(); }
};

/// Frees a compiled regular expression.
struct CRegexDeleter {
    void operator()(CRegex* regex) const;
};

/// A highlighted regular expression compiled once and kept until the highlight changes:
/// the pattern and flags it was compiled from, and the result (null: it did not compile).
struct CFindHiliteRegex {
    std::u16string m_strPattern;
    uint64_t m_nFlags = 0;
    std::unique_ptr<CRegex, CRegexDeleter> m_pRegex;
};
