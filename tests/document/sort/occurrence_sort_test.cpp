// The sort by occurrence: counts against `sort | uniq -c`, equal counts in document order
// or grouped by first occurrence, selections and columns as keys, and one worker against
// many.

#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::sortdoc;
constexpr uint32_t Asc = ov::SortAscendingBit;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::vector<std::u16string> DocLines(CTestDoc& doc, int64_t n)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < n; ++y)
        out.push_back(doc.TextOf(y));
    return out;
}

/// The count of every distinct line as `LC_ALL=C sort | uniq -c` gives it.
std::map<std::string, int> UniqCounts(const std::vector<std::u16string>& lines)
{
    std::map<std::string, int> counts;
    std::string folder = testing::TempDir() + "occurXXXXXX";
    if (!::mkdtemp(folder.data()))
        return counts;
    const std::string path = folder + "/lines.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto& l : lines)
            out << Narrow(l) << '\n';
    }
    if (FILE* pipe = ::popen(("LC_ALL=C sort '" + path + "' | uniq -c").c_str(), "r")) {
        std::string all;
        char buf[65536];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            all.append(buf, got);
        ::pclose(pipe);
        for (size_t at = 0; at < all.size();) {
            const size_t nl = all.find('\n', at);
            std::string row = all.substr(at, nl - at);
            at = nl + 1;
            size_t i = row.find_first_not_of(' ');
            size_t j = row.find(' ', i);
            counts[row.substr(j + 1)] = std::stoi(row.substr(i, j - i));
        }
    }
    std::filesystem::remove_all(folder);
    return counts;
}

// 50,000 lines (one bucket of the count pass) and 150,000 (many buckets).
TEST(OccurrenceSort, CountsMatchSortAndUniq)
{
    for (const int total : {50000, 150000}) {
        SCOPED_TRACE(testing::Message() << total << " lines");
        std::mt19937 rng(81);
        std::vector<std::u16string> lines;
        for (int i = 0; i < total; ++i) {
            // A skewed choice so that counts differ widely.
            const uint32_t r = rng() % 1000;
            const uint32_t word = r < 500 ? r % 7 : r < 900 ? r % 300 : rng() % 20000;
            const std::string digits = std::to_string(word);
            lines.push_back(u"w" + std::u16string(1, char16_t(u'a' + word % 26)) + std::u16string(word / 26 % 4, u' ') +
                            std::u16string(digits.begin(), digits.end()));
        }
        const std::map<std::string, int> counts = UniqCounts(lines);
        ASSERT_FALSE(counts.empty());
        for (const auto& l : lines)
            ASSERT_TRUE(counts.count(Narrow(l))) << "no count for \"" << Narrow(l) << "\" among " << counts.size();
        std::map<std::string, size_t> firstAt;
        for (size_t i = 0; i < lines.size(); ++i)
            firstAt.emplace(Narrow(lines[i]), i);
        for (uint32_t flags : {KindOccurrence | Asc, KindOccurrence, KindOccurrence | ov::ovSortGroupIdentical}) {
            SCOPED_TRACE(testing::Message() << "flags " << std::hex << flags);
            std::vector<size_t> order(lines.size());
            std::iota(order.begin(), order.end(), 0);
            const bool asc = flags & Asc;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                const int ca = counts.at(Narrow(lines[a])), cb = counts.at(Narrow(lines[b]));
                if (ca != cb)
                    return asc ? ca < cb : cb < ca;
                // Grouped: equal counts by the first line of their key.
                return (flags & ov::ovSortGroupIdentical) && firstAt.at(Narrow(lines[a])) < firstAt.at(Narrow(lines[b]));
            });
            CTestDoc doc;
            AppendTestLines(doc, lines, LineEndLf);
            const int64_t n = int64_t(lines.size());
            ASSERT_EQ(doc.SortDoc(nullptr, -1, flags, u"", 0, n, nullptr, nullptr, nullptr, nullptr), 0);
            const std::vector<std::u16string> got = DocLines(doc, n);
            for (size_t i = 0; i < order.size(); ++i)
                ASSERT_EQ(got[i], lines[order[i]]) << i;
        }
    }
}

TEST(OccurrenceSort, EqualCountsKeepDocumentOrderOrGroupByFirstOccurrence)
{
    struct CCase {
        const char* name;
        uint32_t flags;
        std::vector<std::u16string> want;
    } const cases[] = {
        {"descending", KindOccurrence, {u"x", u"y", u"x", u"y", u"z"}},
        {"descending_grouped", KindOccurrence | ov::ovSortGroupIdentical, {u"x", u"x", u"y", u"y", u"z"}},
        {"ascending", KindOccurrence | Asc, {u"z", u"x", u"y", u"x", u"y"}},
        {"ascending_grouped", KindOccurrence | Asc | ov::ovSortGroupIdentical, {u"z", u"x", u"x", u"y", u"y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        AppendTestLines(doc, {u"x", u"y", u"z", u"x", u"y"}, LineEndLf);
        ASSERT_EQ(doc.SortDoc(nullptr, -1, c.flags, u"", 0, 5, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(DocLines(doc, 5), c.want);
    }
    // The options of the text sorts change nothing: "X" and "x" are different keys.
    CTestDoc doc;
    AppendTestLines(doc, {u"X", u"x", u"x", u"a"}, LineEndLf);
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindOccurrence | ov::ovSortIgnoreCase, u"", 0, 4, nullptr, nullptr, nullptr,
                          nullptr),
              0);
    EXPECT_EQ(DocLines(doc, 4), (std::vector<std::u16string>{u"x", u"x", u"X", u"a"}));
}

TEST(OccurrenceSort, SelectionsAndColumnsAreTheKeys)
{
    CTestDoc doc;
    doc.m_nCsvMode = 1;
    AppendTestLines(doc, {u"1,b", u"2,a", u"3,b", u"4,c", u"5,b"}, LineEndLf);
    ASSERT_EQ(doc.SortDoc(nullptr, 1, KindOccurrence, u"", 0, 5, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DocLines(doc, 5), (std::vector<std::u16string>{u"1,b", u"3,b", u"5,b", u"2,a", u"4,c"}));
    // Selections of the letters of lines 0, 1 and 3 (now "1,b", "3,b", "2,a"): b occurs twice.
    std::vector<CSel> sels{CSel{3, 3, 3, 2, 3, 3, 0}, CSel{1, 1, 1, 2, 3, 3, 0}, CSel{0, 0, 0, 2, 3, 3, 0}};
    std::vector<CSel>* out = nullptr;
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindOccurrence | Asc, u"", 0, 5, &sels, &out, nullptr, nullptr), 0);
    delete out;
    EXPECT_EQ(DocLines(doc, 5), (std::vector<std::u16string>{u"2,a", u"1,b", u"5,b", u"3,b", u"4,c"}));
}

TEST(OccurrenceSort, OneWorkerAndManyGiveTheSameDigests)
{
    std::mt19937 rng(82);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 20000; ++i)
        lines.push_back(std::u16string(rng() % 5, char16_t(u'a' + rng() % 3)));
    CTestDoc doc;
    AppendTestLines(doc, lines, LineEndLf);
    const int64_t n = int64_t(lines.size());
    auto digests = [&](int slots) {
        CSortKeySeams seams;
        seams.nForceSlots = slots;
        seams.nMinItems = 10;
        seams.nPieceLines = slots > 1 ? 777 : 0;
        std::vector<HASH_INFO256_COUNT> keys(lines.size());
        std::vector<CMyHeap2Base*> heaps;
        EXPECT_EQ(SortDocExtractKeys<HASH_INFO256_COUNT>(&doc, keys.data(), nullptr, -1, KindOccurrence, u"", 0, n,
                                                         nullptr, &heaps, nullptr, nullptr, 0, &seams),
                  0);
        return keys;
    };
    const std::vector<HASH_INFO256_COUNT> one = digests(1);
    for (int slots : {3, 15}) {
        const std::vector<HASH_INFO256_COUNT> many = digests(slots);
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(many[i].index, one[i].index);
            ASSERT_TRUE(many[i].w0 == one[i].w0 && many[i].w1 == one[i].w1 && many[i].w2 == one[i].w2 &&
                        many[i].w3 == one[i].w3)
                << i;
        }
    }
    // Equal texts, and only they, share a digest.
    std::map<std::u16string, uint64_t> seen;
    for (size_t i = 0; i < one.size(); ++i) {
        const auto [it, fresh] = seen.emplace(lines[i], one[i].w0);
        if (!fresh) {
            ASSERT_EQ(it->second, one[i].w0);
        }
    }
    std::map<uint64_t, int> byDigest;
    for (const auto& [text, w0] : seen)
        ++byDigest[w0];
    for (const auto& [w0, texts] : byDigest)
        EXPECT_EQ(texts, 1);
}

}  // namespace

namespace {

// Whole lines of an unedited UTF-8 file read in place are counted by their stored bytes:
// two ill-formed lines that both decode to U+FFFD are two keys, not one; once a line is
// edited the text is counted.
TEST(OccurrenceSort, LinesOfAFileReadInPlaceCountTheirBytes)
{
    auto file = std::make_unique<CTempTestFile>(std::string("\xff\n\xfe\nb\nb\n"));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), 65001), 0);
    ASSERT_EQ(doc.SortDoc(nullptr, -1, KindOccurrence | ov::ovSortStable, u"", 0, 4, nullptr, nullptr, nullptr,
                          nullptr),
              0);
    // Bytes: "b" occurs twice, each ill-formed line once.
    EXPECT_EQ(DocLines(doc, 4), (std::vector<std::u16string>{u"b", u"b", u"\ufffd", u"\ufffd"}));
    CTestDoc decoded;
    AppendTestLines(decoded, {u"\ufffd", u"\ufffd", u"b", u"b"}, LineEndLf);
    ASSERT_EQ(decoded.SortDoc(nullptr, -1, KindOccurrence | ov::ovSortStable, u"", 0, 4, nullptr, nullptr, nullptr,
                              nullptr),
              0);
    // Text: two keys of two each, in document order.
    EXPECT_EQ(DocLines(decoded, 4), (std::vector<std::u16string>{u"\ufffd", u"\ufffd", u"b", u"b"}));
}

}  // namespace

namespace {

// Selections that all have no characters (empty, or beyond their line's end) give no key
// text: the sort fails with 0xA0000020 and moves nothing; one selection with a character
// is enough.
TEST(OccurrenceSort, SelectionsWithoutCharactersFail)
{
    CTestDoc doc;
    AppendTestLines(doc, {u"ab", u"", u"cd"}, LineEndLf);
    std::vector<CSel> none{CSel{2, 2, 2, 1, 1, 1, 0}, CSel{1, 1, 1, 0, 0, 0, 0}, CSel{0, 0, 0, 5, 9, 9, 0}};
    std::vector<CSel>* out = nullptr;
    EXPECT_EQ(doc.SortDoc(nullptr, -1, KindOccurrence, u"", 0, 3, &none, &out, nullptr, nullptr),
              static_cast<ov::HRESULT>(0xA0000020u));
    delete out;
    out = nullptr;
    EXPECT_EQ(DocLines(doc, 3), (std::vector<std::u16string>{u"ab", u"", u"cd"}));
    std::vector<CSel> one{CSel{2, 2, 2, 1, 1, 1, 0}, CSel{0, 0, 0, 0, 1, 1, 0}};
    EXPECT_EQ(doc.SortDoc(nullptr, -1, KindOccurrence, u"", 0, 3, &one, &out, nullptr, nullptr), 0);
    delete out;
}

}  // namespace
