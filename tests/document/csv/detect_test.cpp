// Detection of a separated-values mode: which mode a document gets from the modes tried,
// the wrap mode and the separator positions on every way out, and the flags of the test
// of one mode.

#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A document that notes the flags of every validation it runs.
class CDetectDoc : public CTestDoc {
public:
    int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options) override
    {
        m_anOptions.push_back(options);
        return CTestDoc::ValidateCsv(column, first, last, options);
    }
    std::vector<uint32_t> m_anOptions;
};

/// Replaces the mode list for a test's life.
class CModeList {
public:
    explicit CModeList(const std::vector<std::u16string>& delimiters) : m_saved(g_SVArray)
    {
        g_SVArray.clear();
        for (const std::u16string& d : delimiters)
            g_SVArray.push_back(CSV(u"m", -1, d.c_str(), -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
    }
    ~CModeList() { g_SVArray = m_saved; }

private:
    std::vector<CSV> m_saved;
};

struct CDetectCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> modes;  // the mode list, mode 1 first
    uint8_t mask;
    bool all;
    uint8_t modeBefore;
    bool result;
    uint8_t modeAfter;
};

const std::vector<std::u16string> CommaSemi = {u",", u";"};
const std::vector<std::u16string> NineModes = {u"#", u"~", u"!", u"@", u"$", u"%", u"^", u"&", u"|"};

const CDetectCase DetectCases[] = {
    {"two_lines_empty_second", {u"a,b", u""}, CommaSemi, 0xFF, true, 0, false, 0},
    {"three_lines_fit", {u"a,b", u"c,d", u"e,f"}, CommaSemi, 0xFF, false, 0, true, 1},
    {"mask_zero_tries_nothing", {u"a,b", u"c,d", u"e,f", u"g,h"}, CommaSemi, 0, false, 0, false, 0},
    {"mask_zero_with_all", {u"a,b", u"c,d", u"e,f", u"g,h"}, CommaSemi, 0, true, 0, true, 1},
    {"modes_1_and_2_fit_1_wins", {u"a,b;c", u"d,e;f", u"g,h;i", u""}, CommaSemi, 0x3, false, 0, true, 1},
    {"mask_skips_mode_1", {u"a,b;c", u"d,e;f", u"g,h;i", u""}, CommaSemi, 0x2, false, 0, true, 2},
    {"min_lines_with_empty_last", {u"a,b", u"c,d", u""}, CommaSemi, 0xFF, false, 0, false, 0},
    {"bad_line_tries_next_mode", {u"a,b;c", u"d;e", u"f,g;h", u"i,j;k", u""}, CommaSemi, 0x3, false, 0, true, 2},
    {"last_line_never_examined", {u"a,b", u"c,d", u"e,f", u"x"}, CommaSemi, 0x1, false, 0, true, 1},
    {"one_cell_is_too_few", {u"ab", u"cd", u"ef", u""}, CommaSemi, 0xFF, true, 0, false, 0},
    {"mode_already_set", {u"plain text", u"more"}, CommaSemi, 0, false, 2, true, 2},
    {"all_reaches_mode_9", {u"a|b", u"c|d", u"e|f", u""}, NineModes, 0xFF, true, 0, true, 9},
    {"mask_stops_at_mode_8", {u"a|b", u"c|d", u"e|f", u""}, NineModes, 0xFF, false, 0, false, 0},
};

TEST(DetectCsvTest, Cases)
{
    for (const CDetectCase& c : DetectCases) {
        SCOPED_TRACE(c.name);
        CModeList modes(c.modes);
        CConfigCore config;
        config.m_CustomizeInfo.m_byteDetectSV = c.mask;
        CDetectDoc doc;
        doc.m_pConfig = &config;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = c.modeBefore;
        doc.m_byWrapMode = 2;
        EXPECT_EQ(doc.DetectCSV(c.all), c.result);
        EXPECT_EQ(doc.m_nCsvMode, c.modeAfter);
        EXPECT_EQ(doc.m_byWrapMode, 2) << "the wrap mode comes back on every way out";
        if (c.modeBefore == 0)
            EXPECT_TRUE(doc.m_anSepPos.empty());
        else
            EXPECT_TRUE(doc.m_anOptions.empty()) << "a document with a mode tries nothing";
    }
}

TEST(DetectCsvTest, TestOfOneModeKeepsTheDocumentAndAsksForADetectionRun)
{
    CModeList modes(CommaSemi);
    g_SVArray[1].m_bAllowNL = true;
    CDetectDoc doc;
    doc.AppendLines({u"a;b", u"c;d", u"e;f", u""});
    doc.m_anSepPos = {4, 8, 12};
    EXPECT_EQ(doc.DetectSep(1), 0);
    EXPECT_EQ(doc.DetectSep(2), 1);
    EXPECT_EQ(doc.m_anOptions, (std::vector<uint32_t>{0x82, 0x8A})) << "records may span lines in mode 2 only";
    EXPECT_EQ(doc.m_nCsvMode, 0);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 8, 12}));

    CDetectDoc open;
    open.AppendLines({u"a;b", u"c;d", u"e;f", u"g;h"});
    open.RecordAt(1)->SetLineEnd(LineEndNone);
    EXPECT_EQ(open.DetectSep(2), 0) << "a line of the window without a line end";

    for (int64_t bad : {0, 2}) {
        CDetectDoc unreadable;
        unreadable.AppendLines({u"a;b", u"c;d", u"e;f", u"g;h", u""});
        // Stored text that no reader can get: the window was never checked.
        CStrLine* rec = unreadable.RecordAt(bad);
        rec->m_pText = nullptr;
        rec->m_cbStored = 6;
        rec->m_byFlags = uint8_t(rec->m_byFlags | LINE_IN_SOURCE);
        EXPECT_EQ(unreadable.DetectSep(2), 0) << "unreadable line " << bad;
    }
}

/// A document object opened from a file.
class COpened : public CBasicDoc {
public:
    COpened() : CBasicDoc(nullptr, nullptr) { NewDocument(2); }
};

/// The text in UTF-16 bytes, little or big endian.
std::string WideBytes(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (const char16_t u : text) {
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// A file that begins with a signature (UTF-8, UTF-16 in both byte orders), read into memory
// or in place: the signature is no unit of the first cell, the separator is found as in the
// same text without it, and the first cell reads without it.
TEST(DetectCsvTest, AFileWithASignatureIsDetectedAndItsFirstCellReadsWithoutIt)
{
    CModeList modes(CommaSemi);
    CConfigCore config;
    config.m_CustomizeInfo.m_byteDetectSV = 0xFF;
    const std::u16string text = u"a;b\r\nc;d\r\n\"e\";f\r\ng;h\r\n";
    struct CEncoding {
        const char* name;
        uint32_t codePage;
        std::string bytes;
    };
    const CEncoding encodings[] = {
        {"utf-8", 65001, "\xEF\xBB\xBF" + std::string(text.begin(), text.end())},
        {"utf-16le", 65537, "\xFF\xFE" + WideBytes(text, false)},
        {"utf-16be", 65538, "\xFE\xFF" + WideBytes(text, true)},
    };
    for (const CEncoding& e : encodings)
        for (const uint8_t readMode : {uint8_t(0), uint8_t(1)}) {
            SCOPED_TRACE(std::string(e.name) + (readMode ? " in place" : " in memory"));
            CTempTestFile file(e.bytes);
            COpened doc;
            doc.m_pConfig = &config;
            ASSERT_GT(doc.OpenFile(file.Path(), e.codePage, readMode, 0, ~uint64_t(0)), 0);
            ASSERT_GE(doc.GetLogicalLines(), 4);
            EXPECT_EQ(doc.GetText().substr(0, 3), u"a;b") << "the signature is no text";
            EXPECT_TRUE(doc.DetectCSV(false));
            EXPECT_EQ(doc.m_nCsvMode, 2) << "the semicolon mode";
            EXPECT_EQ(doc.GetCellTextString(CPointU{0, 0}, 0), u"a");
            EXPECT_EQ(doc.GetCellTextString(CPointU{0, 2}, 0), u"e");
        }
}

}  // namespace
