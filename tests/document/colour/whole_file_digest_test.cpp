// The whole-file colour pass against recorded digests: a seeded corpus per fixture
// configuration (its sample lines and generated ones: keywords, comment and quote
// delimiters, tags, character references, links, mail addresses, addresses and colours,
// regular-expression hits, non-ASCII text, surrogate pairs and lone surrogates, tabs and long
// lines past the look-around window) is coloured line by line in several forms, and the
// colour words, style bytes, sentinels and result of every call are folded into digests per
// block of lines. The digests were written by the implementation before the colouring passes
// were made faster, so any change to a single colour run shows here, with the block it is in.
// Every kernel family gives the same digests. OV_UPDATE_GOLDEN=1 writes the file anew.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t BlockLines = 32;

const char* const Configs[] = {"cpp", "html", "markdown", "php", "css", "javascript", "json", "csv", "vbscript"};

// Pieces the generated lines are made of.
const char16_t* const Pieces[] = {
    u"int", u"return", u"if", u"else", u"for", u"while", u"class", u"struct", u"void", u"const", u"static",
    u"namespace", u"template", u"auto", u"bool", u"char", u"Select", u"select", u"SELECT", u"null", u"true",
    u"false", u"TODO", u"#pragma", u"FIXME", u"0x1F", u"0XAB", u"0x", u"value", u"x", u"cats", u"concat",
    u"// ", u"/* ", u" */", u"\"", u"'", u"\\", u"\\\"", u"<!-- ", u" -->", u"<p>", u"</p>", u"<b class=\"a\">",
    u"<script>", u"</script>", u"<style>", u"</style>", u"<?php ", u" ?>", u"<%", u"%>", u"rem ", u"' ",
    u"&amp;", u"&lt;", u"&#65;", u"&#x41;", u"&#x1F600;", u"&nbsp;", u"&bogus;", u"&", u"&#", u";", u"\\u00e9",
    u"\\u{1F600}", u"\\x41", u"http://example.com/a?b=c&d=e", u"https://x.org/path.", u"www.foo.bar",
    u"mailto:a@b.cc", u"user.name@example.com", u"a@b", u"file:///tmp/x", u"192.168.1.10", u"10.0.0.256",
    u"::1", u"fe80::1:2", u"#ff00aa", u"#abc", u"rgb(1, 2, 3)", u"rgb(300,0,0)", u"{", u"}", u"(", u")", u"[",
    u"]", u"*", u"**", u"_", u"`", u"```", u"# ", u"> ", u"| ", u"- ", u"1. ", u":", u",", u".", u"=", u"+",
    u"\t", u" ", u"  ", u"\u00e9t\u00e9", u"\u65e5\u672c\u8a9e", u"\ufb01le", u"\u0130", u"\u212a", u"\u00df",
    u"e\u0301", u"\u3000", u"\U0001F600", u"\U00020BB7", u"\xD800", u"\xDC00", u"\xD83D x", u"\x01", u"\x7f",
    u"\u200b", u"\ufeff", u"\u00a0", u"\uff21\uff22", u"\uff71",
};

// Whole lines that the configurations treat specially.
const char16_t* const Lines[] = {
    u"", u"# heading", u"```", u"```cpp", u"    indented code", u"> quoted line", u"| a | b |", u"* item",
    u"[link](http://x.y/z)", u"**bold** and _it_", u"<!DOCTYPE html>", u"#include <stdio.h>", u"TODO later",
    u"\tint x = 0x10; // FIXME", u"/* open comment", u"still inside", u"closed */ int y;", u"\"open string",
};

std::u16string GeneratedLine(std::mt19937& rng)
{
    const uint32_t kind = rng() % 100;
    if (kind < 10)
        return Lines[rng() % std::size(Lines)];
    // Mostly short lines; some long ones past the look-around window of 2,084 units.
    size_t target = kind < 94 ? rng() % 100 : kind < 98 ? 2000 + rng() % 3000 : 6000 + rng() % 4000;
    std::u16string line;
    while (line.size() < target) {
        line += Pieces[rng() % std::size(Pieces)];
        if (rng() % 3)
            line += u' ';
    }
    return line;
}

/// The fixture's sample lines (where it has them) and generated lines.
std::vector<std::u16string> Corpus(const std::string& config, uint32_t seed)
{
    std::vector<std::u16string> lines = scantest::SampleLines(config + ".sample.txt");
    std::mt19937 rng(seed);
    for (int i = 0; i < 400; ++i)
        lines.push_back(GeneratedLine(rng));
    return lines;
}

uint64_t Fold(uint64_t h, uint64_t v)
{
    for (int b = 0; b < 8; ++b) {
        h ^= (v >> (8 * b)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

/// One form of the calls made for every line.
struct CForm {
    const char* name;
    bool hilite;
    bool window;  // a 200-unit window at a third of the line instead of the whole line
    uint8_t tabMode;
    bool noExtras;
    bool attrOnly;
    uint32_t defColor;
};

const CForm Forms[] = {
    {"drawing", true, false, 0, false, false, 0x010101},
    {"window", true, true, 1, false, false, 0x010101},
    {"bookmarked", true, false, 2, false, false, 0x3B3B3B},
    {"plain", false, false, 0, false, false, 0x010101},
    {"no_extras", true, false, 0, true, false, 0x010101},
    {"attr_only", true, false, 0, false, true, 0x010101},
};

uint64_t Digest(CDocCore& doc, CColorArrayInfo& info, const std::u16string& line, uint8_t attr, const CForm& f,
                uint8_t charClass)
{
    const int32_t len = int32_t(line.size());
    int32_t first = 0, end = len;
    if (f.window) {
        first = len / 3;
        end = first + 200;
    }
    const uint32_t result = doc.CalcColorPos(&info, line.c_str(), len, first, end, attr, f.tabMode, f.noExtras,
                                             f.attrOnly, f.defColor, len > 4 ? 2 : 0, len > 4 ? 2 : 0, charClass);
    uint64_t h = Fold(0xCBF29CE484222325ull, result);
    const size_t n = size_t(info.m_nTo - info.m_nFrom);
    h = Fold(h, n);
    for (size_t i = 0; i < n + 12 && i < info.m_adwColor.size(); ++i)
        h = Fold(h, info.m_adwColor[i]);
    for (size_t i = 0; i < n && i < info.m_abFont.size(); ++i)
        h = Fold(h, info.m_abFont[i]);
    return h;
}

/// "config form block" -> digest of the block's lines, for every configuration and form.
std::map<std::string, uint64_t> Digests()
{
    std::map<std::string, uint64_t> out;
    const std::vector<std::u16string> schemes = g_UriArray;
    g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};
    uint32_t seed = 67;
    for (const char* name : Configs) {
        std::unique_ptr<CConfigCore> config = colourtest::Fixture(name);
        CTestDoc doc;
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        const std::vector<std::u16string> lines = Corpus(name, seed++);
        doc.AppendLines(lines);
        doc.ReCalcComment();
        CColorArrayInfo info;
        for (const CForm& f : Forms) {
            config->m_CustomizeInfo.m_bHilite = f.hilite;
            uint64_t h = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                const uint8_t attr = doc.RecordAt(int64_t(i))->GetCommentState(&doc);
                h = Fold(h == 0 ? 0xCBF29CE484222325ull : h, Digest(doc, info, lines[i], attr, f, uint8_t(i & 1)));
                if ((i + 1) % BlockLines == 0 || i + 1 == lines.size()) {
                    out[std::string(name) + " " + f.name + " " + std::to_string(i / BlockLines)] = h;
                    h = 0;
                }
            }
        }
        config->m_CustomizeInfo.m_bHilite = true;
    }
    g_UriArray = schemes;
    return out;
}

std::string GoldenPath()
{
    return std::string(OV_TEST_DATA_DIR) + "/colour/whole_file_digests.txt";
}

std::map<std::string, uint64_t> ReadGolden()
{
    std::map<std::string, uint64_t> golden;
    std::ifstream in(GoldenPath());
    std::string config, form, block, hex;
    while (in >> config >> form >> block >> hex)
        golden[config + " " + form + " " + block] = std::stoull(hex, nullptr, 16);
    return golden;
}

void ExpectGolden(const std::map<std::string, uint64_t>& got, const char* family)
{
    const std::map<std::string, uint64_t> golden = ReadGolden();
    ASSERT_EQ(golden.size(), got.size()) << GoldenPath() << " (" << family << ")";
    int wrong = 0;
    for (const auto& [key, digest] : got) {
        const auto it = golden.find(key);
        ASSERT_NE(it, golden.end()) << key;
        if (it->second != digest && ++wrong <= 20)
            ADD_FAILURE() << family << ": block " << key << " (lines of " << BlockLines << ") coloured differently";
    }
    EXPECT_EQ(wrong, 0) << family;
}

TEST(WholeFileDigests, EveryFormAndKernelFamilyGivesTheRecordedRuns)
{
    ov::SetVectorKernels();
    const std::map<std::string, uint64_t> vector = Digests();
    if (const char* update = std::getenv("OV_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(GoldenPath());
        char hex[32];
        for (const auto& [key, digest] : vector) {
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
            out << key << " " << hex << "\n";
        }
    }
    ExpectGolden(vector, "vector");
    ov::SetScalarKernels();
    const std::map<std::string, uint64_t> scalar = Digests();
    ov::SetVectorKernels();
    ExpectGolden(scalar, "scalar");
}

}  // namespace
