// The converter's widths text: the table of texts and the widths they name (or invalid),
// the sum a 32-bit position cannot hold, and a document's widths text from its positions.

#include "app/csv/csv_converter.h"

#include "core/document/basic_doc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(CsvConverterTest, WidthsOfText)
{
    using W = std::vector<int32_t>;
    struct CCase {
        const char* text;
        std::optional<W> widths;
    };
    const CCase cases[] = {
        {"10,15,5", W{10, 15, 5}},
        {"10,,15", W{10, 15}},
        {"10, 15", W{10, 15}},
        {"10, ", std::nullopt},
        {" ,10", std::nullopt},
        {"+7", W{7}},
        {"-7", std::nullopt},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
        {"12abc", W{12}},
        {"1234567890", W{123456789}},
        {"", W{}},
        {",,", W{}},
        {"\t\n8", W{8}},
        // Each width may reach 999,999,999; the running sum may not pass 2^31 - 1.
        {"999999999,999999999", W{999999999, 999999999}},
        {"999999999,999999999,999999999", std::nullopt},
        {"2147483647", W{214748364}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVCsvConverter::WidthsOfText(c.text), c.widths);
    }
}

TEST(CsvConverterTest, WidthsTextAndPositions)
{
    CBasicDoc doc(nullptr, nullptr);
    EXPECT_EQ(OVCsvConverter::WidthsTextOf(doc), "") << "no positions";
    doc.m_anSepPos = {10, 25, 30};
    EXPECT_EQ(OVCsvConverter::WidthsTextOf(doc), "10,15,5");
    EXPECT_EQ(OVCsvConverter::PositionsOfWidths({10, 15, 5}), (std::vector<int32_t>{10, 25, 30}));
    EXPECT_EQ(OVCsvConverter::PositionsOfWidths({}), std::vector<int32_t>{});
}

}  // namespace
