// The drawing-free colouring of a window far into a long line reads the text before the
// window in the line itself (only the tokenizer's units there are looked for, and what the
// scan reads from the first of them is copied): every run, style byte and result equals the
// road that copies the whole text before the window, on seeded lines of the fixture
// configurations and of configurations with tag characters, a second kind's delimiters, a
// comment start led by a surrogate, grep output, with comments, strings, escapes, capitals,
// NUL units and links on both sides of the window's edges, in the plain and the cached forms,
// with and without the passes after the token loop (filter, marker, find highlight, tag link).

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/structure/marker_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/document/filter/filter_hilite_support.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CRuns;
using ov::CMarkerCore;

/// Copies the whole text before the window for one scope.
struct CWholePrefix {
    CWholePrefix() { g_bColourCopyWholePrefix = true; }
    ~CWholePrefix() { g_bColourCopyWholePrefix = false; }
};

/// A line of 20,000 units or more: a long plain stretch at its start when stretch is set (so
/// that the scan starts far in), then fragments with the delimiters of the configurations,
/// URLs and mail addresses, and plain stretches with and without capitals, at seeded places.
std::u16string SeededLongLine(std::mt19937& rng, bool stretch)
{
    static const std::u16string Fragments[] = {
        u"//",   u"/*",    u"*/",    u"\"",        u"'",      u"\\",   u"<!--", u"-->",  u"#",       u"rem ",
        u"REM ", u"--",    u"<",     u">",         u"%",      u"{",    u"}",    u";",    u"Select",  u"int",
        u" ",    u"  ",    u"x",     u"ABC",       u"<?php ", u"?>",   u"'''",  u"\"\"", u"@",       u"\t",
        u"{-",   u"-}",    u"^",     u"abc",       u"\xD83D\xDE00", u"\xD83D\xDC4D", u"\xD83D\xDC4E", u"\xD83D",
        std::u16string(1, u'\0'),
        u"https://example.org/A?b=C ", u"www.Example.com ", u"mailto:a@b.org ", u"name@Example.org ", u"10.0.0.1 ",
    };
    std::u16string line;
    const size_t target = 20000 + rng() % 40000;
    if (stretch)
        for (size_t i = 0, n = 9000 + rng() % 20000; i < n; ++i)
            line += rng() % 7 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
    while (line.size() < target) {
        if (rng() % 6 == 0) {
            // A stretch the tokenizer passes over.
            const size_t n = 200 + rng() % 9000;
            const bool capitals = rng() % 2 == 0;
            for (size_t i = 0; i < n; ++i)
                line += rng() % 7 == 0 ? u' ' : char16_t((capitals && rng() % 3 == 0 ? u'A' : u'a') + rng() % 26);
        } else {
            line += Fragments[rng() % std::size(Fragments)];
        }
    }
    return line;
}

/// Colours the same length of units the tokenizer acts on, so that the lower-case buffer
/// holds them wherever the next call does not write it.
void Poison(CDocCore& doc, size_t n)
{
    static const std::u16string Units = u"//\"'#-- rem <!-- /* %";
    std::u16string poison(n, u' ');
    for (size_t i = 0; i < n; ++i)
        poison[i] = Units[i % Units.size()];
    CColorArrayInfo info;
    CWholePrefix whole;
    doc.CalcColorPos(&info, poison.c_str(), int32_t(n), 0, int32_t(n), 0, 0, true, false, 0, 0, 0, 0);
}

std::unique_ptr<CConfigCore> Cpp()
{
    return colourtest::Fixture("cpp");
}
/// Tag characters '<' '>' with "<!--" "-->" comments (the tag and at-tag loops).
std::unique_ptr<CConfigCore> Tags()
{
    return scantest::MakeConfig(0, scantest::Delims{.lc1 = u"//", .begin = u"<!--", .end = u"-->", .esc = u'\\',
                                                    .quotes = 3, .tagLeft = u'<', .tagRight = u'>'});
}
/// A second and a fourth kind whose delimiters differ from the first kind's.
std::unique_ptr<CConfigCore> OtherKinds()
{
    return scantest::MakeConfig(
        0, scantest::JavaScript,
        {{1, scantest::Delims{.lc1 = u"#", .begin = u"{-", .end = u"-}", .esc = u'^', .quotes = 2}},
         {3, scantest::Css}});
}
/// Comment delimiters whose first unit is a high surrogate.
std::unique_ptr<CConfigCore> Surrogates()
{
    return scantest::MakeConfig(
        0, scantest::Delims{.lc1 = u"\xD83D\xDE00", .begin = u"\xD83D\xDC4D", .end = u"\xD83D\xDC4E", .quotes = 3});
}

/// One configuration of the table (made, or a fixture's); road: whether far windows leave
/// the text before them in the line there.
struct CConfigCase {
    const char* name;
    std::unique_ptr<CConfigCore> (*make)();
    const char* fixture;
    bool grep;
    bool road;
};

const CConfigCase ConfigCases[] = {
    {"cpp", nullptr, "cpp", false, true},
    {"javascript", nullptr, "javascript", false, true},
    {"css", nullptr, "css", false, true},
    {"json", nullptr, "json", false, true},
    {"csv", nullptr, "csv", false, true},
    {"tags", Tags, nullptr, false, true},
    {"tags, grep output", Tags, nullptr, true, true},
    {"cpp, grep output", Cpp, nullptr, true, true},
    {"other kinds", OtherKinds, nullptr, false, true},
    {"surrogate delimiters", Surrogates, nullptr, false, true},
    // Other tokenizer families copy the whole text before the window.
    {"html", nullptr, "html", false, false},
    {"php", nullptr, "php", false, false},
    {"vbscript", nullptr, "vbscript", false, false},
    {"markdown", nullptr, "markdown", false, false},
};

/// The passes after the token loop that read the lower-case copy from the line start.
enum class ELate { None, Filter, Marker, FindHilite, TagLink };
const ELate LateCases[] = {ELate::None, ELate::Filter, ELate::Marker, ELate::FindHilite, ELate::TagLink};
const char* const LateNames[] = {"none", "filter abc", "marker abc", "find highlight abc", "tag link"};

/// A document over one configuration with one late pass set up while alive.
struct CSetupDoc {
    std::unique_ptr<CConfigCore> config;
    CTestDoc doc;
    CMarkerCore marker;

    CSetupDoc(const CConfigCase& c, ELate late) : config(c.make ? c.make() : colourtest::Fixture(c.fixture))
    {
        config->m_CustomizeInfo.m_bHilite = true;
        config->m_CustomizeInfo.m_nAS |= 3;  // URLs and mail addresses
        doc.m_pConfig = config.get();
        doc.m_bGrepOutput = c.grep;
        ov::InstallTokenizer(&doc);
        doc.AppendLines({u"abc", u"xyz"});
        switch (late) {
        case ELate::None:
            break;
        case ELate::Filter: {
            const std::vector<CFilterDlgItem> conditions{filterhl::Cond(u"abc")};
            int64_t count = 0;
            doc.m_Filter.m_aFilter = conditions;
            EXPECT_EQ(doc.FilterCSV(0, -1, &conditions, true, &count, nullptr, 0, nullptr), ov::HRESULT(0));
            EXPECT_TRUE(doc.IsFilterApplied());
            break;
        }
        case ELate::Marker:
            marker.m_strWord = u"abc";
            marker.m_nFlags = uint8_t(ov::MarkerEnabled);
            marker.m_nColor = 48;
            g_HostSettings.m_apMarker.push_back(&marker);
            break;
        case ELate::FindHilite:
            doc.SetFindHiliteCore(u"abc", 0, false);
            doc.m_bFindHiliteOn = 1;
            break;
        case ELate::TagLink:
            doc.m_bTagLink = true;
            break;
        }
    }
    ~CSetupDoc()
    {
        DeleteRegexHost(marker.m_pRegex);
        g_HostSettings.m_apMarker.clear();
    }
    CSetupDoc(const CSetupDoc&) = delete;
    CSetupDoc& operator=(const CSetupDoc&) = delete;
};

void ExpectSame(const CRuns& got, const CRuns& expected)
{
    ASSERT_EQ(got.result, expected.result);
    ASSERT_EQ(got.words, expected.words);
    ASSERT_EQ(got.style, expected.style);
}

TEST(ColorPrefixInLine, EveryConfigurationAndLatePassColoursAsTheWholeCopy)
{
    if (g_UriArray.empty())
        g_UriArray = {u"http://", u"https://", u"mailto:", u"www."};
    std::mt19937 rng(19501);
    for (const CConfigCase& cc : ConfigCases)
        for (size_t lateIndex = 0; lateIndex < std::size(LateCases); ++lateIndex) {
            const ELate late = LateCases[lateIndex];
            SCOPED_TRACE(testing::Message() << cc.name << ", " << LateNames[lateIndex]);
            CSetupDoc d(cc, late);
            const uint64_t leftBefore = g_nColourPrefixLeftInLine;
            for (int iter = 0; iter < 12; ++iter) {
                // Even lines start with a long stretch and are coloured far in.
                const bool far = iter % 2 == 0;
                std::u16string line = SeededLongLine(rng, far);
                const int32_t len = int32_t(line.size());
                CCall call;
                call.first = far ? len * 2 / 3 + int32_t(rng() % uint32_t(len / 3)) : int32_t(rng() % uint32_t(len));
                call.end = std::min(len, call.first + 1 + int32_t(rng() % 6000));
                if (iter % 4 == 2)
                    line[rng() % uint32_t(call.first)] = u'\0';  // a NUL in the text before the window
                static const uint8_t Attrs[] = {0, 0, 0x10, 0x20, 0x40, 0x80, 1, 0x11, 3, 0x13};
                call.attr = Attrs[rng() % std::size(Attrs)];
                call.noExtras = far || rng() % 5 != 0;
                call.defColor = 0x010101;
                SCOPED_TRACE(testing::Message() << "line " << iter << " of " << len << " units, window "
                                                << call.first << ".." << call.end << ", attr " << int(call.attr));

                CRuns expected;
                {
                    CWholePrefix whole;
                    expected = colourtest::Colour(d.doc, line, call);
                }
                Poison(d.doc, line.size());
                ExpectSame(colourtest::Colour(d.doc, line, call), expected);

                // The cached form colours a wider window of the same line.
                const auto cached = [&] {
                    d.doc.ClearColorCache();
                    CColorArrayInfo info;
                    const uint32_t r = d.doc.CalcColorPosCached(&info, line.c_str(), len, call.first, call.end,
                                                                call.attr, 0, call.noExtras, false, call.defColor, 0,
                                                                0, 0, ov::CColorCacheKey{iter, 0});
                    return colourtest::Take(info, r);
                };
                CRuns cachedExpected;
                {
                    CWholePrefix whole;
                    cachedExpected = cached();
                }
                Poison(d.doc, line.size());
                ExpectSame(cached(), cachedExpected);
            }
            // Tag links, markers and find highlights read the line start: the whole text is
            // copied before the token loop; the filter gets it after the loop.
            if (cc.road && (late == ELate::None || late == ELate::Filter))
                EXPECT_GT(g_nColourPrefixLeftInLine, leftBefore) << "far windows leave the text in the line";
            else
                EXPECT_EQ(g_nColourPrefixLeftInLine, leftBefore) << "the whole text before the window is copied";
        }
}

// A run applying a filter between the colouring's choice to leave the line start uncopied
// and the filter pass: the pass, deciding under its hold, leaves the line out as it does
// during a run (the computation is not kept) instead of reading the uncopied units.
TEST(ColorPrefixInLine, AFilterAppliedAfterTheCopyWasLeftOutLeavesTheLineOut)
{
    CSetupDoc d(ConfigCases[0], ELate::Filter);
    const std::u16string line = u"xx abc yy abc";
    ov::CColourState& state = d.doc.ColourState();
    state.m_bFilterSkipped = false;
    EXPECT_EQ(filterhl::Hilite(d.doc, *d.config, line), "...###....###");
    EXPECT_FALSE(state.m_bFilterSkipped);
    state.m_nUncopiedTo = 8;
    const std::string left = filterhl::Hilite(d.doc, *d.config, line);
    state.m_nUncopiedTo = 0;
    EXPECT_EQ(left, ".............");
    EXPECT_TRUE(state.m_bFilterSkipped);
    state.m_bFilterSkipped = false;
}

}  // namespace
