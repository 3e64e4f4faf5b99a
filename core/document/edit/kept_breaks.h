#pragma once
// The spans of an inserted text whose line breaks are text inside their line (the cells'
// own breaks of records joined into one line each), and the walk over the breaks that end
// lines, which steps over those spans: one insertion then makes the lines of such a text.

#include "core/runtime/kernels/kernel_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// [begin, end) of a text, in units from its start.
struct CKeptSpan {
    int64_t begin = 0;
    int64_t end = 0;
};

/// The spans of text whose breaks stay inside their line, ascending and apart.
struct CKeptBreaks {
    const char16_t* text = nullptr;
    std::vector<CKeptSpan> spans;
};

/// The line breaks of a text that end lines, found forwards (each call from where the one
/// before it left off or later); without kept spans every break ends a line.
class CLineBreakWalk {
public:
    explicit CLineBreakWalk(const CKeptBreaks* kept) : m_pKept(kept && !kept->spans.empty() ? kept : nullptr) {}

    /// The first break of [from, limit) that ends a line (with lfOnly only an LF breaks);
    /// null when there is none.
    const char16_t* Next(const char16_t* from, const char16_t* limit, bool lfOnly)
    {
        if (m_pKept)
            return NextOutsideSpans(from, limit, lfOnly);
        const char16_t* found =
            lfOnly ? wmemchr_fast(from, u'\n', (unsigned long)(limit - from)) : NextCrLfW(from, limit);
        return found && found < limit ? found : nullptr;
    }
    /// Whether the unit at p is text of a kept span (any place, in any order).
    bool Kept(const char16_t* p) const { return m_pKept && KeptInSpans(p); }

private:
    bool KeptInSpans(const char16_t* p) const;
    const char16_t* NextOutsideSpans(const char16_t* from, const char16_t* limit, bool lfOnly);

    const CKeptBreaks* m_pKept;
    size_t m_nSpan = 0;
};

/// The lines [first, end) makes when its breaks outside the kept spans end lines and a line
/// is cut at the longest line the core keeps, as the split gives them; cut (may be null) is
/// set when a line was cut.
int64_t CountKeptBreakLines(const char16_t* first, const char16_t* end, bool lfOnly, const CKeptBreaks& kept,
                            bool* cut);
