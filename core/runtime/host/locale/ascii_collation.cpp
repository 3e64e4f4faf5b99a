// The ASCII collation tables, the table comparison that answers ASCII text in
// English without the collator, and the binary sort keys built from them.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/collation_core.h"
#include "core/runtime/host/locale/detail/icu_locale.h"

#include <cerrno>

namespace ov {

using namespace locale_detail;

namespace locale_detail {

namespace {

// ASCII punctuation in the order it sorts among itself.
constexpr char Ranked[] = "'- !\"#$%&()*,./:;?@[]^_`{|}~\\+<=>";

// "en" alone or with a region (two letters or three digits), any case.
bool IsPlainEnglish(const char16_t* name)
{
    if (!IsLanguage(name, 'e', 'n'))
        return false;
    if (name[2] == 0)
        return true;
    const char16_t* region = name + 3;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (letter(region[0]) && letter(region[1]) && region[2] == 0)
        return true;
    return digit(region[0]) && digit(region[1]) && digit(region[2]) && region[3] == 0;
}

// The system locale is read once: the tables' choice and the collators of
// the empty name must stay one order for the life of the process.
const std::u16string& SystemCollationTag()
{
    static const std::u16string tag = [] {
        std::string ascii = SystemLocaleTag();
        return std::u16string(ascii.begin(), ascii.end());
    }();
    return tag;
}

}  // namespace

char16_t RankedPunctuation(int rank)
{
    return rank >= 0 && rank < int(sizeof Ranked) - 1 ? char16_t(Ranked[rank]) : 0;
}

std::string CollationLocaleId(const char16_t* localeName)
{
    if (!localeName || !localeName[0]) {
        static const std::string id = IcuLocaleId(SystemCollationTag().c_str());
        return id;
    }
    return IcuLocaleId(localeName);
}

bool AsciiTablesApply(const char16_t* localeName)
{
    if (!localeName || !localeName[0]) {
        static const bool english = IsPlainEnglish(SystemCollationTag().c_str());
        return english;
    }
    return IsPlainEnglish(localeName);
}

namespace {

CAsciiTables g_AsciiTables;

int8_t Sign(int r) { return int8_t(r < 0 ? -1 : r > 0 ? 1 : 0); }

bool IsWordChar(char16_t c) { return c == u'-' || c == u'\''; }

void FillAsciiOrder(const CAsciiTables& t, bool stringSort, bool ignoreCase, CAsciiOrder& o);

void BuildAsciiCollationTables(CAsciiTables& t)
{
    static const char16_t English[] = u"en-US";
    t = {};
    for (char16_t c = 1; c < 0x7F; ++c)
        t.abSignificant[c] = CompareLocaleCore(English, 0, &c, 1, nullptr, 0) > 0;
    for (char16_t a = 1; a < 0x7F; ++a) {
        for (char16_t b = 1; b < 0x7F; ++b) {
            if (!t.abSignificant[a] || !t.abSignificant[b])
                continue;
            t.aPrimaryCmp[a][b] = Sign(CompareLocaleCore(English, ovSortIgnoreCase, &a, 1, &b, 1));
            t.aCaseCmp[a][b] = Sign(CompareLocaleCore(English, 0, &a, 1, &b, 1));
        }
    }
    for (int c = 1; c < 0x7F; ++c) {
        if (!t.abSignificant[c])
            continue;
        int below = 0, caseBelow = 0;
        for (int d = 1; d < 0x7F; ++d) {
            if (!t.abSignificant[d])
                continue;
            below += t.aPrimaryCmp[d][c] < 0;
            caseBelow += t.aPrimaryCmp[d][c] == 0 && t.aCaseCmp[d][c] < 0;
        }
        t.abPrimaryWeight[c] = uint8_t(2 + below);
        t.abCaseWeight[c] = uint8_t(2 + caseBelow);
    }
    for (int stringSort = 0; stringSort < 2; ++stringSort)
        for (int ignoreCase = 0; ignoreCase < 2; ++ignoreCase)
            FillAsciiOrder(t, stringSort, ignoreCase, t.order[stringSort][ignoreCase]);
}

// Word sort sets hyphens and apostrophes aside: there they neither decide nor
// may be walked over.
void FillAsciiOrder(const CAsciiTables& t, bool stringSort, bool ignoreCase, CAsciiOrder& o)
{
    for (int a = 0; a < 128; ++a) {
        const bool aside = !stringSort && IsWordChar(char16_t(a));
        o.abPass[a] = t.abSignificant[a] && !aside;
        for (int b = 0; b < 128; ++b) {
            const bool bAside = !stringSort && IsWordChar(char16_t(b));
            const bool decides = a != b && o.abPass[a] && t.abSignificant[b] && !bAside;
            o.aOrder[a][b] = decides ? t.aPrimaryCmp[a][b] : 0;
            o.aCase[a][b] = decides && !ignoreCase && t.aPrimaryCmp[a][b] == 0 ? t.aCaseCmp[a][b] : 0;
        }
    }
}

bool IsSignificant(const CAsciiTables& t, char16_t c) { return c < 0x80 && t.abSignificant[c]; }

// When one text is used up, the other sorts after it if all it has left is
// significant ASCII (word characters skipped when they are set aside).
int CompareRemainder(const CAsciiTables& t, const char16_t* rest, int n, bool skipWordChars, int result)
{
    for (int i = 0; n >= 0 ? i < n : rest[i] != 0; ++i)
        if (!(skipWordChars && IsWordChar(rest[i])) && !IsSignificant(t, rest[i]))
            return GiveUp;
    return result;
}

// A negative length means up to the NUL: the texts are walked once, never
// measured first.
inline bool AtEnd(const char16_t* text, int length, int i)
{
    return length >= 0 ? i >= length : text[i] == 0;
}

}  // namespace

const CAsciiTables& AsciiTables()
{
    static const CAsciiTables& tables = [] () -> const CAsciiTables& {
        BuildAsciiCollationTables(g_AsciiTables);
        return g_AsciiTables;
    }();
    return tables;
}

int AsciiTableCompare(uint32_t flags, const char16_t* text1, int length1, const char16_t* text2, int length2,
                      bool skipWordChars)
{
    const CAsciiTables& t = AsciiTables();
    bool ignoreCase = flags & ovSortIgnoreCase;
    int caseResult = 0;
    bool skipped = false;
    int i = 0, j = 0;
    for (;;) {
        if (skipWordChars) {
            for (; !AtEnd(text1, length1, i) && IsWordChar(text1[i]); ++i)
                skipped = true;
            for (; !AtEnd(text2, length2, j) && IsWordChar(text2[j]); ++j)
                skipped = true;
        }
        const bool end1 = AtEnd(text1, length1, i), end2 = AtEnd(text2, length2, j);
        if (end1 && end2)
            return caseResult ? caseResult : skipped ? GiveUp : 0;
        if (end1)
            return CompareRemainder(t, text2 + j, length2 < 0 ? -1 : length2 - j, skipWordChars, -1);
        if (end2)
            return CompareRemainder(t, text1 + i, length1 < 0 ? -1 : length1 - i, skipWordChars, 1);
        char16_t a = text1[i++], b = text2[j++];
        if (!IsSignificant(t, a) || !IsSignificant(t, b))
            return GiveUp;
        if (a == b)
            continue;
        if (int p = t.aPrimaryCmp[a][b])
            return p;
        if (!caseResult && !ignoreCase)
            caseResult = t.aCaseCmp[a][b];
    }
}

}  // namespace locale_detail

namespace {

struct CKeyShape {
    int length;  // key bytes
    int wordChars;  // hyphens and apostrophes set aside (word sort)
};

// Whether a key can be made, and its length.
bool MeasureSortKey(uint32_t flags, const char16_t* text, int length, CKeyShape& shape)
{
    const CAsciiTables& t = AsciiTables();
    bool wordSort = !(flags & ovSortStringSort);
    int d = 0;
    for (int i = 0; i < length; ++i) {
        if (!IsSignificant(t, text[i]))
            return false;
        if (wordSort && IsWordChar(text[i])) {
            // Positions are keyed as 255 minus the index: past 253 they
            // would no longer differ (the caller compares directly).
            if (i > 253)
                return false;
            ++d;
        }
    }
    if (d > 125)
        return false;
    shape = {2 * length + 2 + (d ? 1 : 0), d};
    return true;
}

void WriteSortKey(const char16_t* text, int length, bool wordSort, int wordChars, uint8_t* key)
{
    const CAsciiTables& t = AsciiTables();
    auto setAside = [&](char16_t c) { return wordSort && IsWordChar(c); };
    for (int i = 0; i < length; ++i)
        if (!setAside(text[i]))
            *key++ = t.abPrimaryWeight[text[i]];
    *key++ = 1;
    for (int i = 0; i < length; ++i)
        if (!setAside(text[i]))
            *key++ = t.abCaseWeight[text[i]];
    if (wordChars) {
        *key++ = uint8_t(wordChars + 2);
        for (int i = 0; i < length; ++i) {
            if (!setAside(text[i]))
                continue;
            *key++ = uint8_t(255 - i);
            *key++ = text[i] == u'-' ? 3 : 2;
        }
    }
    *key = 0;
}

}  // namespace

const CAsciiOrder* LocaleAsciiOrder(const char16_t* localeName, uint32_t flags)
{
    if ((flags & (ovSortIgnoreSymbols | ovSortDigitsAsNumbers | ovSortIgnoreKanaType)) ||
        !AsciiTablesApply(localeName))
        return nullptr;
    const CAsciiTables& t = AsciiTables();
    return &t.order[(flags & ovSortStringSort) ? 1 : 0][(flags & ovSortIgnoreCase) ? 1 : 0];
}

int GetSortKey(const char16_t* localeName, uint32_t flags, const char16_t* text, int length, uint8_t* buffer,
               int size)
{
    length = TextLength(text, length);
    CKeyShape shape{};
    // Ignoring symbols would need keys without punctuation; those texts are
    // compared with the collator instead.
    if ((flags & (ovSortIgnoreCase | ovSortDigitsAsNumbers | ovSortIgnoreSymbols)) ||
        !AsciiTablesApply(localeName) || !MeasureSortKey(flags, text, length, shape)) {
        errno = EILSEQ;
        return 0;
    }
    if (!buffer || size == 0)
        return shape.length;
    if (size < shape.length) {
        errno = ERANGE;
        return 0;
    }
    WriteSortKey(text, length, !(flags & ovSortStringSort), shape.wordChars, buffer);
    return shape.length;
}

}  // namespace ov
