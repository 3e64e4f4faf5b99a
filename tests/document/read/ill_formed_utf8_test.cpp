// Ill-formed UTF-8 opened into every text store: the lengths the document reports, the
// text it hands out whole, by line and by range, and the text the store loads agree with
// the converter, line by line; no copy sized by a length runs past its buffer (the test is
// meant to run under AddressSanitizer too).

#include "core/document/basic_doc.h"
#include "core/runtime/kernels/utf8_string.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Utf8 = 65001;

struct CIllFormedCase {
    std::string name;
    std::string bytes;
};

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::string Utf16Le(const std::u16string& text)
{
    std::string out;
    for (const char16_t u : text) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

// What the document must read: the bytes split at CR LF, CR and LF, each line converted
// alone, the line ends kept.
std::u16string Reference(const std::string& bytes)
{
    std::u16string text;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        text += ov::Utf8ToU16String(bytes.data() + start, long(i - start));
        if (i == bytes.size())
            break;
        const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        text += crlf ? u"\r\n" : bytes[i] == '\r' ? u"\r" : u"\n";
        i += crlf;
        start = i + 1;
    }
    return text;
}

std::vector<CIllFormedCase> Cases()
{
    std::vector<CIllFormedCase> cases = {
        {"stray_continuation_pairs", Repeat("\x83\x03", 32)},
        {"stray_continuation_lines", Repeat(std::string(70, '\x80') + "\n", 5)},
        {"lone_leads", "a\xC3\nb\xE2\x82\r\nc\xF0\x9F\x98\rd\xF4"},
        {"leads_above_f4", Repeat("\xF5\xF6\xF7\xF8\xFF\xFE", 20) + "\n" + Repeat("\xF7\xBF\xBF\xBF", 9)},
        {"overlong_and_surrogates", "x\xC0\xAF\xE0\x80\x80\xED\xA0\x80\xED\xBF\xBF\xF0\x80\x80\x80\n"
                                    "\xF4\x90\x80\x80z"},
        {"valid_between_bad", Repeat("\xE4\xB8\xAD\x80\xF0\x9F\x98\x80\xBF", 30)},
        {"long_line_of_continuations", "x" + std::string(5000, '\xBF')},
        {"cut_at_every_line_end", Repeat("ab\xE4\xB8\r\n\xAD\xF0\x9F\n\x98\x80", 12)},
    };
    // Seeded documents of short lines drawn from bytes that are mostly ill-formed.
    std::mt19937 rng(2026);
    const std::string alphabet = "ab\x80\x83\xBF\xC2\xC3\xDF\xE0\xE2\xED\xEF\xF0\xF4\xF5\xFF\x9F\xA0\x90\x8F\xC0\n\r";
    for (int i = 0; i < 120; ++i) {
        std::string bytes = "x";
        const size_t n = rng() % 400;
        for (size_t k = 0; k < n; ++k)
            bytes += alphabet[rng() % alphabet.size()];
        cases.push_back({"seeded_" + std::to_string(i), bytes});
    }
    return cases;
}

TEST(IllFormedUtf8, EveryStoreReadsAndMeasuresTheConvertersText)
{
    const std::vector<CIllFormedCase> cases = Cases();
    for (const CTextStorage& s : TextStorages) {
        for (const CIllFormedCase& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            CTempTestFile file(c.bytes);
            CBasicDoc doc(nullptr, nullptr);
            ASSERT_EQ(OpenInStorage(doc, file.Path(), Utf8, s), int64_t(c.bytes.size()));
            ASSERT_TRUE(IsInStorage(doc, s));
            const std::u16string expected = Reference(c.bytes);
            EXPECT_EQ(doc.GetText(), expected);
            std::u16string byLines;
            const int64_t lines = doc.GetLineCount();
            for (int64_t y = 0; y < lines; ++y) {
                const std::u16string line = doc.GetLineText(y);
                ASSERT_EQ(doc.GetLineLength(y, true), int32_t(line.size())) << "line " << y;
                byLines += line;
                if (y + 1 < lines)
                    byLines += doc.GetReturnType(y) == LineEndCrLf ? u"\r\n" : doc.GetReturnType(y) == LineEndCr ? u"\r" : u"\n";
            }
            EXPECT_EQ(byLines, expected);
            // A range measures and copies as the whole text does.
            const CPointU end{doc.GetLineLength(lines - 1, true), lines - 1};
            EXPECT_EQ(doc.GetSelStringLength(CPointU{0, 0}, end, false, 0, 0, false, false, true, false, 0, false),
                      int64_t(expected.size()));
            EXPECT_EQ(doc.GetSelCStringLogical(CPointU{0, 0}, end, 0, 0x7FFFFFFE, true, false), expected);
            // A copy in UTF-16 holds the same text.
            CTempTestFile copy("");
            EXPECT_EQ(doc.SaveFile(copy.Path(), 65537, false, 0, true), int64_t(2 * expected.size()));
            EXPECT_TRUE(ReadAll(std::u16string(copy.Path())) == Utf16Le(expected));
        }
    }
}

}  // namespace
