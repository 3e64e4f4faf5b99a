#include "core/document/cells/escape_separator.h"

#include "core/csv/cell_quote.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct CEscapeCase {
    const char* name;
    const char16_t* source;
    const char16_t* separator;
    size_t capacity;
    std::u16string expected;
    ov::HRESULT status;
};

}  // namespace

TEST(EscapeSeparatorString, Table)
{
    const CEscapeCase cases[] = {
        {"comma_and_backslash", u"a,b\\c", u",", 64, u"a\\,b\\\\c", ov::S_OK},
        {"three_bars_two_bar_separator", u"a|||b", u"||", 64, u"a\\|||b", ov::S_OK},
        {"capacity_4", u"a,b", u",", 4, u"a\\,", ov::E_FAIL},
        {"exact_fit", u"a,b", u",", 5, u"a\\,b", ov::S_OK},
        {"no_half_escape_at_the_end", u"a,b", u",", 3, u"a", ov::E_FAIL},
        {"null_separator", u"a,b", nullptr, 64, u"", ov::S_OK},
        {"empty_source", u"", u",", 64, u"", ov::S_OK},
        {"empty_separator_escapes_backslashes", u"a,\\b", u"", 64, u"a,\\\\b", ov::S_OK},
        {"separator_at_both_ends", u",x,", u",", 64, u"\\,x\\,", ov::S_OK},
        {"tab_separator", u"a\tb", u"\t", 64, u"a\\\tb", ov::S_OK},
        {"capacity_1", u"abc", u",", 1, u"", ov::E_FAIL},
        {"cut_plain_text", u"abcdef", u",", 4, u"abc", ov::E_FAIL},
    };
    for (const CEscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char16_t> dst(c.capacity + 4, u'#');
        const ov::HRESULT status =
            EscapeSeparatorString(dst.data(), c.capacity, c.source, std::char_traits<char16_t>::length(c.source),
                                  c.separator);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(std::u16string(dst.data()), c.expected);
        EXPECT_EQ(dst[c.capacity], u'#');  // nothing written past the capacity
    }
}

TEST(EscapeSeparatorString, CapacityZeroWritesNothing)
{
    char16_t dst[2] = {u'#', u'#'};
    EXPECT_EQ(EscapeSeparatorString(dst, 0, u"a,b", 3, u","), ov::E_FAIL);
    EXPECT_EQ(dst[0], u'#');
}

// With a one-unit separator the routine and the escape rule every cell writer follows give
// the same stored cell for any text (the writers refuse a text ending in a backslash
// before a separator instead of writing it).
TEST(EscapeSeparatorString, AgreesWithTheCellWritersForOneUnitSeparators)
{
    const char16_t units[] = {u'a', u',', u'\t', u';', u'\\', u'"', u' ', u'\u00FE', u'\r'};
    std::mt19937 rng(7);
    for (const char16_t* sep : {u",", u"\t", u";"}) {
        for (int n = 0; n < 2000; ++n) {
            std::u16string text;
            for (int k = int(rng() % 8); k > 0; --k)
                text += units[rng() % std::size(units)];
            SCOPED_TRACE(std::string(text.begin(), text.end()));
            std::vector<char16_t> dst(text.size() * 2 + 1);
            ASSERT_EQ(EscapeSeparatorString(dst.data(), dst.size(), text.c_str(), text.size(), sep), ov::S_OK);
            std::u16string written;
            if (!AppendEscapedCell(sep, 1, text.data(), int64_t(text.size()), true, written)) {
                EXPECT_EQ(text.back(), u'\\') << "refused only for a backslash at the end";
                AppendEscapedCell(sep, 1, text.data(), int64_t(text.size()), false, written);
            }
            EXPECT_EQ(std::u16string(dst.data()), written);
        }
    }
}

// A source that ends in part of a separator of three or more units is read only up to its
// terminating zero. Each source is copied to the very end of a readable page followed by a
// page that cannot be read, so a read past the zero faults (and in an address-sanitizer
// build a heap copy of exactly its length is checked as well).
TEST(EscapeSeparatorString, LongSeparatorsNeverReadPastTheSourcesEnd)
{
    struct CCase {
        const char16_t* source;
        const char16_t* separator;
        std::u16string expected;
    };
    const CCase cases[] = {
        {u"a", u"|||", u"a"},
        {u"a|", u"|||", u"a|"},
        {u"a||", u"|||", u"a||"},
        {u"a|||", u"|||", u"a\\|||"},
        {u"x\\", u"<=>", u"x\\\\"},
        {u"<=", u"<=>", u"<="},
        {u"ab<=>=", u"<=>=", u"ab\\<=>="},
        {u"ab<=>", u"<=>=", u"ab<=>"},
    };
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, page, PROT_NONE), 0);
    for (const CCase& c : cases) {
        const size_t n = std::char_traits<char16_t>::length(c.source);
        SCOPED_TRACE(std::string(c.source, c.source + n));
        char16_t* atEnd = reinterpret_cast<char16_t*>(static_cast<char*>(map) + page) - (n + 1);
        std::memcpy(atEnd, c.source, (n + 1) * sizeof(char16_t));
        std::unique_ptr<char16_t[]> exact(new char16_t[n + 1]);
        std::memcpy(exact.get(), c.source, (n + 1) * sizeof(char16_t));
        for (const char16_t* src : {static_cast<const char16_t*>(atEnd), static_cast<const char16_t*>(exact.get())}) {
            std::vector<char16_t> dst(64, u'#');
            EXPECT_EQ(EscapeSeparatorString(dst.data(), dst.size(), src, n, c.separator), ov::S_OK);
            EXPECT_EQ(std::u16string(dst.data()), c.expected);
        }
    }
    munmap(map, page * 2);
}
