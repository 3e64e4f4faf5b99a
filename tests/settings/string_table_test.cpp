/*
 * Checks how a string table is filled from a JSON file whose keys join a language tag and an id,
 * as in "en-US.42". The parameterised test writes each case's text to a temporary directory, loads
 * it over a table that already holds an entry, and compares both maps whole. The failure test
 * loads over old strings too, but expects them to survive. The load tests use local tables, so the
 * process-wide one stays empty for its own test.
 */
#include "core/settings/string_table.h"

#include "tests/support/document/test_files.h"
#include "tests/support/removed_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <thread>
#include <vector>

namespace {

// The process-wide table starts empty and is one object for every caller and thread.
TEST(StringTableTest, ProcessTableIsOneEmptyObject)
{
    std::vector<ov::CStringTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the vector never grows, so no lock is needed; the
    // joins come before any slot is read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ov::GetStringTable(); });
    for (auto& t : threads)
        t.join();
    ov::CStringTable& table = ov::GetStringTable();
    for (ov::CStringTable* p : seen)
        EXPECT_EQ(p, &table);
    EXPECT_TRUE(table.m_mapNumbered.empty());
    EXPECT_TRUE(table.m_mapNamed.empty());
}

struct CTableCase {
    const char* name;
    std::string file;
    const char* language;
    std::vector<std::pair<uint32_t, std::u16string>> numbered;
    std::vector<std::pair<std::string, std::u16string>> named;
};

const CTableCase kTables[] = {
    {"EnglishOnlyForAnotherLanguage", R"({"en-US.1": "One", "en-US.menu.file": "File"})", "de",
     {{1, u"One"}}, {{"menu.file", u"File"}}},
    {"LanguageReplacesEnglish", R"({"en-US.42": "Answer", "fr.42": "R\u00e9ponse", "en-US.43": "Kept"})", "fr",
     {{42, u"R\u00e9ponse"}, {43, u"Kept"}}, {}},
    {"LeadingZerosSameNumberLaterKeyWins", R"({"ja.007": "zeros", "ja.7": "plain"})", "ja", {{7, u"plain"}}, {}},
    {"TenDigitsIsAName", R"({"en-US.1234567890": "name", "en-US.123456789": "number"})", "en-US",
     {{123456789, u"number"}}, {{"1234567890", u"name"}}},
    {"EnglishAskedWalksEnglishTwice", R"({"en-US.5": "five", "de.5": "fuenf"})", "en-US", {{5, u"five"}}, {}},
    {"TagCaseMatters", R"({"en-US.5": "five", "DE.5": "FUENF"})", "de", {{5, u"five"}}, {}},
    {"OtherKindsIgnoredEmptyIdIsAName", R"({"en-US.": "empty", "en-US.9": 9, "en-US.list": ["a"]})", "de", {},
     {{"", u"empty"}}},
};

class StringTableLoad : public ::testing::TestWithParam<CTableCase> {};

TEST_P(StringTableLoad, HoldsTheLanguageWithEnglishFallback)
{
    // mkdtemp replaces the X characters in place, so afterwards pattern is the directory's real
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-strings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const CRemovedPath removed(pattern);
    const std::string path = pattern + "/strings.json";
    WriteAll(path, GetParam().file);
    ov::CStringTable table;
    // No case expects 999, so it must be gone after a successful load.
    table.m_mapNumbered[999] = u"old";
    ASSERT_TRUE(table.Load(U16(path).c_str(), GetParam().language));

    std::unordered_map<uint32_t, std::u16string> numbered(GetParam().numbered.begin(), GetParam().numbered.end());
    std::map<std::string, std::u16string> named(GetParam().named.begin(), GetParam().named.end());
    EXPECT_EQ(table.m_mapNumbered, numbered);
    EXPECT_EQ(table.m_mapNamed, named);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringTableLoad, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused file (a fraction anywhere) or a missing one keeps what the table held.
TEST(StringTableLoadFailure, KeepsTheOldStrings)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-strings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const CRemovedPath removed(pattern);
    const std::string path = pattern + "/strings.json";
    // The valid key stands before the fraction, so storing entries while still reading would
    // overwrite "old".
    WriteAll(path, R"({"en-US.1": "One", "x": 1.5})");
    ov::CStringTable table;
    table.m_mapNumbered[1] = u"old";
    table.m_mapNamed["n"] = u"name";
    EXPECT_FALSE(table.Load(U16(path).c_str(), "en-US"));
    EXPECT_FALSE(table.Load(U16(pattern + "/missing.json").c_str(), "en-US"));
    // The size is checked first because operator[] would insert a missing key.
    EXPECT_EQ(table.m_mapNumbered.size(), 1u);
    EXPECT_EQ(table.m_mapNumbered[1], u"old");
    EXPECT_EQ(table.m_mapNamed["n"], u"name");
}

}  // namespace
