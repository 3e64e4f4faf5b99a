// Opening files in every code page of the charset table, in each storage (lines in memory,
// in the temporary line file, read in place from the file) and through the open filter:
// a page without converter is refused, every page opens and saves byte for byte, ill-formed
// input opens and is reported lossy, NUL stored as a space is noted by every reader, and a
// line that converts to no unit is an empty line.

#include "core/document/basic_doc.h"

#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t ToEnd = ~uint64_t(0);

// Answers questions with m_nAnswer and records them and the messages shown.
class CRecordingPrompt : public IDocPrompt {
public:
    int MessageId(uint32_t id, uint32_t type) override
    {
        m_asked.push_back(id);
        return (type & 4) ? m_nAnswer : 1;
    }
    // The lossy-save question: Yes, No or Cancel, with the path as its text.
    int MessageIdText(uint32_t id, const char16_t* text, uint32_t type) override
    {
        m_asked.push_back(id);
        m_texts.push_back(text ? text : u"");
        return (type & 0xF) == 3 ? m_nAnswer : 1;
    }
    std::vector<std::u16string> m_texts;
    void ShowMessage(const char16_t* text, uint32_t /*flags*/) override { m_shown.push_back(text); }
    int m_nAnswer = 7;
    std::vector<uint32_t> m_asked;
    std::vector<std::u16string> m_shown;
};

class COpenDoc : public CBasicDoc {
public:
    COpenDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(2);
        m_pPrompt = &prompt;
    }
    CRecordingPrompt prompt;
};

struct CStore {
    const char* name;
    uint8_t readMode;
    bool keepInSource;
    bool filtered;  // through the filter-on-load readers, with a filter every line passes
};

const CStore Stores[] = {
    {"in_memory", 2, false, false},
    {"temporary_line_file", 1, false, false},
    {"read_in_place", 1, true, false},
    {"filtered_in_memory", 2, false, true},
    {"filtered_temporary_line_file", 1, false, true},
    {"filtered_read_in_place", 1, true, true},
};

class CodePageOpen : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("code_page_open_" + std::to_string(::getpid()) + "_" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        g_bUseTempFileRead = m_bKeepTempRead;
        fs::remove_all(m_dir);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Opens bytes written to a file of the test's folder in the storage; the open's result.
    int64_t Open(COpenDoc& doc, const CStore& store, const std::string& bytes, uint32_t codePage,
                 const std::string& name = "source.txt")
    {
        WriteAll(PathOf(name), bytes);
        g_bUseTempFileRead = store.keepInSource;
        // Every line of the tests holds a space or none: "" keeps no filter, " " keeps the
        // lines with a space, so the filtered cases put one on every line they test.
        if (store.filtered)
            doc.SetOpenFilter(u" ", 0x2);
        return doc.OpenFile(U16(PathOf(name)).c_str(), codePage, store.readMode, 0, ToEnd);
    }

    fs::path m_dir;
    bool m_bKeepTempRead = g_bUseTempFileRead;
};

std::string Encode(uint32_t codePage, const std::u16string& text, bool* usedDefault = nullptr)
{
    bool used = false;
    const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr);
    std::string bytes(size_t(n), '\0');
    ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(), n, &used);
    if (usedDefault)
        *usedDefault = used;
    return bytes;
}

// True when the character is written without the default and reads back strictly as itself.
bool RoundTrips(uint32_t codePage, const std::u16string& text)
{
    bool used = false;
    const std::string bytes = Encode(codePage, text, &used);
    if (used || bytes.empty())
        return false;
    char16_t back[8];
    const int n = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes.data(), int(bytes.size()), back, 8);
    return std::u16string(back, size_t(n)) == text;
}

// The code pages the charset table names that convert, and those that do not.
std::vector<uint32_t> ConvertedPages(bool converted)
{
    std::vector<uint32_t> pages;
    for (const uint32_t cp : ov::CharsetCodePages())
        if (ov::HasConverter(cp) == converted)
            pages.push_back(cp);
    return pages;
}

// Lines with a space each, holding characters of the page beyond ASCII: for single-byte
// pages every byte above 7F that reads and writes back as itself, for the others a few
// characters of their scripts.
std::u16string SampleText(uint32_t codePage)
{
    std::u16string extra;
    if (ov::CodePageMaxCharSize(codePage) == 1 && codePage != 65000 && !(codePage >= 50220 && codePage <= 50222) &&
        codePage != 51932 && codePage != 52936) {
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = char(b);
            char16_t unit = 0;
            if (ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, &byte, 1, &unit, 1) == 1 &&
                RoundTrips(codePage, std::u16string(1, unit)))
                extra += unit;
        }
    } else {
        for (const char16_t c : std::u16string(u"\u00e9\u00fc\u0416\u03b1\u4e2d\u65e5\u3042\u30ab\uac00\u20ac\uff71"))
            if (RoundTrips(codePage, std::u16string(1, c)))
                extra += c;
    }
    return u"first line\r\nsecond " + extra + u"\nthird ~ line\n \n" + extra + u" end";
}

// ---- Pages without converter ----

// A byte read in a page without converter (UTF-16 numbers asked for a byte read, pages
// the converters lack, unknown numbers) is refused in every storage with a message naming
// the page, and the document stays untitled; it never opens with empty lines.
TEST_F(CodePageOpen, PageWithoutConverterIsRefusedInEveryStorage)
{
    std::vector<uint32_t> pages = ConvertedPages(false);
    pages.push_back(12345);
    for (const CStore& store : Stores) {
        for (const uint32_t cp : pages) {
            SCOPED_TRACE(std::string(store.name) + " " + std::to_string(cp));
            COpenDoc doc;
            EXPECT_EQ(Open(doc, store, "ab c\r\nd e\n", cp), -1);
            EXPECT_EQ(doc.m_bUntitled, 1);
            ASSERT_EQ(doc.prompt.m_shown.size(), 1u);
            const std::string number = std::to_string(cp);
            EXPECT_NE(doc.prompt.m_shown[0].find(u"code page " + std::u16string(number.begin(), number.end())),
                      std::u16string::npos);
            EXPECT_EQ(doc.GetText(), u"");
        }
    }
}

// ---- Every page opens and saves byte for byte ----

TEST_F(CodePageOpen, EveryPageOpensAndSavesByteForByte)
{
    for (const uint32_t cp : ConvertedPages(true)) {
        const std::u16string text = SampleText(cp);
        bool used = false;
        const std::string bytes = Encode(cp, text, &used);
        ASSERT_FALSE(used) << cp;
        for (const CStore& store : Stores) {
            SCOPED_TRACE(std::string(store.name) + " " + std::to_string(cp));
            COpenDoc doc;
            ASSERT_EQ(Open(doc, store, bytes, cp), int64_t(bytes.size()));
            // The filter keeps the lines with a space: all but the first line's end.
            if (!store.filtered) {
                EXPECT_TRUE(doc.GetText() == text);
            }
            EXPECT_EQ(doc.m_bTextNotFileBytes, 0);
            EXPECT_EQ(doc.m_bInvalidFound, 0);
            if (store.filtered)
                continue;
            const std::string out = PathOf("copy.txt");
            ASSERT_EQ(doc.SaveFile(U16(out).c_str(), cp, false, 0, true), int64_t(bytes.size()));
            EXPECT_TRUE(ReadAll(out) == bytes);
            // Saving over the file asks nothing and keeps its bytes (a document whose lines
            // stay in a file never saves over its own file).
            if (store.readMode == 2) {
                ASSERT_EQ(doc.SaveFile(U16(PathOf("source.txt")).c_str(), cp, false, 0, false),
                          int64_t(bytes.size()));
                EXPECT_TRUE(doc.prompt.m_asked.empty());
                EXPECT_TRUE(ReadAll(PathOf("source.txt")) == bytes);
            }
        }
    }
}

// ---- Ill-formed input ----

// The first byte sequence (one byte, or a byte pair) strict decoding refuses, or "" when
// the page refuses none.
std::string RefusedSequence(uint32_t codePage)
{
    for (int b = 0x80; b < 0x100; ++b) {
        const char byte[2] = {char(b), 'a'};
        if (ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, byte, 2, nullptr, 0) == 0)
            return std::string(1, char(b));
    }
    for (int lead = 0x81; lead < 0xFF; ++lead)
        for (int trail = 0x40; trail < 0xFF; ++trail) {
            const char pair[3] = {char(lead), char(trail), 'a'};
            if (ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, pair, 3, nullptr, 0) == 0)
                return std::string(pair, 2);
        }
    return "";
}

// Ill-formed input opens in every page and storage, is reported lossy, and a save over the
// file asks first (a document whose lines stay in the file, or that an open filter cut,
// never saves over it); refusing
// leaves the file as it was. Run under the address sanitizer, no
// reader writes past a buffer.
TEST_F(CodePageOpen, IllFormedInputOpensAndIsReportedLossy)
{
    struct CExtra {
        uint32_t codePage;
        std::string bytes;
    };
    std::vector<CExtra> cases;
    for (const uint32_t cp : ConvertedPages(true)) {
        const std::string bad = RefusedSequence(cp);
        if (!bad.empty())
            cases.push_back({cp, "ok line\r\na " + bad + "b\n" + bad + " \n\nlast " + bad});
    }
    // The stateful pages: a second SO in shift mode, a JIS code with no character, an escape
    // that names nothing.
    cases.push_back({50220, "a \x0E\x0E\n"});
    cases.push_back({51932, "a \xCF\xD8" "b\n"});
    cases.push_back({52936, "a ~{VP~x\n"});
    // HZ ending inside a sequence (a lone byte after GB 2312 pairs, a lead byte without its
    // trail, a lone tilde): the converter drops those bytes without an error.
    cases.push_back({52936, "a \n ~{0l0l0l\xFF"});
    cases.push_back({52936, "a \n ~{0l0"});
    cases.push_back({52936, "a \nb ~"});
    // HZ lines whose break the reader takes off: a soft line break ("~" before the break,
    // which a save cannot write back), a lead byte without its trail before the break, a
    // switch to GB 2312 alone on a line (the converter refuses it with the break).
    cases.push_back({52936, "a b~\nc d\n"});
    cases.push_back({52936, "a b ~\r\nc d\n"});
    cases.push_back({52936, "x \n ~{0l0\ny \n"});
    cases.push_back({52936, "a b\n ~{\n 0l~}\n"});
    for (const CExtra& c : cases) {
        for (const CStore& store : Stores) {
            SCOPED_TRACE(std::string(store.name) + " " + std::to_string(c.codePage));
            COpenDoc doc;
            ASSERT_EQ(Open(doc, store, c.bytes, c.codePage), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.m_bTextNotFileBytes, 1);
            EXPECT_EQ(doc.SaveFile(U16(PathOf("source.txt")).c_str(), c.codePage, false, 0, false), -1);
            if (store.readMode == 2 && !store.filtered) {
                EXPECT_EQ(doc.prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
            }
            EXPECT_TRUE(ReadAll(PathOf("source.txt")) == c.bytes);
        }
    }
}

// HZ lines that end on a soft line break ("~" before the break) read as before, without the
// tilde and without a replacement character, in every storage; the document is lossy, so a
// save over the file asks first: No leaves the file, Yes writes the text's own bytes (no
// substitution byte). A lead byte cut by the break ends in one replacement character.
TEST_F(CodePageOpen, HzLineEndsReadWithTheBreakAndSaveOnlyWhenAsked)
{
    struct CCase {
        std::string bytes;
        std::u16string text;
        std::string savedOnYes;
    };
    const CCase cases[] = {
        {"ab~\ncd\n", u"ab\ncd\n", "ab\ncd\n"},
        {"ab ~\ncd\n", u"ab \ncd\n", "ab \ncd\n"},
        {"~{0l~}~\ncd\n", u"\u529E\ncd\n", "~{0l~}\ncd\n"},
        {"x\n~{0l0\ny\n", u"x\n\u529E\uFFFD\ny\n", "x\n~{0l~}?\ny\n"},
    };
    for (const CCase& c : cases) {
        for (const CStore& store : Stores) {
            if (store.filtered)
                continue;
            for (const int answer : {7, 6}) {
                SCOPED_TRACE(std::string(store.name) + " " + c.bytes + " answer " + std::to_string(answer));
                COpenDoc doc;
                ASSERT_EQ(Open(doc, store, c.bytes, 52936), int64_t(c.bytes.size()));
                EXPECT_TRUE(doc.GetText() == c.text);
                EXPECT_EQ(doc.m_bTextNotFileBytes, 1);
                if (store.readMode != 2)
                    continue;
                doc.prompt.m_nAnswer = answer;
                doc.SaveFile(U16(PathOf("source.txt")).c_str(), 52936, false, 0, false);
                EXPECT_EQ(doc.prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
                EXPECT_EQ(ReadAll(PathOf("source.txt")), answer == 6 ? c.savedOnYes : c.bytes);
            }
        }
    }
}

// ---- NUL stored as a space ----

std::string Utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (const char16_t u : text) {
        out += char(bigEndian ? u >> 8 : u & 0xFF);
        out += char(bigEndian ? u & 0xFF : u >> 8);
    }
    return out;
}

// Every reader stores NUL as a space: the text is noted as not the file's bytes, so a save
// over the file asks before it writes a space for the NUL.
TEST_F(CodePageOpen, NulStoredAsSpaceIsNotedByEveryReader)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
    };
    const std::u16string text = std::u16string(u"a \0b\r\nc d", 9);
    const CCase cases[] = {
        {"utf16le_signature", "\xFF\xFE" + Utf16Bytes(text, false), 65537},
        {"utf16be_signature", "\xFE\xFF" + Utf16Bytes(text, true), 65538},
        {"utf16le", Utf16Bytes(text, false), 65537},
        {"utf8", std::string("a \0b\r\nc d", 9), 65001},
        {"windows_1252", std::string("a \0b\r\nc d", 9), 1252},
        {"shift_jis", std::string("a \0\x82\xA0\r\nc d", 10), 932},
    };
    for (const CCase& c : cases) {
        for (const CStore& store : Stores) {
            SCOPED_TRACE(std::string(store.name) + " " + c.name);
            COpenDoc doc;
            ASSERT_EQ(Open(doc, store, c.bytes, c.codePage), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.m_bHasNull, 1);
            EXPECT_EQ(doc.m_bTextNotFileBytes, ReadLossNul);
            EXPECT_EQ(doc.SaveFile(U16(PathOf("source.txt")).c_str(), doc.m_nCodePage, false, 0, false), -1);
            if (store.readMode == 2 && !store.filtered) {
                EXPECT_EQ(doc.prompt.m_asked, std::vector<uint32_t>{MessageSaveAfterLossyLoad});
            }
            EXPECT_TRUE(ReadAll(PathOf("source.txt")) == c.bytes);
        }
    }
}

// ---- Lines that convert to no unit ----

// A line of shift sequences only, or of a lone byte the decoder drops, converts without
// error to no unit: an empty line, in every storage, and the document keeps its file.
TEST_F(CodePageOpen, LineWithoutUnitsIsAnEmptyLine)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::string bytes;
        std::u16string text;
    };
    const CCase cases[] = {
        {"escape_to_ascii", 50220, "a b\n\x1B(B\nc d", u"a b\n\nc d"},
        {"shift_out_only", 50222, "a b\n\x0E\nc d", u"a b\n\nc d"},
        {"escape_to_kanji_only", 50221, "\x1B$B\na b", u"\na b"},
        {"eucjp_lone_lead", 51932, "a b\n\x89\nc d", u"a b\n\nc d"},
    };
    for (const CCase& c : cases) {
        for (const CStore& store : Stores) {
            if (store.filtered)
                continue;  // the filter drops empty lines
            SCOPED_TRACE(std::string(store.name) + " " + c.name);
            COpenDoc doc;
            ASSERT_EQ(Open(doc, store, c.bytes, c.codePage), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.m_bUntitled, 0);
            EXPECT_TRUE(doc.GetText() == c.text);
        }
    }
}

}  // namespace
