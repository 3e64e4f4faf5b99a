/*
 * Checks how the text of one cell is taken out of a line, first by removing the quotes of a single
 * raw cell, then by finding a cell by column and converting it as its mode asks. A conversion that
 * would lose text must fall back to the raw cell, so the first table also checks the flag that
 * reports dropped text. The last test adds recorded cell ends, which override the separators for
 * one line. Expected texts are written with Q for the quote character and compared as narrow
 * strings.
 */
#include "core/csv/cell_text.h"

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Every Q turns into a quote, so a table text cannot contain the letter itself. The copy is made
// from the view's length, which keeps NUL units inside a text.
std::u16string Q(std::u16string_view text)
{
    std::u16string out(text);
    std::replace(out.begin(), out.end(), u'Q', u'"');
    return out;
}

// Each unit is cut to one char, so the comparison is exact only for ASCII texts. A plain pointer
// converts to a view that ends at the first NUL, while a view with a length keeps everything; the
// callers below rely on both.
std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

// Quote sets both quoting flags and Escape sets the escape flag; a mode with neither is the plain
// kind, used here with a tab.
CSV Mode(ECsvKind kind, const char16_t* sep)
{
    const bool quoted = kind == ECsvKind::Quote;
    return CSV(u"t", -1, sep, -1, quoted, quoted, 0, 16, 1, 0, kind == ECsvKind::Escape, 1, false, nullptr, 0);
}

}  // namespace

TEST(CsvCellTextTest, UnquoteCell)
{
    struct CCase { const char* name; std::u16string_view src; bool ok; std::u16string_view out; bool dropped; };
    // In QaQQbQ the inner pair stands for one quote and gives aQb. In QaQbQ the single quote after
    // a ends the text, so b is lost and the call succeeds with dropped set. Text after the final
    // quote makes the call fail instead.
    const CCase cases[] = {
        {"empty_quoted", u"QQ", true, u"", false},
        {"single_quote", u"Q", false, u"", false},
        {"doubled", u"QaQQbQ", true, u"aQb", false},
        {"lone_quote_ends", u"QaQbQ", true, u"a", true},
        {"text_after_close", u"QabQx", false, u"", false},
        {"not_quoted", u"abQ", false, u"", false},
        {"only_doubled", u"QQQQ", true, u"Q", false},
        {"quote_pair_at_end", u"QaQQQ", true, u"aQ", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string src = Q(c.src);
        // The mark in the first unit shows whether a failed call wrote to the buffer. The flag
        // starts as true, so a case expecting false passes only if the call sets it.
        char16_t dst[32] = {u'#'};
        bool dropped = true;
        EXPECT_EQ(CsvUnquoteCell(src.data(), int32_t(src.size()), dst, 32, u'"', &dropped), c.ok);
        if (c.ok) {
            EXPECT_EQ(Narrow(dst), Narrow(Q(c.out)));
            EXPECT_EQ(dropped, c.dropped);
        } else {
            EXPECT_EQ(dst[0], u'#') << "nothing written";
        }
    }
    const std::u16string src = Q(u"QabQ");
    char16_t dst[8];
    // The limit is on the raw cell, not on the result: QabQ has 4 units and yields only 2, yet a
    // capacity of 4 is refused and 5 is enough.
    EXPECT_FALSE(CsvUnquoteCell(src.data(), 4, dst, 4, u'"')) << "the length must be below the capacity";
    EXPECT_TRUE(CsvUnquoteCell(src.data(), 4, dst, 5, u'"'));
    EXPECT_FALSE(CsvUnquoteCell(nullptr, 4, dst, 5, u'"'));
}

TEST(CsvCellTextTest, GetCellText)
{
    const CSV comma = Mode(ECsvKind::Quote, u",");
    const CSV tab = Mode(ECsvKind::Plain, u"\t");
    const CSV pipe = Mode(ECsvKind::Escape, u"|");
    // Kind 0 converts the cell, 1 gives it raw, and 2 gives it raw with the separator after it, if
    // there is one. The result is 1 only when the text was converted, so 0 means the caller holds
    // the raw cell or an empty text.
    struct CCase { const char* name; const CSV* mode; std::u16string_view line; int32_t column; uint32_t kind;
                   int32_t result; std::u16string_view text; };
    const CCase cases[] = {
        {"unquoted", &comma, u"QaQQbQ,c", 0, 0, 1, u"aQb"},
        {"raw_kind", &comma, u"QaQQbQ,c", 0, 1, 0, u"QaQQbQ"},
        {"with_separator", &comma, u"a,b", 0, 2, 0, u"a,"},
        {"last_with_separator", &comma, u"a,b", 1, 2, 0, u"b"},
        {"not_quoted", &comma, u"ab,c", 0, 0, 0, u"ab"},
        {"empty_quoted", &comma, u"QQ,c", 0, 0, 1, u""},
        // A conversion that would drop text gives the raw cell: a sort key keeps all of it.
        {"dropped_text_kept", &comma, u"QabQx,c", 0, 0, 0, u"QabQx"},
        {"lone_quote_kept", &comma, u"QaQbQ,c", 0, 0, 0, u"QaQbQ"},
        {"missing_cell", &comma, u"a,b", 5, 0, 0, u""},
        {"empty_line", &comma, u"", 0, 0, 0, u""},
        {"tsv_strips_one_pair", &tab, u"QaQQbQ\tc", 0, 0, 1, u"aQQb"},
        {"tsv_unpaired", &tab, u"Qab\tc", 0, 0, 0, u"Qab"},
        {"escape_bar", &pipe, u"a\\|", 0, 0, 1, u"a|"},
        // A backslash stands for the unit after it: a pair reads as one backslash, as every
        // writer escapes one.
        {"escape_two_backslashes", &pipe, u"a\\\\b|c", 0, 0, 1, u"a\\b"},
        {"escape_lone_backslash_at_the_end_stays", &pipe, u"c|ab\\", 1, 0, 1, u"ab\\"},
        {"escape_none", &pipe, u"ab|c", 0, 0, 0, u"ab"},
        // A NUL inside the cell: the terminated text ends at it, the units given cover the
        // whole cell.
        {"nul_inside_raw_copy", &comma, std::u16string_view(u"a\0b,c", 5), 0, 0, 0, std::u16string_view(u"a\0b", 3)},
        {"nul_inside_unquoted", &comma, std::u16string_view(u"Qa\0bQ,c", 7), 0, 0, 1, std::u16string_view(u"a\0b", 3)},
        {"nul_inside_unescaped", &pipe, std::u16string_view(u"a\0\\|b|c", 7), 0, 0, 1,
         std::u16string_view(u"a\0|b", 4)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string line = Q(c.line);
        CCellTextBuf buf;
        int32_t units = -1;
        EXPECT_EQ(CsvGetCellText(c.mode, line.data(), int32_t(line.size()), nullptr, nullptr, c.column, -1, c.kind,
                                 buf, &units),
                  c.result);
        const std::u16string want = Q(c.text);
        // Read through the pointer, the text stops at its first NUL, so the expectation is cut
        // there as well. When there is no NUL, find returns npos and substr keeps the whole text.
        EXPECT_EQ(Narrow(buf.m_p), Narrow(want.substr(0, want.find(u'\0'))));
        // This must stop the test on a negative length, because the cast to size_t below would
        // turn it into a huge one.
        ASSERT_GE(units, 0);
        EXPECT_EQ(Narrow(std::u16string_view(buf.m_p, size_t(units))), Narrow(want));
        EXPECT_GE(buf.m_n, 64);
    }
}

TEST(CsvCellTextTest, GetCellTextHonoursTheLinesEditedCells)
{
    const CSV comma = Mode(ECsvKind::Quote, u",");
    const std::u16string line = u"a,b,c";
    // The document's array: line 9 column 0 ends at 3 (a separator typed into the cell);
    // the record of line 4 must not count.
    const CCellPos ends[] = {{0, 9, 0, 3}, {0, 4, 0, 1}};
    CCellTextBuf buf;
    // The recorded end 3 carries column 0 over the comma at 1, so the cell is "a,b". Column 1 then
    // starts after the comma at 3 and reads "c" instead of "b".
    EXPECT_EQ(CsvGetCellText(&comma, line.data(), 5, ends, ends + 2, 0, 9, 1, buf), 0);
    EXPECT_EQ(Narrow(buf.m_p), "a,b");
    EXPECT_EQ(CsvGetCellText(&comma, line.data(), 5, ends, ends + 2, 1, 9, 1, buf), 0);
    EXPECT_EQ(Narrow(buf.m_p), "c");
    EXPECT_EQ(CsvGetCellText(&comma, line.data(), 5, ends, ends + 2, 0, -1, 1, buf), 0);
    EXPECT_EQ(Narrow(buf.m_p), "a") << "no line number: no edited cells";
    EXPECT_EQ(CsvGetCellText(&comma, line.data(), 5, ends, ends + 2, 0, 5, 1, buf), 0);
    EXPECT_EQ(Narrow(buf.m_p), "a") << "a line without records";
}
