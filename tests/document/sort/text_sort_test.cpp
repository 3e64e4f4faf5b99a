// Text sorts against simple references: binary order as byte order of the UTF-8 text
// (stable, as a byte-wise stable sort in the C locale does), with and without ignore case,
// ascending and descending; locale order against pairwise locale comparisons, through the
// locale's keys for ASCII lines and UTF-16 keys when a line has none; in every storage.

#include "core/document/sort/key_pass.h"
#include "core/document/sort/key_text.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/removed_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;
constexpr uint32_t Binary = ov::ovSortBinaryComparison;
constexpr uint32_t IgnoreCase = ov::ovSortIgnoreCase;

std::u16string AsciiLower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

/// What the lines are made of.
enum class EMix { Ascii, Letters, Everything, NoControl };

/// Seeded lines of the mix. Lines share long prefixes (15, 16, 17, 31, 32 and 33 bytes and
/// more) so that keys differ at and around every chunk boundary.
std::vector<std::u16string> MakeLines(uint32_t seed, size_t n, EMix mix)
{
    std::mt19937 rng(seed);
    const std::u16string base = u"The quick brown fox jumps over the lazy dog 0123456789";
    const std::vector<std::u16string> extra = {u"é", u"Ä", u"ß", u"中文", u"\U0001F600", u"\U00010437", u"\t",
                                               std::u16string(1, u'\0'), u"\u0001", u"ÿ", u"~", u"\u007F"};
    std::vector<std::u16string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::u16string line;
        const uint32_t shape = rng() % 4;
        if (shape != 0) {
            static const size_t cuts[] = {14, 15, 16, 17, 30, 31, 32, 33, 47, 48, 49};
            line = base.substr(0, cuts[rng() % std::size(cuts)]);
        }
        const int tailLen = int(rng() % 6);
        for (int k = 0; k < tailLen; ++k) {
            switch (mix) {
            case EMix::Letters: {
                const uint32_t r = rng() % 62;
                line += char16_t(r < 10 ? u'0' + r : r < 36 ? u'A' + r - 10 : u'a' + r - 36);
                break;
            }
            case EMix::Ascii:
                line += rng() % 8 == 0 ? u'\t' : char16_t(0x20 + rng() % 95);
                break;
            case EMix::NoControl:
            case EMix::Everything:
                if (rng() % 3 == 0) {
                    const std::u16string& x = extra[rng() % extra.size()];
                    if (mix == EMix::NoControl && (x[0] == 0 || x[0] == 1))
                        line += u'z';
                    else
                        line += x;
                } else {
                    line += char16_t(0x20 + rng() % 95);
                }
                break;
            }
        }
        if (mix == EMix::Everything && rng() % 500 == 0)
            line += char16_t(0xD800 + rng() % 0x800);  // an unpaired surrogate
        out.push_back(line);
    }
    return out;
}

/// The stable binary order of the lines: their UTF-8 bytes (after lower-casing A to Z with
/// ignore case), descending when asked, equal keys in line order.
std::vector<std::u16string> BinaryReference(const std::vector<std::u16string>& lines, uint32_t flags)
{
    std::vector<std::string> keys;
    for (const auto& l : lines)
        keys.push_back(ToUtf8Bytes(flags & IgnoreCase ? AsciiLower(l) : l));
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    const bool asc = flags & Asc;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return asc ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    std::vector<std::u16string> out;
    for (size_t k : order)
        out.push_back(lines[k]);
    return out;
}

/// The stable locale order: pairwise comparisons of the locale (A to Z lowered first with
/// ignore case; the inputs of those cases are ASCII).
std::vector<std::u16string> LocaleReference(const std::vector<std::u16string>& lines, uint32_t flags,
                                            const char16_t* locale)
{
    std::vector<std::u16string> keys;
    for (const auto& l : lines)
        keys.push_back(flags & IgnoreCase ? AsciiLower(l) : l);
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    const uint32_t mask = flags & 0x3100E;
    const bool asc = flags & Asc;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::u16string& x = asc ? keys[a] : keys[b];
        const std::u16string& y = asc ? keys[b] : keys[a];
        return ov::CompareLocale(locale, mask, x.c_str(), int(x.size()), y.c_str(), int(y.size())) < 0;
    });
    std::vector<std::u16string> out;
    for (size_t k : order)
        out.push_back(lines[k]);
    return out;
}

std::u16string Joined(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\n";
    return text;
}

/// Sorts the n lines of the document and returns them.
std::vector<std::u16string> SortedLines(CTestDoc& doc, int64_t n, uint32_t flags, const char16_t* locale,
                                        ov::HRESULT* status = nullptr)
{
    const ov::HRESULT hr = doc.SortDoc(nullptr, -1, flags, locale, 0, n, nullptr, nullptr, nullptr, nullptr);
    if (status)
        *status = hr;
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < n; ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

std::vector<std::u16string> DocTextLines(CTestDoc& doc, int64_t n)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < n; ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

/// Index of the first difference, for the failure message.
size_t FirstDifference(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// ---- Binary order -------------------------------------------------------------------

struct BinaryCase {
    const char* name;
    EMix mix;
    uint32_t flags;
};

const BinaryCase BinaryCases[] = {
    {"Ascending", EMix::Everything, Binary | Asc},
    {"Descending", EMix::Everything, Binary},
    {"IgnoreCaseAscending", EMix::Ascii, Binary | IgnoreCase | Asc},
    {"IgnoreCaseDescending", EMix::Ascii, Binary | IgnoreCase},
};

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class TextSortBinary : public ::testing::TestWithParam<BinaryCase> {};

// 100,000 lines in memory with every kind of character: the order is that of the bytes,
// also for lines that agree up to a NUL or U+0001 at any place of a 16-byte chunk.
TEST_P(TextSortBinary, MatchesByteOrderOfTheUtf8Text)
{
    const BinaryCase& c = GetParam();
    const std::vector<std::u16string> lines = MakeLines(7, 100000, c.mix);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    ov::HRESULT status = 0;
    const std::vector<std::u16string> got = SortedLines(doc, int64_t(lines.size()), c.flags, u"", &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::u16string> want = BinaryReference(lines, c.flags);
    const size_t at = FirstDifference(got, want);
    EXPECT_EQ(at, want.size()) << "first difference at " << at;
}

std::string BinaryName(const testing::TestParamInfo<BinaryCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, TextSortBinary, testing::ValuesIn(BinaryCases), BinaryName);

/// The lines of the file sorted by `sort -s` with the options under the environment
/// settings env, or an empty list.
std::vector<std::string> SortProgram(const std::vector<std::u16string>& lines, const std::string& options,
                                     const std::string& env = "LC_ALL=C")
{
    std::string folder = testing::TempDir() + "textsortXXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string path = folder + "/lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines)
            out << ToUtf8Bytes(l) << '\n';
    }
    std::vector<std::string> result;
    if (FILE* pipe = ::popen((env + " sort -s " + options + " '" + path + "'").c_str(), "r")) {
        std::string all;
        char buf[65536];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            all.append(buf, got);
        ::pclose(pipe);
        for (size_t at = 0; at < all.size();) {
            const size_t nl = all.find('\n', at);
            result.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
    }
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
    return result;
}

// The byte order the C locale's sort program gives, on the same lines.
TEST(TextSortBinaryProgram, MatchesTheSortProgramInTheCLocale)
{
    struct Case {
        EMix mix;
        uint32_t flags;
        const char* options;
    } const cases[] = {{EMix::Everything, Binary | Asc, ""},
                       {EMix::Everything, Binary, "-r"},
                       {EMix::Letters, Binary | IgnoreCase | Asc, "-f"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sort -s " << c.options);
        std::vector<std::u16string> lines = MakeLines(23, 100000, c.mix);
        for (auto& l : lines)  // the file holds U+FFFD for an unpaired surrogate
            for (char16_t& u : l)
                if (u >= 0xD800 && u <= 0xDFFF && !(&u + 1 < l.data() + l.size() && u <= 0xDBFF &&
                                                    (&u)[1] >= 0xDC00 && (&u)[1] <= 0xDFFF) &&
                    !(&u > l.data() && u >= 0xDC00 && (&u)[-1] >= 0xD800 && (&u)[-1] <= 0xDBFF))
                    u = 0xFFFD;
        const std::vector<std::string> want = SortProgram(lines, c.options);
        ASSERT_EQ(want.size(), lines.size());
        CTestDoc doc;
        AppendTestLines(doc, lines, LineEndLf);
        const std::vector<std::u16string> got = SortedLines(doc, int64_t(lines.size()), c.flags, u"");
        size_t at = 0;
        while (at < got.size() && ToUtf8Bytes(got[at]) == want[at])
            ++at;
        EXPECT_EQ(at, got.size()) << "first difference at " << at;
    }
}

// A NUL in the 16th byte of a chunk ended the key there: lines equal up to it sorted as
// equal whatever followed. A table of the places around the chunk ends.
TEST(TextSortBinaryNul, LinesThatAgreeUpToANulAreOrderedByWhatFollows)
{
    for (size_t at : {0u, 7u, 14u, 15u, 16u, 30u, 31u, 32u, 47u}) {
        SCOPED_TRACE(testing::Message() << "NUL at " << at);
        const std::u16string lead(at, u'k');
        std::vector<std::u16string> lines;
        for (const char16_t* rest : {u"zz", u"b", u"", u"a", u"\u0001", u"\u0001\u0001", u"\u0002"})
            lines.push_back(lead + u'\0' + rest);
        lines.push_back(lead + u"\u0001");
        lines.push_back(lead);
        CTestDoc doc;
        AppendTestLines(doc, lines, LineEndLf);
        for (uint32_t flags : {Binary | Asc, Binary}) {
            EXPECT_EQ(SortedLines(doc, int64_t(lines.size()), flags, u""), BinaryReference(lines, flags));
        }
    }
}

// The sort's cell keys end at the cell's first NUL (the join alone takes a cell whole):
// cells that agree up to a NUL sort as equal keys and keep their line order.
TEST(TextSortBinaryNul, CellKeysEndAtTheirFirstNul)
{
    using namespace std::string_literals;
    const std::vector<std::u16string> lines = {u"a\0c,1"s, u"b,0"s, u"a\0b,2"s, u"a,3"s};
    for (const uint32_t flags : {Binary | Asc, Binary | IgnoreCase | Asc}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        CTestDoc doc;
        doc.m_nCsvMode = 1;
        AppendTestLines(doc, lines, LineEndLf);
        ASSERT_EQ(doc.SortDoc(nullptr, 0, flags | ov::ovSortUnquoteCells, u"en-US", 0, 4, nullptr, nullptr, nullptr,
                              nullptr),
                  0);
        const std::vector<std::u16string> want = {u"a\0c,1"s, u"a\0b,2"s, u"a,3"s, u"b,0"s};
        EXPECT_EQ(DocTextLines(doc, 4), want);
    }
}

// ---- Every storage --------------------------------------------------------------------

class TextSortStorages : public ::testing::TestWithParam<EDocStorage> {};

// Lines in memory, in the temporary line file and read in place from UTF-16 and UTF-8
// files key alike: binary, binary ignoring case and locale order.
TEST_P(TextSortStorages, EveryStorageSortsAlike)
{
    const std::vector<std::u16string> lines = MakeLines(11, 4000, EMix::NoControl);
    const std::vector<std::u16string> ascii = MakeLines(12, 4000, EMix::Ascii);
    struct Step {
        const std::vector<std::u16string>* lines;
        uint32_t flags;
        bool locale;
    };
    for (const Step& s : {Step{&lines, Binary | Asc, false}, Step{&lines, Binary, false},
                          Step{&ascii, Binary | IgnoreCase | Asc, false}, Step{&ascii, Asc, true},
                          Step{&lines, Asc, true}}) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << s.flags);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), Joined(*s.lines), file));
        const int64_t n = int64_t(s.lines->size());
        const std::vector<std::u16string> want =
            s.locale ? LocaleReference(*s.lines, s.flags, u"en-US") : BinaryReference(*s.lines, s.flags);
        ov::HRESULT status = 0;
        const std::vector<std::u16string> got = SortedLines(doc, n, s.flags, u"en-US", &status);
        ASSERT_EQ(status, 0);
        const size_t at = FirstDifference(got, want);
        EXPECT_EQ(at, want.size()) << "first difference at " << at;
    }
}

std::string StorageName(const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); }
INSTANTIATE_TEST_SUITE_P(Storages, TextSortStorages, testing::ValuesIn(AllDocStorages), StorageName);

// ---- Locale order -------------------------------------------------------------------------

struct LocaleCase {
    const char* name;
    EMix mix;
    uint32_t flags;
};

const LocaleCase LocaleCases[] = {
    {"AsciiAscending", EMix::Ascii, Asc},
    {"AsciiDescending", EMix::Ascii, 0},
    {"AsciiIgnoreCase", EMix::Ascii, IgnoreCase | Asc},
    {"LettersAscending", EMix::Letters, Asc},
    {"MixedAscending", EMix::NoControl, Asc},
    {"MixedStringSort", EMix::NoControl, ov::ovSortStringSort | Asc},
    {"AsciiStringSort", EMix::Ascii, ov::ovSortStringSort | Asc},
    {"AsciiStringSortIgnoreCase", EMix::Ascii, ov::ovSortStringSort | IgnoreCase | Asc},
    {"AsciiIgnoreSymbolsDescending", EMix::Ascii, ov::ovSortIgnoreSymbols},
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class TextSortLocale : public ::testing::TestWithParam<LocaleCase> {};

// The locale's keys of ASCII lines, and UTF-16 keys where a line has none, order the
// lines as the locale comparison does, pair by pair.
TEST_P(TextSortLocale, MatchesPairwiseLocaleComparison)
{
    const LocaleCase& c = GetParam();
    const std::vector<std::u16string> lines = MakeLines(5, 20000, c.mix);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    ov::HRESULT status = 0;
    const std::vector<std::u16string> got = SortedLines(doc, int64_t(lines.size()), c.flags, u"en-US", &status);
    ASSERT_EQ(status, 0);
    const std::vector<std::u16string> want = LocaleReference(lines, c.flags, u"en-US");
    const size_t at = FirstDifference(got, want);
    EXPECT_EQ(at, want.size()) << "first difference at " << at;
}

std::string LocaleName(const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Cases, TextSortLocale, testing::ValuesIn(LocaleCases), LocaleName);

/// Seeded lines of ASCII letters and digits only (where the locale comparison and the C
/// library's English collation agree), sharing prefixes, with repeats.
std::vector<std::u16string> AlnumLines(uint32_t seed, size_t n)
{
    std::mt19937 rng(seed);
    const char16_t* const alnum = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::u16string base = u"Collation0123OfLettersAndDigitsSharesLongPrefixes";
    std::vector<std::u16string> out;
    for (size_t i = 0; i < n; ++i) {
        static const size_t cuts[] = {0, 1, 15, 16, 17, 31, 32, 33};
        std::u16string line = base.substr(0, cuts[rng() % std::size(cuts)]);
        for (int k = int(rng() % 5); k > 0; --k)
            line += alnum[rng() % 62];
        out.push_back(line);
    }
    return out;
}

// Locale order on letters and digits against the sort program under an English UTF-8
// locale generated for the test (the machine has only C.UTF-8): a failing generation
// fails the test, it never skips.
TEST(TextSortLocaleProgram, MatchesTheSortProgramUnderAGeneratedEnglishLocale)
{
    std::string folder = testing::TempDir() + "textlocaleXXXXXX";
    ASSERT_TRUE(::mkdtemp(folder.data()));
    const CRemovedPath removed(folder);
    const std::string locale = folder + "/en_US.UTF-8";
    const int made = std::system(("localedef -i en_US -c -f UTF-8 '" + locale + "' >/dev/null 2>&1").c_str());
    ASSERT_EQ(made, 0) << "localedef could not generate en_US.UTF-8 (package locales)";
    const std::string env = "LOCPATH='" + folder + "' LC_ALL=en_US.UTF-8";
    // The generated locale orders a A b B e é.
    EXPECT_EQ(SortProgram({u"\u00e9", u"B", u"e", u"A", u"b", u"a"}, "", env),
              (std::vector<std::string>{"a", "A", "b", "B", "e", "\xc3\xa9"}));
    const std::vector<std::u16string> lines = AlnumLines(41, 100000);
    for (const auto& [flags, options] : {std::pair<uint32_t, const char*>{Asc, ""}, {0u, "-r"}}) {
        SCOPED_TRACE(testing::Message() << "sort -s " << options);
        const std::vector<std::string> want = SortProgram(lines, options, env);
        ASSERT_EQ(want.size(), lines.size());
        CTestDoc doc;
        AppendTestLines(doc, lines, LineEndLf);
        ov::HRESULT status = 1;
        const std::vector<std::u16string> got = SortedLines(doc, int64_t(lines.size()), flags, u"en-US", &status);
        ASSERT_EQ(status, 0);
        size_t at = 0;
        while (at < got.size() && ToUtf8Bytes(got[at]) == want[at])
            ++at;
        EXPECT_EQ(at, got.size()) << "first difference at " << at;
    }
}

// One accented line anywhere among ASCII lines: the locale keys give up and the UTF-16
// keys sort the range, to the same order as pairwise comparisons give.
TEST(TextSortFallback, OneAccentedLineGivesTheOrderOfTheLocaleComparison)
{
    std::vector<std::u16string> lines = MakeLines(9, 200000, EMix::Ascii);
    for (size_t at : {size_t(0), size_t(123457), lines.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "accent at " << at);
        std::vector<std::u16string> mixed = lines;
        mixed[at] += u"é";
        CTestDoc doc;
        AppendTestLines(doc, mixed, LineEndLf);
        ov::HRESULT status = 0;
        const std::vector<std::u16string> got = SortedLines(doc, int64_t(mixed.size()), Asc, u"en-US", &status);
        ASSERT_EQ(status, 0);
        const std::vector<std::u16string> want = LocaleReference(mixed, Asc, u"en-US");
        const size_t d = FirstDifference(got, want);
        EXPECT_EQ(d, want.size()) << "first difference at " << d;
    }
}

// One accented line anywhere among 1 M ASCII lines: the locale-key pass gives up with
// 0x80070459 having moved nothing, and the sort ends in the order of UTF-16 keys.
TEST(TextSortFallback, OneAccentedLineGivesTheOrderOfUtf16Keys)
{
    std::vector<std::u16string> lines = MakeLines(9, 1000000, EMix::Ascii);
    for (size_t at : {size_t(0), size_t(523457), lines.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "accent at " << at);
        std::vector<std::u16string> mixed = lines;
        mixed[at] += u"\u00e9";
        const int64_t n = int64_t(mixed.size());
        CTestDoc doc;
        AppendTestLines(doc, mixed, LineEndLf);
        // The first pass alone: it stops on the line and the document is as it was.
        {
            std::vector<LINE_STR8_F> keys(mixed.size());
            std::vector<CMyHeap2Base*> heaps;
            EXPECT_EQ(SortDocExtractKeys<LINE_STR8_F>(&doc, keys.data(), nullptr, -1, Asc, u"en-US", 0, n, nullptr,
                                                      &heaps, nullptr),
                      ov::sortkey::E_KEY_NOT_KEYABLE);
            for (CMyHeap2Base* h : heaps)
                delete h;
            for (int64_t y = 0; y < n; y += 9973)
                ASSERT_EQ(doc.TextOf(y), mixed[size_t(y)]);
        }
        // The order of UTF-16 keys, sorted stably.
        std::vector<LINE_STR> keys(mixed.size());
        std::vector<CMyHeap2Base*> heaps;
        ASSERT_EQ(SortDocExtractKeys<LINE_STR>(&doc, keys.data(), nullptr, -1, Asc, u"en-US", 0, n, nullptr, &heaps,
                                               nullptr),
                  0);
        ASSERT_EQ(SortKeysOnPool<LINE_STR>(keys.data(), keys.data() + n, Asc | ov::ovSortStable, u"en-US", nullptr), 0);
        std::vector<std::u16string> want;
        for (const LINE_STR& k : keys)
            want.push_back(mixed[size_t(k.index)]);
        for (CMyHeap2Base* h : heaps)
            delete h;
        ov::HRESULT status = 1;
        const std::vector<std::u16string> got = SortedLines(doc, n, Asc, u"en-US", &status);
        ASSERT_EQ(status, 0);
        const size_t d = FirstDifference(got, want);
        EXPECT_EQ(d, want.size()) << "first difference at " << d;
        // Pairwise locale comparison agrees around the accented line.
        const auto it = std::find(got.begin(), got.end(), mixed[at]);
        ASSERT_NE(it, got.end());
        const size_t k = size_t(it - got.begin());
        for (size_t j = k > 0 ? k - 1 : 0; j + 1 < got.size() && j <= k; ++j)
            EXPECT_LE(ov::CompareLocale(u"en-US", 0, got[j].data(), int(got[j].size()), got[j + 1].data(),
                                        int(got[j + 1].size())),
                      0);
    }
}

// ---- Locale keys -------------------------------------------------------------------------

// The key of a line serves only tab and printable ASCII; ignore case lowers A to Z; keys
// compare byte-wise as the locale compares their texts.
TEST(TextSortLocaleKey, KeysOrderAsTheLocaleAndRefuseOtherText)
{
    CLineBuf scratch;
    std::vector<uint8_t> a, b;
    using ov::sortkey::MakeStr8SortKey;
    for (const char16_t* bad : {u"caf\u00e9", u"a\u0001", u"line\r", u"\u007F"}) {
        const std::u16string t = bad;
        EXPECT_EQ(MakeStr8SortKey<false>(u"en-US", 0, t.data(), int32_t(t.size()), scratch, a),
                  ov::sortkey::E_KEY_NOT_KEYABLE);
    }
    EXPECT_EQ(MakeStr8SortKey<false>(u"de-DE", 0, u"abc", 3, scratch, a), ov::sortkey::E_KEY_NOT_KEYABLE);
    EXPECT_EQ(MakeStr8SortKey<false>(u"en-US", 0, u"", 0, scratch, a), 1);  // the level separator only
    const std::vector<std::u16string> texts = MakeLines(3, 400, EMix::Ascii);
    for (bool lower : {false, true}) {
        for (size_t i = 0; i + 1 < texts.size(); ++i) {
            const std::u16string& x = texts[i];
            const std::u16string& y = texts[i + 1];
            const int la = lower ? MakeStr8SortKey<true>(u"en-US", 0, x.data(), int32_t(x.size()), scratch, a)
                                 : MakeStr8SortKey<false>(u"en-US", 0, x.data(), int32_t(x.size()), scratch, a);
            ASSERT_GE(la, 0);
            std::vector<uint8_t> ka(a.begin(), a.begin() + la);
            const int lb = lower ? MakeStr8SortKey<true>(u"en-US", 0, y.data(), int32_t(y.size()), scratch, b)
                                 : MakeStr8SortKey<false>(u"en-US", 0, y.data(), int32_t(y.size()), scratch, b);
            ASSERT_GE(lb, 0);
            std::vector<uint8_t> kb(b.begin(), b.begin() + lb);
            EXPECT_EQ(std::find(ka.begin(), ka.end(), uint8_t(0)), ka.end());
            const std::u16string xx = lower ? AsciiLower(x) : x, yy = lower ? AsciiLower(y) : y;
            const int want = ov::CompareLocale(u"en-US", 0, xx.data(), int(xx.size()), yy.data(), int(yy.size()));
            const int got = ka < kb ? -1 : kb < ka ? 1 : 0;
            EXPECT_EQ(got, want) << i;
        }
    }
}

// ---- Views and stored forms --------------------------------------------------------------

/// The key bytes of a record as the comparison reads them: the head, then the tail chunks
/// up to the first whose last byte is zero.
std::vector<uint64_t> KeyWords(const LINE_STR8_F& k)
{
    std::vector<uint64_t> w{k.head0, k.head1};
    if ((k.head1 & 0xFF) == 0)
        return w;
    for (const uint64_t* t = k.tail;; t += 2) {
        w.push_back(t[0]);
        w.push_back(t[1]);
        if ((t[1] & 0xFF) == 0)
            return w;
    }
}

/// Lines of ASCII and the Latin-1 letters every stored form here holds alike (1252 keeps
/// them at their Latin-1 bytes), sharing prefixes around the 16-byte chunk ends.
std::vector<std::u16string> LatinLines(uint32_t seed, size_t n, bool asciiOnly)
{
    std::mt19937 rng(seed);
    const std::u16string base = u"Sorting keys across views: 0123456789 abcdefghijklmnopqrstuvwxyz";
    const char16_t latin[] = {u'\u00e9', u'\u00c4', u'\u00df', u'\u00ff', u'\u00d1'};
    std::vector<std::u16string> out;
    for (size_t i = 0; i < n; ++i) {
        static const size_t cuts[] = {0, 14, 15, 16, 17, 31, 32, 33, 48};
        std::u16string line = base.substr(0, cuts[rng() % std::size(cuts)]);
        for (int k = int(rng() % 6); k > 0; --k)
            line += !asciiOnly && rng() % 4 == 0 ? latin[rng() % std::size(latin)] : char16_t(u'A' + rng() % 58);
        out.push_back(line);
    }
    return out;
}

struct CStoredForm {
    const char* name;
    EDocStorage storage;
    uint32_t inPlaceCodePage;  // 0: FillDocument; else read in place with this code page
};

const CStoredForm StoredForms[] = {
    {"memory", EDocStorage::Memory, 0},          {"temp_file", EDocStorage::TempFile, 0},
    {"utf16_le_file", EDocStorage::Utf16File, 0}, {"utf16_be_file", EDocStorage::Memory, 65538},
    {"utf8_file", EDocStorage::Utf8File, 0},      {"cp1252_file", EDocStorage::Memory, 1252},
};

bool OpenStored(CTestDoc& doc, const CStoredForm& f, const std::u16string& text, std::unique_ptr<CTempTestFile>& file)
{
    if (!f.inPlaceCodePage)
        return FillDocument(doc, f.storage, text, file);
    std::string bytes;
    for (char16_t ch : text) {
        if (f.inPlaceCodePage == 65538)
            bytes += char(ch >> 8);
        bytes += char(ch & 0xFF);
    }
    file = std::make_unique<CTempTestFile>(bytes);
    return LoadLinesInPlace(doc, file->Path(), f.inPlaceCodePage) == 0;
}

/// The keys of one pass over the document, walked in one view (pieces 0) or many.
template <class TKey>
std::vector<TKey> PassKeys(CTestDoc& doc, int64_t n, uint32_t flags, int64_t pieceLines,
                           std::vector<CMyHeap2Base*>& heaps, ov::HRESULT& status)
{
    CSortKeySeams seams;
    seams.nPieceLines = pieceLines;
    if (pieceLines) {
        seams.nForceSlots = 3;
        seams.nMinItems = 10;
    }
    std::vector<TKey> keys(static_cast<size_t>(n));
    status = SortDocExtractKeys<TKey>(&doc, keys.data(), nullptr, -1, flags, u"en-US", 0, n, nullptr, &heaps, nullptr,
                                      nullptr, 0, &seams);
    return keys;
}

class TextSortViews : public ::testing::TestWithParam<CStoredForm> {};

// A walk in many views (each worker's arena gathering the tails of several views) gives
// the same key of every line as one view, in every stored form: UTF-8 byte keys with and
// without case folding, locale keys of ASCII lines, and UTF-16 keys.
TEST_P(TextSortViews, OneViewAndManyViewsGiveTheSameKeys)
{
    const std::vector<std::u16string> latin = LatinLines(31, 3000, false);
    const std::vector<std::u16string> ascii = LatinLines(32, 3000, true);
    struct CPass {
        const std::vector<std::u16string>* lines;
        uint32_t flags;
        bool utf16;
    };
    for (const CPass& p : {CPass{&latin, Binary | Asc, false}, CPass{&latin, Binary | IgnoreCase | Asc, false},
                           CPass{&ascii, Asc, false}, CPass{&ascii, IgnoreCase | Asc, false},
                           CPass{&latin, Asc, true}, CPass{&latin, IgnoreCase | Asc, true}}) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << p.flags << (p.utf16 ? " UTF-16" : ""));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(OpenStored(doc, GetParam(), Joined(*p.lines), file));
        const int64_t n = int64_t(p.lines->size());
        std::vector<CMyHeap2Base*> oneHeaps, manyHeaps;
        ov::HRESULT one = 1, many = 1;
        if (!p.utf16) {
            const auto a = PassKeys<LINE_STR8_F>(doc, n, p.flags, 0, oneHeaps, one);
            const auto b = PassKeys<LINE_STR8_F>(doc, n, p.flags, 37, manyHeaps, many);
            ASSERT_EQ(one, 0);
            ASSERT_EQ(many, 0);
            for (int64_t i = 0; i < n; ++i) {
                ASSERT_EQ(a[size_t(i)].index, b[size_t(i)].index) << i;
                ASSERT_EQ(KeyWords(a[size_t(i)]), KeyWords(b[size_t(i)])) << "line " << a[size_t(i)].index;
            }
        } else {
            const auto a = PassKeys<LINE_STR>(doc, n, p.flags, 0, oneHeaps, one);
            const auto b = PassKeys<LINE_STR>(doc, n, p.flags, 37, manyHeaps, many);
            ASSERT_EQ(one, 0);
            ASSERT_EQ(many, 0);
            for (int64_t i = 0; i < n; ++i) {
                ASSERT_EQ(a[size_t(i)].index, b[size_t(i)].index) << i;
                ASSERT_EQ(std::u16string(a[size_t(i)].text), std::u16string(b[size_t(i)].text)) << i;
            }
        }
        for (CMyHeap2Base* h : oneHeaps)
            delete h;
        for (CMyHeap2Base* h : manyHeaps)
            delete h;
        // The whole sort orders as the reference in this form too (binary folding lowers
        // the Latin-1 capitals as well).
        std::vector<std::u16string> want;
        if ((p.flags & Binary) && (p.flags & IgnoreCase)) {
            std::vector<std::pair<std::string, size_t>> keyed;
            for (size_t i = 0; i < p.lines->size(); ++i) {
                std::u16string l = AsciiLower((*p.lines)[i]);
                for (char16_t& c : l)
                    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
                        c = char16_t(c + 32);
                keyed.emplace_back(ToUtf8Bytes(l), i);
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& k : keyed)
                want.push_back((*p.lines)[k.second]);
        } else {
            want = p.flags & Binary ? BinaryReference(*p.lines, p.flags) : LocaleReference(*p.lines, p.flags, u"en-US");
        }
        const std::vector<std::u16string> got = SortedLines(doc, n, p.flags, u"en-US");
        const size_t at = FirstDifference(got, want);
        EXPECT_EQ(at, want.size()) << "first difference at " << at;
    }
}

std::string StoredFormName(const testing::TestParamInfo<CStoredForm>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Forms, TextSortViews, testing::ValuesIn(StoredForms), StoredFormName);

// Lines of more than 64 MiB (a block window) read in place from a UTF-8 or a UTF-16 file
// are keyed in full: two that differ only in their last character order by it.
TEST(TextSortLongLines, LinesOverSixtyFourMiBAreKeyedInFull)
{
    for (const uint32_t codePage : {65001u, 65537u}) {
        SCOPED_TRACE(testing::Message() << "code page " << codePage);
        const size_t unitBytes = codePage == 65001 ? 1 : 2;
        const size_t big = ((size_t(64) << 20) + 40) / unitBytes;
        std::string bytes;
        auto put = [&](char ch, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                bytes += ch;
                if (unitBytes == 2)
                    bytes += '\0';
            }
        };
        bytes.reserve(2 * big * unitBytes + 64);
        for (const auto& [fill, last] : {std::pair<char, char>{'m', 0}, {'q', 'b'}, {'a', 0}, {'q', 'a'}, {'z', 0}}) {
            if (!bytes.empty())
                put('\n', 1);
            put(fill, last ? big - 1 : 1);
            if (last)
                put(last, 1);
        }
        CTestDoc doc;
        auto file = std::make_unique<CTempTestFile>(bytes);
        bytes.clear();
        bytes.shrink_to_fit();
        ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), codePage), 0);
        ASSERT_EQ(doc.GetLineCount(), 5);
        for (uint32_t flags : {Binary | Asc, Binary | IgnoreCase | Asc, Binary}) {
            SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
            ASSERT_EQ(doc.SortDoc(nullptr, -1, flags, u"", 0, 5, nullptr, nullptr, nullptr, nullptr), 0);
            std::vector<size_t> lengths;
            std::vector<char16_t> lasts;
            for (int64_t y = 0; y < 5; ++y) {
                const std::u16string t = doc.TextOf(y);
                lengths.push_back(t.size());
                lasts.push_back(t.empty() ? 0 : t.back());
            }
            if (flags & Asc) {
                EXPECT_EQ(lengths, (std::vector<size_t>{1, 1, big, big, 1}));
                EXPECT_EQ(lasts, (std::vector<char16_t>{u'a', u'm', u'a', u'b', u'z'}));
            } else {
                EXPECT_EQ(lengths, (std::vector<size_t>{1, big, big, 1, 1}));
                EXPECT_EQ(lasts, (std::vector<char16_t>{u'z', u'b', u'a', u'm', u'a'}));
            }
        }
    }
}

// ---- Binary keys from the source file's bytes --------------------------------------------

/// Sorts the lines of the file's bytes read in place with the code page and returns the
/// lines' bytes in their new order.
std::vector<std::string> SortInPlaceBytes(const std::vector<std::string>& lines, uint32_t codePage, uint32_t flags,
                                          ov::HRESULT* status = nullptr)
{
    std::string bytes;
    for (const auto& l : lines)
        bytes += l + "\n";
    CTestDoc doc;
    auto file = std::make_unique<CTempTestFile>(bytes);
    if (LoadLinesInPlace(doc, file->Path(), codePage) != 0)
        return {};
    const int64_t n = int64_t(lines.size());
    const ov::HRESULT hr = doc.SortDoc(nullptr, -1, flags, u"", 0, n, nullptr, nullptr, nullptr, nullptr);
    if (status)
        *status = hr;
    // Lines keep their stored bytes: read each back from the file by its record.
    std::vector<std::string> out;
    for (int64_t y = 0; y < n; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        out.push_back(bytes.substr(size_t(rec->GetStoredPos()), rec->m_cbStored));
    }
    return out;
}

// An unedited UTF-8 file sorted in binary order keys the bytes as they lie in the file: the
// order is the memory document's for valid UTF-8 (NUL and U+0001 included), in both
// directions and with ignore case, and for US-ASCII.
TEST(TextSortSourceBytes, ValidUtf8OrdersAsTheTextInMemory)
{
    std::vector<std::u16string> lines = MakeLines(71, 30000, EMix::Everything);
    for (auto& l : lines)  // UTF-8 files hold no unpaired surrogate
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i] >= 0xD800 && l[i] <= 0xDFFF &&
                !(l[i] <= 0xDBFF && i + 1 < l.size() && l[i + 1] >= 0xDC00 && l[i + 1] <= 0xDFFF) &&
                !(l[i] >= 0xDC00 && i > 0 && l[i - 1] >= 0xD800 && l[i - 1] <= 0xDBFF))
                l[i] = u'?';
    std::vector<std::string> bytes;
    for (const auto& l : lines)
        bytes.push_back(ToUtf8Bytes(l));
    for (uint32_t flags : {Binary | Asc, Binary, Binary | IgnoreCase | Asc}) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
        ov::HRESULT status = 1;
        const std::vector<std::string> got = SortInPlaceBytes(bytes, 65001, flags, &status);
        ASSERT_EQ(status, 0);
        CTestDoc memory;
        AppendTestLines(memory, lines, LineEndLf);
        const std::vector<std::u16string> want = SortedLines(memory, int64_t(lines.size()), flags, u"");
        ASSERT_EQ(got.size(), want.size());
        size_t at = 0;
        while (at < got.size() && got[at] == ToUtf8Bytes(want[at]))
            ++at;
        EXPECT_EQ(at, got.size()) << "first difference at " << at;
    }
    const std::vector<std::u16string> ascii = MakeLines(72, 20000, EMix::Ascii);
    std::vector<std::string> asciiBytes;
    for (const auto& l : ascii)
        asciiBytes.push_back(ToUtf8Bytes(l));
    const std::vector<std::string> got = SortInPlaceBytes(asciiBytes, 20127, Binary | Asc);
    const std::vector<std::u16string> want = BinaryReference(ascii, Binary | Asc);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], ToUtf8Bytes(want[i])) << i;
}

// Ill-formed UTF-8 keys as its bytes (decoded, both lines would begin with U+FFFD).
TEST(TextSortSourceBytes, IllFormedUtf8KeysAsItsBytes)
{
    const std::vector<std::string> lines{"\xff" "a", "\xef\xbf\xbd" "b", "\xc3", "\xc3\xa9", "", "z"};
    std::vector<std::string> want = lines;
    std::stable_sort(want.begin(), want.end());
    EXPECT_EQ(SortInPlaceBytes(lines, 65001, Binary | Asc), want);
    // After an edit the lines are decoded: the two lines beginning with U+FFFD order by
    // what follows, as text in memory does.
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    CTestDoc doc;
    auto file = std::make_unique<CTempTestFile>(text);
    ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), 65001), 0);
    doc.m_bFileOrderIntact = 0;
    ASSERT_EQ(doc.SortDoc(nullptr, -1, Binary | Asc, u"", 0, 6, nullptr, nullptr, nullptr, nullptr), 0);
    const std::vector<std::u16string> got = DocTextLines(doc, 6);
    EXPECT_EQ(got[4], u"\ufffda");
    EXPECT_EQ(got[5], u"\ufffdb");
}

// ---- Threads and memory ---------------------------------------------------------------------

// One worker and many give the same order.
TEST(TextSortThreads, ParallelEqualsSerial)
{
    const int threads = g_nMaxThread;
    const std::vector<std::u16string> lines = MakeLines(17, 60000, EMix::Everything);
    std::vector<std::vector<std::u16string>> results;
    for (int t : {1, 3, 15}) {
        g_nMaxThread = t;
        CTestDoc doc;
        AppendTestLines(doc, lines, LineEndLf);
        results.push_back(SortedLines(doc, int64_t(lines.size()), Binary | Asc, u""));
    }
    g_nMaxThread = threads;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[0], BinaryReference(lines, Binary | Asc));
}

// ---- Selections and faults ------------------------------------------------------------------

// Selections, one a line, sort by their own text and take it with their lines.
TEST(TextSortSelections, SelectionsSortByTheSelectedText)
{
    const std::vector<std::u16string> lines = {u"x zeta", u"y Alpha", u"z alpha", u"w beta", u"v \u00e9t\u00e9"};
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    std::vector<CSel> sels;
    for (int64_t y = 4; y >= 0; --y)  // from the bottom of the document to the top
        sels.push_back(CSel{y, y, y, 2, 40, 40, 0});
    std::vector<CSel>* out = nullptr;
    ASSERT_EQ(doc.SortDoc(nullptr, -1, Binary | Asc, u"", 0, 5, &sels, &out, nullptr, nullptr), 0);
    delete out;
    std::vector<std::u16string> got;
    for (int64_t y = 0; y < 5; ++y)
        got.push_back(doc.TextOf(y));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"y Alpha", u"z alpha", u"w beta", u"x zeta", u"v \u00e9t\u00e9"}));
}

// A line that cannot be read, or memory running out in a worker, fail the pass with their own
// status for every kind of text key: a read failure never passes for a line the locale keys
// cannot serve, which would start a second pass.
TEST(TextSortFaults, EachFailureKeepsItsStatus)
{
    const std::vector<std::u16string> lines = MakeLines(4, 3000, EMix::Ascii);
    struct CFault {
        const char* name;
        int64_t noMemory;
        int64_t unreadable;
        ov::HRESULT status;
    } const faults[] = {{"unreadable", -1, 2222, E_KEY_READ_FAULT}, {"no_memory", 1717, -1, E_PASS_NO_MEMORY}};
    for (const CFault& f : faults) {
        for (uint32_t flags : {Binary | Asc, Binary | IgnoreCase | Asc, Asc, IgnoreCase | Asc}) {
            SCOPED_TRACE(testing::Message() << f.name << " flags " << std::hex << flags);
            CTestDoc doc;
            AppendTestLines(doc, lines, LineEndLf);
            CSortKeySeams seams;
            seams.nNoMemoryItem = f.noMemory;
            seams.nUnreadableItem = f.unreadable;
            seams.nForceSlots = 4;
            seams.nMinItems = 100;
            std::vector<LINE_STR8_F> keys(lines.size());
            std::vector<CMyHeap2Base*> heaps;
            EXPECT_EQ(SortDocExtractKeys<LINE_STR8_F>(&doc, keys.data(), nullptr, -1, flags, u"en-US", 0,
                                                      int64_t(lines.size()), nullptr, &heaps, nullptr, nullptr, 0,
                                                      &seams),
                      f.status);
            for (CMyHeap2Base* h : heaps)
                delete h;
        }
    }
}

// The whole sort of lines read in place from a file cut short under the document fails with
// the read failure and moves nothing, in binary and in locale order.
TEST(TextSortFaults, AnUnreadableSourceLineFailsTheSort)
{
    std::string bytes;
    for (char16_t ch : std::u16string(u"delta\ngamma\nbeta\nalpha\n")) {
        bytes += char(ch >> 8);
        bytes += char(ch & 0xFF);
    }
    for (uint32_t flags : {Binary | Asc, Asc}) {
        CTestDoc doc;
        auto file = std::make_unique<CTempTestFile>(bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), 65538), 0);
        ASSERT_EQ(doc.GetLineCount(), 5);
        const std::string path(file->m_path.begin(), file->m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), 4), 0);
        EXPECT_EQ(doc.SortDoc(nullptr, -1, flags, u"en-US", 0, 4, nullptr, nullptr, nullptr, nullptr),
                  E_KEY_READ_FAULT);
        EXPECT_EQ(doc.m_bModified, 0);
    }
}

}  // namespace
