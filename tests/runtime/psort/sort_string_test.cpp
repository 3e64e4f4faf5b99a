// Sorting the items of a piece of text: the split, the join and its capacity, the cases the
// list sort leaves without an order, and the results of the system's sort and awk on the
// same items.
#include "core/runtime/psort/sort_string.h"

#include "core/runtime/host/locale/sort_flags.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned Asc = ov::SortAscendingBit;
constexpr unsigned Stable = ov::ovSortStable;
constexpr unsigned Binary = ov::ovSortBinaryComparison;
constexpr unsigned TextAsc = SortListByType | Asc | Stable | Binary;
constexpr unsigned Dedupe = SortListRemoveDuplicates;

/// One set of scratch objects, reused by every call as the selection conversions do.
class CSortStringRun {
public:
    ~CSortStringRun() { delete m_pHeap; }

    struct CResult {
        bool ok;
        std::u16string text;
        int32_t length;
    };

    CResult Run(const std::u16string& piece, const std::u16string& sep, unsigned flags, int64_t capacity = -1)
    {
        if (capacity < 0)
            capacity = int64_t(piece.size()) + 1;
        std::vector<char16_t> out(size_t(capacity) + 8, u'#');
        int32_t length = -7;
        const bool ok = SortString(piece.data(), piece.data() + piece.size(), out.data(), capacity, &length, sep.c_str(),
                                   int32_t(sep.size()), flags, u"en-US", m_pHeap, m_keys, m_text, m_items,
                                   m_ordered, u"en-US", nullptr);
        for (size_t i = size_t(capacity); i < out.size(); ++i)
            EXPECT_EQ(out[i], u'#') << "written past the capacity at " << i;
        if (!ok)
            return {false, u"", length};
        return {true, std::u16string(out.data(), size_t(std::max(length, 0))), length};
    }

private:
    CSortTextHeap* m_pHeap = nullptr;
    CSortKeyBuf m_keys;
    CSortStringScratch m_text;
    std::vector<const char16_t*> m_items, m_ordered;
};

TEST(SortString, EdgeCases)
{
    struct CCase {
        const char* name;
        std::u16string piece, sep;
        unsigned flags;
        int64_t capacity;  // -1: the piece's length plus one
        bool ok;
        std::u16string result;
    };
    const CCase cases[] = {
        {"ascending", u"c,a,b", u",", TextAsc, -1, true, u"a,b,c"},
        {"empty_item_first", u"b,,a", u",", TextAsc, -1, true, u",a,b"},
        {"trailing_separator", u"a,b,", u",", TextAsc, -1, true, u",a,b"},
        {"space_kept", u"b, a", u",", TextAsc, -1, true, u" a,b"},
        {"no_separator", u"zyx", u",", TextAsc, -1, true, u"zyx"},
        {"empty_piece", u"", u",", TextAsc, -1, true, u""},
        {"long_separator_no_overlap", u"b---a", u"--", TextAsc, -1, true, u"-a--b"},
        // Mended: a NUL is a unit of its item; the units after it used to be lost.
        {"MENDED_nul_is_a_unit_of_its_item", std::u16string(u"c,b\0a,0", 7), u",", TextAsc, -1, true,
         std::u16string(u"0,b\0a,c", 7)},
        {"capacity_without_terminator", u"c,a,b", u",", TextAsc, 5, false, u""},
        {"capacity_exact", u"c,a,b", u",", TextAsc, 6, true, u"a,b,c"},
        {"duplicates_without_sort", u"b,a,b", u",", Dedupe, -1, true, u"b,a"},
        {"duplicates_sorted", u"b,a,b,a", u",", TextAsc | Dedupe, -1, true, u"a,b"},
        {"descending", u"a;b;c", u";", SortListByType | Stable | Binary, -1, true, u"c;b;a"},
        {"numbers", u"10,9,-2,1.5", u",", SortListByType | Asc | Stable | SortTypeNumber, -1, true, u"-2,1.5,9,10"},
        {"reverse", u"1|2|3", u"|", SortListByType | SortTypeReverse, -1, true, u"3|2|1"},
        // Neither sorting nor removing repeats, or a kind the list sort does not know: the
        // piece comes back as it is, never as an empty text.
        {"no_order_asked", u"c,a,b", u",", Asc, -1, true, u"c,a,b"},
        {"unknown_kind", u"c,a,b", u",", SortListByType | Asc | 0xA000, -1, true, u"c,a,b"},
    };
    CSortStringRun run;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run.Run(c.piece, c.sep, c.flags, c.capacity);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.text, c.result);
            EXPECT_EQ(r.length, int32_t(c.result.size()));
        } else {
            EXPECT_EQ(r.length, -7) << "the out length is left as it was";
        }
    }
}

// An empty or missing separator would match at every unit: refused, nothing written.
TEST(SortString, EmptySeparatorIsRefused)
{
    CSortStringRun run;
    EXPECT_FALSE(run.Run(u"c,a,b", u"", TextAsc).ok);
    CSortTextHeap* heap = nullptr;
    CSortKeyBuf keys;
    CSortStringScratch text;
    std::vector<const char16_t*> items, ordered;
    char16_t out[16] = {u'#'};
    int32_t length = -7;
    const std::u16string piece = u"c,a";
    EXPECT_FALSE(SortString(piece.data(), piece.data() + piece.size(), out, 16, &length, nullptr, 1, TextAsc, u"en-US",
                            heap, keys, text, items, ordered, u"en-US", nullptr));
    EXPECT_EQ(length, -7);
    EXPECT_EQ(out[0], u'#');
    delete heap;
}

// Each failure tells why: no room, a bad separator, or a piece with a NUL and every other
// unit (nothing left to stand for the NUL); a NUL orders as its stand-in, the lowest unit
// from U+0001 on that the piece lacks, and repeats are told by the units.
TEST(SortString, FailuresAreToldApartAndTheNulsStandIn)
{
    CSortTextHeap* heap = nullptr;
    CSortKeyBuf keys;
    CSortStringScratch text;
    std::vector<const char16_t*> items, ordered;
    std::u16string every;
    for (uint32_t c = 0; c < 0x10000; ++c)
        every += char16_t(c);
    struct CCase {
        const char* name;
        std::u16string piece, sep;
        unsigned flags;
        int64_t capacity;
        ESortStringFailure why;
        std::u16string result;
    };
    const CCase cases[] = {
        {"written", u"b,a", u",", TextAsc, 4, ESortStringFailure::None, u"a,b"},
        {"no_room", u"b,a", u",", TextAsc, 3, ESortStringFailure::NoRoom, u""},
        {"empty_separator", u"b,a", u"", TextAsc, 4, ESortStringFailure::BadArgument, u""},
        {"every_unit", every, u",", TextAsc, int64_t(every.size()) + 1, ESortStringFailure::EveryUnitUsed, u""},
        // Repeats are found by the units: «a\0b» and «ab» are two items.
        {"nul_is_no_repeat_of_the_text_without_it", std::u16string(u"a\0b;ab", 6), u";",
         SortListByType | Asc | Stable | Dedupe, 8, ESortStringFailure::None, std::u16string(u"a\0b;ab", 6)},
        // The stand-in is the lowest unit the piece lacks: here U+0002, after U+0001.
        {"nul_orders_as_the_lowest_unit_the_piece_lacks", std::u16string(u"a\0;a\1", 5), u";", TextAsc, 8,
         ESortStringFailure::None, std::u16string(u"a\1;a\0", 5)},
        {"nul_orders_before_every_unit_the_piece_holds", std::u16string(u"a\3;a\0", 5), u";", TextAsc, 8,
         ESortStringFailure::None, std::u16string(u"a\0;a\3", 5)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char16_t> out(size_t(c.capacity) + 8, u'#');
        int32_t length = -7;
        ESortStringFailure why = ESortStringFailure::BadArgument;
        const bool ok = SortString(c.piece.data(), c.piece.data() + c.piece.size(), out.data(), c.capacity, &length,
                                   c.sep.c_str(), int32_t(c.sep.size()), c.flags, u"en-US", heap, keys, text, items,
                                   ordered, u"en-US", nullptr, &why);
        EXPECT_EQ(ok, c.why == ESortStringFailure::None);
        EXPECT_EQ(why, c.why);
        if (ok) {
            EXPECT_EQ(std::u16string(out.data(), size_t(length)), c.result);
        } else {
            EXPECT_EQ(length, -7);
        }
    }
    delete heap;
}

// ---- Against the system's sort and awk ------------------------------------------------------

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());  // the generated items are ASCII
}

std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// Runs a shell command over the lines given (through a file of this run's own) and
/// returns its output lines.
std::vector<std::string> Filter(const std::string& command, const std::vector<std::string>& lines)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-sortstr-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    ::close(fd);
    {
        std::ofstream file(pattern, std::ios::binary);
        for (const std::string& line : lines)
            file << line << '\n';
    }
    std::vector<std::string> out;
    if (FILE* pipe = ::popen((command + " < '" + pattern + "'").c_str(), "r")) {
        std::string current;
        for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
            if (ch == '\n') {
                out.push_back(current);
                current.clear();
            } else {
                current += char(ch);
            }
        }
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    std::filesystem::remove(pattern);
    return out;
}

/// Pieces of 0 to 50 items; numbers are plain decimals, texts short runs of a few letters,
/// digits and spaces (empty items included).
std::vector<std::vector<std::string>> MakePieces(std::mt19937& rng, bool numbers, int count)
{
    static const char Alphabet[] = "abAB 1-";
    std::vector<std::vector<std::string>> pieces(static_cast<size_t>(count));
    for (auto& piece : pieces) {
        const int n = int(rng() % 51);
        for (int i = 0; i < n; ++i) {
            std::string item;
            if (numbers) {
                item = std::to_string(int(rng() % 201) - 100);
                if (rng() % 3 == 0)
                    item += "." + std::to_string(rng() % 10);
            } else {
                const int len = int(rng() % 4);
                for (int k = 0; k < len; ++k)
                    item += Alphabet[rng() % (sizeof Alphabet - 1)];
            }
            piece.push_back(item);
        }
    }
    return pieces;
}

/// Each item as "piece<TAB>item", so one run of the tool treats all pieces at once; the
/// output regrouped by piece.
std::vector<std::vector<std::string>> ThroughTool(const std::string& command,
                                                  const std::vector<std::vector<std::string>>& pieces)
{
    std::vector<std::string> lines;
    for (size_t p = 0; p < pieces.size(); ++p)
        for (const std::string& item : pieces[p])
            lines.push_back(std::to_string(p) + "\t" + item);
    std::vector<std::vector<std::string>> grouped(pieces.size());
    for (const std::string& line : Filter(command, lines)) {
        const size_t tab = line.find('\t');
        grouped[std::stoul(line.substr(0, tab))].push_back(line.substr(tab + 1));
    }
    return grouped;
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out;
}

TEST(SortStringAgainstTools, TextNumbersAndRepeats)
{
    struct CKind {
        const char* name;
        bool numbers;
        unsigned flags;
        const char* command;
    };
    const CKind kinds[] = {
        {"text", false, TextAsc, "LC_ALL=C sort -s -t '\t' -k1,1n -k2"},
        {"numbers", true, SortListByType | Asc | Stable | SortTypeNumber, "LC_ALL=C sort -s -t '\t' -k1,1n -k2,2n"},
        {"repeats", false, Dedupe, "LC_ALL=C awk '!seen[$0]++'"},
    };
    std::mt19937 rng(20261219);
    CSortStringRun run;
    for (const CKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto pieces = MakePieces(rng, kind.numbers, 10000);
        const auto expected = ThroughTool(kind.command, pieces);
        ASSERT_EQ(expected.size(), pieces.size());
        int mismatches = 0;
        for (size_t p = 0; p < pieces.size() && mismatches < 5; ++p) {
            const std::u16string text = Widen(Join(pieces[p]));
            const auto r = run.Run(text, u",", kind.flags);
            ASSERT_TRUE(r.ok);
            // A piece of no items is one empty item, which the tools never see.
            const std::string want = pieces[p].empty() ? "" : Join(expected[p]);
            if (Narrow(r.text) != want) {
                ++mismatches;
                ADD_FAILURE() << "piece " << p << ": \"" << Join(pieces[p]) << "\" gave \"" << Narrow(r.text)
                              << "\", the tool \"" << want << "\"";
            }
        }
    }
}

}  // namespace
