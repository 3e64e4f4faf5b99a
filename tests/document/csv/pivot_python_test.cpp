// The pivot table against a small Python model: 1,000 seeded tables (quoted keys, keys
// that differ in letter case or quoting, empty and non-numeric values, negative numbers,
// grouping commas, comma and tab modes) and every kind, with and without column keys and
// totals; rows and columns in order of first appearance. Every tenth table also runs on
// the other line storages.

#include "core/document/csv/pivot.h"
#include "core/document/str_line.h"
#include "core/runtime/host/locale/number_locale.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

/// The model's text is ASCII.
std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

class CPivotModelDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
};

std::vector<std::u16string> LinesOf(CDocCore& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(&doc, text, buf);
        out.emplace_back(text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : std::u16string());
    }
    return out;
}

void SetLabel(char16_t (&to)[80], const char16_t* from)
{
    std::memset(to, 0, sizeof to);
    std::char_traits<char16_t>::copy(to, from, std::char_traits<char16_t>::length(from));
}

}  // namespace

TEST(PivotAgainstPython, SeededTablesGiveTheModelsLines)
{
    OV_REQUIRE_PYTHON(python);
    int exitCode = 0;
    const std::string tables = RunOutput(
        "'" + python + "' '" OV_TEST_DATA_DIR "/../document/csv/differential/pivot_model.py' 20261219 1000", exitCode);
    ASSERT_EQ(exitCode, 0) << "the model failed";
    int count = 0;
    size_t at = 0;
    while (at < tables.size()) {
        const size_t end = tables.find('\n', at);
        const nlohmann::json t = nlohmann::json::parse(tables.substr(at, end - at));
        at = end == std::string::npos ? tables.size() : end + 1;
        std::u16string text;
        const auto& lines = t["lines"];
        const bool lastEmpty = t["lastEmpty"].get<bool>();
        for (size_t i = 0; i < lines.size(); ++i)
            text += Ascii(lines[i].get<std::string>()) + (i + 1 < lines.size() || lastEmpty ? u"\n" : u"");
        std::vector<std::u16string> expected;
        for (const auto& line : t["expected"])
            expected.push_back(Ascii(line.get<std::string>()));
        SetBasicNumberLocale(u"en-US", t["grouping"].get<bool>());
        std::vector<EDocStorage> storages = {EDocStorage::Memory};
        if (count % 10 == 0)
            storages.assign(std::begin(AllDocStorages), std::end(AllDocStorages));
        for (const EDocStorage storage : storages) {
            SCOPED_TRACE(testing::Message() << "table " << count << " " << DocStorageName(storage) << ": "
                                            << tables.substr(0, 0) << t.dump());
            CPivotModelDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            if (storage == EDocStorage::Utf16File)
                doc.m_nCodePage = 65537;
            doc.m_nCsvMode = uint8_t(t["mode"].get<int>());
            CPivotData data;
            data.m_nRowColumn = t["row"].get<int32_t>();
            data.m_nColColumn = t["col"].get<int32_t>();
            data.m_nValueColumn = t["value"].get<int32_t>();
            data.m_nType = uint8_t(t["type"].get<int>());
            data.m_nDecimals = t["decimals"].get<int32_t>();
            data.m_nHeadingLines = t["heading"].get<int32_t>();
            data.m_bTotalCols = t["totalCols"].get<bool>();
            data.m_bTotalRows = t["totalRows"].get<bool>();
            SetLabel(data.m_szTotalColLabel, u"Total");
            SetLabel(data.m_szTotalRowLabel, u"All");
            ASSERT_EQ(doc.PivotTable(data), 0);
            ASSERT_EQ(LinesOf(doc), expected);
        }
        ++count;
    }
    SetBasicNumberLocale(u"", false);
    EXPECT_EQ(count, 1000);
}
