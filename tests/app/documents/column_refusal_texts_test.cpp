// The column commands' refusals are told in words that say what was refused and why: each
// status of their range has its own text, none the bare number.

#include "app/documents/document_record.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ColumnRefusalTexts, EachRefusalNamesWhatAndWhy)
{
    CAppTestHome home;
    const struct {
        uint32_t status;
        const char* words;
    } cases[] = {
        {0xA0000074u, "its lines do not all have the same number of cells"},
        {0xA0000075u, "a cell holds a quote that does not enclose the whole cell"},
        {0xA0000076u, "while the filter hides lines"},
        {0xA0000077u, "a transposed line or the table would become too long"},
    };
    for (const auto& c : cases) {
        const std::string text = OVErrorCodeText(int32_t(c.status));
        EXPECT_NE(text.find(c.words), std::string::npos) << std::hex << c.status << ": " << text;
        EXPECT_NE(text.find("Nothing was changed."), std::string::npos) << text;
        EXPECT_FALSE(HoldsBareCode(text)) << text;
    }
}

}  // namespace
