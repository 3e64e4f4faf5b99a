// Headings and column lookup: a column named by ":n", by its heading, by a number or by a
// range; the headings as a list and as fixed slots (cut, never written past a slot); the
// large-file branches' answer; the byte tables a document takes from the code-page map.

#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Counts the layout announcements a document makes, so a test can tell a silent change of columns
// from an announced one.
class CColumnsObserver : public IDocObserver {
public:
    void OnColumnsChanged() override { ++m_nChanged; }
    int m_nChanged = 0;
};

// A document whose mode and laid-out columns are set independently of its text, so a case can have
// columns without a mode, or a mode with no columns yet.
class CHeadingDoc : public CTestDoc {
public:
    explicit CHeadingDoc(const std::vector<std::u16string>& lines, uint8_t mode = 1, size_t columns = 0)
    {
        AppendLines(lines, LineEndCrLf);
        m_nCsvMode = mode;
        // Positions are made up at even steps: three columns give 10, 20 and 30. They need not
        // match the width of the text, but their number is the column count the tests expect.
        for (size_t i = 0; i < columns; ++i)
            m_anSepPos.push_back(int32_t(10 * (i + 1)));
    }
    IDocObserver* GetObserver() override { return &m_columns; }
    int32_t GetDefaultSepWidth() const override { return 4; }
    // Constructed before the constructor's body runs, so it is already live while lines are being
    // appended.
    CColumnsObserver m_columns;
};

struct CIndexCase {
    const char* name;
    std::u16string headings;
    uint8_t mode;
    size_t columns;
    const char16_t* lookup;
    bool withLast;
    int32_t result;
    // 77 is no index these cases could produce, so finding it afterwards shows that the call left
    // the caller's value alone.
    int32_t last;  // after the call; the stored value starts at 77
};

// Lookup numbers count from one and results from zero: "2-4" gives 1 and stores 3. A heading wins
// over a plain number, so "2" finds the heading at index 2, while ":3" skips the headings and
// gives 2 although a heading ":3" stands at index 3. The saturation cases would pass for real
// columns if they wrapped: 4294967299 is 2^32 + 3, which would become 3. The literal after \x01 is
// split because the escape would otherwise take in the digit 2.
const CIndexCase IndexCases[] = {
    {"colon_number_before_headings", u"a,b,c,:3,e", 1, 5, u":3", true, 2, 77},
    {"colon_zero", u"a,b,c,d,e", 1, 5, u":0", true, -1, 77},
    {"colon_past_the_columns", u"a,b,c,d,e", 1, 5, u":6", true, -1, 77},
    {"colon_blanks_skipped", u"a,b,c,d,e", 1, 5, u": \t2", true, 1, 77},
    {"colon_control_unit_is_zero", u"a,b,c,d,e", 1, 5, u":\x01" u"2", true, -1, 77},
    {"heading_ignores_case", u"id,Name,x", 1, 3, u"NAME", true, 1, 77},
    {"quoted_heading_read_unquoted", u"id,\"Sales, total\",x", 1, 3, u"sales, TOTAL", true, 1, 77},
    {"doubled_quote_read_once", u"id,\"a\"\"b\",x", 1, 3, u"A\"B", true, 1, 77},
    {"heading_that_does_not_unquote_read_raw", u"id,\"ab\"x\",y", 1, 3, u"\"AB\"X\"", true, 1, 77},
    {"range_two_to_four", u"a,b,c,d,e", 1, 5, u"2-4", true, 1, 3},
    {"range_open_end", u"a,b,c,d,e", 1, 5, u"2-", true, 1, 4},
    {"range_open_start", u"a,b,c,d,e", 1, 5, u"-3", true, 0, 2},
    {"range_end_out_of_range_kept", u"a,b,c,d,e", 1, 5, u"2-99", true, 1, 77},
    {"range_without_pointer", u"a,b,c,d,e", 1, 5, u"2-4", false, -1, 77},
    {"open_start_without_pointer", u"a,b,c,d,e", 1, 5, u"-3", false, -1, 77},
    {"heading_two_before_number", u"a,b,2,d,e", 1, 5, u"2", true, 2, 77},
    {"number", u"a,b,c,d,e", 1, 5, u"4", true, 3, 77},
    {"number_past_the_columns", u"a,b,c,d,e", 1, 5, u"6", true, -1, 77},
    {"digits_saturate_instead_of_wrapping", u"a,b,c,d,e", 1, 5, u"4294967299", true, -1, 77},
    {"colon_digits_saturate", u"a,b,c,d,e", 1, 5, u":4294967299", true, -1, 77},
    {"range_start_saturates", u"a,b,c,d,e", 1, 5, u"4294967297-3", true, -1, 2},
    {"range_end_saturates", u"a,b,c,d,e", 1, 5, u"1-4294967299", true, 0, 77},
    {"unknown_name", u"a,b,c,d,e", 1, 5, u"zz", true, -1, 77},
    {"no_mode_colon_still_counts", u"a,b,c", 0, 3, u":2", true, 1, 77},
    {"no_mode_number", u"a,b,c", 0, 3, u"2", true, -1, 77},
    {"no_columns_laid_out", u"a,b,c", 1, 0, u"a", true, -1, 77},
};

// The parameter is an index into IndexCases, from which both the test body and the name generator
// take their entry.
class GetColumnIndexTest : public ::testing::TestWithParam<size_t> {};

TEST_P(GetColumnIndexTest, Finds)
{
    const CIndexCase& c = IndexCases[GetParam()];
    CHeadingDoc doc({c.headings, u"1,2,3,4,5"}, c.mode, c.columns);
    int32_t last = 77;
    EXPECT_EQ(doc.GetColumnIndex(c.lookup, c.withLast ? &last : nullptr), c.result);
    EXPECT_EQ(last, c.last);
}

// The range ends at the table's size, so an added entry runs without further changes. Its name
// must be unique and hold only letters, digits and underscores, because it becomes part of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Names, GetColumnIndexTest, ::testing::Range(size_t(0), std::size(IndexCases)),
                         [](const auto& info) { return std::string(IndexCases[info.param].name); });

TEST(GetColumnIndexTest, HeadingsOfALineReadInPlace)
{
    CHeadingDoc doc({}, 1, 0);
    const CTempTestFile file("id,Name,\"q, 1\"\r\n1,2,3\r\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = 1;
    // Set by hand because a lookup by heading finds nothing while no columns are laid out.
    doc.m_anSepPos = {10, 20, 30};
    EXPECT_EQ(doc.GetColumnIndex(u"name", nullptr), 1);
    EXPECT_EQ(doc.GetColumnIndex(u"Q, 1", nullptr), 2);
}

/// The slot text of slot i.
std::u16string Slot(const std::vector<char16_t>& slots, size_t i)
{
    const char16_t* p = slots.data() + i * CDocCore::HeaderSlotUnits;
    // The search stops at the slot's end, so a slot without a terminator reads as full width
    // instead of running into the next one.
    return std::u16string(p, std::find(p, p + CDocCore::HeaderSlotUnits, u'\0'));
}

TEST(GetHeaderTextTest, ThreeSlotsOfTenColumns)
{
    std::u16string heading;
    for (int i = 0; i < 10; ++i)
        heading += (i ? u"," : u"") + std::u16string(1, char16_t(u'a' + i));
    CHeadingDoc doc({heading, u"1,2,3,4,5,6,7,8,9,10"}, 1, 10);
    // One slot more than the call is told about; its '#' fill would show an overrun.
    std::vector<char16_t> slots(4 * CDocCore::HeaderSlotUnits, u'#');
    // The result is the number of columns, 10, not the 3 slots filled.
    EXPECT_EQ(doc.GetHeaderText(slots.data(), 3), 10);
    EXPECT_EQ(Slot(slots, 0), u"1: a");
    EXPECT_EQ(Slot(slots, 2), u"3: c");
    EXPECT_EQ(slots[3 * CDocCore::HeaderSlotUnits], u'#') << "nothing written past the slots given";
}

TEST(GetHeaderTextTest, LongHeadingIsCutInsideItsSlot)
{
    const std::u16string longCell(300, u'x');
    CHeadingDoc doc({longCell + u",b", u"1,2"}, 1, 2);
    std::vector<char16_t> slots(2 * CDocCore::HeaderSlotUnits, u'#');
    EXPECT_EQ(doc.GetHeaderText(slots.data(), 2), 2);
    const std::u16string first = Slot(slots, 0);
    // The number prefix counts towards the limit: "1: " and 300 units make 303, cut to leave one
    // unit for the terminator.
    EXPECT_EQ(first.size(), size_t(CDocCore::HeaderSlotUnits - 1));
    EXPECT_EQ(first.substr(0, 3), u"1: ");
    EXPECT_EQ(Slot(slots, 1), u"2: b");
}

TEST(GetHeaderTextTest, SlotsStopAtTheColumnCount)
{
    CHeadingDoc doc({u"a,b,c", u"1,2,3"}, 1, 2);
    std::vector<char16_t> slots(3 * CDocCore::HeaderSlotUnits, u'#');
    EXPECT_EQ(doc.GetHeaderText(slots.data(), 3), 2);
    EXPECT_EQ(Slot(slots, 1), u"2: b");
    EXPECT_EQ(Slot(slots, 2), u"") << "zeroed, not filled";
}

TEST(GetHeaderTextTest, WithoutSlotsTheLayoutIsMadeCurrent)
{
    CHeadingDoc doc({u"a,b,c", u"1,2,3"}, 1, 0);
    // Null slots with a count of 0 ask for the layout alone: the positions go from none to three,
    // and the observer hears nothing.
    EXPECT_EQ(doc.GetHeaderText(nullptr, 0), 3);
    EXPECT_EQ(doc.m_anSepPos.size(), 3u);
    EXPECT_EQ(doc.m_columns.m_nChanged, 0);

    // The opposite case: three columns left over without a mode. Positions and alignments are both
    // dropped, and this time the observer is told once.
    CHeadingDoc plain({u"a,b,c"}, 0, 3);
    plain.m_abColumnAlign = {1, 0, 1};
    EXPECT_EQ(plain.GetHeaderText(nullptr, 0), 0);
    EXPECT_TRUE(plain.m_anSepPos.empty());
    EXPECT_TRUE(plain.m_abColumnAlign.empty());
    EXPECT_EQ(plain.m_columns.m_nChanged, 1);

    std::vector<char16_t> slots(CDocCore::HeaderSlotUnits, u'#');
    EXPECT_EQ(plain.GetHeaderText(slots.data(), 1), 0) << "no mode";
    EXPECT_EQ(slots[0], u'#');
}

TEST(GetCsvHeadingsTest, ListOfLineZero)
{
    // Four columns over three cells: the missing cell still gets an entry, "4: ", with no text
    // after the number.
    CHeadingDoc doc({u"id,\"Na,me\",x", u"1,2,3"}, 1, 4);
    std::vector<std::u16string> headings{u"stale"};
    EXPECT_EQ(doc.GetCsvHeadings(headings, 60), 0);
    EXPECT_EQ(headings, (std::vector<std::u16string>{u"1: id", u"2: Na,me", u"3: x", u"4: "}));
    // The second argument caps the list. The earlier entries are replaced, not added to, as the
    // "stale" one was above.
    EXPECT_EQ(doc.GetCsvHeadings(headings, 2), 0);
    EXPECT_EQ(headings.size(), 2u);

    CHeadingDoc none({u"a,b"}, 0, 2);
    EXPECT_EQ(none.GetCsvHeadings(headings, 60), ov::HRESULT(0x8000FFFFu));
}

// Large-file documents answer through the virtuals; the document object has no large-file
// model yet and refuses.
TEST(GetCsvHeadingsTest, LargeFileBranchesAnswerTheDocumentsRefusal)
{
    for (const bool object : {false, true}) {
        SCOPED_TRACE(object ? "document object" : "document core");
        CHeadingDoc core({u"a,b", u"1,2"}, 1, 2);
        CBasicDoc basic(nullptr, nullptr);
        // The cast gives both operands the common base type, so the same checks run on either
        // object through its virtuals.
        CDocCore& doc = object ? static_cast<CDocCore&>(basic) : core;
        if (object) {
            basic.m_nCsvMode = 1;
            basic.m_anSepPos = {10, 20};
        }
        doc.m_bFastView = true;
        std::vector<std::u16string> headings;
        // Differs from the 0x8000FFFF returned when there is no mode, so a caller can tell the two
        // refusals apart.
        EXPECT_EQ(doc.GetCsvHeadings(headings, 60), ov::HRESULT(0x80004005u));
        std::vector<char16_t> slots(2 * CDocCore::HeaderSlotUnits, u'#');
        EXPECT_EQ(doc.GetHeaderText(slots.data(), 2), 0);
        // A refusal leaves the slots untouched, whereas a successful call zeroes those it does not
        // fill.
        EXPECT_EQ(slots[0], u'#');
        EXPECT_EQ(doc.GetColumnIndex(u"a", nullptr), -1) << "no text of line 0 in large-file mode";
        // The colon form needs only the column count, so it still answers where a heading cannot
        // be read.
        EXPECT_EQ(doc.GetColumnIndex(u":2", nullptr), 1);
        EXPECT_EQ(doc.JoinGetColumnCount(), 2);
        // Switched off before the documents are destroyed, so their destructors run in ordinary
        // mode.
        doc.m_bFastView = false;
    }
}

TEST(CreateByteToUnicodeArrayTest, TablesOfTheCodePageMap)
{
    for (const uint32_t cp : {1252u, 932u}) {
        for (const bool prompt : {false, true}) {
            SCOPED_TRACE(testing::Message() << "code page " << cp << " prompt " << prompt);
            CTestDoc doc;
            CConfigCore config;
            config.m_CustomizeInfo.m_bPromptInvalidChar = prompt;
            doc.m_pConfig = &config;
            const bool asked = doc.CreateByteToUnicodeArray(cp);
            const ov::CMultiByte* map = ov::g_MultiByteMap.Set(cp);
            // Compared as pointers: the document refers to the map's own arrays, which relies on
            // Set returning the same tables for a code page each time.
            EXPECT_EQ(doc.m_cpTable[0], map->m_pMap);
            EXPECT_EQ(doc.m_cpTable[1], map->m_pInvalid);
            EXPECT_EQ(doc.m_bSingleByteCP, map->m_bSingleByte);
            EXPECT_EQ(doc.m_bAsciiSafeCP, map->m_bAsciiSafe);
            // True only if the setting asks for the prompt and the code page can be validated;
            // either one alone gives false.
            EXPECT_EQ(asked, prompt && map->m_bValidate);
            if (cp == 1252) {
                EXPECT_TRUE(doc.m_bSingleByteCP);
                // For a single-byte page the 256 entries are also held in the document's own
                // table, so they are compared by value; byte 0x80 must read as the euro sign.
                EXPECT_TRUE(std::equal(doc.m_aByteTable, doc.m_aByteTable + 256, map->m_pMap));
                EXPECT_EQ(doc.m_aByteTable[0x80], u'\u20ac');
            } else {
                EXPECT_FALSE(doc.m_bSingleByteCP);
                EXPECT_NE(map->m_pInvalid, nullptr);
            }
        }
    }
}

}  // namespace
