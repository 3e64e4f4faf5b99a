#pragma once
// A direct reading of the width tables' rules for the model checks: the pairs that take part
// for a flags word (read from the built-in rows, the kinds and the options, not from a
// prepared table) and the two conversions of a text by them, by linear search.

#include "app/csv/full_half.h"
#include "core/runtime/host/width/full_half_rows.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace full_half_ref {

/// The pairs taking part, read from the rows, the kinds and the options directly.
inline std::set<int> ReferenceRows(uint32_t flags, const std::set<int>& custom)
{
    const bool apostrophe = flags & FullHalfApostrophe, quotation = flags & FullHalfQuotation;
    std::set<int> rows;
    if (flags & FullHalfCustom) {
        if (custom.empty()) {
            for (int r = 0; r < FullHalfRows; ++r)
                rows.insert(r);
            if (apostrophe)
                rows.erase(105);
            if (quotation)
                rows.erase(100);
        } else {
            rows = custom;
        }
        // The options swap the full-width ASCII pair for the curly one.
        if (apostrophe && rows.count(105)) {
            rows.erase(105);
            rows.insert(200);
        }
        if (!apostrophe)
            rows.erase(200);
        if (quotation && rows.count(100)) {
            rows.erase(100);
            rows.insert(201);
        }
        if (!quotation)
            rows.erase(201);
        if ((flags & FullHalfConversionMask) == FullHalfToHalf) {
            if (flags & FullHalfYen)
                rows.erase(198);
            if (flags & FullHalfWon)
                rows.erase(199);
        }
        return rows;
    }
    const bool allKinds = (flags & FullHalfAllKinds) == FullHalfAllKinds;
    for (int r = 0; r < FullHalfRows; ++r) {
        const uint32_t bit = OVFullHalfKindBit(aFullHalf[r].nKind);
        if (!allKinds && !(flags & bit))
            continue;
        if (r == 105 && apostrophe)
            continue;
        if (r == 100 && quotation)
            continue;
        // Every kind keeps the curly pairs' lists; some kinds take them by the options.
        if (!allKinds && ((r == 200 && !apostrophe) || (r == 201 && !quotation)))
            continue;
        rows.insert(r);
    }
    return rows;
}

inline char16_t HalfOf(int row, uint32_t flags)
{
    if (row == 198 && (flags & FullHalfYen))
        return u'\\';
    if (row == 199 && (flags & FullHalfWon))
        return u'\\';
    return aFullHalf[row].wHalf;
}

inline std::u16string ReferenceToHalf(const std::set<int>& rows, uint32_t flags, std::u16string_view text)
{
    std::u16string out;
    for (const char16_t c : text) {
        if (c >= 0xFF01 && c <= 0xFF5E && rows.count(99 + (c - 0xFF01))) {
            out.push_back(c == 0xFF3C && (flags & (FullHalfYen | FullHalfWon)) ? c : char16_t(c - 0xFEE0));
            continue;
        }
        bool found = false;
        for (const int r : rows)
            if ((r < 99 || r > 192) && aFullHalf[r].wFull == c) {
                out.push_back(HalfOf(r, flags));
                if (aFullHalf[r].wMark)
                    out.push_back(aFullHalf[r].wMark);
                found = true;
                break;
            }
        if (!found)
            out.push_back(c);
    }
    return out;
}

inline std::u16string ReferenceToFull(const std::set<int>& rows, uint32_t flags, std::u16string_view text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (i + 1 < text.size() && (text[i + 1] == 0xFF9E || text[i + 1] == 0xFF9F)) {
            bool joined = false;
            for (const int r : rows)
                if ((r < 99 || r > 192) && aFullHalf[r].wHalf == c && aFullHalf[r].wMark == text[i + 1]) {
                    out.push_back(aFullHalf[r].wFull);
                    joined = true;
                    break;
                }
            if (joined) {
                ++i;
                continue;
            }
        }
        if (c >= 0x21 && c <= 0x7E && rows.count(99 + (c - 0x21))) {
            out.push_back(c != u'\\' ? char16_t(c + 0xFEE0)
                          : (flags & FullHalfYen) ? u'\uFFE5'
                          : (flags & FullHalfWon) ? u'\uFFE6'
                                                  : u'\uFF3C');
            continue;
        }
        char16_t full = c;
        for (const int r : rows)
            if ((r < 99 || r > 192) && !aFullHalf[r].wMark && aFullHalf[r].wHalf == c) {
                full = aFullHalf[r].wFull;
                break;
            }
        out.push_back(full);
    }
    return out;
}

}  // namespace full_half_ref
