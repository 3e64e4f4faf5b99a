// The number, date, IPv6 and count keys through the document sort: numbers against the
// sort program (-n and -g), IPv6 full forms against Python's address order, dates with a
// fixed clock, the same keys in every stored form after an earlier sort moved the lines,
// parallel against serial, the similarity reference from the caret line and a cancel in
// the middle of a long similarity key.

#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += char(c);
    return out;
}

std::vector<std::u16string> DocLines(CTestDoc& doc, int64_t n)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < n; ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

/// The ASCII lines through a program reading them from a file: its output lines, or an
/// empty list when it could not run.
std::vector<std::string> RunProgram(const std::vector<std::u16string>& lines, const std::string& command)
{
    std::string folder = testing::TempDir() + "numkeysXXXXXX";
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string path = folder + "/lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines)
            out << Narrow(l) << '\n';
    }
    std::vector<std::string> result;
    if (FILE* pipe = ::popen((command + " '" + path + "'").c_str(), "r")) {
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
    std::filesystem::remove_all(folder);
    return result;
}

/// Sorts the lines of a document in memory by one criterion and compares with want.
void ExpectSortedAs(const std::vector<std::u16string>& lines, uint32_t flags, const std::vector<std::string>& want)
{
    ASSERT_EQ(want.size(), lines.size());
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    ASSERT_EQ(doc.SortDoc(nullptr, -1, flags, u"en-US", 0, n, nullptr, nullptr, nullptr, nullptr), 0);
    const std::vector<std::u16string> got = DocLines(doc, n);
    size_t at = 0;
    while (at < got.size() && Narrow(got[at]) == want[at])
        ++at;
    EXPECT_EQ(at, got.size()) << "first difference at " << at << ": " << (at < got.size() ? Narrow(got[at]) : "")
                              << " / " << (at < want.size() ? want[at] : "");
}

// ---- Against other programs -----------------------------------------------------------

// Plain integers and decimals (at most 15 significant digits, so that doubles tell them
// apart as exact decimals do), with text after some, both ways, against `sort -s -n`.
TEST(NumberKeysProgram, PlainNumbersMatchTheSortProgram)
{
    std::mt19937 rng(50);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 50000; ++i) {
        std::string s = rng() % 3 == 0 ? "-" : "";
        s += std::to_string(rng() % (rng() % 2 ? 100u : 100000000u));
        if (rng() % 2) {
            s += ".";
            for (int k = int(rng() % 6); k > 0; --k)
                s += char('0' + rng() % 10);
        }
        if (rng() % 4 == 0)
            s += rng() % 2 ? " kg" : "x1";
        lines.push_back(Widen(s));
    }
    ExpectSortedAs(lines, ov::sortdoc::KindNumber | Asc, RunProgram(lines, "LC_ALL=C sort -s -n"));
    ExpectSortedAs(lines, ov::sortdoc::KindNumber, RunProgram(lines, "LC_ALL=C sort -s -n -r"));
}

// Plain decimals and integers with exponents against `sort -s -g`.
TEST(NumberKeysProgram, DecimalsAndExponentsMatchTheGeneralNumericSort)
{
    std::mt19937 rng(51);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 50000; ++i) {
        std::string s = rng() % 3 == 0 ? "-" : "";
        s += std::to_string(1 + rng() % 9999);
        if (rng() % 2) {
            s += "e";
            s += rng() % 2 ? "-" : (rng() % 2 ? "+" : "");
            s += std::to_string(rng() % 40);
        } else if (rng() % 2) {
            s += "." + std::to_string(rng() % 1000);
        }
        lines.push_back(Widen(s));
    }
    ExpectSortedAs(lines, ov::sortdoc::KindNumber | Asc, RunProgram(lines, "LC_ALL=C sort -s -g"));
}

// IPv6 full forms (eight groups, no leading zeros, either case) in the order of Python's
// address objects.
TEST(Ipv6KeysProgram, FullFormsMatchPythonAddressOrder)
{
    if (std::system("python3 -c 'import ipaddress' >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        ASSERT_FALSE(ci && std::string(ci) == "true") << "python3 is needed for the reference order";
        GTEST_SKIP() << "python3 is not installed: no reference order";
    }
    std::mt19937 rng(52);
    std::vector<std::u16string> lines;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 50000; ++i) {
        std::string s;
        for (int g = 0; g < 8; ++g) {
            if (g)
                s += ':';
            const uint32_t v = g < 2 ? rng() % 3 : rng() % (rng() % 2 ? 16u : 65536u);
            char buf[8];
            std::snprintf(buf, sizeof buf, "%x", v);
            s += buf;
        }
        if (rng() % 4 == 0)
            for (char& c : s)
                c = char(std::toupper(c));
        if (rng() % 5 == 0)
            s += rng() % 2 ? "%eth0" : "/64";
        lines.push_back(Widen(s));
    }
    (void)hex;
    const std::string script =
        "python3 -c \"import ipaddress,sys\n"
        "ls=open(sys.argv[1]).read().split('\\n')[:-1]\n"
        "k=lambda i: int(ipaddress.ip_address(ls[i].split('%')[0].split('/')[0]))\n"
        "print('\\n'.join(ls[i] for i in sorted(range(len(ls)), key=k)))\"";
    ExpectSortedAs(lines, ov::sortdoc::KindIPv6 | Asc, RunProgram(lines, script));
}

// ---- Dates --------------------------------------------------------------------------------

ov::CLocalTime FixedNow() { return ov::CLocalTime{2025, 6, 0, 15, 12, 0, 0, 0}; }

template <class TKey>
std::vector<TKey> PassKeys(CTestDoc& doc, int64_t first, int64_t end, uint32_t flags, int32_t column = -1,
                           const std::vector<CSel>* sels = nullptr, const CSortKeySeams* seams = nullptr,
                           const std::u16string& ref = u"", ov::HRESULT* status = nullptr)
{
    std::vector<TKey> keys(static_cast<size_t>(sels ? sels->size() : size_t(end - first)));
    std::vector<CMyHeap2Base*> heaps;
    const ov::HRESULT hr = SortDocExtractKeys<TKey>(&doc, keys.data(), nullptr, column, flags, u"en-US", first, end,
                                                    sels, &heaps, nullptr, ref.c_str(), int32_t(ref.size()), seams);
    if (status)
        *status = hr;
    else
        EXPECT_EQ(hr, 0);
    return keys;
}

TEST(DateKeys, TextsOfTheLocaleAndEarlyDaysInTimeOrder)
{
    ov::SetLocalTimeSource(FixedNow);
    struct CCase {
        const char* name;
        std::u16string_view text;
        double want;
    } const cases[] = {
        {"iso", u"2023-04-05", 45021},
        {"slashes", u"2023/4/5", 45021},
        {"noon", u"2023-04-05 12:00", 45021.5},
        {"seconds", u"2023-04-05 6:30:15", 45021 + 23415.0 / 86400},
        {"year_month", u"2023/04", ov::MakeOleDate(2023, 4, 1, 0, 0, 0)},
        {"spaces_around", u"  2023-04-05 12:00  ", 45021.5},
        {"word_before", u"Due 2023-04-05", SortNoNumber},
        {"empty", u"", SortNoNumber},
        {"no_date", u"hello", SortNoNumber},
        {"early_morning", u"1899-12-29 06:00", -0.75},
        {"early_evening", u"1899-12-29 18:00", -0.25},
        {"early_midnight", u"1899-12-29", -1},
    };
    std::vector<std::u16string> lines;
    for (const auto& c : cases)
        lines.emplace_back(c.text);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    for (uint32_t extra : {0u, ov::ovSortIgnorePrefix}) {
        const std::vector<LINE_DBL> keys = PassKeys<LINE_DBL>(doc, 0, n, KindDate | Asc | extra);
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(keys[i].index, int64_t(i));
            EXPECT_DOUBLE_EQ(keys[i].key, cases[i].want) << cases[i].name;
        }
    }
    // A selection of the date inside other text is read as that date.
    CTestDoc sel;
    AppendTestLines(sel, {u"on 2023-04-05.", u"x"}, LineEndLf);
    const std::vector<CSel> sels{CSel{0, 0, 0, 3, 13, 13, 0}};
    EXPECT_EQ(PassKeys<LINE_DBL>(sel, 0, 2, KindDate | Asc, -1, &sels)[0].key, 45021);
    // Early days sort in time order in the document too.
    CTestDoc early;
    AppendTestLines(early, {u"1899-12-29", u"1899-12-29 18:00", u"1899-12-29 06:00", u"1899-12-28 23:00"}, LineEndLf);
    ASSERT_EQ(early.SortDoc(nullptr, -1, KindDate | Asc, u"en-US", 0, 4, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(early, 4), (std::vector<std::u16string>{u"1899-12-28 23:00", u"1899-12-29", u"1899-12-29 06:00",
                                                               u"1899-12-29 18:00"}));
    ov::SetLocalTimeSource(nullptr);
}

// A sort date format is read as a date range, and date ranges are not parsed yet: the
// formats make no valid range, so dates are read by the locale as without a format, and a
// date that only the format would find is not read.
TEST(DateKeys, ASortDateFormatReadsNoDatesYet)
{
    ov::SetLocalTimeSource(FixedNow);
    const std::u16string kept = g_HostSettings.m_sSortDateFormat;
    g_HostSettings.m_sSortDateFormat = u"dd.MM.yyyy";
    CTestDoc doc;
    AppendTestLines(doc, {u"Due 05.04.2023 (moved)", u"2023-04-05"}, LineEndLf);
    const std::vector<LINE_DBL> keys = PassKeys<LINE_DBL>(doc, 0, 2, KindDate | Asc);
    EXPECT_EQ(keys[0].key, SortNoNumber);
    EXPECT_EQ(keys[1].key, 45021);
    g_HostSettings.m_sSortDateFormat = kept;
    ov::SetLocalTimeSource(nullptr);
}

// ---- Number keys through the frame --------------------------------------------------------

TEST(NumberKeys, RangeKindsSeparatorsAndPrefix)
{
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    AppendTestLines(doc, {u"a,\"1,234\",x", u"b,1,234,y", u"1234,c", u"total: 1,234 EUR"}, LineEndLf);
    const uint32_t grouped = KindNumber | Asc | ov::ovSortDigitGrouping;
    // Unquoted cell 1: the quoted cell reads 1234; the next line's cell 1 is "1".
    std::vector<LINE_DBL> k = PassKeys<LINE_DBL>(doc, 0, 2, grouped | ov::ovSortUnquoteCells, 1);
    EXPECT_EQ(k[0].key, 1234);
    EXPECT_EQ(k[1].key, 1);
    // The raw column keeps its quote: no number without the prefix rule, 1234 with it.
    k = PassKeys<LINE_DBL>(doc, 0, 1, grouped, 1);
    EXPECT_EQ(k[0].key, SortNoNumber);
    k = PassKeys<LINE_DBL>(doc, 0, 1, grouped | ov::ovSortIgnorePrefix, 1);
    EXPECT_EQ(k[0].key, 1234);
    // A selection of 23 in 1234.
    const std::vector<CSel> sels{CSel{2, 2, 2, 1, 3, 3, 0}};
    EXPECT_EQ(PassKeys<LINE_DBL>(doc, 0, 4, KindNumber | Asc, -1, &sels)[0].key, 23);
    // Without the grouping option "," ends the number.
    k = PassKeys<LINE_DBL>(doc, 3, 4, KindNumber | Asc | ov::ovSortIgnorePrefix);
    EXPECT_EQ(k[0].key, 1);
    k = PassKeys<LINE_DBL>(doc, 3, 4, grouped | ov::ovSortIgnorePrefix);
    EXPECT_EQ(k[0].key, 1234);
}

// Lines without a number come first ascending and last descending, in document order.
TEST(NumberKeys, LinesWithoutANumberComeFirstAndKeepTheirOrder)
{
    const std::vector<std::u16string> lines{u"b", u"3", u"", u"-1e999", u"1e999", u"a", u"3", u"-2"};
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindNumber | Asc, u"en-US", 0, 8, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc, 8),
              (std::vector<std::u16string>{u"-1e999", u"b", u"", u"a", u"-2", u"3", u"3", u"1e999"}));
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindNumber, u"en-US", 0, 8, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc, 8),
              (std::vector<std::u16string>{u"1e999", u"3", u"3", u"-2", u"b", u"", u"a", u"-1e999"}));
}

// ---- IPv6 and count keys through the frame -------------------------------------------

TEST(Ipv6Keys, PrefixRuleAndSelections)
{
    struct CCase {
        const char* name;
        std::u16string_view text;
        bool prefix;
        uint64_t high, low;
    } const cases[] = {
        {"space_first", u" 2001:db8::1", false, 0, 0},
        {"space_first_prefix", u" 2001:db8::1", true, 0x20010DB800000000ull, 1},
        {"assignment", u"ip=2001:db8::1", true, 0x20010DB800000000ull, 1},
        {"bracketed_port", u"[2001:db8::1]:80", true, 0x20010DB800000000ull, 1},
        {"first_candidate_is_a_word", u"host a1 2001:db8::1", true, 0, 0},
        {"first_candidate_is_a_colon", u"Host: 2001:db8::1", true, 0, 0},
    };
    std::vector<std::u16string> lines;
    for (const auto& c : cases)
        lines.emplace_back(c.text);
    lines.emplace_back(u"2001:db8::0abc");
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(std::size(cases));
    for (bool prefix : {false, true}) {
        const std::vector<LINE_IPV6> keys =
            PassKeys<LINE_IPV6>(doc, 0, n, KindIPv6 | Asc | (prefix ? ov::ovSortIgnorePrefix : 0u));
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].prefix != prefix)
                continue;
            EXPECT_EQ(keys[i].high, cases[i].high) << cases[i].name;
            EXPECT_EQ(keys[i].low, cases[i].low) << cases[i].name;
        }
    }
    // A selection of 2001:db8::0 in 2001:db8::0abc ends at the selection.
    const std::vector<CSel> sels{CSel{n, n, n, 0, 11, 11, 0}};
    const LINE_IPV6 k = PassKeys<LINE_IPV6>(doc, 0, n + 1, KindIPv6 | Asc, -1, &sels)[0];
    EXPECT_EQ(k.high, 0x20010DB800000000ull);
    EXPECT_EQ(k.low, 0u);
}

/// The full-table edit distance.
int32_t Levenshtein(std::u16string_view a, std::u16string_view b)
{
    std::vector<std::vector<int32_t>> d(a.size() + 1, std::vector<int32_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = int32_t(i);
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = int32_t(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({d[i - 1][j - 1] + (a[i - 1] != b[j - 1]), d[i - 1][j] + 1, d[i][j - 1] + 1});
    return d[a.size()][b.size()];
}

TEST(CountKeys, VariantsByKindAndOptions)
{
    std::u16string first = u"hello world,\"a";
    first += u'\0';
    first += u"b\"";
    const std::vector<std::u16string> lines{first, u"e\u0301\u6f22,x", u"", u"saturday,monday"};
    const std::u16string column1[] = {std::u16string(u"\"a") + u'\0' + u"b\"", u"x", u"", u"monday"};
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    AppendTestLines(doc, lines, LineEndLf);
    auto distances = [&](bool column, std::u16string_view ref) {
        std::vector<int32_t> d;
        for (size_t i = 0; i < 4; ++i)
            d.push_back(Levenshtein(column ? std::u16string_view(column1[i]) : std::u16string_view(lines[i]), ref));
        return d;
    };
    struct CCase {
        const char* name;
        uint32_t flags;
        int32_t column;
        std::u16string ref;
        std::vector<int32_t> want;
    } const cases[] = {
        {"length", KindLength | Asc, -1, u"", {17, 5, 0, 15}},
        {"length_ignores_case_and_prefix", KindLength | ov::ovSortIgnoreCase | ov::ovSortIgnorePrefix, -1, u"",
         {17, 5, 0, 15}},
        {"length_of_the_column", KindLength | Asc, 1, u"", {5, 1, 0, 6}},
        {"length_of_the_cell_up_to_a_nul", KindLength | Asc | ov::ovSortUnquoteCells, 1, u"", {1, 1, 0, 6}},
        {"words", KindWords | Asc | ov::ovSortLengthView, -1, u"", {4, 3, 0, 2}},
        {"width_by_clusters_in_a_new_document", KindLength | ov::ovSortLengthView, -1, u"", {17, 5, 0, 15}},
        {"similarity", KindSimilarity | Asc, -1, u"saturday,monday", distances(false, u"saturday,monday")},
        {"similarity_of_columns", KindSimilarity | Asc, 1, u"Monday", {6, 6, 6, 1}},
        {"similarity_lower", KindSimilarity | Asc | ov::ovSortIgnoreCase, 1, u"monday", {6, 6, 6, 0}},
    };
    ASSERT_EQ(cases[6].want[3], 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_bCheckCharsForced = true;  // a new document: lines are measured by clusters
        const std::vector<LINE_INT> keys = PassKeys<LINE_INT>(doc, 0, 4, c.flags, c.column, nullptr, nullptr, c.ref);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(keys[i].index, int64_t(i));
            EXPECT_EQ(keys[i].key, c.want[i]) << "line " << i;
        }
    }
    // Selections: a start beyond the line end gives 0, an end beyond it counts to the end.
    const std::vector<CSel> sels{CSel{3, 3, 3, 9, 99, 99, 0}, CSel{0, 0, 0, 30, 40, 40, 0}};
    const std::vector<LINE_INT> keys = PassKeys<LINE_INT>(doc, 0, 4, KindLength | Asc, -1, &sels);
    EXPECT_EQ(keys[0].key, 0);
    EXPECT_EQ(keys[1].key, 6);
}

// A width sort measures by units a line that holds no combining mark by its flags, and by
// clusters once the document has a code page, as the view does.
TEST(CountKeys, WidthFollowsTheDocumentFlagsAsTheViewDoes)
{
    CTestDoc doc;
    AppendTestLines(doc, {u"e\u0301"}, LineEndLf);
    doc.m_bCheckChars = false;
    doc.m_bCheckCharsForced = false;
    const int32_t plain = PassKeys<LINE_INT>(doc, 0, 1, KindLength | ov::ovSortLengthView)[0].key;
    EXPECT_EQ(plain, ov::sortkey::NeedsClusterWidth(&doc, 0) ? 1 : 2);
    doc.m_bCheckChars = true;
    EXPECT_EQ(PassKeys<LINE_INT>(doc, 0, 1, KindLength | ov::ovSortLengthView)[0].key, 1);
}

// A line read in place that cannot be read fails the pass with the read's status for
// every key here (a length is never taken from the stored size instead), and nothing moves.
TEST(CountKeys, AnUnreadableSourceLineFailsEveryKey)
{
    for (const uint32_t codePage : {65538u, 65001u}) {
        std::string bytes;
        for (char16_t ch : std::u16string(u"4\n12 dozen\n2001:db8::1\n\u00e9\u00e9\n")) {
            if (codePage == 65538) {
                bytes += char(ch >> 8);
                bytes += char(ch & 0xFF);
            } else if (ch < 0x80) {
                bytes += char(ch);
            } else {
                bytes += char(0xC0 | ch >> 6);
                bytes += char(0x80 | (ch & 0x3F));
            }
        }
        for (uint32_t flags : {KindLength | Asc, KindLength | ov::ovSortLengthView, KindWords | Asc, KindNumber | Asc,
                               KindDate | Asc, KindIPv6 | Asc, KindSimilarity | Asc}) {
            SCOPED_TRACE(testing::Message() << "code page " << codePage << " flags " << std::hex << flags);
            CTestDoc doc;
            auto file = std::make_unique<CTempTestFile>(bytes);
            ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), codePage), 0);
            ASSERT_EQ(doc.GetLineCount(), 5);
            const std::string path(file->m_path.begin(), file->m_path.end());
            ASSERT_EQ(::truncate(path.c_str(), 2), 0);
            EXPECT_EQ(doc.SortDoc(nullptr, -1, flags, u"en-US", 0, 4, nullptr, nullptr, nullptr, nullptr),
                      E_KEY_READ_FAULT);
            EXPECT_EQ(doc.m_bModified, 0);
            EXPECT_TRUE(doc.m_UndoList.Empty());
        }
    }
}

// Memory running out in a worker of any key pass (the text keys' arenas among them) ends
// the sort with 0x8007000E: the document, its modified flag and its history are unchanged.
TEST(KeyFaults, AWorkerOutOfMemoryLeavesTheDocumentAlone)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(std::u16string(u"line ") + char16_t(u'a' + i * 7 % 26) + u" 12" + char16_t(u'0' + i % 10));
    for (uint32_t flags : {0u | Asc, ov::ovSortBinaryComparison | Asc, ov::ovSortStringSort | Asc, KindNumber | Asc,
                           KindLength | Asc, KindIPv6 | Asc, KindOccurrence | Asc, KindSimilarity | Asc}) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
        CTestDoc doc;
        AppendTestLines(doc, lines, LineEndLf);
        doc.SetModifiedFlag(false);
        CSortKeySeams keySeams;
        keySeams.nNoMemoryItem = 1717;
        keySeams.nForceSlots = 4;
        keySeams.nMinItems = 100;
        CSortDocSeams seams;
        seams.pKeySeams = &keySeams;
        doc.m_pSortSeams = &seams;
        const std::vector<CSortInfo> criteria{{-1, flags}};
        CPointU start{0, 0}, end{0, 3000};
        int64_t count = 0;
        EXPECT_EQ(doc.OnSortColumn(&criteria, start, end, &count, u"en-US", nullptr, nullptr, nullptr, 0, nullptr),
                  E_SORT_NO_MEMORY);
        EXPECT_EQ(DocLines(doc, 3000), std::vector<std::u16string>(lines.begin(), lines.end()));
        EXPECT_EQ(doc.m_bModified, 0);
        EXPECT_TRUE(doc.m_UndoList.Empty());
    }
}

// ---- Stored forms, threads and the similarity caret ----------------------------------------

struct CStoredForm {
    const char* name;
    EDocStorage storage;
    uint32_t inPlaceCodePage;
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

/// Seeded lines of numbers, dates, addresses and words in Latin-1 (every stored form here
/// holds them alike), some with U+00E9.
std::vector<std::u16string> MixedLines(uint32_t seed, size_t n)
{
    std::mt19937 rng(seed);
    static const char16_t* const parts[] = {u"12",          u"-3.5",      u"1,234.5",  u"2023-04-05", u"2001:db8::1",
                                            u"fe80::a:1",   u"caf\u00e9", u"\u00e9",   u"one two",    u" 7",
                                            u"x 1e3",       u"",          u"10:30:15", u"::1",        u"2023/4/5 6:00"};
    std::vector<std::u16string> out;
    for (size_t i = 0; i < n; ++i) {
        std::u16string l = parts[rng() % std::size(parts)];
        if (rng() % 3 == 0)
            l += std::u16string(u" ") + parts[rng() % std::size(parts)];
        out.push_back(l);
    }
    return out;
}

struct CKeySet {
    std::vector<LINE_DBL> numbers, grouped, dates;
    std::vector<LINE_IPV6> addresses;
    std::vector<LINE_INT> lengths, words, widths, similar;
};

CKeySet AllKeys(CTestDoc& doc, int64_t n, const CSortKeySeams* seams)
{
    CKeySet k;
    k.numbers = PassKeys<LINE_DBL>(doc, 0, n, KindNumber | Asc, -1, nullptr, seams);
    k.grouped = PassKeys<LINE_DBL>(doc, 0, n, KindNumber | ov::ovSortDigitGrouping | ov::ovSortIgnorePrefix, -1,
                                   nullptr, seams);
    k.dates = PassKeys<LINE_DBL>(doc, 0, n, KindDate | Asc, -1, nullptr, seams);
    k.addresses = PassKeys<LINE_IPV6>(doc, 0, n, KindIPv6 | ov::ovSortIgnorePrefix, -1, nullptr, seams);
    k.lengths = PassKeys<LINE_INT>(doc, 0, n, KindLength | Asc, -1, nullptr, seams);
    k.words = PassKeys<LINE_INT>(doc, 0, n, KindWords | Asc, -1, nullptr, seams);
    k.widths = PassKeys<LINE_INT>(doc, 0, n, KindLength | ov::ovSortLengthView, -1, nullptr, seams);
    k.similar = PassKeys<LINE_INT>(doc, 0, n, KindSimilarity | Asc | ov::ovSortIgnoreCase, -1, nullptr, seams,
                                   u"caf\u00e9 12");
    return k;
}

/// The fields of a record (records have padding, which is not compared).
bool SameRecord(const LINE_DBL& a, const LINE_DBL& b)
{
    return std::memcmp(&a.key, &b.key, sizeof a.key) == 0 && a.index == b.index;
}
bool SameRecord(const LINE_INT& a, const LINE_INT& b) { return a.key == b.key && a.index == b.index; }
bool SameRecord(const LINE_IPV6& a, const LINE_IPV6& b)
{
    return a.high == b.high && a.low == b.low && a.index == b.index;
}

template <class TKey>
void ExpectSameKeys(const std::vector<TKey>& a, const std::vector<TKey>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(SameRecord(a[i], b[i])) << what << " record " << i;
}

void ExpectSameKeySet(const CKeySet& a, const CKeySet& b)
{
    ExpectSameKeys(a.numbers, b.numbers, "numbers");
    ExpectSameKeys(a.grouped, b.grouped, "grouped numbers");
    ExpectSameKeys(a.dates, b.dates, "dates");
    ExpectSameKeys(a.addresses, b.addresses, "addresses");
    ExpectSameKeys(a.lengths, b.lengths, "lengths");
    ExpectSameKeys(a.words, b.words, "words");
    ExpectSameKeys(a.widths, b.widths, "widths");
    ExpectSameKeys(a.similar, b.similar, "similarity");
}

class NumberKeysForms : public ::testing::TestWithParam<CStoredForm> {};

// Every stored form keys alike, in both read forms: as read, and after a reversal moved the
// lines out of file order (a line of U+00E9 alone has length 1 either way).
TEST_P(NumberKeysForms, EveryStoredFormGivesTheKeysOfTheTextInMemory)
{
    ov::SetLocalTimeSource(FixedNow);
    const std::vector<std::u16string> lines = MixedLines(61, 3000);
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\n";
    const int64_t n = int64_t(lines.size());
    CTestDoc memory;
    AppendTestLines(memory, lines, LineEndLf);
    memory.m_bCheckChars = true;
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(OpenStored(doc, GetParam(), text, file));
    doc.m_bCheckChars = true;
    ExpectSameKeySet(AllKeys(doc, n, nullptr), AllKeys(memory, n, nullptr));
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindReverse, u"", 0, n, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(memory.SortDoc(nullptr, -1, KindReverse, u"", 0, n, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(doc.m_bSortedSinceSave);
    ExpectSameKeySet(AllKeys(doc, n, nullptr), AllKeys(memory, n, nullptr));
    ov::SetLocalTimeSource(nullptr);
}

std::string StoredFormName(const testing::TestParamInfo<CStoredForm>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Forms, NumberKeysForms, testing::ValuesIn(StoredForms), StoredFormName);

// One worker and many, in one view and many, give the same keys.
TEST(NumberKeysThreads, ParallelEqualsSerial)
{
    ov::SetLocalTimeSource(FixedNow);
    const std::vector<std::u16string> lines = MixedLines(62, 20000);
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    CSortKeySeams serial;
    serial.nForceSlots = 1;
    const CKeySet one = AllKeys(doc, n, &serial);
    for (int slots : {2, 7, 15}) {
        SCOPED_TRACE(testing::Message() << "workers " << slots);
        CSortKeySeams many;
        many.nForceSlots = slots;
        many.nMinItems = 10;
        many.nPieceLines = 997;
        ExpectSameKeySet(AllKeys(doc, n, &many), one);
    }
    ov::SetLocalTimeSource(nullptr);
}

// The reference is the caret line: it keys 0, sorts first, and the caret follows it.
TEST(SimilarityKeys, TheCaretLineIsTheReferenceAndSortsFirst)
{
    CTestDoc doc;
    AppendTestLines(doc, {u"saturday", u"monday", u"sunday", u"sundae", u"tail"}, LineEndLf);
    const std::vector<CSortInfo> criteria{{-1, KindSimilarity | Asc}};
    CPointU start{0, 0}, end{0, 4};
    int64_t count = 0, caret = 2;
    doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(doc.OnSortColumn(&criteria, start, end, &count, u"", nullptr, nullptr, nullptr, 0, &caret), 0);
    EXPECT_EQ(DocLines(doc, 5), (std::vector<std::u16string>{u"sunday", u"sundae", u"monday", u"saturday", u"tail"}));
    EXPECT_EQ(caret, 0);
    // Without a caret line the reference is empty: the lines order by length.
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindSimilarity | Asc, u"", 0, 4, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc, 4), (std::vector<std::u16string>{u"sunday", u"sundae", u"monday", u"saturday"}));
}

/// Cancel at the first progress report.
struct CCancelProgress : CDocProgress {
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_bCancel = true;
        return false;
    }
};

// A similarity key of two long texts is abandoned when the pass is cancelled: the pass
// ends with 0x80004004 (uncancelled, this key alone would take minutes) and nothing moves.
TEST(SimilarityKeys, ACancelEndsALongKey)
{
    const std::u16string longLine(300000, u'a');
    std::u16string other(300000, u'b');
    CTestDoc doc;
    AppendTestLines(doc, {other, longLine}, LineEndLf);
    CCancelProgress progress;
    std::vector<LINE_INT> keys(2);
    std::vector<CMyHeap2Base*> heaps;
    CSortKeySeams seams;
    seams.nForceSlots = 1;
    EXPECT_EQ(SortDocExtractKeys<LINE_INT>(&doc, keys.data(), &progress, -1, KindSimilarity | Asc, u"", 0, 2,
                                           nullptr, &heaps, nullptr, longLine.c_str(), int32_t(longLine.size()),
                                           &seams),
              E_PASS_ABORTED);
    EXPECT_EQ(doc.TextOf(0), other);
}

}  // namespace
