#pragma once
// The join's matching written out as a reference over the key texts (nested loops,
// claims in first-line order), shared by the tests of the matching run and of the whole
// join: the key records of both arrays as the key passes and sorts leave them, the
// candidates of one first key in the kind's order, and the pairs one task over every
// first key makes.

#include "core/document/join/join_core.h"
#include "core/document/join/join_keys.h"
#include "core/document/sort/sort_doc.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace join_reference {

using Texts = std::vector<std::u16string>;
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);

/// The digest of a key text as the key pass makes it (the hash kernel over its UTF-16
/// bytes). clustered keeps only a few values of the first word, so that the search meets
/// long stretches of one first word.
inline void Digest(const std::u16string& text, uint64_t out[4], bool clustered)
{
    unsigned char digest[32];
    auto* sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    sha(reinterpret_cast<const unsigned char*>(text.empty() ? u"" : text.data()), unsigned(text.size() * 2), digest);
    std::memcpy(out, digest, 32);
    if (clustered && !text.empty())
        out[0] &= 0x3;
}

/// The non-empty values of a cell split at ';', in order.
inline Texts SplitValues(const std::u16string& cell)
{
    Texts out;
    size_t at = 0;
    while (at <= cell.size()) {
        size_t end = cell.find(u';', at);
        if (end == std::u16string::npos)
            end = cell.size();
        if (end > at)
            out.push_back(cell.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

inline bool IsText(uint8_t kind)
{
    return kind >= JoinKindContain;
}
inline bool IsFuzzy(uint8_t kind)
{
    return kind >= JoinKindFuzzy;
}

/// One join: the key cells of both documents (line i of a document is cell i), the kind
/// and the flags.
struct CJoinCase {
    Texts first;
    Texts second;
    uint8_t kind = JoinKindEqual;
    uint32_t flags = 0;
};

/// The records of both arrays as the key passes and sorts leave them.
struct CArrays {
    std::vector<HASH_INFO256_Y> y1, y2;
    std::vector<HASH_INFO256_YX> yx1, yx2;
    std::vector<LINE_STR_LEN> t1, t2;
    Texts texts1, texts2;  ///< the text of every hashed record (the reference reads them)
    Texts store1, store2;  ///< the texts the text keys point into
};

template <class KEY>
void FillRecord(KEY& r, const std::u16string& text, int64_t line, int32_t x, bool clustered)
{
    Digest(text, r.m_aHash, clustered);
    r.m_nY = line;
    if constexpr (std::is_same_v<KEY, HASH_INFO256_YX>)
        r.m_nX = x;
}

inline CArrays MakeArrays(const CJoinCase& c, bool clustered)
{
    CArrays a;
    const auto whole = [&](const Texts& cells, std::vector<HASH_INFO256_Y>& out, Texts& texts) {
        for (size_t i = 0; i < cells.size(); ++i) {
            out.emplace_back();
            FillRecord(out.back(), cells[i], int64_t(i), 0, clustered);
            texts.push_back(cells[i]);
        }
    };
    const auto split = [&](const Texts& cells, std::vector<HASH_INFO256_YX>& out, Texts& texts) {
        for (size_t i = 0; i < cells.size(); ++i) {
            // As the key pass: an empty cell is one key of the empty text (which never
            // matches, but keeps its line with ovJoinIncludeAll1); a cell of separators
            // alone has no key.
            const Texts values = cells[i].empty() ? Texts{u""} : SplitValues(cells[i]);
            for (size_t v = 0; v < values.size(); ++v) {
                out.emplace_back();
                FillRecord(out.back(), values[v], int64_t(i), int32_t(v), clustered);
                texts.push_back(values[v]);
            }
        }
    };
    const auto byHash = [](auto& records, Texts& texts) {
        std::vector<size_t> order(records.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        using Rec = std::decay_t<decltype(records[0])>;
        std::sort(order.begin(), order.end(),
                  [&](size_t l, size_t r) { return CompareHashYX<Rec>()(records[l], records[r]); });
        auto sorted = records;
        Texts sortedTexts;
        for (size_t i = 0; i < order.size(); ++i) {
            sorted[i] = records[order[i]];
            sortedTexts.push_back(texts[order[i]]);
        }
        records = sorted;
        texts = sortedTexts;
    };
    switch (c.kind) {
    case JoinKindEqual:
        whole(c.first, a.y1, a.texts1);
        whole(c.second, a.y2, a.texts2);
        byHash(a.y2, a.texts2);
        break;
    case JoinKindSplitOne:
        whole(c.first, a.y1, a.texts1);
        split(c.second, a.yx2, a.texts2);
        byHash(a.yx2, a.texts2);
        break;
    case JoinKindSplitBoth:
        split(c.first, a.yx1, a.texts1);
        split(c.second, a.yx2, a.texts2);
        byHash(a.yx2, a.texts2);
        break;
    default:
        a.store1 = c.first;
        a.store2 = c.second;
        for (size_t i = 0; i < a.store1.size(); ++i)
            a.t1.push_back({a.store1[i].data(), a.store1[i].size(), int64_t(i)});
        for (size_t i = 0; i < a.store2.size(); ++i)
            a.t2.push_back({a.store2[i].data(), a.store2[i].size(), int64_t(i)});
        SortByLengthString(a.t2.data(), a.t2.data() + a.t2.size());
        break;
    }
    return a;
}

struct CResult {
    ov::HRESULT status = 0;
    JoinPairs pairs;
    std::vector<uint8_t> claimed;
};

// ---- The reference: the rules written out over the texts ------------------------------

/// The candidates of one first key in the kind's order: second lines.
inline std::vector<int64_t> RefCandidates(const CJoinCase& c, const CArrays& a, const std::u16string& t,
                                   const CFuzzyCore& fuzzy)
{
    std::vector<int64_t> out;
    if (!IsText(c.kind)) {
        if (t.empty())
            return out;
        // Records of equal text in the order of the array: by line, then value.
        std::vector<std::pair<int64_t, int32_t>> found;
        for (size_t i = 0; i < a.texts2.size(); ++i)
            if (a.texts2[i] == t) {
                if (c.kind == JoinKindEqual)
                    found.emplace_back(a.y2[i].m_nY, 0);
                else
                    found.emplace_back(a.yx2[i].m_nY, a.yx2[i].m_nX);
            }
        std::sort(found.begin(), found.end());
        for (const auto& f : found)
            out.push_back(f.first);
        return out;
    }
    if (IsFuzzy(c.kind)) {
        const bool matchCase = (c.flags & ovJoinMatchCase) != 0;
        std::u16string u;
        if (!(fuzzy.NeedTreat() && fuzzy.TreatStr(u, t.data(), t.data() + t.size())))
            u = t;
        if (!matchCase && !u.empty())
            ::MakeLowerFast(u.data(), u.data(), long(u.size()));
        for (const LINE_STR_LEN& r : a.t2) {
            CFuzzyFind pattern;
            if (!r.length || !fuzzy.SetFind(&pattern, r.text, int64_t(r.length), matchCase) || u.empty())
                continue;
            bool pass = false;
            if (c.kind == JoinKindFuzzyContain)
                pass = FuzzyCheckLine(fuzzy, u.data(), u.data(), u.data() + u.size(), pattern, nullptr, 0) != nullptr;
            else {
                const int n = FuzzyMatchAt(fuzzy, u.data(), int64_t(u.size()), pattern, false, nullptr);
                pass = c.kind == JoinKindFuzzy ? n == int(u.size()) : n != 0;
            }
            if (pass)
                out.push_back(r.line);
        }
        return out;
    }
    // Exact text kinds: (length, place, array index) of every key that matches.
    struct CHit {
        uint64_t length;
        size_t place;
        size_t index;
        int64_t line;
    };
    std::vector<CHit> hits;
    for (size_t i = 0; i < a.t2.size(); ++i) {
        const std::u16string key(a.t2[i].text, size_t(a.t2[i].length));
        if (key.empty() || key.size() > t.size())
            continue;
        size_t place = std::u16string::npos;
        if (c.kind == JoinKindContain)
            place = t.find(key);
        else if (c.kind == JoinKindStartWith)
            place = t.compare(0, key.size(), key) == 0 ? 0 : std::u16string::npos;
        else
            place = t.compare(t.size() - key.size(), key.size(), key) == 0 ? 0 : std::u16string::npos;
        if (place != std::u16string::npos)
            hits.push_back({key.size(), place, i, a.t2[i].line});
    }
    std::sort(hits.begin(), hits.end(), [](const CHit& l, const CHit& r) {
        return std::tie(l.length, l.place, l.index) < std::tie(r.length, r.place, r.index);
    });
    for (const CHit& h : hits)
        out.push_back(h.line);
    return out;
}

/// The pairs one task over every first key makes, in first-key order, with one claimed map.
inline CResult Reference(const CJoinCase& c, const CArrays& a, const CFuzzyCore& fuzzy, JoinPairs pairs = {})
{
    CResult r;
    r.pairs = std::move(pairs);
    r.claimed.assign(c.second.size(), 0);
    const uint32_t f = c.flags;
    const bool u1 = f & ovJoinUniqueKey1, u2 = f & ovJoinUniqueKey2, all1 = f & ovJoinIncludeAll1;
    const bool text = IsText(c.kind);
    std::vector<std::pair<int64_t, std::u16string>> keys;  // (line, text) in first-key order
    if (c.kind == JoinKindSplitBoth) {
        for (size_t i = 0; i < a.yx1.size(); ++i)
            keys.emplace_back(a.yx1[i].m_nY, a.texts1[i]);
    } else {
        for (size_t i = 0; i < c.first.size(); ++i)
            keys.emplace_back(int64_t(i), c.first[i]);
    }
    for (const auto& [line, t] : keys) {
        std::vector<int64_t> cand = RefCandidates(c, a, t, fuzzy);
        bool any = false;
        const auto take = [&](int64_t m) {
            r.pairs.emplace_back(line, m);
            r.claimed[size_t(m)] = 1;
            any = true;
        };
        if (!u1) {
            if (u2 && cand.size() > 1)
                cand.resize(1);
            for (int64_t m : cand)
                take(m);
        } else if (text && u2) {  // first mode, claiming
            if (!cand.empty()) {
                if (r.claimed[size_t(cand[0])])
                    continue;  // nothing at all
                take(cand[0]);
            }
        } else if (text || u2) {  // one pair: the first candidate not claimed
            for (int64_t m : cand)
                if (!r.claimed[size_t(m)]) {
                    take(m);
                    break;
                }
        } else {  // hashed: every candidate not claimed
            for (int64_t m : cand)
                if (!r.claimed[size_t(m)])
                    take(m);
        }
        if (!any && all1)
            r.pairs.emplace_back(line, -1);
    }
    if (!(f & (ovJoinUniqueKey1 | ovJoinIncludeAll2)))
        r.claimed.clear();
    return r;
}

inline std::string Describe(const CJoinCase& c)
{
    std::string s = "kind " + std::to_string(c.kind) + " flags " + std::to_string(c.flags) + "\nfirst:";
    const auto put = [&](const Texts& texts) {
        for (const auto& t : texts) {
            s += " \"";
            for (char16_t u : t)
                s += u < 0x80 ? char(u) : '?';
            s += '"';
        }
    };
    put(c.first);
    s += "\nsecond:";
    put(c.second);
    return s;
}

/// Whether a column list writes whole lines: every column of the documents in order
/// (`named` of them, the first document's `c1` first), each written, none combined, and
/// nothing written after them; an empty list too.
inline bool WritesWholeLines(const std::vector<CSortInfo>& columns, int64_t named, int64_t c1)
{
    if (columns.empty())
        return true;
    if (columns.size() < size_t(named))
        return false;
    bool whole = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const CSortInfo& e = columns[i];
        if (int64_t(i) >= named) {
            whole = whole && !(e.m_dwFlags & JoinColumnOutput);
            continue;
        }
        const bool second = int64_t(i) >= c1;
        whole = whole && e.m_nColumn == (second ? int64_t(i) - c1 : int64_t(i)) && (e.m_dwFlags & JoinColumnOutput) &&
                ((e.m_dwFlags & JoinColumnSecond) != 0) == second &&
                !(e.m_dwFlags & (JoinColumnCombine | JoinColumnCoalesce));
    }
    return whole;
}

/// Which columns of a list are members of a concatenated group: a combined column that
/// does not coalesce, and the column before it.
inline std::vector<bool> ConcatenatedMembers(const std::vector<CSortInfo>& columns)
{
    std::vector<bool> group(columns.size(), false);
    for (size_t i = 0; columns.size() > 1 && i < columns.size(); ++i)
        if ((columns[i].m_dwFlags & JoinColumnCombine) && !(columns[i].m_dwFlags & JoinColumnCoalesce)) {
            group[i] = true;
            if (i > 0)
                group[i - 1] = true;
        }
    return group;
}

}  // namespace join_reference
