// Generates core/runtime/host/width/full_half_rows.h: the 202 built-in rows of the width
// conversion, from the decompositions of the ICU library (built against ICU 72).
//
//   g++ -std=c++20 -O1 tools/gen_full_half.cpp $(pkg-config --cflags --libs icu-uc) -o /tmp/gen
//   /tmp/gen > core/runtime/host/width/full_half_rows.h
//
// Rows 0 to 199, ascending by the full-width character:
// - every character of the Halfwidth and Fullwidth Forms block whose compatibility
//   decomposition is one character (U+FF01 to U+FF5E and U+FFE0 to U+FFE6 are the full-width
//   side, U+FF61 to U+FF9D and U+FFE8 to U+FFEE the half-width side), the two half-width
//   sound marks (which decompose to combining marks) left out;
// - the ideographic space against its decomposition, the space;
// - the spacing sound marks U+309B and U+309C against U+FF9E and U+FF9F;
// - every katakana of U+30A1 to U+30FA without a half-width form of its own whose canonical
//   decomposition is a letter with one and U+3099 or U+309A: that form and U+FF9E or U+FF9F.
// Rows 200 and 201: U+2019 against U+0027 and U+201D against U+0022, the alternates of the
// apostrophe and quotation options.

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

struct CRow {
    UChar32 full, half, mark;
    int nClass, kind;
};

/// The one-character raw decomposition of c under norm, or -1.
UChar32 RawSingle(const UNormalizer2* norm, UChar32 c)
{
    UChar buffer[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = unorm2_getRawDecomposition(norm, c, buffer, 8, &status);
    if (U_FAILURE(status) || n != 1)
        return -1;
    return buffer[0];
}

/// The kind of a row: 1 space, 2 symbol, 3 alphanumeric, 4 katakana, 5 kana punctuation.
int KindOf(UChar32 full)
{
    if (full == 0x3000)
        return 1;
    if (full == 0x3001 || full == 0x3002 || full == 0x300C || full == 0x300D || full == 0x30FB)
        return 5;
    if (full == 0x309B || full == 0x309C || (full >= 0x30A1 && full <= 0x30FA) || full == 0x30FC)
        return 4;
    if (full >= 0xFF01 && full <= 0xFF5E) {
        const UChar32 ascii = full - 0xFEE0;
        const bool alnum = (ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z') ||
                           (ascii >= 'a' && ascii <= 'z') || ascii == '_';
        return alnum ? 3 : 2;
    }
    return 2;
}

constexpr int ClassOfKind[] = {0, 6, 7, 8, 10, 12};

void Fail(const char* what)
{
    std::fprintf(stderr, "gen_full_half: %s\n", what);
    std::exit(1);
}

}  // namespace

int main()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        Fail("no normalizer");

    std::vector<CRow> rows;
    std::map<UChar32, UChar32> halfOf;  // katakana letter -> its half-width form
    for (UChar32 c = 0xFF01; c <= 0xFFEE; ++c) {
        if (c == 0xFF9E || c == 0xFF9F)
            continue;
        const bool fullSide = (c >= 0xFF01 && c <= 0xFF5E) || (c >= 0xFFE0 && c <= 0xFFE6);
        const bool halfSide = (c >= 0xFF61 && c <= 0xFF9D) || (c >= 0xFFE8 && c <= 0xFFEE);
        if (!fullSide && !halfSide)
            continue;
        const UChar32 d = RawSingle(nfkc, c);
        if (d < 0)
            continue;
        if (fullSide) {
            rows.push_back({c, d, 0, 0, 0});
        } else {
            rows.push_back({d, c, 0, 0, 0});
            halfOf[d] = c;
        }
    }
    const UChar32 space = RawSingle(nfkc, 0x3000);
    if (space != 0x20)
        Fail("the ideographic space does not decompose to the space");
    rows.push_back({0x3000, space, 0, 0, 0});
    rows.push_back({0x309B, 0xFF9E, 0, 0, 0});
    rows.push_back({0x309C, 0xFF9F, 0, 0, 0});
    int marked = 0;
    for (UChar32 k = 0x30A1; k <= 0x30FA; ++k) {
        if (halfOf.count(k))
            continue;
        UChar buffer[8];
        UErrorCode s = U_ZERO_ERROR;
        const int32_t n = unorm2_getRawDecomposition(nfc, k, buffer, 8, &s);
        if (U_FAILURE(s) || n != 2 || (buffer[1] != 0x3099 && buffer[1] != 0x309A))
            continue;
        const auto base = halfOf.find(buffer[0]);
        if (base == halfOf.end())
            continue;  // the small wa, wi, we, ka, ke and vi, ve: no half-width form
        rows.push_back({k, base->second, buffer[1] == 0x3099 ? 0xFF9E : 0xFF9F, 0, 0});
        ++marked;
    }
    std::sort(rows.begin(), rows.end(), [](const CRow& a, const CRow& b) { return a.full < b.full; });
    if (rows.size() != 200 || marked != 28)
        Fail("expected 200 rows, 28 with a mark");
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].full == rows[i].full)
            Fail("two rows of one full-width character");
    rows.push_back({0x2019, 0x0027, 0, 0, 0});
    rows.push_back({0x201D, 0x0022, 0, 0, 0});
    for (CRow& r : rows) {
        r.kind = KindOf(r.full);
        r.nClass = ClassOfKind[r.kind];
    }
    rows[200].kind = rows[201].kind = 2;
    rows[200].nClass = rows[201].nClass = 7;

    std::printf("#pragma once\n// Generated by tools/gen_full_half.cpp from the ICU %s decompositions. Do not edit.\n\n",
                U_ICU_VERSION);
    std::printf("#include \"core/runtime/host/width/full_half.h\"\n\n");
    std::printf("inline constexpr FULL_HALF_ITEM aFullHalf[FullHalfRows] = {\n");
    for (size_t i = 0; i < rows.size(); ++i)
        std::printf("    {0x%04X, 0x%04X, 0x%04X, %2d, %d, %3zu},\n", unsigned(rows[i].full), unsigned(rows[i].half),
                    unsigned(rows[i].mark), rows[i].nClass, rows[i].kind, i);
    std::printf("};\n");
    return 0;
}
