// The drawing-free colouring of a window far into a long line reads the text before the
// window in the line itself (only the tokenizer's units there are looked for, and what the
// scan reads from the first of them is copied): every run, style byte and result equals the
// road that copies the whole text before the window, on seeded lines of the fixture
// configurations with comments, strings, escapes, capitals and links on both sides of the
// window's edges, in the plain and the cached forms.

#include "core/document/colour/color_pos.h"
#include "core/runtime/host/core_globals.h"
#include "tests/document/colour/color_pos_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CRuns;

/// Copies the whole text before the window for one scope.
struct CWholePrefix {
    CWholePrefix() { g_bColourCopyWholePrefix = true; }
    ~CWholePrefix() { g_bColourCopyWholePrefix = false; }
};

/// A line of 20,000 units or more: long plain stretches (at the start of half the lines) (with and without capitals), then
/// fragments with the delimiters of the fixtures, URLs and mail addresses, at seeded places.
std::u16string SeededLongLine(std::mt19937& rng)
{
    static const char16_t* const Fragments[] = {
        u"//",   u"/*",    u"*/",    u"\"",        u"'",      u"\\",   u"<!--", u"-->",  u"#",       u"rem ",
        u"REM ", u"--",    u"<",     u">",         u"%",      u"{",    u"}",    u";",    u"Select",  u"int",
        u" ",    u"  ",    u"x",     u"ABC",       u"<?php ", u"?>",   u"'''",  u"\"\"", u"@",       u"\t",
        u"https://example.org/A?b=C ", u"www.Example.com ", u"mailto:a@b.org ", u"name@Example.org ", u"10.0.0.1 ",
    };
    std::u16string line;
    const size_t target = 20000 + rng() % 40000;
    // Half the lines start with a long stretch, so that the scan starts far in.
    if (rng() % 2 == 0)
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

TEST(ColorPrefixInLine, EveryFixtureColoursAsTheWholeCopy)
{
    static const char* const Fixtures[] = {"cpp", "javascript", "css", "json", "vbscript", "csv", "php", "html",
                                           "markdown"};
    if (g_UriArray.empty())
        g_UriArray = {u"http://", u"https://", u"mailto:", u"www."};
    std::mt19937 rng(19501);
    int farWindows = 0;
    for (const char* name : Fixtures) {
        SCOPED_TRACE(name);
        colourtest::CColourDoc d(colourtest::Fixture(name));
        d.config->m_CustomizeInfo.m_nAS |= 3;  // URLs and mail addresses
        for (int iter = 0; iter < 40; ++iter) {
            const std::u16string line = SeededLongLine(rng);
            const int32_t len = int32_t(line.size());
            CCall call;
            call.first = int32_t(rng() % uint32_t(len));
            call.end = std::min(len, call.first + 1 + int32_t(rng() % 6000));
            static const uint8_t Attrs[] = {0, 0, 0x10, 0x20, 0x40, 0x80, 1, 0x13};
            call.attr = Attrs[rng() % std::size(Attrs)];
            call.noExtras = rng() % 5 != 0;
            call.defColor = 0x010101;
            SCOPED_TRACE(testing::Message() << "line " << iter << " of " << len << " units, window " << call.first
                                            << ".." << call.end << ", attr " << int(call.attr));
            farWindows += call.first > 4 * 4096;

            CRuns expected;
            {
                CWholePrefix whole;
                expected = colourtest::Colour(d.doc, line, call);
            }
            Poison(d.doc, line.size());
            const CRuns got = colourtest::Colour(d.doc, line, call);
            ASSERT_EQ(got.result, expected.result);
            ASSERT_EQ(got.words, expected.words);
            ASSERT_EQ(got.style, expected.style);

            // The cached form colours a wider window of the same line.
            CRuns cachedExpected;
            {
                CWholePrefix whole;
                d.doc.ClearColorCache();
                CColorArrayInfo info;
                const uint32_t r = d.doc.CalcColorPosCached(&info, line.c_str(), len, call.first, call.end, call.attr,
                                                            0, call.noExtras, false, call.defColor, 0, 0, 0,
                                                            ov::CColorCacheKey{iter, 0});
                cachedExpected = colourtest::Take(info, r);
            }
            d.doc.ClearColorCache();
            Poison(d.doc, line.size());
            CColorArrayInfo info;
            const uint32_t r = d.doc.CalcColorPosCached(&info, line.c_str(), len, call.first, call.end, call.attr, 0,
                                                        call.noExtras, false, call.defColor, 0, 0, 0,
                                                        ov::CColorCacheKey{iter, 0});
            const CRuns cached = colourtest::Take(info, r);
            ASSERT_EQ(cached.result, cachedExpected.result);
            ASSERT_EQ(cached.words, cachedExpected.words);
            ASSERT_EQ(cached.style, cachedExpected.style);
        }
    }
    EXPECT_GT(farWindows, 150) << "most windows lie far enough in to leave text uncopied";
}

}  // namespace
