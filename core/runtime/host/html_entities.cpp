#include "core/runtime/host/html_entities.h"

#include "core/runtime/host/html_entities_data.h"

#include <algorithm>
#include <vector>

namespace {

using ov::detail::CHtmlEntityRecord;
using ov::detail::HtmlEntityCount;
using ov::detail::HtmlEntityNamePool;
using ov::detail::HtmlEntityTable;

const char16_t* NameOf(const CHtmlEntityRecord& entry)
{
    return HtmlEntityNamePool + entry.nNameOffset;
}

// Unit-by-unit comparison as unsigned 16-bit values, terminator included.
int CompareUnits(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

char16_t FoldAscii(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
}

// ASCII-folded order; names equal when folded put the greater unit first
// (lower case before its upper-case twin); a prefix sorts first.
bool NameBefore(const char16_t* a, const char16_t* b)
{
    const char16_t* p = a;
    const char16_t* q = b;
    for (; *p && *q; ++p, ++q) {
        if (FoldAscii(*p) != FoldAscii(*q))
            return FoldAscii(*p) < FoldAscii(*q);
    }
    if (*p || *q)
        return *p == 0;
    for (p = a, q = b; *p; ++p, ++q) {
        if (*p != *q)
            return *p > *q;
    }
    return false;
}

bool HasReverseName(uint32_t code)
{
    return code >= 0xA0 || code == u'"' || code == u'&' || code == u'\'' || code == u'<' || code == u'>';
}

std::vector<CHtmlEntityRecord> BuildReverseIndex()
{
    std::vector<CHtmlEntityRecord> index;
    for (const auto& entry : HtmlEntityTable) {
        if (HasReverseName(entry.nCode))
            index.push_back(entry);
    }
    std::stable_sort(index.begin(), index.end(), [](const CHtmlEntityRecord& a, const CHtmlEntityRecord& b) {
        if (a.nCode != b.nCode)
            return a.nCode < b.nCode;
        return NameBefore(NameOf(a), NameOf(b));
    });
    index.erase(std::unique(index.begin(), index.end(),
                            [](const CHtmlEntityRecord& a, const CHtmlEntityRecord& b) { return a.nCode == b.nCode; }),
                index.end());
    index.shrink_to_fit();
    return index;
}

const std::vector<CHtmlEntityRecord>& ReverseIndex()
{
    // A function-local static is built once; other first callers wait for it.
    static const std::vector<CHtmlEntityRecord> index = BuildReverseIndex();
    return index;
}

} // namespace

void InitHtmlEntity()
{
}

int FindHtmlEntity(const char16_t* name)
{
    int lo = 0;
    int hi = HtmlEntityCount;
    while (lo < hi) {
        const int mid = lo + (hi - lo - 1) / 2;
        const int cmp = CompareUnits(NameOf(HtmlEntityTable[mid]), name);
        if (cmp == 0)
            return HtmlEntityTable[mid].nCode;
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

const char16_t* GetHtmlEntity(uint32_t code)
{
    const auto& index = ReverseIndex();
    if (!HasReverseName(code))
        return nullptr;
    const auto it = std::lower_bound(index.begin(), index.end(), code,
                                     [](const CHtmlEntityRecord& e, uint32_t c) { return e.nCode < c; });
    return it != index.end() && it->nCode == code ? NameOf(*it) : nullptr;
}
