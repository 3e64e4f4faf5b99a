// The byte scratch buffer of the byte keys and the decoding of one large-file line.
#include "core/runtime/psort/key_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct CDecodeCase {
    const char* name;
    CFvTextFormat format;
    // Bytes containing zeros are built with an explicit length, since a plain literal would end at
    // the first zero.
    std::string bytes;
    std::u16string text;
    int result;
};

TEST(FvDecodeText, Table)
{
    // In the odd-length row, 00 41 and 4E 2D give two characters and the fifth byte, 7A, has no
    // partner and is dropped.
    const CDecodeCase cases[] = {
        {"empty", {65001, false, false}, "", u"", 0},
        {"utf16_be_odd_byte_dropped", {1200, true, true}, std::string("\x00\x41\x4E\x2D\x7A", 5), u"A\u4E2D", 0},
        {"utf16_le", {1200, true, false}, std::string("\x41\x00\x2D\x4E", 4), u"A\u4E2D", 0},
        {"cp65539_nul_as_u3100", {65539, false, false}, std::string("\x41\x00", 2), u"A\u3100", 0},
        {"cp65540_hex", {65540, false, false}, std::string("\x41\x00", 2), u"41 00 ", 0},
        {"utf8", {65001, false, false}, "a\xC3\xA9", u"a\u00E9", 2},
        {"cp1252", {1252, false, false}, "\x80x", u"\u20ACx", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Old content shows that the text is replaced, not appended to, and that empty input
        // clears it.
        std::u16string text = u"old";
        EXPECT_EQ(FvDecodeText(c.format, c.bytes.data(), int64_t(c.bytes.size()), text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST(FvDecodeText, RejectedBytesLeaveTheTextEmpty)
{
    std::u16string text = u"old";
    EXPECT_LT(FvDecodeText({4242, false, false}, "abc", 3, text), 1) << "unknown code page";
    EXPECT_TRUE(text.empty());
}

TEST(ReallocAlignedBuf, SizesAndAlignment)
{
    CByteKeyBuf buf;
    // One buffer serves all three sizes, so growing an existing buffer is covered too. A count of
    // 0 still gives a usable pointer, with 256 bytes behind it.
    for (int32_t n : {0, 1, 4000}) {
        SCOPED_TRACE(n);
        char8_t* p = ReallocAlignedBuf(buf, n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, buf.m_p);
        EXPECT_EQ(buf.m_n, n + 256);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    }
}

TEST(ReallocAlignedBufDeathTest, NegativeCountEndsTheProcess)
{
    CByteKeyBuf buf;
    // The call runs in a child process, so the test itself goes on after it.
    EXPECT_DEATH(ReallocAlignedBuf(buf, -1), testing::HasSubstr("a size or a position that cannot be right"));
}

}  // namespace
