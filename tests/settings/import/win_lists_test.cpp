// The importers of the Windows edition's settings lists: the layouts' versions and edge
// cases, one table per importer, and the bounds that keep every result acceptable to
// its store.

#include "core/settings/import/win_lists.h"

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/winblob/win_blob_builder.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::CStreamBuilder;
constexpr auto Utf8 = EWindowsStringForm::Utf8;
constexpr auto Utf16 = EWindowsStringForm::Utf16;

// Sets only what identifies a stream. Each test then fills the typed lists itself, so a value left
// out on purpose is really absent.
CStreamBuilder Stream(uint32_t tag, EWindowsStringForm form)
{
    CStreamBuilder b;
    b.tag = tag;
    b.form = form;
    return b;
}

std::u16string Units(size_t n, char16_t unit = u'a')
{
    return std::u16string(n, unit);
}

// n units whose last two are a surrogate pair.
std::u16string EndingInPair(size_t n)
{
    // n must be at least 2, since n - 2 is unsigned. A text from EndingInPair(40), cut to 39
    // units, would keep half a pair, so a correct cut leaves 38.
    return Units(n - 2) + u"\U0001F600";
}

// ---- separated-values modes

struct CModeValues {
    // A mode that is read back unchanged. Several values differ from what the reader uses when a
    // layout lacks them, such as minDetect 7 against 3 and a single quote against a double one, so
    // a test can tell a stored value from a default.
    std::u16string name = u"Mode", delimiter = u",", title = u"T";
    int32_t detect = 20, linesCell = 5, minDetect = 7;
    uint8_t minDelims = 2, firstLine = 3;
    unsigned heading = 1, rowHeading = 2;
    bool allowDelim = true, allowNL = true, escape = false, showTitle = true;
    uint16_t quote = '\'';
};

// Writes the modes in the layout of the given version; each later version adds values to those
// before it. Leaving count at SIZE_MAX declares the true number of modes, and any other value is
// written as it is, even when it does not match.
CStreamBuilder CsvStream(int32_t version, const std::vector<CModeValues>& modes, size_t count = SIZE_MAX)
{
    CStreamBuilder b = Stream(WindowsCsvModesTag, Utf8);
    b.int64 = {99};
    b.int32 = {version};
    b.int16 = {static_cast<uint16_t>(count == SIZE_MAX ? modes.size() : count)};
    // Appends the low n bits of v, lowest first: a heading of 1 becomes 1, 0, 0, 0.
    auto bits = [&](unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            b.flags.push_back((v >> i) & 1);
    };
    for (const CModeValues& m : modes) {
        b.strings.push_back(m.name);
        b.strings.push_back(m.delimiter);
        b.int32.push_back(m.detect);
        b.int32.push_back(m.linesCell);
        b.bytes.push_back(m.minDelims);
        b.bytes.push_back(m.firstLine);
        bits(m.heading, 4);
        b.flags.insert(b.flags.end(), {m.allowDelim, m.allowNL, m.escape});
        // Each step appends to the lists of its types, so the order here is the order in which the
        // reader must take them. In version 4, for example, minDetect follows the same mode's
        // linesCell and precedes the next mode's detect.
        if (version >= 2) {
            b.flags.push_back(m.showTitle);
            b.strings.push_back(m.title);
        }
        if (version >= 3)
            b.int16.push_back(m.quote);
        if (version >= 4)
            b.int32.push_back(m.minDetect);
        if (version >= 5)
            bits(m.rowHeading, 4);
    }
    return b;
}

std::vector<CSV> ReadModes(const CStreamBuilder& b, bool expectOk = true, size_t* leftOut = nullptr)
{
    const std::vector<uint8_t> bytes = b.Build();
    // Starts with three modes in the list, so an empty or shorter result proves that the reader
    // replaced the old content, also when it fails.
    std::vector<CSV> modes(3);
    EXPECT_EQ(ReadWindowsCsvModes(bytes.data(), bytes.size(), modes, leftOut), expectOk);
    return modes;
}

TEST(ReadWindowsCsvModes, Versions)
{
    struct CCase {
        int32_t version;
        std::u16string title;
        bool showTitle;
        char16_t quote;
        int32_t minDetect;
        uint8_t rowHeading;
    };
    // Shows what fills the gaps of older layouts: version 1 gives an empty, hidden title, version
    // 2 still gives a double quote, version 3 a minimum of 3 lines, and version 4 a row heading of
    // 0.
    const CCase cases[] = {
        {1, u"", false, u'"', 3, 0}, {2, u"T", true, u'"', 3, 0}, {3, u"T", true, u'\'', 3, 0},
        {4, u"T", true, u'\'', 7, 0}, {5, u"T", true, u'\'', 7, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.version);
        const std::vector<CSV> modes = ReadModes(CsvStream(c.version, {CModeValues{}, CModeValues{}}));
        ASSERT_EQ(modes.size(), 2u);
        // The second mode is the one to check: if the reader took too many or too few values for
        // the first, everything here would be shifted.
        const CSV& m = modes[1];
        EXPECT_EQ(std::u16string(m.m_szName), u"Mode");
        EXPECT_EQ(std::u16string(m.m_szDelimiter), u",");
        EXPECT_EQ(m.m_nDelimiterLen, 1);
        EXPECT_EQ(std::u16string(m.m_szToolbarTitle), c.title);
        EXPECT_EQ(m.m_bEnableTitle, c.showTitle);
        EXPECT_EQ(m.m_chQ, c.quote);
        EXPECT_EQ(m.m_nMinDetectLines, c.minDetect);
        EXPECT_EQ(m.m_nRowHeading, c.rowHeading);
        EXPECT_EQ(m.m_nMaxDetectLines, 20);
        EXPECT_EQ(m.m_nLinesCell, 5);
        EXPECT_EQ(m.m_byteMinDetectDelimiter, 2);
        EXPECT_EQ(m.m_byteFirstDetectLine, 3);
        EXPECT_EQ(m.m_nHeading, 1);
        EXPECT_TRUE(m.m_bAllowDelimiter && m.m_bAllowNL && !m.m_bEscape);
    }
}

TEST(ReadWindowsCsvModes, CountsAndFailures)
{
    // 70 modes meet the limit of 64, and the 6 that are dropped must be reported.
    size_t leftOut = 0;
    EXPECT_EQ(ReadModes(CsvStream(1, std::vector<CModeValues>(70)), true, &leftOut).size(), 64u);
    EXPECT_EQ(leftOut, 6u);
    EXPECT_TRUE(ReadModes(CsvStream(3, {}, 0)).empty());
    // A count beyond the values read defaults for the missing modes; they have no separator.
    EXPECT_EQ(ReadModes(CsvStream(3, {CModeValues{}}, 5), true, &leftOut).size(), 1u);
    // Five modes were declared and one is kept; the four defaulted ones have no delimiter and
    // count as left out.
    EXPECT_EQ(leftOut, 4u);
    EXPECT_TRUE(ReadModes(CsvStream(0, {CModeValues{}}), false).empty());
    CStreamBuilder noVersion = CsvStream(1, {CModeValues{}});
    // Without any 32-bit value there is no version. This importer refuses that, while others, such
    // as the one for URI schemes, take it as an empty list.
    noVersion.int32.clear();
    EXPECT_TRUE(ReadModes(noVersion, false).empty());
    CStreamBuilder otherTag = CsvStream(1, {CModeValues{}});
    otherTag.tag = WindowsFuzzyTag;
    EXPECT_TRUE(ReadModes(otherTag, false).empty());
}

// Each mode the store would refuse is left out; each number it bounds is bounded.
TEST(ReadWindowsCsvModes, ResultsTheStoreAccepts)
{
    // change spoils one field of a valid mode, and check looks at the mode that came back. check
    // is null for modes that are not kept and is called only for kept ones.
    struct CCase {
        const char* name;
        void (*change)(CModeValues&);
        bool kept;
        void (*check)(const CSV&);
    };
    // Text limits are 39 units here: a 45-unit delimiter comes back with 39, and a 40-unit name
    // ending in a pair with 38, because a cut at 39 would split the pair. Numbers are moved to the
    // nearest bound, except a detect of 0, which becomes 16. Where two switches conflict, the
    // reader turns off newline or escape and leaves the delimiter switch alone.
    const CCase cases[] = {
        {"empty_delimiter", [](CModeValues& m) { m.delimiter.clear(); }, false, nullptr},
        {"delimiter_with_nul", [](CModeValues& m) { m.delimiter = std::u16string(u"a\0b", 3); }, false, nullptr},
        {"quote_0", [](CModeValues& m) { m.quote = 0; }, false, nullptr},
        {"heading_15", [](CModeValues& m) { m.heading = 15; }, true, [](const CSV& c) { EXPECT_EQ(c.m_nHeading, 8); }},
        {"lines_cell_0", [](CModeValues& m) { m.linesCell = 0; }, true, [](const CSV& c) { EXPECT_EQ(c.m_nLinesCell, 1); }},
        {"lines_cell_negative", [](CModeValues& m) { m.linesCell = -5; }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_nLinesCell, 1); }},
        {"lines_cell_huge", [](CModeValues& m) { m.linesCell = 20000000; }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_nLinesCell, 10000000); }},
        {"detect_0", [](CModeValues& m) { m.detect = 0; }, true, [](const CSV& c) { EXPECT_EQ(c.m_nMaxDetectLines, 16); }},
        {"min_delims_0", [](CModeValues& m) { m.minDelims = 0; }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_byteMinDetectDelimiter, 1); }},
        {"first_line_150", [](CModeValues& m) { m.firstLine = 150; }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_byteFirstDetectLine, 99); }},
        {"min_detect_negative", [](CModeValues& m) { m.minDetect = -1; }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_nMinDetectLines, 0); }},
        {"newline_without_delimiter", [](CModeValues& m) { m.allowDelim = false; }, true,
         [](const CSV& c) { EXPECT_FALSE(c.m_bAllowNL); }},
        {"escape_with_delimiter", [](CModeValues& m) { m.escape = true; }, true,
         [](const CSV& c) { EXPECT_FALSE(c.m_bEscape); }},
        {"delimiter_45_units", [](CModeValues& m) { m.delimiter = Units(45, u';'); }, true,
         [](const CSV& c) { EXPECT_EQ(c.m_nDelimiterLen, 39); }},
        {"name_pair_at_cut", [](CModeValues& m) { m.name = EndingInPair(40); }, true,
         [](const CSV& c) { EXPECT_EQ(std::u16string(c.m_szName), Units(38)); }},
        {"title_nul_ends", [](CModeValues& m) { m.title = std::u16string(u"ab\0cd", 5); }, true,
         [](const CSV& c) { EXPECT_EQ(std::u16string(c.m_szToolbarTitle), u"ab"); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeValues bad;
        c.change(bad);
        // Starts at a number no case expects, so an expected 0 shows that the reader wrote it.
        size_t leftOut = 9;
        // A valid mode stands before the changed one, so dropping or correcting a mode must not
        // affect its neighbour. Version 5 is used because it stores all the fields.
        const std::vector<CSV> modes = ReadModes(CsvStream(5, {CModeValues{}, bad}), true, &leftOut);
        ASSERT_EQ(modes.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(leftOut, c.kept ? 0u : 1u);
        // Asks the store's own check as well, so the bounds tested here cannot drift away from
        // what the store takes.
        EXPECT_TRUE(CheckCsvModes(modes));
        if (c.kept)
            c.check(modes[1]);
    }
}

// ---- fuzzy-find settings

CStreamBuilder FuzzyStream(int32_t version, int32_t count)
{
    // Always holds two ranges, whatever count claims. The integers are version, flags and count,
    // then a minimum and maximum per range; the bytes are the percent and the edit distance. Each
    // range has three strings, for properties, find and treat-as, and two flags, for character
    // range and enabled.
    CStreamBuilder b = Stream(WindowsFuzzyTag, Utf8);
    b.int32 = {version, 0x21, count, 65, 90, -1, -1};
    b.bytes = {60, 3};
    b.strings = {u"Latn", u"", u"A", u"", u"x", u"y"};
    b.flags = {true, true, false, true};
    return b;
}

TEST(ReadWindowsFuzzy, Cases)
{
    struct CCase {
        const char* name;
        int32_t version;
        int32_t count;
        bool ok;
        size_t ranges;
        size_t leftOut;
    };
    // A count beyond the stored values is no failure here: the two ranges present are read and the
    // rest is reported, so 715827883 gives 715827881 left out. Three strings for each of 715827883
    // ranges would be 2147483649, more than a signed 32-bit product can hold.
    const CCase cases[] = {
        {"version_2", 2, 2, true, 2, 0},
        {"version_1", 1, 2, false, 0, 0},
        {"version_3", 3, 2, false, 0, 0},
        {"no_ranges", 2, 0, true, 0, 0},
        {"negative_count", 2, -1, true, 0, 0},
        {"count_beyond_values", 2, 0x7fffffff, true, 2, 0x7fffffff - 2},
        {"count_overflowing", 2, 715827883, true, 2, 715827883 - 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyCore fuzzy;
        // Five old ranges tell the two outcomes apart: a success replaces them, and a refusal
        // leaves them in place.
        fuzzy.m_CCArray.resize(5);
        const std::vector<uint8_t> bytes = FuzzyStream(c.version, c.count).Build();
        size_t leftOut = 1;
        ASSERT_EQ(ReadWindowsFuzzy(bytes.data(), bytes.size(), fuzzy, &leftOut), c.ok);
        EXPECT_EQ(leftOut, c.leftOut);
        if (!c.ok) {
            EXPECT_EQ(fuzzy.m_CCArray.size(), 5u);
            // The stream holds 60, so a percent of 75 shows that nothing was taken over before the
            // version was refused.
            EXPECT_EQ(fuzzy.m_nPercent, 75);
            continue;
        }
        EXPECT_EQ(fuzzy.m_nFlags, 0x21u);
        EXPECT_EQ(fuzzy.m_nPercent, 60);
        EXPECT_EQ(fuzzy.m_nMaxEditDist, 3);
        ASSERT_EQ(fuzzy.m_CCArray.size(), c.ranges);
        // Only cases with both ranges can be indexed; the others have been checked by their size
        // alone.
        if (c.ranges == 2) {
            const CStrCharRange& a = fuzzy.m_CCArray[0];
            EXPECT_EQ(a.m_nMin, 65);
            EXPECT_EQ(a.m_nMax, 90);
            EXPECT_EQ(a.m_sProps, "Latn");
            EXPECT_EQ(a.m_sTreatAs, u"A");
            EXPECT_TRUE(a.m_bCharRange && a.m_bEnabled);
            const CStrCharRange& b = fuzzy.m_CCArray[1];
            EXPECT_EQ(b.m_sFind, u"x");
            EXPECT_EQ(b.m_sTreatAs, u"y");
            EXPECT_TRUE(!b.m_bCharRange && b.m_bEnabled);
        }
    }
}

// ---- URI schemes, active items

TEST(ReadWindowsUriSchemes, Cases)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> int32;
        std::vector<std::u16string> strings;
        bool ok;
        std::vector<CWindowsUriScheme> expected;
    };
    // An empty scheme is skipped and does not end the list. Having no integers means an empty
    // list, but once a count is given, it must be covered by the strings, and the leading value
    // must be 0.
    const CCase cases[] = {
        {"empty_skipped", {0, 3}, {u"ftp", u"", u"sftp"}, true, {{u"ftp", true}, {u"sftp", false}}},
        {"no_int32", {}, {u"ftp"}, true, {}},
        {"first_not_0", {1, 1}, {u"ftp"}, false, {}},
        {"negative_count", {0, -1}, {u"ftp"}, false, {}},
        {"too_few_strings", {0, 2}, {u"ftp"}, false, {}},
        {"overflowing_count", {0, 715827883}, {u"ftp"}, false, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamBuilder b = Stream(WindowsUriSchemesTag, Utf8);
        b.int32 = c.int32;
        b.strings = c.strings;
        // Two flags serve up to three strings. In the first case "sftp" comes out as false, so a
        // missing flag is no reason to refuse the list.
        b.flags = {true, false};
        const std::vector<uint8_t> bytes = b.Build();
        // Two old entries have to disappear in every case, including the refused ones, where the
        // expected list is empty.
        std::vector<CWindowsUriScheme> schemes(2);
        EXPECT_EQ(ReadWindowsUriSchemes(bytes.data(), bytes.size(), schemes), c.ok);
        EXPECT_EQ(schemes, c.expected);
    }
}

TEST(ReadWindowsActiveItems, Cases)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> int32;
        bool ok;
        size_t leftOut;
        bool firstSet;
        bool thirdSet;
    };
    // Each item is five integers: row, column, action and two more. Valid positions run to row 21
    // and column 4; anything outside ends the reading, so the third item stays at its default and
    // nothing is counted as left out. A bad action drops only its own item, which is counted, and
    // the third is still read.
    const CCase cases[] = {
        {"three_items", {0, 0, 11, 257, 500, 1, 2, 4, 1, 0, 21, 4, 6, 0, 0}, true, 0, true, true},
        {"row_22_stops", {0, 0, 11, 257, 500, 22, 0, 1, 0, 0, 21, 4, 6, 0, 0}, true, 0, true, false},
        {"column_5_stops", {0, 0, 11, 257, 500, 1, 5, 1, 0, 0, 21, 4, 6, 0, 0}, true, 0, true, false},
        {"action_12_skipped", {0, 0, 11, 257, 500, 1, 2, 12, 0, 0, 21, 4, 6, 0, 0}, true, 1, true, true},
        {"negative_row_stops", {-1, 0, 11, 0, 0}, true, 0, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamBuilder b = Stream(WindowsActiveItemsTag, Utf16);
        b.int32 = c.int32;
        b.strings = {u"p1", u"p2", u"p3"};
        const std::vector<uint8_t> bytes = b.Build();
        CActiveItems items;
        // No stream here sets this position, so the reader itself must put the default back.
        items.m_item[5][0].m_nAction = 7;
        size_t leftOut = 9;
        ASSERT_EQ(ReadWindowsActiveItems(bytes.data(), bytes.size(), items, &leftOut), c.ok);
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(items.m_item[5][0], DefaultActiveItem(5, 0));
        // The fourth integer, 257, must come back as 1, while the fifth, 500, is kept whole.
        const CActiveItem first{11, 1, 500, u"p1"};
        EXPECT_EQ(items.m_item[0][0] == first, c.firstSet);
        // The text is the third string even when the second item was dropped, so a skipped item
        // still uses up its string.
        const CActiveItem third{6, 0, 0, u"p3"};
        EXPECT_EQ(items.m_item[21][4] == third, c.thirdSet);
    }
    // A broken stream leaves the defaults.
    CActiveItems items;
    // Unlike the fuzzy settings, a refused blob does not keep the old content here, so this change
    // has to be gone afterwards.
    items.m_item[0][0].m_nAction = 3;
    const uint8_t junk[8] = {};
    EXPECT_FALSE(ReadWindowsActiveItems(junk, sizeof junk, items));
    EXPECT_EQ(items, CActiveItems());
}

// ---- menus

struct CMenuCase {
    // number is the menu the reader is asked for, which may differ from the one in the stream's
    // tag. expected is empty for every refused stream.
    const char* name;
    int number;
    CStreamBuilder stream;
    bool ok;
    std::vector<CMenuEntry> expected;
};

// Writes version 0: the count, then a command word and a level per entry, with two strings each.
// With names set to false the strings are missing, while the count still asks for them.
CStreamBuilder MenuV0(int number, std::vector<std::pair<int32_t, int32_t>> words, bool names = true)
{
    CStreamBuilder b = Stream(WindowsMenuTag + 256u * static_cast<uint32_t>(number), Utf16);
    b.int32 = {0, static_cast<int32_t>(words.size())};
    for (size_t i = 0; i < words.size(); ++i) {
        b.int32.push_back(words[i].first);
        b.int32.push_back(words[i].second);
        if (names) {
            // The digit is '0' plus the index, so names stay readable for up to ten entries: n0,
            // n1 and so on.
            b.strings.push_back(u"n" + std::u16string(1, char16_t(u'0' + i)));
            b.strings.push_back(u"f");
        }
    }
    return b;
}

std::vector<CMenuCase> MenuCases()
{
    std::vector<CMenuCase> cases;
    // One popup at level 0 with everything else below it, the shape that user menus unwrap. The
    // words are -1 for a popup, 100 for a command, 0 for a separator and -2 for a plugin.
    const std::vector<std::pair<int32_t, int32_t>> wrapped = {{-1, 0}, {100, 1}, {0, 1}, {-2, 1}};
    cases.push_back({"main_menu_keeps_wrapper", 0, MenuV0(0, wrapped), true,
                     {{u"n0", u"f", 0, 0, MenuPopup}, {u"n1", u"f", 100, 1, MenuCommand}, {u"", u"", 0, 1, MenuSeparator},
                      {u"n3", u"f", 0, 1, MenuPlugin}}});
    // The single top popup disappears and its entries move from level 1 to 0. The separator loses
    // its texts here as in the main menu, although the stream has "n2" and "f" for it.
    cases.push_back({"user_menu_unwraps", 5, MenuV0(5, wrapped), true,
                     {{u"n1", u"f", 100, 0, MenuCommand}, {u"", u"", 0, 0, MenuSeparator}, {u"n3", u"f", 0, 0, MenuPlugin}}});
    // A second entry at level 0 prevents the unwrapping, which would otherwise leave that entry
    // without a place.
    cases.push_back({"two_top_entries_stay", 5, MenuV0(5, {{-1, 0}, {100, 1}, {-4, 0}}), true,
                     {{u"n0", u"f", 0, 0, MenuPopup}, {u"n1", u"f", 100, 1, MenuCommand}, {u"n2", u"f", 0, 0, MenuMacro}}});
    cases.push_back({"tool_word", 3, MenuV0(3, {{-3, 0}}), true, {{u"n0", u"f", 0, 0, MenuTool}}});
    // The words allowed are -4 to 65535, so this value and the next are the first ones outside on
    // each side.
    cases.push_back({"command_word_minus_5", 0, MenuV0(0, {{-5, 0}}), false, {}});
    cases.push_back({"command_word_65536", 0, MenuV0(0, {{65536, 0}}), false, {}});
    cases.push_back({"level_64", 0, MenuV0(0, {{-1, 0}, {1, 64}}), false, {}});
    // An entry may be at most one level deeper than the one before it; a rise from 0 to 2 would
    // have no parent at level 1.
    cases.push_back({"level_rises_by_two", 0, MenuV0(0, {{-1, 0}, {1, 2}}), false, {}});
    cases.push_back({"first_entry_deep", 0, MenuV0(0, {{1, 1}}), false, {}});
    cases.push_back({"too_few_strings", 0, MenuV0(0, {{1, 0}}, false), false, {}});
    cases.push_back({"overflowing_count", 0, [] {
                         CStreamBuilder b = MenuV0(0, {{1, 0}});
                         // Two values per entry would make 2863311532, which does not fit a signed
                         // 32-bit number, so a check that multiplies in that type could be passed
                         // by mistake.
                         b.int32[1] = 1431655766;
                         return b;
                     }(), false, {}});
    cases.push_back({"name_256_units", 0, [] {
                         CStreamBuilder b = MenuV0(0, {{1, 0}});
                         // A name that is too long refuses the whole menu and is not cut as texts
                         // in other lists are.
                         b.strings[0] = Units(256);
                         return b;
                     }(), false, {}});
    // Only the tag is set. A stream without values counts as a valid, empty menu.
    cases.push_back({"no_values_is_empty_menu", 0, Stream(WindowsMenuTag, Utf16), true, {}});
    cases.push_back({"version_2", 0, [] {
                         CStreamBuilder b = MenuV0(0, {});
                         b.int32[0] = 2;
                         return b;
                     }(), false, {}});
    // Version 1: a 0, the count, then per entry a command word and ten flags.
    CStreamBuilder v1 = Stream(WindowsMenuTag + 256u, Utf16);
    v1.int32 = {1, 0, 2};
    // One command word per entry, also for the popup, whose word is 0.
    v1.int16 = {0, 42};
    // Adds ten flags: six bits of level and three of kind, lowest first, then whether a name and a
    // file text follow in the strings. Kind 3 becomes 1, 1, 0.
    auto entry = [&](unsigned level, unsigned kind, bool name, bool file) {
        for (int i = 0; i < 6; ++i)
            v1.flags.push_back((level >> i) & 1);
        for (int i = 0; i < 3; ++i)
            v1.flags.push_back((kind >> i) & 1);
        v1.flags.push_back(name);
        v1.flags.push_back(file);
    };
    entry(0, 3, true, false);
    entry(1, 0, false, true);
    // Only two strings for two entries, because each has just one text flag set: the first its
    // name, the second its file.
    v1.strings = {u"Top", u"tool.exe"};
    // Menu 1 is unwrapped like menu 5, so the popup "Top" is gone and its command is left at level
    // 0 with an empty name.
    cases.push_back({"version_1_menu_1_unwraps", 1, v1, true, {{u"", u"tool.exe", 42, 0, MenuCommand}}});
    CStreamBuilder v1Short = v1;
    // Two entries now share a single command word, and the reader must refuse instead of using a
    // default.
    v1Short.int16 = {0};
    cases.push_back({"version_1_missing_command", 1, v1Short, false, {}});
    CStreamBuilder v1Second = v1;
    v1Second.int32[1] = 7;
    cases.push_back({"version_1_second_value_not_0", 1, v1Second, false, {}});
    // Menu numbers end at 13, so a tag that matches the number does not help here.
    cases.push_back({"number_14", 14, MenuV0(14, {{1, 0}}), false, {}});
    // The stream is valid for menu 5, but menu 4 is asked for.
    cases.push_back({"other_menus_tag", 4, MenuV0(5, {{1, 0}}), false, {}});
    return cases;
}

TEST(ReadWindowsMenu, Cases)
{
    for (const CMenuCase& c : MenuCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.stream.Build();
        // One old entry in the list shows that refused menus empty it too.
        std::vector<CMenuEntry> entries(1);
        EXPECT_EQ(ReadWindowsMenu(bytes.data(), bytes.size(), c.number, entries), c.ok);
        EXPECT_EQ(entries, c.expected);
    }
}

// ---- associations and markers

TEST(ReadWindowsAssociations, Cases)
{
    const std::vector<test::CAssocRecord> two = {{1, u"*.c;*.h", u"C"}, {2, u"", u""}};
    const test::CBlobWriter w = test::WriteAssociations(two);
    struct CCase {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // The blob must be used up exactly, so one byte more is as wrong as one byte less. A count of
    // 1 fails for the same reason: the second record would remain unread.
    std::vector<uint8_t> trailing = w.m_bytes;
    trailing.push_back(0);
    std::vector<uint8_t> cut = w.m_bytes;
    cut.pop_back();
    const CCase cases[] = {
        {"two", w.m_bytes, true},
        {"empty", test::WriteAssociations({}).m_bytes, true},
        {"one_byte_too_many", trailing, false},
        {"one_byte_short", cut, false},
        {"count_3", test::WithField(w.m_bytes, w.m_fields[0], 3), false},
        {"count_1_leaves_bytes", test::WithField(w.m_bytes, w.m_fields[0], 1), false},
        {"count_overflowing", test::WithField(w.m_bytes, w.m_fields[0], 1431655766), false},
        {"word_length_negative", test::WithField(w.m_bytes, w.m_fields[1], -1), false},
        {"other_tag", test::WriteAssociations(two, 0xff0502).m_bytes, false},
        {"tag_only", std::vector<uint8_t>(w.m_bytes.begin(), w.m_bytes.begin() + 4), false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CFileAssociation> list(1);
        EXPECT_EQ(ReadWindowsAssociations(c.bytes.data(), c.bytes.size(), list), c.ok);
        // The only other accepted case is the blob without records, whose list is empty like those
        // of the refused ones.
        if (c.ok && c.bytes == w.m_bytes) {
            // The number comes first in a record but last in the result, and a record with empty
            // texts is kept.
            EXPECT_EQ(list, (std::vector<CFileAssociation>{{u"*.c;*.h", u"C", 1}, {u"", u"", 2}}));
        } else {
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(ReadWindowsMarkers, Cases)
{
    const std::vector<uint8_t> first = test::WriteMarkers({{'1', 0xff, u"one", u""}, {'2', 0, u"two", u"Two"}}).m_bytes;
    std::vector<CMarkerCore> markers;
    ASSERT_TRUE(ReadWindowsMarkers(first.data(), first.size(), markers));
    // A damaged second blob leaves the first one's markers.
    std::vector<uint8_t> damaged = test::WriteMarkers({{'3', 0, u"three", u""}}).m_bytes;
    // Cutting the last byte makes the blob end inside its only record.
    damaged.pop_back();
    EXPECT_FALSE(ReadWindowsMarkers(damaged.data(), damaged.size(), markers));
    // This reader adds to the list and does not replace it, so after a refusal the two earlier
    // markers must still be there, without any part of the damaged blob.
    ASSERT_EQ(markers.size(), 2u);
    const std::vector<uint8_t> second = test::WriteMarkers({{'9', 8, u"nine", u"T"}}).m_bytes;
    ASSERT_TRUE(ReadWindowsMarkers(second.data(), second.size(), markers));
    // Two markers from the first blob and one from the second, in the order they were read.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].m_strWord, u"one");
    // The flags were written as 0xff; only the low five bits are taken over.
    EXPECT_EQ(markers[0].m_nFlags, 0x1f);
    EXPECT_EQ(markers[1].m_strTitle, u"Two");
    EXPECT_EQ(markers[2].m_strWord, u"nine");
    EXPECT_EQ(markers[2].m_nColor, '9');

    // Markers the store would refuse are left out; long texts are cut at a character.
    const std::vector<uint8_t> mixed = test::WriteMarkers({{'0', 0, u"", u"empty"},
                                                           {'a', 0, u"colour", u""},
                                                           {'/', 0, u"slash", u""},
                                                           {'5', 0, EndingInPair(10001), EndingInPair(80)},
                                                           {'5', 0, Units(10001), Units(100)}})
                                           .m_bytes;
    std::vector<CMarkerCore> kept;
    size_t leftOut = 0;
    ASSERT_TRUE(ReadWindowsMarkers(mixed.data(), mixed.size(), kept, &leftOut));
    // Left out are the marker without a word and those coloured 'a' and '/'. The slash is the
    // character just before '0', so it tests the lower edge of the digits.
    EXPECT_EQ(leftOut, 3u);
    ASSERT_EQ(kept.size(), 2u);
    // The word has 9999 plain units and then a pair. A cut at 10000 would split the pair, so the
    // pair goes entirely; the title likewise drops from 80 to 78 with a limit of 79. The next
    // marker, without pairs, reaches both limits in full.
    EXPECT_EQ(kept[0].m_strWord, Units(9999));
    EXPECT_EQ(kept[0].m_strTitle, Units(78));
    EXPECT_EQ(kept[1].m_strWord, Units(10000));
    EXPECT_EQ(kept[1].m_strTitle, Units(79));

    const test::CBlobWriter w = test::WriteMarkers({{'1', 0, u"a", u""}});
    // The blob holds one record, so 2 is already too many. The last value gives a product beyond
    // the signed 32-bit range when multiplied by 3.
    for (int64_t count : {2, -1, 715827883}) {
        const std::vector<uint8_t> bytes = test::WithField(w.m_bytes, w.m_fields[0], count);
        EXPECT_FALSE(ReadWindowsMarkers(bytes.data(), bytes.size(), kept)) << count;
    }
}

// ---- batch lists, AI prompts, snips

CStreamBuilder BatchStream(int32_t version, int32_t count, std::vector<std::u16string> strings)
{
    // The flags are fixed at two values, so the first item has 0x102 and a second one
    // FindFlagLinkedFile. The number of strings is left to the caller, who can make it disagree
    // with count.
    CStreamBuilder b = Stream(WindowsBatchListTag, Utf16);
    b.int32 = {version, count};
    b.strings = std::move(strings);
    b.int64 = {0x102, int64_t(FindFlagLinkedFile)};
    return b;
}

TEST(ReadWindowsBatchList, Cases)
{
    struct CCase {
        const char* name;
        CStreamBuilder stream;
        bool ok;
        std::vector<CFindReplacePair> expected;
    };
    auto item = [](std::u16string f, std::u16string r, uint64_t flags, std::u16string title) {
        CFindReplacePair p(std::move(f), std::move(r), flags);
        p.m_strTitle = std::move(title);
        return p;
    };
    CStreamBuilder empty = Stream(WindowsBatchListTag, Utf16);
    // Find and replace texts are cut at 50000 units, and a pair on that border is dropped whole,
    // which leaves 49999. Titles are cut at 79. With three strings per item, 1431655766 items need
    // 4294967298, which wraps to 2 in 32 bits and would seem to be covered by the three strings
    // present.
    const CCase cases[] = {
        {"version_0", BatchStream(0, 2, {u"a", u"b", u"c", u"d"}), true,
         {item(u"a", u"b", 0x102, u""), item(u"c", u"d", FindFlagLinkedFile, u"")}},
        {"version_1_title_100_units", BatchStream(1, 1, {u"a", u"b", Units(100)}), true, {item(u"a", u"b", 0x102, Units(79))}},
        {"find_cut_at_character", BatchStream(1, 1, {EndingInPair(50001), Units(60000), u""}), true,
         {item(Units(49999), Units(50000), 0x102, u"")}},
        {"no_version", empty, true, {}},
        {"version_2", BatchStream(2, 1, {u"a", u"b", u"c"}), false, {}},
        {"negative_count", BatchStream(0, -1, {}), false, {}},
        {"too_few_strings_v1", BatchStream(1, 1, {u"a", u"b"}), false, {}},
        {"overflowing_count_v1", BatchStream(1, 1431655766, {u"a", u"b", u"c"}), false, {}},
        {"overflowing_count_v0", BatchStream(0, 0x7fffffff, {u"a", u"b"}), false, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.stream.Build();
        std::vector<CFindReplacePair> items(1);
        EXPECT_EQ(ReadWindowsBatchList(bytes.data(), bytes.size(), items), c.ok);
        EXPECT_EQ(items, c.expected);
    }
}

// The count goes to the second integer list, separate from the version. Each prompt has six
// strings and seven integers, of which the first, the prompt's index, is read as its flags.
CStreamBuilder PromptStream(int32_t version, int32_t count, size_t prompts)
{
    CStreamBuilder b = Stream(WindowsAIPromptsTag, Utf8);
    b.int32 = {version};
    b.int32Ext = {count};
    for (size_t i = 0; i < prompts; ++i) {
        // The name uses the last digit of the index, so it stays a single digit for 1030 prompts
        // as well.
        const std::u16string n = u"p" + std::u16string(1, char16_t(u'0' + i % 10));
        b.strings.insert(b.strings.end(), {n, u"text", u"m", u"m2", u"x", u"y"});
        b.int32.insert(b.int32.end(), {int32_t(i), 100, 7, 2, -3, 0, 0});
    }
    return b;
}

TEST(ReadWindowsAIPrompts, Cases)
{
    struct CCase {
        const char* name;
        CStreamBuilder stream;
        bool withLast;
        bool ok;
        size_t count;
        size_t leftOut;
    };
    // The stream's last prompt is not part of the list and is handed out separately when a target
    // is given. Three prompts therefore give two, and a single one gives none. Of 1030, 1029
    // remain for the list, 1024 are kept and 5 are left out.
    const CCase cases[] = {
        {"three_give_two", PromptStream(0, 3, 3), false, true, 2, 0},
        {"three_with_last", PromptStream(1, 3, 3), true, true, 2, 0},
        {"one_only_last", PromptStream(1, 1, 1), true, true, 0, 0},
        {"none", PromptStream(1, 0, 0), false, true, 0, 0},
        {"version_2", PromptStream(2, 3, 3), false, false, 0, 0},
        {"negative_count", PromptStream(0, -1, 3), false, false, 0, 0},
        {"too_few_strings", PromptStream(0, 4, 3), false, false, 0, 0},
        {"overflowing_count", PromptStream(0, 715827883, 3), false, false, 0, 0},
        {"cut_to_1024", PromptStream(0, 1030, 1030), true, true, 1024, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.stream.Build();
        std::vector<CAIItemCore> prompts(1);
        CAIItemCore last;
        size_t leftOut = 9;
        EXPECT_EQ(ReadWindowsAIPrompts(bytes.data(), bytes.size(), prompts, c.withLast ? &last : nullptr, &leftOut),
                  c.ok);
        EXPECT_EQ(prompts.size(), c.count);
        EXPECT_EQ(leftOut, c.leftOut);
        if (c.count >= 2) {
            const CAIItemCore& p = prompts[1];
            EXPECT_EQ(p.m_strName, u"p1");
            EXPECT_EQ(p.m_strPrompt, u"text");
            EXPECT_EQ(p.m_strModel2, u"m2");
            // Equals the index of the second prompt, which shows that its integers were taken from
            // the right place after the first seven.
            EXPECT_EQ(p.m_nFlags, 1u);
            EXPECT_EQ(p.m_nMaxTokens, 100);
            EXPECT_EQ(p.m_nTemperature, 7);
            EXPECT_EQ(p.m_nImageSize, 2);
            EXPECT_EQ(p.m_nFlags2, -3);
        }
        if (c.withLast && c.ok) {
            // The name is derived from the declared count: for 1030 it is "p9", from index 1029.
            // The cut to 1024 must therefore not change which prompt counts as the last.
            EXPECT_EQ(last.m_strName, u"p" + std::u16string(1, char16_t(u'0' + (c.stream.int32Ext[0] - 1) % 10)));
        }
    }
}

// iconIndex is -1 unless a test sets it, which is also the value the reader gives for negative
// indexes.
struct CSnip {
    std::u16string title, text, icon;
    int64_t serial;
    int32_t iconIndex = -1;
};

// -2 stands for the real number of snips. The default cannot be -1, because the test for a
// negative count passes that value.
CStreamBuilder SnipStream(const std::vector<CSnip>& snips, int32_t count = -2)
{
    CStreamBuilder b = Stream(WindowsSnippetsTag, Utf8);
    b.int32 = {0};
    b.int32Ext = {count == -2 ? static_cast<int32_t>(snips.size()) : count};
    for (const CSnip& s : snips) {
        b.strings.insert(b.strings.end(), {s.title, s.text, s.icon});
        b.int64.push_back(s.serial);
        b.int32.insert(b.int32.end(), {s.iconIndex, 8, 0});
    }
    return b;
}

TEST(ReadWindowsSnippets, Cases)
{
    struct CCase {
        const char* name;
        CStreamBuilder stream;
        bool ok;
        std::vector<int64_t> serials;
        size_t leftOut;
    };
    CStreamBuilder firstOne = SnipStream({{u"a", u"b", u"", 1}});
    firstOne.int32[0] = 1;
    CStreamBuilder noValues = Stream(WindowsSnippetsTag, Utf8);
    std::vector<CSnip> many;
    // Serials run from 1 to 1030 without repeats, so only the limit on the number of snips takes
    // effect.
    for (int i = 0; i < 1030; ++i)
        many.push_back({u"t", u"x", u"", i + 1});
    // A repeated serial gets a new number: the second 7 becomes 8. In the next case the second -1
    // becomes 1, which makes the stored 1 a repeat in turn, so it becomes 2. Text of 10000 units
    // is left out and not cut, but a CR LF counts as one: 9990 units and five line ends are 10000
    // units, counted as 9995, and are kept.
    const CCase cases[] = {
        {"two", SnipStream({{u"a", u"b", u"i.png", 7}, {u"c", u"d", u"", 9}}), true, {7, 9}, 0},
        {"first_value_1", firstOne, false, {}, 0},
        {"no_values", noValues, true, {}, 0},
        {"repeated_serial_renumbered", SnipStream({{u"a", u"", u"", 7}, {u"b", u"", u"", 3}, {u"c", u"", u"i", 7}}),
         true, {7, 3, 8}, 0},
        {"repeated_top_serial", SnipStream({{u"a", u"", u"", -1}, {u"b", u"", u"", -1}, {u"c", u"", u"", 1}}), true,
         {-1, 1, 2}, 0},
        {"text_10000_left_out", SnipStream({{u"a", Units(10000), u"", 1}, {u"b", Units(9999), u"", 2}}), true, {2}, 1},
        {"crlf_counts_as_one", SnipStream({{u"a", Units(9990) + u"\r\n\r\n\r\n\r\n\r\n", u"", 1}}), true, {1}, 0},
        {"too_few_strings", SnipStream({{u"a", u"b", u"", 1}}, 2), false, {}, 0},
        {"negative_count", SnipStream({{u"a", u"b", u"", 1}}, -1), false, {}, 0},
        {"overflowing_count", SnipStream({{u"a", u"b", u"", 1}}, 715827883), false, {}, 0},
        {"unsigned_overflowing_count", SnipStream({{u"a", u"b", u"", 1}}, 1431655766), false, {}, 0},
        {"cut_to_1024", SnipStream(many), true, {}, 6},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.stream.Build();
        std::vector<CSnipData> snips(1);
        size_t leftOut = 9;
        ASSERT_EQ(ReadWindowsSnippets(bytes.data(), bytes.size(), snips, &leftOut), c.ok);
        EXPECT_EQ(leftOut, c.leftOut);
        // Recognises the large case by its 6 dropped snips. Its table row lists no serials, so
        // only the number kept is compared.
        if (c.leftOut == 6) {
            EXPECT_EQ(snips.size(), 1024u);
            continue;
        }
        std::vector<int64_t> serials;
        for (const CSnipData& s : snips)
            serials.push_back(s.m_nSerial);
        EXPECT_EQ(serials, c.serials);
    }
    // Fields, icon bounds, and the renumbered snip losing its icon path.
    const std::vector<uint8_t> bytes = SnipStream({{u"a", u"b", u"i.png", 7, -5}, {u"c", u"d", u"j.png", 7, 4}}).Build();
    std::vector<CSnipData> snips;
    ASSERT_TRUE(ReadWindowsSnippets(bytes.data(), bytes.size(), snips));
    ASSERT_EQ(snips.size(), 2u);
    EXPECT_EQ(snips[0].m_strTitle, u"a");
    EXPECT_EQ(snips[0].m_strText, u"b");
    EXPECT_EQ(snips[0].m_strIconPath, u"i.png");
    // Any negative icon index is brought to -1, here from -5, while the icon path of this first
    // snip stays.
    EXPECT_EQ(snips[0].m_nIcon, -1);
    EXPECT_EQ(snips[0].m_nFlags, 8u);
    // Both snips were written with serial 7, so the second is the one renumbered.
    EXPECT_EQ(snips[1].m_nSerial, 8);
    EXPECT_EQ(snips[1].m_strIconPath, u"");
    // Renumbering clears the icon path but leaves the icon index as stored.
    EXPECT_EQ(snips[1].m_nIcon, 4);
}

// ---- find highlights, code pages

TEST(ReadWindowsFindHilite, Cases)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> int32;
        std::vector<int64_t> flags;
        bool ok;
        std::vector<CFindHilite> expected;
    };
    const uint64_t all = ~uint64_t(0);
    // Bit 0 of the flags ends a version 0 list: the second entry has 3, so only "a" is kept. In
    // version 1 the bit does not end it and is merely cleared, so 3 becomes 2. With all bits set,
    // just the known ones remain. Missing flags count as 0, and the third text is cut from 50001
    // to 50000 units.
    const CCase cases[] = {
        {"version_0_ends_at_bit_0", {0, 3}, {2, 3, 4}, true, {{u"a", 2}}},
        {"version_1_keeps_bit_0_entries", {1, 2}, {3, int64_t(all)}, true, {{u"a", 2}, {u"b", 0x21100000000146}}},
        {"missing_flags_are_0", {1, 3}, {}, true, {{u"a", 0}, {u"b", 0}, {Units(50000), 0}}},
        {"no_values", {}, {}, true, {}},
        {"version_2", {2, 1}, {}, false, {}},
        {"negative_count", {1, -1}, {}, false, {}},
        {"too_few_strings", {1, 4}, {}, false, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamBuilder b = Stream(WindowsFindHiliteTag, Utf8);
        b.int32 = c.int32;
        b.int64 = c.flags;
        // Three strings in every case, so a count of 4 is the first that cannot be met.
        b.strings = {u"a", u"b", Units(50001)};
        const std::vector<uint8_t> bytes = b.Build();
        std::vector<CFindHilite> list(1);
        EXPECT_EQ(ReadWindowsFindHilite(bytes.data(), bytes.size(), list), c.ok);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(ReadWindowsCodePages, Cases)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> int32;
        std::vector<uint16_t> int16;
        bool ok;
        std::vector<uint16_t> expected;
    };
    // The first 16-bit value is the count and must be covered by the ones after it; extra values,
    // as with a count of 0, are ignored. A code page of 0 refuses the whole list and is not
    // skipped. The leading 32-bit value may be absent, but if present it must be 0.
    const CCase cases[] = {
        {"two", {0}, {2, 932, 65001}, true, {932, 65001}},
        {"zero_fails", {}, {3, 932, 0, 65001}, false, {}},
        {"missing_fails", {}, {3, 932, 65001}, false, {}},
        {"no_count", {}, {}, true, {}},
        {"count_0", {}, {0, 932}, true, {}},
        {"first_value_1", {1}, {1, 932}, false, {}},
        {"largest_count", {}, {65535, 1}, false, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamBuilder b = Stream(WindowsCodePagesTag, Utf8);
        b.int64 = {5};
        b.int32 = c.int32;
        b.int16 = c.int16;
        const std::vector<uint8_t> bytes = b.Build();
        // The old entry has to go in every case, since the refused ones expect an empty list too.
        std::vector<uint16_t> list = {1};
        EXPECT_EQ(ReadWindowsCodePages(bytes.data(), bytes.size(), list), c.ok);
        EXPECT_EQ(list, c.expected);
    }
}

}  // namespace
}  // namespace ov
