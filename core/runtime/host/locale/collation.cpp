// Locale comparison: the ASCII fast path, the word-sort split, the kana step
// and the general comparison through ICU collators, which all keep one order.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/collation_core.h"
#include "core/runtime/host/locale/detail/icu_locale.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ov {

using namespace locale_detail;

namespace {

// How the option bits map onto an ICU collator. ICU has no attribute for a
// few combinations; the text is then folded before it is compared.
//
//   ignore case | ignore non-space | ignore width | strength  | case level | text folded first
//   ------------+------------------+--------------+-----------+------------+----------------------
//        -      |        -         |      -       | tertiary  |    off     | -
//        x      |        -         |      -       | tertiary  |    off     | case folded
//        -      |        x         |      -       | tertiary  |    off     | non-spacing marks removed
//        x      |        x         |      -       | tertiary  |    off     | both of the above
//        -      |        -         |      x       | secondary |    on      | -
//        x      |        -         |      x       | secondary |    off     | -
//        -      |        x         |      x       | primary   |    on      | -
//        x      |        x         |      x       | primary   |    off     | -
//
//   digits as numbers -> numeric collation on
//   ignore symbols    -> alternate handling shifted, variable top at currency
//                        (white space, punctuation and symbols ignored)
//   ignore kana type  -> katakana folded to hiragana first (no ICU attribute)
//   string sort       -> handled before the collator (word-sort split)
//   always            -> normalization mode on (canonical equivalents equal)
//
// Hiragana is turned into katakana in the copies the collator sees; a kana
// type difference then decides only after everything else (last pass).
constexpr uint32_t AttrStrengthMask = 0x3;  // 0 primary, 1 secondary, 2 tertiary
constexpr uint32_t AttrCaseLevel = 0x4;
constexpr uint32_t AttrNumeric = 0x8;
constexpr uint32_t AttrShifted = 0x10;

struct CFoldAndAttrs {
    uint32_t attrs;
    bool foldCase;
    bool stripMarks;
};

CFoldAndAttrs MapFlags(uint32_t flags)
{
    bool noCase = flags & ovSortIgnoreCase, noMarks = flags & ovSortIgnoreNonSpace;
    CFoldAndAttrs m{2, false, false};
    if (flags & ovSortIgnoreWidth) {
        m.attrs = noMarks ? 0 : 1;
        if (!noCase)
            m.attrs |= AttrCaseLevel;
    } else {
        m.foldCase = noCase;
        m.stripMarks = noMarks;
    }
    if (flags & ovSortDigitsAsNumbers)
        m.attrs |= AttrNumeric;
    if (flags & ovSortIgnoreSymbols)
        m.attrs |= AttrShifted;
    return m;
}

// The ranked ASCII punctuation as tailoring rules: apostrophe and hyphen just
// before the space, the others in rank order right after it. Every collator
// carries them, so the ranks hold wherever the characters meet (also next to
// ignorable or non-ASCII units) and the ASCII tables built from the collator
// agree with it.
std::u16string PunctuationRules()
{
    std::u16string rules = u"&[before 1]' '";
    for (int rank = 0; char16_t c = RankedPunctuation(rank); ++rank) {
        if (c == u' ') {
            rules += u"&' '";
        } else if (c == u'\'') {
            rules += u"<''";
        } else {
            rules += {u'<', u'\'', c, u'\''};
        }
    }
    return rules;
}

// The locale's own tailoring plus the punctuation rules, built once per
// locale for the process (building from rules is slow for large tailorings);
// threads take clones. Null when ICU has no collator for the locale.
const UCollator* TailoredCollator(const std::string& localeId)
{
    // Kept for the life of the process (threads may still clone at exit).
    static std::mutex lock;
    static auto& built = *new std::vector<std::pair<std::string, UCollator*>>();
    std::lock_guard guard(lock);
    for (const auto& [id, coll] : built)
        if (id == localeId)
            return coll;
    UErrorCode err = U_ZERO_ERROR;
    UCollator* plain = ucol_open(localeId.c_str(), &err);
    if (U_FAILURE(err))
        return nullptr;
    int32_t length = 0;
    const UChar* own = ucol_getRules(plain, &length);
    std::u16string rules(reinterpret_cast<const char16_t*>(own), size_t(length));
    rules += PunctuationRules();
    UParseError where;
    err = U_ZERO_ERROR;
    UCollator* tailored = ucol_openRules(reinterpret_cast<const UChar*>(rules.data()), int32_t(rules.size()),
                                         UCOL_DEFAULT, UCOL_DEFAULT, &where, &err);
    // A tailoring ICU cannot rebuild keeps the locale's plain order.
    if (U_SUCCESS(err)) {
        ucol_close(plain);
        plain = tailored;
    }
    built.emplace_back(localeId, plain);
    return plain;
}

UCollator* OpenCollator(const std::string& localeId, uint32_t attrs)
{
    const UCollator* base = TailoredCollator(localeId);
    if (!base)
        return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_clone(base, &err);
    if (U_FAILURE(err))
        return nullptr;
    static const UColAttributeValue Strengths[] = {UCOL_PRIMARY, UCOL_SECONDARY, UCOL_TERTIARY, UCOL_TERTIARY};
    ucol_setAttribute(coll, UCOL_STRENGTH, Strengths[attrs & AttrStrengthMask], &err);
    ucol_setAttribute(coll, UCOL_CASE_LEVEL, attrs & AttrCaseLevel ? UCOL_ON : UCOL_OFF, &err);
    ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, attrs & AttrNumeric ? UCOL_ON : UCOL_OFF, &err);
    ucol_setAttribute(coll, UCOL_NORMALIZATION_MODE, UCOL_ON, &err);
    if (attrs & AttrShifted) {
        ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &err);
        ucol_setMaxVariable(coll, UCOL_REORDER_CODE_CURRENCY, &err);
    }
    if (U_FAILURE(err)) {
        ucol_close(coll);
        return nullptr;
    }
    return coll;
}

// Collators are not safe to share: each thread keeps its own few, keyed by
// the locale name as given and the attribute set.
class CCollatorCache {
public:
    ~CCollatorCache()
    {
        for (auto& e : m_entries)
            ucol_close(e.coll);
    }
    UCollator* Get(const char16_t* localeName, uint32_t attrs)
    {
        std::u16string_view name = localeName ? std::u16string_view(localeName) : std::u16string_view();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].attrs == attrs && m_entries[i].name == name) {
                if (i != 0)
                    std::swap(m_entries[i], m_entries[0]);
                return m_entries[0].coll;
            }
        }
        UCollator* coll = OpenCollator(CollationLocaleId(localeName), attrs);
        if (!coll)
            return nullptr;
        if (m_entries.size() == MaxEntries) {
            ucol_close(m_entries.back().coll);
            m_entries.pop_back();
        }
        m_entries.insert(m_entries.begin(), CEntry{std::u16string(name), attrs, coll});
        return coll;
    }

private:
    static constexpr size_t MaxEntries = 8;
    struct CEntry {
        std::u16string name;
        uint32_t attrs;
        UCollator* coll;
    };
    std::vector<CEntry> m_entries;
};

// Scratch strings of one thread, reused across comparisons.
struct CThreadScratch {
    CCollatorCache collators;
    std::u16string copy[2];
    std::u16string work[2];
    std::vector<int> wordChars[2];
    std::vector<uint8_t> key[2];
};

CThreadScratch& Scratch()
{
    thread_local CThreadScratch scratch;
    return scratch;
}

bool IsHiragana(char16_t c) { return c >= 0x3041 && c <= 0x3096; }
bool IsKatakana(char16_t c) { return c >= 0x30A1 && c <= 0x30F6; }
bool IsHalfWidthKatakana(char16_t c) { return c >= 0xFF66 && c <= 0xFF9D; }

void FoldCase(std::u16string& s, std::u16string& work)
{
    UErrorCode err = U_ZERO_ERROR;
    work.resize(s.size() * 3 + 1);
    int32_t n = u_strFoldCase(work.data(), int32_t(work.size()), s.data(), int32_t(s.size()),
                              U_FOLD_CASE_DEFAULT, &err);
    if (U_SUCCESS(err)) {
        work.resize(size_t(n));
        s.swap(work);
    }
}

void StripMarks(std::u16string& s, std::u16string& work)
{
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    work.resize(s.size() * 4 + 1);
    int32_t n = unorm2_normalize(nfd, s.data(), int32_t(s.size()), work.data(), int32_t(work.size()), &err);
    if (U_FAILURE(err))
        return;
    s.clear();
    for (int32_t i = 0; i < n; ++i)
        if (u_charType(work[size_t(i)]) != U_NON_SPACING_MARK)
            s.push_back(work[size_t(i)]);
}

void PrepareCopy(std::u16string& copy, std::u16string& work, const char16_t* text, int length,
                 const CFoldAndAttrs& m)
{
    copy.assign(text, size_t(length));
    for (char16_t& c : copy)
        if (IsHiragana(c))
            c = char16_t(c + 0x60);
    if (m.foldCase)
        FoldCase(copy, work);
    if (m.stripMarks)
        StripMarks(copy, work);
}

// Kana type of the kana units only: hiragana 1, katakana 0.
int CompareKanaType(const char16_t* text1, int length1, const char16_t* text2, int length2)
{
    auto next = [](const char16_t* s, int n, int& i) {
        for (; i < n; ++i) {
            if (IsHiragana(s[i]))
                return i++, 1;
            if (IsKatakana(s[i]) || IsHalfWidthKatakana(s[i]))
                return i++, 0;
        }
        return -1;
    };
    int i = 0, j = 0;
    for (;;) {
        int a = next(text1, length1, i), b = next(text2, length2, j);
        if (a != b)
            return a < b ? -1 : 1;
        if (a < 0)
            return 0;
    }
}

// ICU's direct comparison skips a shared prefix; it can then lose the context
// the rest depends on. With symbols ignored (shifted), a mark after an ignored
// symbol, behind a zero-width unit, is weighed in one pair and ignored in
// another. With digits as numbers, a prefix that ends inside a number is
// backed up over only for some digit scripts: after a shared full-width or
// Arabic-Indic digit the rest is weighed digit by digit. Either breaks
// transitivity. Sort keys are weighed whole, so their byte order is one order
// for every script; they cost more, so they are made only when that can
// happen (shifted or numeric, and a shared first unit).
const uint8_t* SortKeyOf(const UCollator* coll, const std::u16string& text, std::vector<uint8_t>& key,
                         int32_t& length)
{
    if (key.size() < 64)
        key.resize(64);
    for (;;) {
        length = ucol_getSortKey(coll, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()),
                                 key.data(), int32_t(key.size()));
        if (length <= int32_t(key.size()))
            return key.data();
        key.resize(size_t(length));
    }
}

int CompareCopies(const UCollator* coll, CThreadScratch& s)
{
    const std::u16string &a = s.copy[0], &b = s.copy[1];
    UErrorCode err = U_ZERO_ERROR;
    const bool shifted = ucol_getAttribute(coll, UCOL_ALTERNATE_HANDLING, &err) == UCOL_SHIFTED;
    const bool numeric = ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &err) == UCOL_ON;
    if (!(shifted || numeric) || a.empty() || b.empty() || a[0] != b[0]) {
        UCollationResult r = ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                          reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    int32_t n1 = 0, n2 = 0;
    const uint8_t* k1 = SortKeyOf(coll, a, s.key[0], n1);
    const uint8_t* k2 = SortKeyOf(coll, b, s.key[1], n2);
    int r = std::memcmp(k1, k2, size_t(n1 < n2 ? n1 : n2));
    if (r == 0)
        r = n1 - n2;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace

namespace locale_detail {

int CompareLocaleCore(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                      const char16_t* text2, int length2)
{
    CThreadScratch& s = Scratch();
    CFoldAndAttrs m = MapFlags(flags);
    UCollator* coll = s.collators.Get(localeName, m.attrs);
    if (!coll) {
        errno = ENOMEM;
        return -2;
    }
    PrepareCopy(s.copy[0], s.work[0], text1, length1, m);
    PrepareCopy(s.copy[1], s.work[1], text2, length2, m);
    if (int r = CompareCopies(coll, s))
        return r;
    if (flags & ovSortIgnoreKanaType)
        return 0;
    return CompareKanaType(text1, length1, text2, length2);
}

}  // namespace locale_detail

namespace {

bool IsWordChar(char16_t c) { return c == u'-' || c == u'\''; }

bool HasWordChar(const char16_t* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (IsWordChar(text[i]))
            return true;
    return false;
}

// Word sort: hyphens and apostrophes are set aside; the rest is compared as
// a string sort, and only then the lists of (position, character) pairs.
int CompareWordSort(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                    const char16_t* text2, int length2)
{
    // The recursive comparison below reuses the thread's scratch strings, so
    // this step keeps its own.
    std::u16string rest[2];
    std::vector<int> marks[2];
    const char16_t* texts[2] = {text1, text2};
    int lengths[2] = {length1, length2};
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < lengths[k]; ++i) {
            char16_t c = texts[k][i];
            if (IsWordChar(c)) {
                marks[k].push_back(i);
                marks[k].push_back(c);
            } else {
                rest[k].push_back(c);
            }
        }
    }
    int r = CompareLocale(localeName, flags | ovSortStringSort, rest[0].data(), int(rest[0].size()),
                          rest[1].data(), int(rest[1].size()));
    if (r != 0)
        return r;
    if (marks[0].size() != marks[1].size())
        return marks[0].size() < marks[1].size() ? -1 : 1;
    for (size_t i = 0; i < marks[0].size(); ++i) {
        int a = marks[0][i], b = marks[1][i];
        if (a == b)
            continue;
        bool isPosition = (i % 2) == 0;
        // A later hyphen or apostrophe sorts first.
        return (a < b) != isPosition ? -1 : 1;
    }
    return 0;
}

int FoldKanaAndCompare(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                       const char16_t* text2, int length2)
{
    std::u16string t[2] = {std::u16string(text1, size_t(length1)), std::u16string(text2, size_t(length2))};
    for (auto& s : t)
        for (char16_t& c : s)
            if (IsKatakana(c) || c == 0x30FD || c == 0x30FE)
                c = char16_t(c - 0x60);
    return CompareLocale(localeName, flags & ~ovSortIgnoreKanaType, t[0].data(), int(t[0].size()), t[1].data(),
                         int(t[1].size()));
}

bool FastPathAllowed(const char16_t* localeName, uint32_t flags)
{
    return !(flags & (ovSortIgnoreSymbols | ovSortDigitsAsNumbers | ovSortIgnoreKanaType)) &&
           AsciiTablesApply(localeName);
}

}  // namespace

int CompareLocaleSteps(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                       const char16_t* text2, int length2)
{
    length1 = TextLength(text1, length1);
    length2 = TextLength(text2, length2);
    if (!(flags & (ovSortStringSort | ovSortIgnoreSymbols)) &&
        (HasWordChar(text1, length1) || HasWordChar(text2, length2)))
        return CompareWordSort(localeName, flags, text1, length1, text2, length2);
    if (flags & ovSortIgnoreKanaType)
        return FoldKanaAndCompare(localeName, flags, text1, length1, text2, length2);
    if (!(flags & (ovSortIgnoreSymbols | ovSortDigitsAsNumbers)) && AsciiTablesApply(localeName)) {
        int r = AsciiTableCompare(flags, text1, length1, text2, length2, false);
        if (r != GiveUp)
            return r;
    }
    return CompareLocaleCore(localeName, flags, text1, length1, text2, length2);
}

int CompareLocale(const char16_t* localeName, uint32_t flags, const char16_t* text1, int length1,
                  const char16_t* text2, int length2)
{
    if (FastPathAllowed(localeName, flags)) {
        // Word sort sets hyphens and apostrophes aside; string sort ranks them.
        int r = AsciiTableCompare(flags, text1, length1, text2, length2, !(flags & ovSortStringSort));
        if (r != GiveUp)
            return r;
    }
    return CompareLocaleSteps(localeName, flags, text1, length1, text2, length2);
}

}  // namespace ov
