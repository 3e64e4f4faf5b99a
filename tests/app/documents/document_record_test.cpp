// The words of the core's statuses (OVErrorCodeText): one entry a number, and words for
// every status of the core's headers a user can meet, never the bare number.

#include "app/documents/document_record.h"

#include "core/document/read/source_watch.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_regex.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Hex(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

TEST(DocumentRecordStatusWords, NoNumberHasTwoEntries)
{
    std::vector<uint32_t> codes = OVErrorCodeTextCodes();
    ASSERT_FALSE(codes.empty());
    std::sort(codes.begin(), codes.end());
    const auto twice = std::adjacent_find(codes.begin(), codes.end());
    EXPECT_TRUE(twice == codes.end()) << Hex(*twice) << " has two entries";
}

// The statuses of the core's headers (the 0xA00000xx constants) a command, a save, a join,
// a find or a read can end with, each told in words of its own: neither the words every
// unknown number gets nor the number itself.
TEST(DocumentRecordStatusWords, EveryStatusAUserCanMeetHasWords)
{
    CAppTestHome home;
    const uint32_t statuses[] = {
        0xA0000001u, 0xA0000002u, 0xA0000003u, 0xA0000004u, 0xA0000005u, 0xA0000006u, 0xA0000007u,
        0xA0000008u, 0xA000000Au, 0xA000000Bu, 0xA000000Cu, 0xA0000010u, 0xA0000012u, 0xA0000013u, 0xA0000014u,
        0xA0000016u, 0xA0000017u, 0xA0000018u, 0xA0000019u, 0xA0000020u, 0xA0000021u, 0xA0000022u,
        0xA0000024u, 0xA0000027u, 0xA0000028u, 0xA0000030u, 0xA0000031u, 0xA0000033u, 0xA0000035u,
        0xA0000036u, 0xA0000038u, 0xA0000039u, 0xA0000040u, 0xA0000041u, 0xA0000043u, 0xA0000044u,
        0xA0000047u, 0xA0000048u, 0xA0000051u, 0xA0000052u, 0xA0000053u, 0xA0000054u, 0xA0000055u,
        0xA0000056u, 0xA0000057u, 0xA0000058u, 0xA0000059u, 0xA000005Au, 0xA000005Bu, 0xA0000060u,
        0xA0000061u, 0xA0000062u, 0xA0000063u, 0xA0000070u, 0xA0000074u, 0xA0000075u, 0xA0000076u, 0xA0000077u,
        0xA0000084u, 0xA0000088u, 0xA0000089u, 0xA000008Au, 0xA000008Bu,
        0xA0000090u, 0xA0000091u, 0xA0000092u, 0xA0000094u, 0xA0000095u,
        0xA0000098u, 0xA000009Au, 0xA000009Bu, 0xA000009Cu, 0xA000009Du, 0xA000009Eu, 0xA000009Fu,
        0xA00000A4u, 0xA00000A5u, 0xA00000A6u, 0xA00000A7u, 0xA00000A8u,
        0xA00000A9u, 0xA00000AAu, 0xA00000ACu, 0xA00000ADu, 0xA00000AEu,
        0xA00000B0u, 0xA00000B1u, 0xA00000B2u, 0xA00000B3u, 0xA00000B4u, 0xA00000B5u, 0xA00000B6u, 0xA00000B8u,
        0xA00000BBu, 0xA00000BCu,
        0xA00000C0u, 0xA00000C4u, 0xA00000C5u, 0xA00000C9u, 0xA00000CDu,
        0xA00000F0u, 0xA00000F1u, 0xA00000F2u,
        0xA00000F3u, 0xA00000F4u, 0xA00000F8u,
    };
    const std::string unknown = OVErrorCodeText(int32_t(0xA00000EEu));
    for (const uint32_t status : statuses) {
        SCOPED_TRACE(Hex(status));
        const std::string words = OVErrorCodeText(int32_t(status));
        EXPECT_FALSE(words.empty());
        EXPECT_NE(words, unknown);
        EXPECT_NE(words, OVErrorCodeText(int32_t(ov::E_FAIL)));
        EXPECT_FALSE(HoldsBareCode(words)) << words;
        EXPECT_EQ(words.find(Hex(status).substr(2)), std::string::npos) << words;
        // No other status of the list has the same words (the names of one number are one).
        for (const uint32_t other : statuses) {
            if (other != status) {
                EXPECT_NE(OVErrorCodeText(int32_t(other)), words) << Hex(other);
            }
        }
    }
    // The temporary line file's refusal says what could not be read.
    EXPECT_NE(OVErrorCodeText(ov::E_LINE_FILE_UNREADABLE).find("temporary file"), std::string::npos);
    // The names of one number are one status: the same words whichever engine answers it.
    EXPECT_EQ(E_LINES_TOO_LARGE, ov::E_TOO_LONG);
    EXPECT_EQ(ov::E_REGEX_LINE_TOO_LONG, ov::E_TOO_LONG);
    EXPECT_EQ(OVErrorCodeText(E_LINES_TOO_LARGE), OVErrorCodeText(ov::E_TOO_LONG));
}

// The bare-code check of the words tests: a code where a number begins, never the letters
// "0x" inside a name or a path a test made.
TEST(DocumentRecordStatusWords, ABareCodeIsOneWhereANumberBegins)
{
    const struct {
        const char* text;
        bool bare;
    } cases[] = {
        {"0x80004005", true},
        {"The save failed (0x8007000E).", true},
        {"status:0x1", true},
        {"\u201c/tmp/ov-gtk-Jg0xEh/inplace.txt\u201d could not be saved", false},
        {"/tmp/ov-gtk-0xab12/a.txt", false},
        {"name_0x10", false},
        {"a trailing 0x", false},
        {"0xq is no number", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HoldsBareCode(c.text), c.bare) << c.text;
    }
}

}  // namespace
