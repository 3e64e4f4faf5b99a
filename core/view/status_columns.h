#pragma once
// The columns of caret places on one line, kept between status updates: a caret that moves on
// a huge line has only the text between a place already measured and its new place measured.

#include <cstdint>
#include <functional>
#include <map>

namespace ov {

/// What the kept columns of a line hold good for: the document, the line, its text changes
/// and layout, the line's length and the way its columns are counted. Any difference starts
/// the line afresh.
struct CStatusColumnsKey {
    const void* doc = nullptr;
    int64_t line = -1;
    uint64_t changes = 0;  ///< the document's modify count
    uint64_t layout = 0;   ///< the document's layout generation
    int64_t length = -1;   ///< the line's length in units
    uint8_t kind = 0;      ///< how columns are counted (the caller's own numbers)
    int32_t tab = 0;       ///< the tab width, for counts that expand tabs
    bool ambiguousWide = false;  ///< ambiguous characters counted wide (the width table's setting)
    bool operator==(const CStatusColumnsKey&) const = default;
};

/// The column reached after the units [from, to) of a line when they start at column start.
/// Measures given to CStatusColumns add up over splits between two plain units (see
/// OVStatusPlainSplit): the column after [a, c) is that after [b, c) started at the column
/// after [a, b).
using CStatusColumnMeasure = std::function<int64_t(const char16_t* from, const char16_t* to, int64_t start)>;

/// Whether the place before unit k of text (of length units) is a split every column count
/// agrees with: k is 0 or length, or the units on both sides are characters of their own (no
/// surrogates, marks, selectors, joiners or jamo, and neither is a line end), so no cluster
/// spans it. Reads only units inside [0, length).
bool OVStatusPlainSplit(const char16_t* text, int64_t length, int64_t k);

/// Kept columns of caret places, for a few lines at once (the last ones asked for). Main
/// thread only, as the status is.
class CStatusColumns {
public:
    /// The column after the first n units of text (0 <= n <= the key's length), measured from
    /// the nearest kept place on either side of n; backward only over a span the measure
    /// allows (backward(from, to): the span [from, to) can be taken back off a column).
    int64_t ColumnAt(const CStatusColumnsKey& key, const char16_t* text, int64_t n, const CStatusColumnMeasure& measure,
                     const std::function<bool(const char16_t*, const char16_t*)>& backward);
    /// Forgets every line.
    void Clear();

    /// Places kept per line at most; a line with more starts afresh.
    static constexpr size_t MostPlaces = 4096;
    /// Lines kept at most.
    static constexpr size_t MostLines = 4;
    /// A long forward measure keeps a place about this often (in units), so that a later
    /// place far from the caret is not measured from the line's start again.
    static constexpr int64_t PlaceStride = int64_t(1) << 20;

private:
    struct CLine {
        CStatusColumnsKey key;
        std::map<int64_t, int64_t> places;  // unit offset -> column after the units before it
        uint64_t used = 0;
    };
    CLine& LineOf(const CStatusColumnsKey& key);
    CLine m_lines[MostLines];
    uint64_t m_nUses = 0;
};

}  // namespace ov
