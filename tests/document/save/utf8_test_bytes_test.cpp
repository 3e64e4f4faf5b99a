// The tests' UTF-8 bytes of a text (ToUtf8Bytes, used to make file-backed fixtures) are the
// bytes the editor's own line encoder writes for it: surrogate pairs, lone surrogates
// (U+FFFD), U+0000 and the widths of every length.

#include "core/document/save/line_encoders.h"
#include "core/document/save/my_file_write.h"

#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const std::string& bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", c);
        s += b;
    }
    return s;
}

std::string WrittenUtf8(const std::u16string& text)
{
    CTempTestFile file("");
    CMyFileWrite writer;
    EXPECT_EQ(writer.Open(file.Path(), true, false), 0);
    CSaveBuf buf;
    EXPECT_TRUE(EncodeLine(writer, text.data(), int64_t(text.size()), 65001, nullptr, buf, false));
    writer.Close();
    return ReadAll(file.m_path);
}

TEST(Utf8TestBytes, AgreeWithTheEditorsUtf8Writer)
{
    struct CCase {
        const char* name;
        std::u16string text;
        const char* bytes;  // hexadecimal, as the writer writes them
    };
    const CCase cases[] = {
        {"ascii and nul", std::u16string(u"a\0b", 3), "61 00 62"},
        {"two and three bytes", u"\u00E9\u4E2D", "C3 A9 E4 B8 AD"},
        {"pair", u"\U0001F600", "F0 9F 98 80"},
        {"lone high before a letter", u"\xD83D" u"a", "EF BF BD 61"},
        {"lone high at the end", u"a\xD83D", "61 EF BF BD"},
        {"lone low", u"\xDE00" u"b", "EF BF BD 62"},
        {"two highs then a low", u"\xD83D\xD83D\xDE00", "EF BF BD F0 9F 98 80"},
        {"high before a nul", std::u16string(u"\xD83D\0", 2), "EF BF BD 00"},
        {"low then high", u"\xDE00\xD83D", "EF BF BD EF BF BD"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(ToUtf8Bytes(c.text)), c.bytes);
        EXPECT_EQ(Hex(WrittenUtf8(c.text)), c.bytes);
    }
}

}  // namespace
