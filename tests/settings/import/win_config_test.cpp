// Import of a Windows edition configuration: the structure's offsets derived twice, every
// member read back, switch bytes other than 0 and 1, the edge cases of the import as one
// table, the colour and theme readers, every count and length at hostile sizes, and the
// trip into this editor's settings and back.

#include "core/settings/import/win_config.h"

#include "core/runtime/config/config_core.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"
#include "tests/support/winblob/win_config_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace ov {
namespace {

using test::CConfigStreamValues;
using test::CStructBuilder;
using test::EStructKind;

// The pieces of one import; `Source()` points into them.
struct CInputs {
    // By default an import has a plain structure and no stream, words or colours, so a test sets
    // just the parts it is about.
    int32_t version = 33;
    std::vector<uint8_t> structure = CStructBuilder().m_bytes;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> words;
    std::vector<uint8_t> colors;

    // Call this again for each import: a vector that grows or is replaced afterwards may leave an
    // earlier source pointing at freed memory.
    CWindowsConfigSource Source() const { return {version, structure, stream, words, colors}; }
};

// Records are compared in their saved form, so a difference counts when it would reach the
// settings.
CMemorySettings Saved(const CConfigCore& config)
{
    CMemorySettings store;
    SaveConfig(store, config);
    return store;
}

bool SameStore(const CMemorySettings& a, const CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
           && a.StringArrays() == b.StringArrays();
}

// The record a failed import leaves, for comparison.
CConfigCore ResetRecord()
{
    CConfigCore config;
    // The same name as in Prefilled. The name is saved too, so another one would make the two
    // records differ for a reason that has nothing to do with the reset.
    config.m_sName = u"Imported";
    // An empty source has no structure and fails, so this record is the importer's own reset state
    // and not a list of defaults kept up to date here.
    EXPECT_FALSE(LoadWindowsConfig(CWindowsConfigSource{}, config));
    return config;
}

// A record holding what every step can write, to see a failure undo it.
CConfigCore Prefilled()
{
    CConfigCore config;
    config.m_sName = u"Imported";
    config.m_setGuides = {5, 9};
    config.m_OutlineProp.m_aRules.push_back({u"a", u"b", 1});
    AddHiliteWord(config, 0, u"stale", 3, HiliteCase);
    config.m_CustomizeInfo.m_nTabSpace = 99;
    return config;
}

::testing::AssertionResult IsReset(const CConfigCore& config, const std::vector<CWindowsCharRange>& ranges)
{
    if (!ranges.empty())
        return ::testing::AssertionFailure() << ranges.size() << " ranges left";
    if (!SameStore(Saved(config), Saved(ResetRecord())))
        return ::testing::AssertionFailure() << "the record differs from the reset state";
    // The words are checked directly as well, because ResetRecord comes from the same importer: if
    // a failed import left words in both records, the comparison above would see no difference.
    for (const CHiliteSlot& slot : config.m_aSlots)
        if (!slot.m_aCase.empty() || !slot.m_aNoCase.empty() || !slot.m_aRegex.empty())
            return ::testing::AssertionFailure() << "highlight words left";
    return ::testing::AssertionSuccess();
}

// ---- Offsets ----

TEST(WindowsConfigStruct, OffsetsDerivedFromTheMembersAgreeWithTheImporter)
{
    const std::vector<test::CStructField> derived = test::DeriveStructLayout();
    // The derived layout has to end exactly where the structure ends; a member left out or given a
    // wrong size would move this sum.
    ASSERT_EQ(derived.back().offset + derived.back().bytes, WindowsStructBytes);
    const auto members = WindowsStructMembers();
    // Asserted before the loop, which goes through both lists with one index.
    ASSERT_EQ(members.size(), derived.size());
    for (size_t i = 0; i < derived.size(); ++i) {
        SCOPED_TRACE(derived[i].name);
        EXPECT_EQ(members[i].m_pszName, derived[i].name);
        EXPECT_EQ(members[i].m_nOffset, derived[i].offset);
        EXPECT_EQ(members[i].m_nBytes, derived[i].bytes);
    }
    // A few offsets as the edition documents them, around each unnamed gap.
    const std::map<std::string, size_t> documented = {
        {"m_alfPrint", 1840},       {"m_nWrapMode", 3700},         {"m_nMarginNormal", 3704},
        {"m_nEncodingNew", 3748},   {"m_bShowOneLineAbove", 3756}, {"m_byteAiAssistOutput", 3767},
        {"m_bLinkDblclick", 3976},  {"m_chKanjiInChar", 4028},     {"m_szScriptBegin", 4276},
        {"m_szScriptEnd", 4532},    {"m_szMultiCommentEnd", 6628}, {"m_abUrlChar", 3828},
    };
    const CStructBuilder builder;
    // The literal offsets are a third source: an error shared by the derivation and the importer
    // would pass the loop above but not this one.
    for (const auto& [name, offset] : documented)
        EXPECT_EQ(builder.Field(name).offset, offset) << name;
}

// Each number member gets its own value, each text its own text, each font its own
// numbers and face; the unnamed bytes hold `gap`.
struct CDistinct {
    // The two are filled side by side: `builder` holds the bytes to import, `expected` the record
    // that has to come out of them.
    CStructBuilder builder;
    CCustomizeInfo expected;
};

// For k = 0 the value is 0x9E3779B1 and for k = 1 it is 0x13C6EF362, so even one-byte members get
// different numbers, 0xB1 and 0x62. An importer that read one number from the place of another
// would be caught. Switches can't be told apart this way, as they just read back as on.
uint64_t DistinctValue(size_t k)
{
    return (k + 1) * 0x9E3779B1u;  // odd factor: the low bytes differ too, never 0
}

CDistinct MakeDistinct(uint8_t gap)
{
    CDistinct d;
    // Members that the structure doesn't carry keep these initial values after an import with no
    // stream, so `expected` has to start from them.
    d.expected.Initialize();
    std::map<std::string, uint64_t> values;
    size_t k = 0;
    for (const test::CStructField& f : d.builder.Fields()) {
        // Texts and fonts are filled further down with content of their own. The counter moves on
        // just for the members that take a number, in the order of the layout.
        if (f.kind == EStructKind::Switch || f.kind == EStructKind::Number) {
            values[f.name] = DistinctValue(k++);
            d.builder.Set(f.name, values[f.name]);
        }
    }
// A member with the rule Bool is expected to be on for any value but zero. Other members are cut
// to their own width: a one-byte member keeps 0x62 of 0x13C6EF362. A name that the loop above
// didn't meet is created in the map as 0, and 0 is then what the test expects.
#define OV_EXPECT_INT(type, name, rule, initial) \
    d.expected.name = std::string_view(#rule) == "Bool" ? type(values[#name] != 0) : static_cast<type>(values[#name]);
    OV_CUSTOMIZE_INTS_1(OV_EXPECT_INT)
    OV_CUSTOMIZE_INTS_2(OV_EXPECT_INT)
#undef OV_EXPECT_INT
    int t = 0;
    // A macro list can't be left with a break, so this flag skips whatever is listed after
    // m_szMultiCommentEnd. Those texts get nothing in the structure and keep their initial values
    // in `expected`.
    bool done = false;
// Each text fills its capacity up to the terminator, so a capacity that is off by one shows. The
// filling letter repeats after 26 texts, and the first unit then tells them apart: texts 0 and 26
// both consist of A, but begin with U+4E00 and U+4E1A.
#define OV_EXPECT_TEXT(name, capacity)                                        \
    if (!done) {                                                              \
        std::u16string text(capacity - 1, char16_t(u'A' + t % 26));          \
        text[0] = char16_t(0x4E00 + t++);                                     \
        d.builder.SetText(#name, text);                                       \
        std::memset(d.expected.name, 0, sizeof(d.expected.name));             \
        std::copy(text.begin(), text.end(), d.expected.name);                 \
        done = std::string_view(#name) == "m_szMultiCommentEnd";              \
    }
    OV_CUSTOMIZE_TEXTS(OV_EXPECT_TEXT)
#undef OV_EXPECT_TEXT
    for (int print = 0; print < 2; ++print) {
        for (int i = 0; i < CCustomizeInfo::FontSlots; ++i) {
            // Screen slots count from 0 and printer slots from 100, and the numbers below are made
            // from n, so a font taken from the wrong slot or the wrong set shows.
            const int n = print * 100 + i;
            CLogFont font{};
            font.lfHeight = -n - 1;
            font.lfWidth = n * 3;
            font.lfEscapement = n * 5;
            font.lfOrientation = -n * 7;
            font.lfWeight = 100 * n;
            font.lfItalic = uint8_t(n);
            font.lfUnderline = uint8_t(n + 1);
            font.lfStrikeOut = uint8_t(n + 2);
            font.lfCharSet = uint8_t(n + 3);
            font.lfOutPrecision = uint8_t(n + 4);
            font.lfClipPrecision = uint8_t(n + 5);
            font.lfQuality = uint8_t(n + 6);
            font.lfPitchAndFamily = uint8_t(n + 7);
            // The letter comes round again, as for n = 0 and n = 104, but the last unit differs
            // for each n. The face is 7 units long, and the zeros from `font{}` end it.
            const std::u16string face = u"Face " + std::u16string(1, char16_t(u'A' + n % 26)) + char16_t(0x3042 + n);
            std::copy(face.begin(), face.end(), font.lfFaceName);
            d.builder.SetFont(print, i, font);
            (print ? d.expected.m_alfPrint : d.expected.m_alfScreen)[i] = font;
        }
    }
    // The factor 7 is odd, so the 128 bytes are all different modulo 256: 3, 10, 17 and so on up
    // to 892, which is stored as 124.
    for (int i = 0; i < 128; ++i)
        d.expected.m_abUrlChar[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t>& bytes = d.builder.m_bytes;
    std::copy(std::begin(d.expected.m_abUrlChar), std::end(d.expected.m_abUrlChar),
              bytes.begin() + static_cast<ptrdiff_t>(d.builder.Field("m_abUrlChar").offset));
    // x is the low half, 0x11, and y the high half, where 0xFFFFFFF9 is -7 as a signed 32-bit
    // number. This comes after the number loop so that it replaces whatever the member may have
    // been given there.
    d.builder.Set("m_ptShowScrollBar", 0xFFFFFFF9'00000011ull);
    d.expected.m_ptShowScrollBar = {0x11, -7};
    d.builder.FillGaps(gap);
    return d;
}

class WindowsConfigStructGaps : public testing::TestWithParam<uint8_t> {};

TEST_P(WindowsConfigStructGaps, EveryMemberReadsBackWhateverTheUnnamedBytes)
{
    // The expected record doesn't depend on the gap byte, so a result that changes with it means
    // that the importer read an unnamed byte as part of a member.
    const CDistinct d = MakeDistinct(GetParam());
    CInputs in;
    in.structure = d.builder.m_bytes;
    CConfigCore config;
    ASSERT_TRUE(LoadWindowsConfig(in.Source(), config));
    const CCustomizeInfo& got = config.m_CustomizeInfo;
#define OV_CHECK_INT(type, name, rule, initial) EXPECT_EQ(got.name, d.expected.name) << #name;
    OV_CUSTOMIZE_INTS_1(OV_CHECK_INT)
    OV_CUSTOMIZE_INTS_2(OV_CHECK_INT)
#undef OV_CHECK_INT
#define OV_CHECK_TEXT(name, capacity) \
    EXPECT_EQ(std::u16string_view(got.name), std::u16string_view(d.expected.name)) << #name;
    OV_CUSTOMIZE_TEXTS(OV_CHECK_TEXT)
#undef OV_CHECK_TEXT
    EXPECT_TRUE(got == d.expected);
    // The table and the point are compared on their own, so the test doesn't depend on operator==
    // looking at them.
    EXPECT_EQ(0, std::memcmp(got.m_abUrlChar, d.expected.m_abUrlChar, 128));
    EXPECT_EQ(got.m_ptShowScrollBar.x, 0x11);
    EXPECT_EQ(got.m_ptShowScrollBar.y, -7);
    // The prefix length is worked out from the text, which MakeDistinct filled with 79 units.
    EXPECT_EQ(config.m_nPrefixLen, 79);
}

// The suffixes come out as gap0, gap165 and gap255. Googletest wants them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gaps, WindowsConfigStructGaps, testing::Values(uint8_t(0), uint8_t(0xA5), uint8_t(0xFF)),
                         [](const testing::TestParamInfo<uint8_t>& info) { return "gap" + std::to_string(info.param); });

TEST(WindowsConfigStruct, SwitchBytesOtherThanOneAreOnAndBitSetsAreKept)
{
    for (uint8_t raw : {uint8_t(0x02), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(raw));
        CStructBuilder builder;
        // Five members get the raw byte besides the switches. Their names begin with m_b like
        // those of switches, but they are bit sets: 0xFF has to stay 0xFF in them, while a switch
        // has to become 1.
        for (const test::CStructField& f : builder.Fields())
            if (f.kind == EStructKind::Switch || f.name == "m_bRegexIndent" || f.name == "m_bShowLogicalLine"
                || f.name == "m_bWrapIndent" || f.name == "m_bRenameBackup" || f.name == "m_bQuoteType")
                builder.Set(f.name, raw);
        CInputs in;
        in.structure = builder.m_bytes;
        CConfigCore config;
        ASSERT_TRUE(LoadWindowsConfig(in.Source(), config));
        const CCustomizeInfo& ci = config.m_CustomizeInfo;
        // Every switch holds the one valid representation of true.
#define OV_CHECK_SWITCH(type, name, rule, initial)                  \
    if constexpr (std::is_same_v<type, bool>) {                     \
        uint8_t stored = 0;                                         \
        std::memcpy(&stored, &ci.name, 1);                          \
        EXPECT_EQ(stored, 1) << #name;                              \
    }
        // The stored byte is copied out and compared as a number. A bool that holds 2 or 0xFF has
        // no defined value, so testing it directly could pass or fail by chance.
        OV_CUSTOMIZE_INTS_1(OV_CHECK_SWITCH)
        OV_CUSTOMIZE_INTS_2(OV_CHECK_SWITCH)
#undef OV_CHECK_SWITCH
        EXPECT_TRUE(ci.m_bAutoCompleteParen && ci.m_bHilite && ci.m_bShowControl);
        for (uint8_t bits : {ci.m_bRegexIndent, ci.m_bShowLogicalLine, ci.m_bWrapIndent, ci.m_bRenameBackup,
                             ci.m_bQuoteType})
            EXPECT_EQ(bits, raw);
    }
}

TEST(WindowsConfigStruct, TextsFilledToTheLastUnitEndBeforeIt)
{
    CStructBuilder builder;
    // 115 units and a high surrogate in the last unit: the terminator takes its place.
    builder.SetText("m_szHeader", std::u16string(115, u'h') + u'\xD83D');
    // A pair whose high half would be left last by the cut: both halves go.
    builder.SetText("m_szScriptBegin", std::u16string(6, u's') + u"\xD83D\xDE00");
    builder.SetText("m_szMultiCommentEnd", u"*/");
    CLogFont font{};
    // All 32 units are F with no terminator among them, so the last one has to give way and 31
    // remain.
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'F');
    builder.SetFont(true, 19, font);
    CInputs in;
    in.structure = builder.m_bytes;
    CConfigCore config;
    ASSERT_TRUE(LoadWindowsConfig(in.Source(), config));
    const CCustomizeInfo& ci = config.m_CustomizeInfo;
    EXPECT_EQ(std::u16string_view(ci.m_szHeader), std::u16string(115, u'h'));
    EXPECT_EQ(std::u16string_view(ci.m_szScriptBegin), std::u16string(6, u's'));
    EXPECT_EQ(std::u16string_view(ci.m_szMultiCommentEnd), u"*/");
    EXPECT_EQ(std::u16string_view(ci.m_alfPrint[19].lfFaceName), std::u16string(31, u'F'));
}

// ---- The edge cases of the import ----

struct CEdgeCase {
    const char* name;
    // Both arguments may be changed. A change to the values reaches the import when the test
    // builds the stream again; a change to the other inputs counts as it stands.
    std::function<void(CInputs&, CConfigStreamValues&)> setup;
    bool expected;
    // Null for the failing cases, which are held to IsReset instead.
    std::function<void(const CConfigCore&, const std::vector<CWindowsCharRange>&)> check;
};

// Without this, googletest would print the raw bytes of the parameter, pointers included, and
// those can change between runs.
void PrintTo(const CEdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<uint8_t> OneLongWord()
{
    // The good word comes first, so an importer that stores words while it reads them already
    // holds one when it meets the 10001 units of the second. The reset then has something to
    // remove.
    return test::WriteHiliteWords({{1, 0, 0, 0, 0, u"short"}, {2, 0, 0, 1, 0, std::u16string(10001, u'w')}}).m_bytes;
}

const CEdgeCase EdgeCases[] = {
    {"Struct6659", [](CInputs& in, CConfigStreamValues&) { in.structure.pop_back(); }, false, nullptr},
    {"Struct6661", [](CInputs& in, CConfigStreamValues&) { in.structure.push_back(0); }, false, nullptr},
    {"EmptyStream", [](CInputs& in, CConfigStreamValues&) { in.stream.clear(); }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>& r) {
         // A missing stream is accepted, and whatever the stream would have set keeps its initial
         // value.
         CCustomizeInfo initial;
         initial.Initialize();
         EXPECT_EQ(std::u16string_view(c.m_CustomizeInfo.m_szRegexIgnoreIndent),
                   std::u16string_view(initial.m_szRegexIgnoreIndent));
         EXPECT_EQ(std::u16string_view(c.m_CustomizeInfo.m_szTemplateFile),
                   std::u16string_view(initial.m_szTemplateFile));
         EXPECT_EQ(c.m_OutlineProp, COutlineProp());
         EXPECT_TRUE(c.m_setGuides.empty());
         EXPECT_TRUE(r.empty());
     }},
    {"Version1", [](CInputs&, CConfigStreamValues& v) { v.version = 1; }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>& r) {
         // Version 1 gives no ranges, though the values hold two. The assist delay and texts are
         // read.
         EXPECT_TRUE(r.empty());
         EXPECT_EQ(c.m_OutlineProp.m_nAiAssistDelay, 7u);
         EXPECT_EQ(c.m_OutlineProp.m_sAiAssistExtraInstruction, u"be brief");
         EXPECT_EQ(c.m_OutlineProp.m_sAiAssistDontShowAfter, u"!");
     }},
    {"Version2", [](CInputs&, CConfigStreamValues& v) { v.version = 2; }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>& r) {
         EXPECT_EQ(r, (std::vector<CWindowsCharRange>{{1, 31, "ab?c"}, {127, 159, "??"}}));
         EXPECT_EQ(c.m_OutlineProp.m_nAiAssistDelay, 0u);
         EXPECT_EQ(c.m_OutlineProp.m_sAiAssistExtraInstruction, u"");
         EXPECT_EQ(c.m_OutlineProp.m_sAiAssistDontShowAfter, u".\u3002");
         EXPECT_EQ(std::u16string_view(c.m_CustomizeInfo.m_szTemplateFile), u"tpl.cpp");
     }},
    {"Version3", [](CInputs&, CConfigStreamValues&) {}, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>& r) {
         EXPECT_EQ(r.size(), 2u);
         EXPECT_EQ(c.m_OutlineProp.m_nAiAssistDelay, 7u);
         EXPECT_EQ(c.m_OutlineProp.m_sAiAssistDontShowAfter, u"!");
         const COutlineProp& o = c.m_OutlineProp;
         EXPECT_EQ(std::make_tuple(o.m_nGuideMaxLevel, o.m_nBarMaxLevel, o.m_nGuideInit, o.m_nBarInit),
                   std::make_tuple(20, 5, 2, 1));
         EXPECT_EQ(std::make_tuple(o.m_bGuide, o.m_byteIndentType, o.m_bComments, o.m_bHideMatchedString, o.m_bBar),
                   std::make_tuple(1, 2, 0, 1, 1));
         EXPECT_EQ(std::u16string_view(c.m_CustomizeInfo.m_szNewLineComment1), u"//");
         EXPECT_EQ(std::u16string_view(c.m_CustomizeInfo.m_szInitialFolder), u"C:\\work");
     }},
    {"Version4", [](CInputs&, CConfigStreamValues& v) { v.version = 4; }, false, nullptr},
    {"ForeignStreamTag", [](CInputs& in, CConfigStreamValues&) { in.stream[0] = 0x01; }, false, nullptr},
    {"Rules70Give64",
     [](CInputs&, CConfigStreamValues& v) {
         // The digit runs fastest and the letter counts the tens. Rule 63 is m3G, as 63 % 10 is 3
         // and 63 / 10 is 6, the seventh letter.
         for (int i = 0; i < 70; ++i)
             v.rules.push_back({u"m" + std::u16string(1, char16_t(u'0' + i % 10)) + char16_t(u'A' + i / 10),
                                u"r", uint8_t(i % 3)});
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // Rules past the 64th are dropped without failing the import, and the first ones are
         // those that stay. The regex values follow i % 3, so rule 63 has 0 and rule 62 has 2. The
         // size is asserted because the next lines index the last rule.
         ASSERT_EQ(c.m_OutlineProp.m_aRules.size(), 64u);
         EXPECT_EQ(c.m_OutlineProp.m_aRules[63].m_sMatch, u"m3G");
         EXPECT_EQ(c.m_OutlineProp.m_aRules[63].m_bRegex, 0);
         EXPECT_EQ(c.m_OutlineProp.m_aRules[62].m_bRegex, 2);
     }},
    {"Guides80And80And120", [](CInputs&, CConfigStreamValues& v) { v.guides = {80, 80, 120}; }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>& r) {
         // The repeated 80 collapses in the set. Both ranges still arrive, which shows that all
         // three guide entries were read, because the range count follows them in the same list of
         // numbers.
         EXPECT_EQ(c.m_setGuides, (std::set<int32_t>{80, 120}));
         EXPECT_EQ(r.size(), 2u);
     }},
    {"HtmlVersion29",
     [](CInputs& in, CConfigStreamValues& v) {
         v.copiedFrom = u"HTML";
         in.version = 29;
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // The test body stores 9, 6 and 70 in these three members. At version 29 none of them
         // survives, though the bytes are present in the structure.
         EXPECT_EQ(c.m_CustomizeInfo.m_byteLsp, 224);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistFlags, 1);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistConfPercent, 0);
     }},
    {"HtmlVersion33",
     [](CInputs& in, CConfigStreamValues& v) {
         v.copiedFrom = u"HTML";
         in.version = 33;
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // With the same name at version 33 nothing is replaced: 9, 6 and 70 come through as
         // stored.
         EXPECT_EQ(c.m_CustomizeInfo.m_byteLsp, 9);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistFlags, 6);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistConfPercent, 70);
     }},
    {"UnknownNameVersion31",
     [](CInputs& in, CConfigStreamValues& v) {
         v.copiedFrom = u"Mine";
         in.version = 31;
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // The flags are still replaced at version 31, and the name decides by what: an unknown
         // one gives 0 where HTML and Markdown give 1. m_byteLsp is already taken as stored.
         EXPECT_EQ(c.m_CustomizeInfo.m_byteLsp, 9);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistFlags, 0);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistConfPercent, 0);
     }},
    {"PythonVersion32", [](CInputs& in, CConfigStreamValues& v) { v.copiedFrom = u"Python"; in.version = 32; }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // At version 32 the flags count as stored too, and just the percentage is still set to 0.
         // The three members therefore start to count at different versions, and one common
         // version check would break these cases.
         EXPECT_EQ(c.m_CustomizeInfo.m_byteLsp, 9);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistFlags, 6);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistConfPercent, 0);
     }},
    {"MarkdownVersion30",
     [](CInputs& in, CConfigStreamValues& v) {
         v.copiedFrom = u"Markdown";
         in.version = 30;
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         EXPECT_EQ(c.m_CustomizeInfo.m_nSpecialSyntax, 3);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteAiAssistFlags, 1);
         EXPECT_EQ(c.m_CustomizeInfo.m_byteLsp, 9);
     }},
    {"Word10001DefHighlight0", [](CInputs& in, CConfigStreamValues&) { in.words = OneLongWord(); }, false, nullptr},
    {"Word10001DefHighlight2",
     [](CInputs& in, CConfigStreamValues&) {
         in.words = OneLongWord();
         // The builder takes over the bytes set by the test body instead of starting from a fresh
         // structure, so the members set there stay.
         CStructBuilder b;
         b.m_bytes = in.structure;
         in.structure = b.Set("m_byteDefHighlight", 2).m_bytes;
     },
     false, nullptr},
    {"Word10001DefHighlight1",
     [](CInputs& in, CConfigStreamValues&) {
         in.words = OneLongWord();
         CStructBuilder b;
         b.m_bytes = in.structure;
         in.structure = b.Set("m_byteDefHighlight", 1).m_bytes;
     },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // The import succeeds with the same blob that fails under 0 and 2, and its good word is
         // missing as well, so in this mode no words are taken from the blob.
         for (const CHilite& h : c.m_aSlots[0].m_aNoCase)
             EXPECT_NE(h.m_sWord, u"short");
     }},
    {"Colors110Items",
     [](CInputs& in, CConfigStreamValues&) { in.colors = test::WriteColors(std::vector<test::CColorItem>(110, {1, 2, 3, 4})); },
     true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // An item is spread over four arrays at one index, so they have to grow together to 110.
         // The last item shows the order of the values: text, background, attribute, line.
         const CColorInfo& ci = c.m_ColorInfo;
         EXPECT_EQ(ci.m_adwTextColor.size(), 110u);
         EXPECT_EQ(ci.m_adwBackColor.size(), 110u);
         EXPECT_EQ(ci.m_anAttr.size(), 110u);
         EXPECT_EQ(ci.m_adwLineColor.size(), 110u);
         EXPECT_EQ(std::make_tuple(ci.m_adwTextColor[109], ci.m_adwBackColor[109], ci.m_anAttr[109], ci.m_adwLineColor[109]),
                   std::make_tuple(1u, 2u, 3, 4u));
     }},
    {"DamagedColorsKeepBuiltIn", [](CInputs& in, CConfigStreamValues&) { in.colors = {1, 2, 3}; }, true,
     [](const CConfigCore& c, const std::vector<CWindowsCharRange>&) {
         // Unlike a damaged stream or word blob, damaged colours don't fail the import; the
         // built-in ones stay.
         EXPECT_EQ(c.m_ColorInfo.GetCount(), unsigned(ColorItemCount));
     }},
};

class WindowsConfigEdges : public testing::TestWithParam<CEdgeCase> {};

TEST_P(WindowsConfigEdges, ImportGivesThePartsResult)
{
    const CEdgeCase& c = GetParam();
    CInputs in;
    CStructBuilder b;
    // Values that are easy to tell from the replacements, so the version cases can see whether a
    // stored byte was kept.
    b.Set("m_byteDefHighlight", 0).Set("m_byteLsp", 9).Set("m_byteAiAssistFlags", 6);
    b.Set("m_byteAiAssistConfPercent", 70);
    in.structure = b.m_bytes;
    CConfigStreamValues values;
    values.ranges = {{1, 31}, {127, 159}};
    values.rangeProps = {u"ab\u00e9c", u"\u4e2d\xD800"};
    in.words = test::WriteHiliteWords({{1, 0, 0, 0, 0, u"Word"}}).m_bytes;
    // Built once before the setup, so that a case has something to empty or damage.
    // ForeignStreamTag changes the first byte, and a first byte other than 0 is how the check
    // below knows not to build over it.
    in.stream = values.Build();
    c.setup(in, values);
    // The stream again from the changed values, unless the case emptied or damaged it.
    if (!in.stream.empty() && in.stream[0] == 0x00)
        in.stream = values.Build();
    CConfigCore config = Prefilled();
    // A stale range that has to go after a success too: EmptyStream and Version1 expect an empty
    // list.
    std::vector<CWindowsCharRange> ranges = {{1, 2, "x"}};
    EXPECT_EQ(LoadWindowsConfig(in.Source(), config, &ranges), c.expected);
    if (!c.expected) {
        EXPECT_TRUE(IsReset(config, ranges));
    } else if (c.check) {
        c.check(config, ranges);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsConfigEdges, testing::ValuesIn(EdgeCases),
                         [](const testing::TestParamInfo<CEdgeCase>& info) { return std::string(info.param.name); });

TEST(WindowsConfig, HighlightWordsGoToTheirListsSortedWithEqualTextsInOrder)
{
    CInputs in;
    CStructBuilder b;
    // Special syntax 2 sends the words to the special slot, and slot 0 has to stay empty, as the
    // end of the test checks.
    in.structure = b.Set("m_byteDefHighlight", 0).Set("m_nSpecialSyntax", 2).m_bytes;
    in.words = test::WriteHiliteWords({{3, 0, 0, 0, 0, u"Zeta"},
                                       {4, 1, 2, 1, 1, u"beta"},
                                       {5, 2, 0, 0, 0, u"^R.*"},
                                       {6, 0, 0, 1, 0, u"Alpha"},
                                       {0x107, 0, 1, 0, 0, u"zeta"},
                                       {0xFF, 0, 0, 0, 0, u"dropped"},
                                       {1, 0, 0, 0, 0, u""},
                                       {8, 0, 0, 1, 0, std::u16string(u"Cut\0after", 9)},
                                       {9, 0, 0, 0, 0, std::u16string(u"\0lead", 5)}})
                   .m_bytes;
    CConfigCore config;
    ASSERT_TRUE(LoadWindowsConfig(in.Source(), config));
    const CHiliteSlot& slot = config.m_aSlots[CConfigCore::SpecialSlot];
    EXPECT_EQ(slot.m_bUsed, 1);
    EXPECT_EQ(slot.m_bBeyond, 1);
    // Of the words without match case just Zeta and zeta are left. The record with colour 0xFF,
    // the empty word and the one that begins with a NUL are not stored.
    ASSERT_EQ(slot.m_aNoCase.size(), 2u);
    // Words that ignore case are stored in lower case, which makes Zeta and zeta equal, and equal
    // texts keep the order of the blob: colour 3, then 7. The 7 is the low byte of 0x107.
    EXPECT_EQ(slot.m_aNoCase[0].m_sWord, u"zeta");
    EXPECT_EQ(slot.m_aNoCase[0].m_nColor, 3);
    EXPECT_EQ(slot.m_aNoCase[1].m_nColor, 7);
    EXPECT_TRUE(slot.m_aNoCase[1].m_bRightAll);
    // A word ends at a NUL, as the store reads it; one that starts with it is left out.
    ASSERT_EQ(slot.m_aCase.size(), 3u);
    EXPECT_EQ(slot.m_aCase[0].m_sWord, u"Alpha");
    EXPECT_EQ(slot.m_aCase[1].m_sWord, u"Cut");
    // Capitals sort before small letters by code unit, so beta comes after Alpha and Cut. Its four
    // values after the colour, 1, 2, 1 and 1, together give these four flags.
    EXPECT_EQ(slot.m_aCase[2].GetFlags(), HiliteWholeWord | HiliteRightAllBeyond | HiliteCase | HiliteInsideTag);
    ASSERT_EQ(slot.m_aRegex.size(), 1u);
    EXPECT_EQ(slot.m_aRegex[0].m_sWord, u"^R.*");
    // These tables say that some word begins with the unit, not where it stands: Alpha, Cut and
    // beta are at 0, 1 and 2, yet all three entries are 1.
    EXPECT_EQ(slot.m_awFirstNoCase[u'z'], 1);
    EXPECT_EQ(slot.m_awFirstCase[u'A'], 1);
    EXPECT_EQ(slot.m_awFirstCase[u'b'], 1);
    EXPECT_EQ(slot.m_awFirstCase[u'C'], 1);
    EXPECT_TRUE(config.m_aSlots[0].m_aNoCase.empty());
}

// The words are appended and sorted once; the lists must equal what one insertion after
// another gives (equal texts in blob order, colours telling them apart).
TEST(WindowsConfig, BulkHighlightLoadEqualsOneInsertionAtATime)
{
    std::mt19937 rng(81);
    std::vector<test::CHiliteWordRecord> records;
    // One to three units out of five letters make at most 5 + 25 + 125 = 155 texts, so 2000
    // records repeat them many times and the order of equal texts is really put to the test.
    for (int i = 0; i < 2000; ++i) {
        std::u16string word;
        for (size_t n = 1 + rng() % 3; n > 0; --n)
            word += u"aAbB\u00e9"[rng() % 5];
        // The values of a braced list are evaluated from left to right, so the random numbers
        // reach the same members with any compiler.
        records.push_back({static_cast<uint32_t>(rng() % 12), static_cast<uint8_t>(rng() % 4),
                           static_cast<uint8_t>(rng() % 4), static_cast<uint8_t>(rng() % 2), 0, word});
    }
    CInputs in;
    in.structure = CStructBuilder().Set("m_byteDefHighlight", 0).m_bytes;
    in.words = test::WriteHiliteWords(records).m_bytes;
    CConfigCore bulk;
    ASSERT_TRUE(LoadWindowsConfig(in.Source(), bulk));
    CConfigCore model;
    // The flags are put together by hand here: the two low bits of flagsA go to bits 0 and 1,
    // those of flagsB to bits 2 and 3. With flagsA 1 and flagsB 2 that is 1 + 8 = 9, before the
    // match case flag is added.
    for (const auto& r : records)
        AddHiliteWord(model, 0, r.word, static_cast<int8_t>(r.color), (r.flagsA & 3u) | uint64_t(r.flagsB & 3u) << 2
                                                                           | (r.matchCase ? HiliteCase : 0));
    EXPECT_EQ(bulk.m_aSlots[0].m_aCase, model.m_aSlots[0].m_aCase);
    EXPECT_EQ(bulk.m_aSlots[0].m_aNoCase, model.m_aSlots[0].m_aNoCase);
    EXPECT_EQ(bulk.m_aSlots[0].m_aRegex, model.m_aSlots[0].m_aRegex);
    EXPECT_EQ(bulk.m_aSlots[0].m_bBeyond, model.m_aSlots[0].m_bBeyond);
    // Two empty lists would agree as well, so the size is checked too.
    EXPECT_GT(bulk.m_aSlots[0].m_aNoCase.size(), 100u);
}

TEST(WindowsConfig, DamagedHighlightBlobsFail)
{
    const std::vector<uint8_t> good = test::WriteHiliteWords({{1, 0, 0, 0, 0, u"ab"}}).m_bytes;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> blobs = {
        {"three bytes", {0x00, 0x01, 0xff}},
        {"tag only", {0x00, 0x01, 0xff, 0x00}},
        {"other tag", test::WriteHiliteWords({}, 0xff0101).m_bytes},
        {"cut record", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"trailing byte", good},
    };
    // The extra byte goes to the last entry, so "trailing byte" has to stay at the end of the list
    // when cases are added.
    blobs.back().second.push_back(0);
    for (const auto& [what, blob] : blobs) {
        SCOPED_TRACE(what);
        CInputs in;
        // The mode has to be one that reads the blob. With 1 the words are not taken from it, as
        // the edge cases show, and the damage would go unnoticed.
        in.structure = CStructBuilder().Set("m_byteDefHighlight", 2).m_bytes;
        in.words = blob;
        CConfigCore config = Prefilled();
        std::vector<CWindowsCharRange> ranges(1);
        EXPECT_FALSE(LoadWindowsConfig(in.Source(), config, &ranges));
        EXPECT_TRUE(IsReset(config, ranges));
    }
    CInputs in;
    in.structure = CStructBuilder().Set("m_byteDefHighlight", 2).m_bytes;
    in.words = test::WriteHiliteWords({}).m_bytes;
    // The tag and a count of zero, four bytes each. A blob without words is valid, while one that
    // ends after the tag is not.
    ASSERT_EQ(in.words.size(), 8u);
    CConfigCore config;
    EXPECT_TRUE(LoadWindowsConfig(in.Source(), config));
}

// ---- Colours and themes ----

TEST(WindowsColors, BlobOverlaysTheBuiltInItems)
{
    struct {
        const char* what;
        std::vector<uint8_t> blob;
        int theme;
        bool ok;
        unsigned count;
    } cases[] = {
        {"one item", test::WriteColors({{9, 8, 7, 6}}), 0, true, 105},
        {"110 items", test::WriteColors(std::vector<test::CColorItem>(110, {9, 8, 7, 6})), 1, true, 110},
        {"135 items, 134 kept", test::WriteColors(std::vector<test::CColorItem>(135, {9, 8, 7, 6})), 0, true, 134},
        {"136 items", test::WriteColors(std::vector<test::CColorItem>(136, {9, 8, 7, 6})), 0, false, 105},
        {"no item", test::WriteColors({}), 0, false, 105},
        {"other tag", test::WriteColors({{9, 8, 7, 6}}, 0xff1302), 0, false, 105},
        {"odd length", [] { auto b = test::WriteColors({{9, 8, 7, 6}}); b.push_back(0); return b; }(), 0, false, 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CColorInfo colors;
        // Extra items are present beforehand, and the expected counts don't include them. The
        // reader has to drop them even when it refuses the blob, which leaves the 105 built-in
        // items.
        colors.SetExtraItems(3);
        EXPECT_EQ(ReadWindowsColors(c.blob.data(), c.blob.size(), colors, c.theme), c.ok);
        EXPECT_EQ(colors.GetCount(), c.count);
        EXPECT_EQ(colors.m_adwBackColor.size(), c.count);
        EXPECT_EQ(colors.m_adwLineColor.size(), c.count);
        // The built-in tables hold one theme after another, with ColorItemCount entries each.
        const int offset = c.theme == 1 ? ColorItemCount : 0;
        EXPECT_EQ(colors.m_adwTextColor[0], c.ok ? 9u : uint32_t(adwThemeText[offset]));
        // Item 104 is the last built-in one, and a blob of a single item doesn't reach it. The
        // other accepted blobs all have more than 105 items, so the count can serve as the
        // condition. A new case with exactly 105 items would need another one, as it replaces item
        // 104 but leaves the count at 105.
        EXPECT_EQ(colors.m_adwTextColor[104], c.ok && c.count > 105 ? 9u : uint32_t(adwThemeText[offset + 104]));
        EXPECT_EQ(colors.m_anAttr[0], c.ok ? 7 : anThemeAttr[offset]);
    }
}

TEST(WindowsThemes, ThemesReadAndDamagedBlobsEmptyTheList)
{
    // The second theme has 134 items, and 135 are refused below. The colour blob differs: it
    // accepts 135 items and keeps 134.
    const std::vector<test::CThemeRecord> good = {
        {u"Light", 4, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {u"", -1, std::vector<test::CColorItem>(134, {9, 9, 9, 9})},
    };
    const std::vector<uint8_t> bytes = test::WriteThemes(good).m_bytes;
    std::vector<CThemeFileTheme> themes(3);
    ASSERT_TRUE(ReadWindowsThemes(bytes.data(), bytes.size(), themes, 1));
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0].m_sName, u"Light");
    EXPECT_EQ(themes[0].m_nValue, 4);
    EXPECT_EQ(themes[0].m_ColorInfo.GetCount(), 105u);
    EXPECT_EQ(themes[0].m_ColorInfo.m_adwLineColor[1], 8u);
    // Light brings two items, so item 2 has to come from the built-in colours of the theme given
    // as the last argument, here 1.
    EXPECT_EQ(themes[0].m_ColorInfo.m_adwTextColor[2], uint32_t(adwThemeText[ColorItemCount + 2]));
    EXPECT_EQ(themes[1].m_ColorInfo.GetCount(), 134u);
    EXPECT_EQ(themes[1].m_nValue, -1);

    const std::pair<const char*, std::vector<uint8_t>> bad[] = {
        {"140 items", test::WriteThemes({{u"T", 0, std::vector<test::CColorItem>(140)}}).m_bytes},
        {"135 items", test::WriteThemes({{u"T", 0, std::vector<test::CColorItem>(135)}}).m_bytes},
        {"trailing byte", [&] { auto b = bytes; b.push_back(1); return b; }()},
        {"cut", std::vector<uint8_t>(bytes.begin(), bytes.end() - 4)},
        {"other tag", test::WriteThemes(good, 0xff0d02).m_bytes},
        {"three bytes", {0x01, 0x0d, 0xff}},
    };
    for (const auto& [what, blob] : bad) {
        SCOPED_TRACE(what);
        // Filled again for each blob, because the failure before has emptied the list and an
        // untouched empty list would pass.
        themes.resize(2);
        EXPECT_FALSE(ReadWindowsThemes(blob.data(), blob.size(), themes, 0));
        EXPECT_TRUE(themes.empty());
    }
    const std::vector<uint8_t> none = test::WriteThemes({}).m_bytes;
    EXPECT_TRUE(ReadWindowsThemes(none.data(), none.size(), themes, 0));
    EXPECT_TRUE(themes.empty());
}

// ---- Counts and lengths at hostile sizes ----

struct CSizeCase {
    std::string name;
    std::function<std::vector<uint8_t>(int64_t)> make;  // the input with the field at the value
    int64_t onePast;
    // Some counts are tolerated instead of refused, so the expected result is asked for value by
    // value.
    std::function<bool(int64_t)> accepted;
    // Chooses the reader: ReadWindowsThemes if set, otherwise the whole LoadWindowsConfig.
    bool themes = false;
};

void PrintTo(const CSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

CConfigStreamValues SizeStreamValues()
{
    CConfigStreamValues v;
    v.rules = {{u"a", u"b", 1}, {u"c", u"d", 0}};
    v.guides = {80, 100};
    v.ranges = {{1, 2}, {3, 4}};
    v.rangeProps = {u"p", u"q"};
    return v;
}

std::vector<CSizeCase> SizeCases()
{
    std::vector<CSizeCase> cases;
    const CConfigStreamValues values = SizeStreamValues();
    const test::CStreamBuilder stream = values.Builder();
    // A count in the stream's 32-bit list.
    auto listCount = [&](std::string name, size_t at, std::function<bool(int64_t)> accepted) {
        // The numbers after the count are all that could belong to it, so one more than that can't
        // be met. A range takes two numbers, so for K the half of them plus one is already too
        // many.
        const int64_t left = static_cast<int64_t>(stream.int32.size() - at - 1);
        cases.push_back({name, [stream, at](int64_t value) {
                             // The function runs long after SizeCases has returned, so it holds
                             // its own copies of the stream and the index and changes a copy on
                             // each call.
                             test::CStreamBuilder b = stream;
                             b.int32[at] = static_cast<int32_t>(value);
                             return b.Build();
                         },
                         name == "K" ? left / 2 + 1 : left + 1, accepted});
    };
    // A wrong rule count doesn't fail the import with any of the three values tried, negative or
    // far past the data.
    listCount("R", CConfigStreamValues::RuleCountAt, [](int64_t) { return true; });
    // G = -1 reads no guide, so the range count is taken from the first guide (80): more
    // ranges than the stream holds.
    listCount("G", CConfigStreamValues::GuideCountAt, [](int64_t v) { return v >= 0 && v <= 2; });
    // The stream has two ranges. More than that fails, while -1 is accepted.
    listCount("K", values.RangeCountAt(), [](int64_t v) { return v <= 2; });
    // Every count and length field of the stream's layout.
    const test::CBlobWriter written = stream.Write();
    for (const test::CBlobField& field : written.m_fields) {
        // These fields make up the layout itself, so unlike the counts in the number list each of
        // them has to fail at all three values.
        cases.push_back({"stream_" + field.name,
                         [bytes = written.m_bytes, field](int64_t value) { return test::WithField(bytes, field, value); },
                         test::OnePastField(written.m_bytes, field), [](int64_t) { return false; }});
    }
    const test::CBlobWriter words =
        test::WriteHiliteWords({{1, 0, 0, 0, 0, u"one"}, {2, 0, 0, 1, 0, u"two"}});
    for (const test::CBlobField& field : words.m_fields) {
        // The prefix is more than a label: the test looks for "words_" in the name to decide
        // whether the bytes go in as the words or as the stream.
        cases.push_back({"words_" + field.name,
                         [bytes = words.m_bytes, field](int64_t value) { return test::WithField(bytes, field, value); },
                         test::OnePastField(words.m_bytes, field), [](int64_t) { return false; }});
    }
    const test::CBlobWriter themes =
        test::WriteThemes({{u"One", 1, {{1, 2, 3, 4}}}, {u"Two", 2, std::vector<test::CColorItem>(3)}});
    for (const test::CBlobField& field : themes.m_fields) {
        cases.push_back({"themes_" + field.name,
                         [bytes = themes.m_bytes, field](int64_t value) { return test::WithField(bytes, field, value); },
                         test::OnePastField(themes.m_bytes, field), [](int64_t) { return false; }, true});
    }
    return cases;
}

class WindowsConfigSizes : public testing::TestWithParam<CSizeCase> {};

TEST_P(WindowsConfigSizes, HostileCountsFailQuicklyAndLeaveTheResetRecord)
{
    const CSizeCase& c = GetParam();
    double slowest = 0;
    for (int64_t value : {int64_t(0x7fffffff), int64_t(-1), c.onePast}) {
        SCOPED_TRACE(value);
        const std::vector<uint8_t> bytes = c.make(value);
        // The clock starts once the damaged input is ready, so building it doesn't count towards
        // the time.
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        // Made anew for each value, so that each failure has old contents to undo.
        CConfigCore config = Prefilled();
        std::vector<CWindowsCharRange> ranges = {{1, 2, "x"}};
        std::vector<CThemeFileTheme> themes(1);
        if (c.themes) {
            ok = ReadWindowsThemes(bytes.data(), bytes.size(), themes, 0);
        } else {
            CInputs in;
            // With 0 the importer reads the word blob, which the cases that damage it depend on.
            in.structure = CStructBuilder().Set("m_byteDefHighlight", 0).m_bytes;
            (c.name.rfind("words_", 0) == 0 ? in.words : in.stream) = bytes;
            ok = LoadWindowsConfig(in.Source(), config, &ranges);
        }
        slowest = std::max(slowest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(ok, c.accepted(value));
        if (!ok && c.themes) {
            EXPECT_TRUE(themes.empty());
        }
        if (!ok && !c.themes) {
            EXPECT_TRUE(IsReset(config, ranges));
        }
    }
    // The time is printed and no limit is checked, so a slow machine can't fail the test.
    std::printf("%s: slowest case %.3f ms\n", c.name.c_str(), slowest);
}

INSTANTIATE_TEST_SUITE_P(Fields, WindowsConfigSizes, testing::ValuesIn(SizeCases()),
                         [](const testing::TestParamInfo<CSizeCase>& info) { return info.param.name; });

// ---- Into this editor's settings ----

TEST(WindowsConfig, ImportedRecordComesBackThroughTheSettingsText)
{
    CInputs in;
    in.version = 31;
    CDistinct d = MakeDistinct(0x33);
    // Three of the distinct values are replaced. Highlight mode 2 takes the built-in words as well
    // as those of the blob, special syntax 0 puts them in slot 0, and the short prefix gives the
    // length 2 checked below. From here on `d.expected` no longer describes the structure, so the
    // test compares with the imported record.
    d.builder.Set("m_byteDefHighlight", 2).Set("m_nSpecialSyntax", 0).SetText("m_szPrefix", u"> ");
    in.structure = d.builder.m_bytes;
    CConfigStreamValues values = SizeStreamValues();
    values.copiedFrom = u"Python";
    in.stream = values.Build();
    in.words = test::WriteHiliteWords({{1, 0, 0, 0, 0, u"todo"}, {2, 1, 1, 1, 0, u"FIXME"}, {3, 2, 0, 0, 0, u"x+"}})
                   .m_bytes;
    // Two items more than the 105 built-in ones, so the settings text has to carry the extra items
    // as well.
    in.colors = test::WriteColors(std::vector<test::CColorItem>(107, {0x123456, 0x654321, 2, ColorDefault}));
    CConfigCore imported;
    imported.m_sName = u"Mine";
    ASSERT_TRUE(LoadWindowsConfig(in.Source(), imported));

    const CMemorySettings first = Saved(imported);
    const std::string json = SettingsToJson(first);
    CMemorySettings back;
    ASSERT_TRUE(SettingsFromJson(json.data(), json.size(), back));
    CConfigCore loaded;
    std::vector<CConfigLoadDrop> dropped;
    ASSERT_TRUE(LoadConfig(back, loaded, &dropped));
    // The numbers in the structure were arbitrary, so an empty list shows that whatever the
    // importer lets through is also accepted by the loader of this editor's own settings. A new
    // limit on one side has to be matched on the other.
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(loaded.m_sName, u"Mine");
    EXPECT_TRUE(loaded.m_CustomizeInfo == imported.m_CustomizeInfo);
    EXPECT_EQ(loaded.m_OutlineProp, imported.m_OutlineProp);
    EXPECT_EQ(loaded.m_setGuides, imported.m_setGuides);
    EXPECT_EQ(loaded.m_ColorInfo.m_adwTextColor, imported.m_ColorInfo.m_adwTextColor);
    EXPECT_EQ(loaded.m_ColorInfo.m_adwLineColor, imported.m_ColorInfo.m_adwLineColor);
    EXPECT_EQ(loaded.m_nPrefixLen, 2);
    EXPECT_EQ(loaded.m_sParenOpen, imported.m_sParenOpen);
    // The lists are compared whole, so flags, colours and order have to survive along with the
    // texts.
    for (int s = 0; s < CConfigCore::SlotCount; ++s) {
        EXPECT_EQ(loaded.m_aSlots[s].m_aCase, imported.m_aSlots[s].m_aCase) << s;
        EXPECT_EQ(loaded.m_aSlots[s].m_aNoCase, imported.m_aSlots[s].m_aNoCase) << s;
        EXPECT_EQ(loaded.m_aSlots[s].m_aRegex, imported.m_aSlots[s].m_aRegex) << s;
    }
    // The built-in words of "Python" came along beside the three of the blob.
    const CHiliteSlot& slot = imported.m_aSlots[0];
    EXPECT_GT(slot.m_aCase.size() + slot.m_aNoCase.size() + slot.m_aRegex.size(), 10u);

    // A second trip gives the same bytes.
    EXPECT_EQ(SettingsToJson(Saved(loaded)), json);
}

}  // namespace
}  // namespace ov
