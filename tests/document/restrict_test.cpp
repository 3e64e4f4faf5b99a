// The narrowed range: its ends, inside tests and limits, and the empty-line test.

#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

TEST(RestrictRange, EndsAndModes)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c", u"d", u"e"});
    int64_t top = -9, bottom = -9;
    EXPECT_FALSE(doc.GetRestrictRange(top, bottom, 2));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 5);
    doc.m_nHeadingLines = 2;
    EXPECT_TRUE(doc.GetRestrictRange(top, bottom, 1));
    EXPECT_EQ(top, 2);
    EXPECT_FALSE(doc.GetRestrictRange(top, bottom, 0)) << "headings count in mode 0 only when they cannot be edited";
    g_HostSettings.m_bNoEditHeadings = true;
    EXPECT_TRUE(doc.GetRestrictRange(top, bottom, 0));
    g_HostSettings.m_bNoEditHeadings = false;
    doc.m_nHeadingLines = 0;
    doc.m_nRestrictBottom = 4;
    EXPECT_TRUE(doc.GetRestrictRange(top, bottom, 2));
    EXPECT_EQ(bottom, 4);
}

TEST(RestrictRange, InsideAndLimits)
{
    CTestDoc doc;
    doc.AppendLines({u"zero", u"one", u"two", u"three", u"four"});
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    EXPECT_FALSE(doc.InsideRestrict(0));
    EXPECT_TRUE(doc.InsideRestrict(2));
    EXPECT_FALSE(doc.InsideRestrict(3));
    EXPECT_TRUE(doc.AnyRestrict());
    CPointU pos{3, 0};
    EXPECT_TRUE(doc.LimitRestrict(pos, 0));
    EXPECT_EQ(pos.y, 1);
    EXPECT_EQ(pos.x, 3);
    pos = CPointU{0, 4};
    EXPECT_TRUE(doc.LimitRestrict(pos, 0));
    EXPECT_EQ(pos.y, 2);
    EXPECT_EQ(pos.x, 3) << "to the end of the last line inside";
    doc.m_bIgnoreRestrict = true;
    EXPECT_TRUE(doc.InsideRestrict(0));
    EXPECT_TRUE(doc.InsideRestrictOrDoc(CPointU{0, 4}));
    doc.m_bIgnoreRestrict = false;
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    EXPECT_FALSE(doc.AnyRestrict());
}

TEST(LimitLogical, Table)
{
    CTestDoc doc;
    doc.AppendLines({u"hello", u"ab", u"last"}, LineEndCrLf);
    struct CCase {
        const char* name;
        CPointU pos;
        bool crlf;
        int64_t x, y;
    };
    const CCase cases[] = {
        {"between_cr_and_lf", {9, 0}, true, 6, 0},
        {"cut_to_length", {9, 0}, false, 5, 0},
        {"last_line_has_no_crlf", {9, 2}, true, 4, 2},
        {"past_the_end", {1, 7}, true, 4, 2},
        {"negative_line_unchanged", {3, -2}, true, 3, -2},
        {"origin_unchanged", {0, 0}, true, 0, 0},
        {"inside_unchanged", {1, 1}, true, 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CPointU r = doc.LimitLogical(c.pos, c.crlf);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
    }
    CTestDoc empty;
    const CPointU r = empty.LimitLogical(CPointU{4, 4}, true);
    EXPECT_EQ(r.x + r.y, 0);
}

TEST(IsLineEmpty, TextInMemoryAndStoredBytes)
{
    CTestDoc doc;
    doc.AppendLines({u"", u"x"});
    EXPECT_TRUE(doc.IsLineEmpty(0));
    EXPECT_FALSE(doc.IsLineEmpty(1));
    CStrLine* rec = doc.RecordAt(1);
    StrStruct* text = rec->m_pText;
    rec->m_pText = nullptr;
    rec->m_cbStored = 0;
    EXPECT_TRUE(doc.IsLineEmpty(1)) << "stored in the line file with no bytes";
    rec->m_cbStored = 2;
    EXPECT_FALSE(doc.IsLineEmpty(1));
    rec->m_pText = text;
}

}  // namespace
