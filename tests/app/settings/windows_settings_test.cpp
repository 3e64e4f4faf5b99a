// The import of the Windows edition's settings: the value conversions, registry export and
// INI text, finding the source on disk (and refusing what is not one, without blocking or
// reading too much), every row of the single-value plan, a seeded round trip of options
// written in the edition's forms, the configuration merge, the lists, and what apply tells
// when a write fails. Every fixture is written by the test into its own settings home.

#include "app/settings/windows_settings.h"

#include "app/commands/menus/custom_menus.h"
#include "app/find/batch_panel.h"
#include "app/settings/app_settings.h"
#include "app/settings/config/config_catalogue.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/shell/detail/option_defaults.h"
#include "app/shell/options.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/import/win_blobs.h"
#include "core/settings/import/win_lists.h"
#include "core/settings/reg_settings.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/support/text/said_in_words.h"
#include "tests/support/winblob/win_blob_builder.h"
#include "tests/support/winblob/win_config_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov::test::CStreamBuilder;

const std::string NotSettings = "The file is not a file of Orvane's settings.";

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// text as UTF-16 little-endian with its byte-order mark.
std::string Utf16File(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

const std::string RegHead =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Common]\r\n";

// The process's settings as they were, put back after each case.
class WindowsSettingsTest : public testing::Test {
protected:
    WindowsSettingsTest() : m_host(g_HostSettings), m_fuzzy(g_HostFuzzy), m_modes(g_SVArray)
    {
        OVBatchPanel::Shared().ReloadFromDefaults();
    }
    ~WindowsSettingsTest() override
    {
        g_HostSettings = m_host;
        g_HostFuzzy = m_fuzzy;
        g_SVArray = m_modes;
        OVBatchPanel::Shared().ReloadFromDefaults();
    }

    fs::path Source() const { return m_home.Root() / "windows"; }
    fs::path AppData() const { return Source() / "AppData"; }

    // A reader of the source folder; fails the case when there is none.
    std::unique_ptr<COVWindowsSettings> Read(const fs::path& path)
    {
        std::string error;
        std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithPath(path.string(), error);
        EXPECT_TRUE(settings) << error;
        return settings;
    }
    // "ovCommon.ini" of the source with lines (a section [Common] first), and optionally
    // "ovConfig.ini".
    void WriteIni(const std::string& common, const std::string& config = {})
    {
        CAppTestHome::Write(Source() / "ovCommon.ini", "[Common]\r\n" + common);
        if (!config.empty())
            CAppTestHome::Write(Source() / "ovConfig.ini", config);
    }

    CSettingsTestHome m_home;
    CHostSettings m_host;
    CFuzzyCore m_fuzzy;
    std::vector<CSV> m_modes;
};

// ---- value conversions

TEST(WindowsSettingsValues, NumbersOfValues)
{
    struct CCase {
        const char* name;
        COVWindowsValue value;
        std::optional<int64_t> number;
    };
    const CCase cases[] = {
        {"dword_all_bits", uint64_t(0xFFFFFFFF), -1},
        {"qword_above_32_bits", uint64_t(0x100000000), std::nullopt},
        {"ini_hex_all_bits", u"0xFFFFFFFF", -1},
        {"ini_hex_capital_x", u"0X1f", 31},
        {"ini_min_negative", u"-2147483648", -2147483648LL},
        {"ini_below_min", u"-2147483649", std::nullopt},
        {"ini_spaces_and_tabs", u" \t12 ", 12},
        {"ini_trailing_letter", u"12a", std::nullopt},
        {"ini_empty", u"", std::nullopt},
        {"ini_17_digits", u"12345678901234567", std::nullopt},
        {"ini_16_digits_too_large", u"1234567890123456", std::nullopt},
        {"ini_4294967295", u"4294967295", -1},
        {"ini_4294967296", u"4294967296", std::nullopt},
        {"ini_hex_16_digits", u"0xFFFFFFFFFFFFFFFF", std::nullopt},
        {"ini_minus_only", u"-", std::nullopt},
        {"ini_inner_space", u"1 2", std::nullopt},
        {"raw_data", std::vector<uint8_t> {1}, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVWindowsNumberOfValue(&c.value), c.number);
    }
    EXPECT_EQ(OVWindowsNumberOfValue(nullptr), std::nullopt);
}

TEST(WindowsSettingsValues, BlobsOfValues)
{
    const std::vector<uint8_t> bytes = {1, 2, 0xFE};
    const COVWindowsValue raw = bytes;
    EXPECT_EQ(OVWindowsBlobOfValue(&raw), bytes);
    const COVWindowsValue text = ov::test::EncodeIniStruct(bytes);
    EXPECT_EQ(OVWindowsBlobOfValue(&text), bytes);
    std::u16string damaged = ov::test::EncodeIniStruct(bytes);
    damaged.back() = damaged.back() == u'0' ? u'1' : u'0';
    for (const COVWindowsValue& value : {COVWindowsValue(damaged), COVWindowsValue(u"ABC"), COVWindowsValue(u""),
                                         COVWindowsValue(uint64_t(5))})
        EXPECT_FALSE(OVWindowsBlobOfValue(&value).has_value());
}

TEST(WindowsSettingsValues, QuotedStrings)
{
    struct CCase {
        std::u16string_view line;
        std::optional<std::u16string> text;
        size_t after;
    };
    const CCase cases[] = {
        {u"\"abc\"=x", u"abc", 5},
        {u"\"a\\\"b\\\\c\"", u"a\"b\\c", 9},
        {u"\"ends with \\", std::nullopt, 1},
        {u"\"open", std::nullopt, 1},
        {u"\"\"", u"", 2},
    };
    for (const CCase& c : cases) {
        size_t at = 1;
        EXPECT_EQ(OVRegQuotedString(c.line, at), c.text) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(at, c.after);
    }
}

// ---- registry export and INI text

TEST(WindowsSettingsText, RegistryExportGrammar)
{
    const std::u16string text =
        u"\uFEFFWindows Registry Editor Version 5.00\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3]\r\n"
        u"\"Product\"=dword:00000001\r\n"
        u"[HKEY_CURRENT_USER\\Software\\TARNCO\\orvane V3\\Common]\r\n"
        u"\"Dword\"=dword:0000002a\r\n"
        u"\"Text\"=\"a \\\"quoted\\\" text\" ignored\r\n"
        u"@=\"the key's default value\"\r\n"
        u"\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        u"\"OneByte\"=hex(b):07\r\n"
        u"\"Wide\"=hex(2):41,00,00,00\r\n"
        u"\"Multi\"=hex(7):41,00\r\n"
        u"\"Long\"=hex:01,02,\\\r\n"
        u"    03,1ff,  ,04\r\n"
        u"\"NoColon\"=hex01\r\n"
        u"\"NoEquals\" dword:1\r\n"
        u"\"\"=dword:1\r\n"
        u"\"Other\"=something\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3Longer]\r\n"
        u"\"Longer\"=dword:1\r\n"
        u"[-HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Common]\r\n"
        u"\"AfterDeleted\"=dword:1\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Config\\Text]\r\n"
        u"\"RegVersion\"=dword:21\r\n";
    COVWindowsSettings settings;
    ASSERT_TRUE(settings.ReadReg(text));
    const auto& sections = settings.Sections();
    ASSERT_EQ(sections.size(), 3u);
    const COVWindowsSection& common = sections.at(u"Common");
    const COVWindowsSection expected = {
        {u"Dword", uint64_t(42)},
        {u"Text", u"a \"quoted\" text"},
        {u"Qword", uint64_t(1)},
        {u"OneByte", std::vector<uint8_t> {7}},
        {u"Wide", u"A"},
        {u"Multi", std::vector<uint8_t> {0x41, 0}},
        {u"Long", std::vector<uint8_t> {1, 2, 3, 0xFF, 4}},
    };
    EXPECT_EQ(common, expected);
    EXPECT_EQ(sections.at(u""), (COVWindowsSection {{u"Product", uint64_t(1)}}));
    EXPECT_EQ(sections.at(u"Config\\Text"), (COVWindowsSection {{u"RegVersion", uint64_t(0x21)}}));
    EXPECT_EQ(settings.Configurations(), std::vector<std::u16string> {u"Text"});

    // The header must stand at the very first character.
    COVWindowsSettings other;
    EXPECT_TRUE(other.ReadReg(u"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Common]\n\"A\"=\"1\""));
    EXPECT_FALSE(other.ReadReg(u" REGEDIT4\n"));
    EXPECT_FALSE(other.ReadReg(u"[Common]\nA=1\n"));
}

TEST(WindowsSettingsText, IniGrammar)
{
    COVWindowsSettings settings;
    settings.ReadIni(u"\uFEFF[Common]\r\nName = value \r\n;Comment=1\r\n=NoName\r\nNoEquals\r\n[]\r\nLost=1\r\n"
                     u"[Common]x]\r\nLastBracket=1\u2028Next=2",
                     false);
    settings.ReadIni(u"[Text]\nCust=00\n[Bad\nLost=1\n", true);
    const auto& sections = settings.Sections();
    EXPECT_EQ(sections.at(u"Common"), (COVWindowsSection {{u"Name ", u" value "}}));
    EXPECT_EQ(sections.at(u"Common]x"), (COVWindowsSection {{u"LastBracket", u"1"}, {u"Next", u"2"}}));
    EXPECT_EQ(sections.at(u"Config\\Text"), (COVWindowsSection {{u"Cust", u"00"}}));
    EXPECT_EQ(sections.size(), 3u);
}

// ---- finding the source

TEST_F(WindowsSettingsTest, SourcesOnDisk)
{
    const std::string common = "\"TabMClickCmd\"=\"ID_FILE_CLOSE\"\r\n\"Beep\"=dword:00000000\r\n";
    // A registry export saved as UTF-16 and one saved as Windows-1252, under any name.
    CAppTestHome::Write(Source() / "wide.txt", Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                                                         u"[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Common]\r\n"
                                                         u"\"Beep\"=dword:00000000\r\n"));
    CAppTestHome::Write(Source() / "narrow.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Common]\r\n"
                                                 "\"DateFormat\"=\"d\xE9j\xE0\"\r\n");
    for (const char* name : {"wide.txt", "narrow.reg"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<COVWindowsSettings> settings = Read(Source() / name);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->Sections().at(u"Common").size(), 1u);
    }
    EXPECT_EQ(std::get<std::u16string>(Read(Source() / "narrow.reg")->Sections().at(u"Common").at(u"DateFormat")),
              u"d\u00E9j\u00E0");

    // The configuration file chosen under its name in capitals: the common file beside it is read.
    WriteIni("Beep=0\r\n", "[Text]\r\nRegVersion=3\r\n");
    fs::rename(Source() / "ovConfig.ini", Source() / "OVCONFIG.INI");
    std::unique_ptr<COVWindowsSettings> fromConfig = Read(Source() / "OVCONFIG.INI");
    ASSERT_TRUE(fromConfig);
    EXPECT_TRUE(fromConfig->Sections().contains(u"Common"));
    EXPECT_TRUE(fromConfig->Sections().contains(u"Config\\Text"));
    fs::rename(Source() / "OVCONFIG.INI", Source() / "ovConfig.ini");

    // A folder with both: the registry export when it gives a reader, else the INI files.
    CAppTestHome::Write(Source() / "exported.reg", RegHead + common);
    std::unique_ptr<COVWindowsSettings> both = Read(Source());
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->Sections().at(u"Common").contains(u"TabMClickCmd"));
    CAppTestHome::Write(Source() / "exported.reg", RegHead);  // no value under Common
    std::unique_ptr<COVWindowsSettings> ini = Read(Source());
    ASSERT_TRUE(ini);
    EXPECT_FALSE(ini->Sections().at(u"Common").contains(u"TabMClickCmd"));
}

TEST_F(WindowsSettingsTest, WhatIsNoSourceIsRefusedInWords)
{
    fs::create_directories(Source());
    const fs::path fifo = Source() / "settings.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path large = Source() / "large.reg";
    CAppTestHome::Write(large, "REGEDIT4\n");
    fs::resize_file(large, OVWindowsMaxTextBytes);  // sparse: nothing of it is stored
    CAppTestHome::Write(Source() / "empty.reg", "");
    CAppTestHome::Write(Source() / "json.reg", "{\"OrvaneSettings\": 2}");
    CAppTestHome::Write(Source() / "nocommon.reg",
                        RegHead.substr(0, RegHead.find('[')) +
                            "[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\Other]\r\n\"A\"=dword:1\r\n");
    CAppTestHome::Write(Source() / "lone.ini", "[Other]\nA=1\n");
    CAppTestHome::Write(Source() / "bad-utf16.reg", "\xFF\xFE\x00\xD8");  // a lone high surrogate
    struct CCase {
        const char* name;
        std::string expected;
    };
    const CCase cases[] = {
        {"settings.reg", NotSettings},
        {"large.reg", "The file is larger than a file of Orvane's settings can be."},
        {"empty.reg", NotSettings},
        {"json.reg", NotSettings},
        {"nocommon.reg", NotSettings},
        {"lone.ini", NotSettings},
        {"missing.reg", NotSettings},
        {"", NotSettings},  // the folder itself: neither export nor INI files
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(COVWindowsSettings::SettingsWithPath((Source() / c.name).string(), error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(HoldsBareCode(error)) << error;
    }
    std::string error;
    COVWindowsSettings::SettingsWithPath((Source() / "bad-utf16.reg").string(), error);
    EXPECT_FALSE(error.empty());
}

// ---- the single-value plan

TEST_F(WindowsSettingsTest, EveryRowOfTheSingleValuePlan)
{
    ASSERT_TRUE(OVIsOption("ShowTime") && OVIsOption("Beep") && OVIsOption("BeepLevel"));
    WriteIni("AdjustColumnVisible=1\r\n"        // a host setting (mask 3), taken
             "Beep=2\r\n"                       // a switch whose mask allows 1: skipped
             "BeepLevel=2\r\n"                  // equal to its default: nothing
             "ShowTime=0\r\n"                   // an option, taken
             "ShowTime-Size=7\r\n"              // belongs to ShowTime: neither
             "Lonely-Size=7\r\n"                // no partner: an unknown name, skipped
             "MCPEnabled=0\r\n"                 // never taken, whatever the value
             "MaxThreads=4\r\n"                 // never taken
             "AskRateCount=5\r\n"               // local to one machine: skipped
             "AWSTime=12a\r\n"                  // not a number: skipped
             "AlwaysTop= 1 \r\n"                // spaces around: 1, taken
             "ActiveTabColor=0xFFFFFFFF\r\n"    // -1, taken
             "SortLocaleName=de-DE\r\n"         // the one string setting kept here, taken
             "DateFormat=yyyy\r\n"              // a string setting nothing here uses: skipped
             "SortOptions=1\r\n"                // the sort options, taken
             "FilterExtractFlags=1\r\n"         // the filter's extraction flags, taken
             "NoSuchSetting=1\r\n");            // unknown: skipped
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    const std::vector<std::u16string> changed = {u"ActiveTabColor", u"AdjustColumnVisible", u"AlwaysTop",
                                                 u"FilterExtractFlags", u"ShowTime", u"SortLocaleName", u"SortOptions"};
    EXPECT_EQ(settings->ChangedNames(), changed);
    const std::vector<std::u16string> skipped = {u"AskRateCount", u"AWSTime",    u"Beep",      u"DateFormat",
                                                 u"Lonely-Size",  u"MaxThreads", u"MCPEnabled", u"NoSuchSetting"};
    EXPECT_EQ(settings->SkippedNames(), skipped);
    EXPECT_EQ(std::get<int64_t>(settings->ChangedValues().at(u"ActiveTabColor")), -1);
    EXPECT_TRUE(settings->HasChanges());

    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    EXPECT_EQ(g_HostSettings.m_bAdjustColumnVisible, true);
    EXPECT_EQ(g_HostSettings.m_bAdjustColumnAuto, false);
    EXPECT_EQ(OVOptionInt("ShowTime"), 0);
    EXPECT_EQ(OVOptionInt("AlwaysTop"), 1);
    EXPECT_EQ(OVOptionInt("ActiveTabColor"), -1);
    EXPECT_EQ(OVOptionString("SortLocale"), "de-DE");
    EXPECT_EQ(OVSortOptions(), 1u);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVFilterExtractFlags"), 1);
    EXPECT_NE(CAppTestHome::Read(m_home.SettingsJson()).find("\"host.adjustColumnVisible\": 1"), std::string::npos)
        << CAppTestHome::Read(m_home.SettingsJson());
    EXPECT_NE(CAppTestHome::Read(m_home.ConfigFolder() / "options.json").find("\"ShowTime\""), std::string::npos);
    EXPECT_EQ(CAppTestHome::Read(m_home.ConfigFolder() / "options.json").find("DateFormat"), std::string::npos);

    // Read again: everything it holds is now here, so nothing is planned.
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedNames(), std::vector<std::u16string> {});
    EXPECT_FALSE(again->HasChanges());
}

TEST_F(WindowsSettingsTest, AValueEqualToItsDefaultIsNotTakenEvenWhenChangedHere)
{
    OVSetOptionInt("BeepLevel", 3);
    WriteIni("BeepLevel=2\r\n");
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->HasChanges());
    EXPECT_EQ(OVOptionInt("BeepLevel"), 3);
}

// The string settings nothing here reads, and a sort locale too long for the setting: an export
// of only those changes nothing and writes nothing.
TEST_F(WindowsSettingsTest, StringSettingsNothingUsesAreNoChange)
{
    std::string reg = RegHead;
    for (const char* name : {"DateFormat", "timeformat", "MarkCRLF", "MarkCR", "MarkLF", "MarkEOF", "MarkTab", "MarkSpace",
                             "MarkWideSpace"})
        reg += "\"" + std::string(name) + "\"=\"x\"\r\n";
    reg += "\"SortLocaleName\"=\"" + std::string(256, 'x') + "\"\r\n";
    std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithRegText(Utf8ToU16(reg));
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->HasChanges());
    EXPECT_EQ(settings->ChangedNames(), std::vector<std::u16string> {});
    EXPECT_EQ(settings->SkippedNames().size(), 9u);
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    EXPECT_FALSE(fs::exists(m_home.ConfigFolder() / "options.json"));
    EXPECT_FALSE(OVWindowsSetProfileString("DateFormat", u"yyyy").empty()) << "refused in words, never stored";
}

// Options written in the edition's three forms (registry dword, INI decimal, INI hexadecimal),
// read through the import and applied, hold exactly those values; a second read plans nothing.
TEST_F(WindowsSettingsTest, SeededRoundTripOfOptionsInTheWindowsForms)
{
    std::vector<const ov::CRegEntryDefault*> candidates;
    for (const ov::CRegEntryDefault& entry : ov::g_aRegEntryDefaults) {
        const std::u16string name = Utf8ToU16(entry.name);
        if (OVIsOption(entry.name) && !(entry.flags & ov::RegEntryLocalOnly) && !ov::FindHostSettingByRegName(entry.name) &&
            OVOptionDefault(entry.name) == entry.nDefault && name.find(u"AI") == std::u16string::npos &&
            name != u"MaxThreads" && name != u"AutoMemorySizes" && name != u"MemoryThreshold")
            candidates.push_back(&entry);
    }
    ASSERT_GT(candidates.size(), 20u);
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        CSettingsTestHome home;
        std::mt19937 random(seed);
        std::map<std::string, int64_t> written;
        std::string reg = RegHead, ini = "[Common]\r\n";
        for (int i = 0; i < 12; ++i) {
            const ov::CRegEntryDefault& entry = *candidates[random() % candidates.size()];
            uint32_t value = uint32_t(random());
            if (entry.nValidMask != UINT32_MAX)
                value &= entry.nValidMask;
            if (int32_t(value) == entry.nDefault || written.contains(entry.name))
                continue;
            written[entry.name] = int32_t(value);
            char line[128];
            std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\r\n", entry.name, value);
            reg += line;
            if (random() % 2)
                std::snprintf(line, sizeof line, "%s=%d\r\n", entry.name, int32_t(value));
            else
                std::snprintf(line, sizeof line, "%s=0x%X\r\n", entry.name, value);
            ini += line;
        }
        auto readerOf = [&](const std::string& text) {
            return text == reg ? COVWindowsSettings::SettingsWithRegText(Utf8ToU16(text))
                               : COVWindowsSettings::SettingsWithCommonIni(Utf8ToU16(text), std::nullopt);
        };
        for (const std::string& text : {reg, ini}) {
            OVForgetOptions();
            fs::remove(home.ConfigFolder() / "options.json");
            std::unique_ptr<COVWindowsSettings> settings = readerOf(text);
            ASSERT_TRUE(settings);
            EXPECT_EQ(settings->ChangedNames().size(), written.size());
            EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
            OVForgetOptions();  // read back from options.json
            for (const auto& [name, value] : written)
                EXPECT_EQ(OVOptionInt(name), value) << name;
            std::unique_ptr<COVWindowsSettings> again = readerOf(text);
            ASSERT_TRUE(again);
            EXPECT_FALSE(again->HasChanges());
        }
    }
}

// ---- configurations

std::string CustLine(const ov::test::CStructBuilder& builder)
{
    const std::u16string text = ov::test::EncodeIniStruct(builder.m_bytes);
    return "Cust=" + std::string(text.begin(), text.end()) + "\r\n";
}

TEST_F(WindowsSettingsTest, AConfigurationIsMergedKeyByKey)
{
    ov::test::CStructBuilder cust;
    cust.Set("m_nWrapMode", 2);
    cust.SetText("m_szBackupPath", u"C:\\Backups");
    const std::string config = "[Text]\r\nRegVersion=33\r\n" + CustLine(cust) + "[.hidden]\r\n" + CustLine(cust) +
                               "[a/b]\r\n" + CustLine(cust) + "[Text\\Sub]\r\n" + CustLine(cust) +
                               "[NoCust]\r\nRegVersion=1\r\n[Short]\r\nCust=0101\r\n[Brand New]\r\n" + CustLine(cust);
    WriteIni("Beep=1\r\n", config);
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->ChangedConfigurations(), (std::vector<std::u16string> {u"Brand New", u"Text"}));
    for (std::u16string_view refused : {u".hidden", u"a/b", u"Text\\Sub", u"NoCust", u"Short", u"Missing"})
        EXPECT_EQ(settings->MergeConfiguration(refused, false), -1) << std::string(refused.begin(), refused.end());
    EXPECT_FALSE(fs::exists(m_home.ConfigFolder() / "Configurations"));

    CConfigCore before;
    bool ownColours = true;
    OVLoadConfiguration(u"Text", before, ownColours);
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    CConfigCore text;
    OVLoadConfiguration(u"Text", text, ownColours);
    EXPECT_EQ(text.m_CustomizeInfo.m_nWrapMode, 2);
    EXPECT_FALSE(ownColours) << "colours are never taken through the reader";
    const std::string file = CAppTestHome::Read(m_home.ConfigFolder() / "Configurations" / "Text.json");
    EXPECT_EQ(file.find("Backups"), std::string::npos) << "another machine's folder is never taken";
    EXPECT_EQ(std::u16string(text.m_CustomizeInfo.m_szConfigCopiedFrom),
              std::u16string(before.m_CustomizeInfo.m_szConfigCopiedFrom))
        << "an existing configuration keeps the name it was copied from";
    EXPECT_TRUE(fs::exists(m_home.ConfigFolder() / "Configurations" / "Brand New.json"));

    // Applied once: reading the same source again counts nothing for them.
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedConfigurations(), std::vector<std::u16string> {});
}

// The edition's structure written from this program's defaults for a type of configuration.
ov::test::CStructBuilder DefaultsStruct(int type)
{
    CCustomizeInfo info;
    ov::MakeDefaultCustomizeInfo(type, info);
    ov::test::CStructBuilder cust;
    cust.Set("m_ptShowScrollBar", uint64_t(uint32_t(info.m_ptShowScrollBar.x)) |
                                      uint64_t(uint32_t(info.m_ptShowScrollBar.y)) << 32);
#define OV_SET_INT(kind, name, rule, initial) cust.Set(#name, uint64_t(info.name));
    OV_CUSTOMIZE_INTS_1(OV_SET_INT)
    OV_CUSTOMIZE_INTS_2(OV_SET_INT)
#undef OV_SET_INT
    std::copy(std::begin(info.m_abUrlChar), std::end(info.m_abUrlChar),
              cust.m_bytes.begin() + ptrdiff_t(cust.Field("m_abUrlChar").offset));
    auto holds = [&](std::string_view name) {
        return std::any_of(cust.Fields().begin(), cust.Fields().end(), [&](auto& f) { return f.name == name; });
    };
#define OV_SET_TEXT(name, capacity) \
    if (holds(#name))               \
        cust.SetText(#name, std::u16string_view(info.name));
    OV_CUSTOMIZE_TEXTS(OV_SET_TEXT)
#undef OV_SET_TEXT
    return cust;
}

// Every key it holds equal to this program's defaults for its type: nothing counts, though
// the configuration here differs from the defaults.
TEST_F(WindowsSettingsTest, AConfigurationEqualToTheDefaultsCountsNothing)
{
    CConfigCore text;
    bool ownColours = false;
    OVLoadConfiguration(u"Text", text, ownColours);
    text.m_CustomizeInfo.m_nWrapMode = text.m_CustomizeInfo.m_nWrapMode == 2 ? 1 : 2;
    ASSERT_TRUE(OVSaveConfiguration(text, ownColours));
    const std::string before = CAppTestHome::Read(m_home.ConfigFolder() / "Configurations" / "Text.json");

    WriteIni("Beep=1\r\n", "[Text]\r\nRegVersion=33\r\n" + CustLine(DefaultsStruct(OVConfigurationType(u"Text"))));
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->MergeConfiguration(u"Text", false), 0);
    EXPECT_EQ(settings->ChangedConfigurations(), std::vector<std::u16string> {});
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    EXPECT_EQ(CAppTestHome::Read(m_home.ConfigFolder() / "Configurations" / "Text.json"), before);
}

TEST_F(WindowsSettingsTest, AConfigurationWhoseFileHereDoesNotReadIsNotMergedOver)
{
    ov::test::CStructBuilder cust;
    WriteIni("Beep=1\r\n", "[Text]\r\n" + CustLine(cust));
    std::unique_ptr<COVWindowsSettings> first = Read(Source());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->ChangedConfigurations(), std::vector<std::u16string> {u"Text"});
    EXPECT_GT(first->MergeConfiguration(u"Text", false), 0);
    // A file here that exists but does not read is never merged over, when applied ...
    CAppTestHome::Write(m_home.ConfigFolder() / "Configurations" / "Text.json", "{ not json");
    std::string failure;
    EXPECT_EQ(first->MergeConfiguration(u"Text", true, &failure), -1);
    EXPECT_NE(failure.find("cannot be read"), std::string::npos) << failure;
    EXPECT_EQ(CAppTestHome::Read(m_home.ConfigFolder() / "Configurations" / "Text.json"), "{ not json");
    // ... nor planned, and the last page tells why.
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedConfigurations(), std::vector<std::u16string> {});
    ASSERT_EQ(again->Notes().size(), 1u);
    EXPECT_NE(again->Notes()[0].find("\u201cText\u201d was not imported: its file here cannot be read."), std::string::npos)
        << again->Notes()[0];
}

// Highlight words are merged from "HW.bin" beside the configuration, and left as they are
// without it.
TEST_F(WindowsSettingsTest, HighlightWordsComeOnlyWithTheirFile)
{
    ov::test::CStructBuilder cust;
    cust.Set("m_nWrapMode", 2);
    WriteIni("Beep=1\r\n", "[Text]\r\nRegVersion=33\r\n" + CustLine(cust));
    const fs::path file = m_home.ConfigFolder() / "Configurations" / "Text.json";
    for (bool words : {false, true}) {
        SCOPED_TRACE(words);
        if (words)
            CAppTestHome::Write(AppData() / "Config" / "Text" / "HW.bin",
                                Bytes(ov::test::WriteHiliteWords({{3, 0, 0, 0, 0, u"Zanzibarword"}}).m_bytes));  // no case: kept in lower case
        fs::remove(file);
        std::unique_ptr<COVWindowsSettings> settings = Read(Source());
        ASSERT_TRUE(settings);
        ASSERT_EQ(settings->ChangedConfigurations(), std::vector<std::u16string> {u"Text"});
        EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
        EXPECT_EQ(CAppTestHome::Read(file).find("\"hilite.word\": [\"zanzibarword\"]") != std::string::npos, words);
    }
}

// Every row of the keys a configuration's merge never takes.
TEST(WindowsSettingsConfigKeys, ExcludedKeys)
{
    struct CCase {
        std::string key;
        bool colours, hiliteWords, isNew;
        bool excluded;
    };
    std::vector<CCase> cases = {
        {"name", true, true, true, true},
        {"version", true, true, true, true},
        {"namex", false, false, false, false},
        {"versions", false, false, false, false},
        {"cust.m_nWrapMode", false, false, false, false},
        {"Cust.m_szBackupPath", false, false, false, false},  // prefixes are compared exactly
        {"MAC.x", false, false, false, false},
        {"color.text", false, false, false, true},
        {"color.text", true, false, false, false},
        {"hilite.word", false, false, false, true},
        {"hilite.word", false, true, false, false},
        {"cust.m_szConfigCopiedFrom", false, false, false, true},
        {"cust.m_szConfigCopiedFrom", false, false, true, false},
    };
    for (const char* prefix : {"cust.m_alfScreen", "cust.m_alfPrint", "faces", "mac.", "cust.m_szBackupPath",
                               "cust.m_szAutoSavePath", "cust.m_szInitialFolder", "cust.m_szTemplateFile",
                               "cust.m_bBackupFolder", "cust.m_bAutoSaveFolder", "cust.m_bInitialFolder",
                               "cust.m_bNewTemplate", "cust.m_nCrLfNew", "cust.m_byteLsp", "charCheck."})
        for (const std::string& key : {std::string(prefix), std::string(prefix) + "1.face"})
            cases.push_back({key, true, true, true, true});
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(OVWindowsConfigKeyExcluded(c.key, c.colours, c.hiliteWords, c.isNew), c.excluded);
    }
}

// ---- lists

// An empty stream of the edition's list files with its tag and string form.
CStreamBuilder StreamOf(uint32_t tag, ov::EWindowsStringForm form)
{
    CStreamBuilder b;
    b.tag = tag;
    b.form = form;
    return b;
}

std::vector<uint8_t> UriStream(const std::vector<std::pair<std::u16string, bool>>& schemes)
{
    CStreamBuilder b;
    b.tag = ov::WindowsUriSchemesTag;
    b.form = ov::EWindowsStringForm::Utf8;
    b.int32 = {0, int32_t(schemes.size())};
    for (const auto& [scheme, on] : schemes) {
        b.strings.push_back(scheme);
        b.flags.push_back(on);
    }
    return b.Build();
}

std::vector<uint8_t> BatchStream(const std::vector<CFindReplacePair>& items)
{
    CStreamBuilder b;
    b.tag = ov::WindowsBatchListTag;
    b.form = ov::EWindowsStringForm::Utf16;
    b.int32 = {0, int32_t(items.size())};
    for (const CFindReplacePair& item : items) {
        b.strings.push_back(item.m_strFind);
        b.strings.push_back(item.m_strReplace);
        b.int64.push_back(int64_t(item.m_nFlags));
    }
    return b.Build();
}

std::vector<uint8_t> ActiveStream(const std::vector<std::tuple<int, int, int, std::u16string>>& items)
{
    CStreamBuilder b;
    b.tag = ov::WindowsActiveItemsTag;
    b.form = ov::EWindowsStringForm::Utf16;
    for (const auto& [row, column, action, path] : items) {
        b.int32.insert(b.int32.end(), {row, column, action, 0, 0});
        b.strings.push_back(path);
    }
    return b.Build();
}

TEST_F(WindowsSettingsTest, ListsThatChangeAreRecordedAndInstalled)
{
    // URI schemes: an invalid one is left out; they are stored in their sorted order.
    CAppTestHome::Write(AppData() / "Common" / "uri.bin",
                        Bytes(UriStream({{u"gopher:", false}, {u"9bad", true}, {u"ftp://", true}})));
    // Batch items: a linked-file item never, a duplicate once.
    CAppTestHome::Write(AppData() / "Common" / "BRP.bin",
                        Bytes(BatchStream({{u"a", u"b", 0x2},
                                           {u"C:\\list.txt", u"", FindFlagLinkedFile},
                                           {u"a", u"b", 0x2},
                                           {u"", u"x", 0}})));
    // Active strings: a program run for a plain path falls back, one for an address stays; a
    // macro of the program's folder stays, another falls back (also one that climbs out of it);
    // a tool that does not exist falls back.
    CAppTestHome::Write(AppData() / "Common" / "ActiveS.bin",
                        Bytes(ActiveStream({{0, 0, 4, u"C:\\evil.exe"}, {0, 1, 4, u"https://example.org"},
                                            {0, 2, 4, u"C:\\evil.exe https://example.org"},
                                            {1, 0, 5, u"$(AppDir)\\Macros\\a.js"}, {1, 1, 5, u"C:\\b.js"},
                                            {1, 2, 5, u"$(AppDir)\\..\\..\\evil.js"}, {2, 0, 6, u"Tool"}})));
    // File associations: a default is not added; one for a word that exists here with another
    // configuration replaces it and moves to the front.
    OVSetAssociations({{u"*.abc", u"Text", 1}, {u"*.keep", u"Text", 1}});
    const ov::CFileAssociation byDefault = ov::MakeDefaultAssociations().at(0);
    const std::u16string assoc = ov::test::EncodeIniStruct(
        ov::test::WriteAssociations({{1, u"*.abc", u"Perl"},
                                     {1, u"*.keep", u"Text"},
                                     {1, u"", u"Text"},
                                     {byDefault.m_nFlags, byDefault.m_sPattern, byDefault.m_sConfig}})
            .m_bytes);
    // Markers: this program keeps none yet, so they are told, never dropped unseen.
    const std::u16string marker = ov::test::EncodeIniStruct(ov::test::WriteMarkers({{'7', 8, u"word", u""}}).m_bytes);
    WriteIni("Beep=1\r\nNewAssoc=" + U16ToUtf8(assoc) + "\r\nMarker=" + U16ToUtf8(marker) + "\r\n");

    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->ChangedLists(), (std::vector<std::string> {"uri", "active", "assoc", "batch"}));
    ASSERT_EQ(settings->Notes().size(), 1u);
    EXPECT_NE(settings->Notes()[0].find("markers"), std::string::npos);
    const ov::CActiveItems before = OVActiveItems();

    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    EXPECT_EQ(OVUriSchemes(), (std::vector<COVUriScheme> {{"ftp://", true}, {"gopher:", false}}));
    const std::vector<OVBatchItem> batch = OVBatchPanel::Shared().Items();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].find, u"a");
    EXPECT_TRUE(batch[0].matchCase);
    const ov::CActiveItems& after = OVActiveItems();
    EXPECT_EQ(after.m_item[0][0], before.m_item[0][0]);
    EXPECT_EQ(after.m_item[0][1].m_sPath, u"https://example.org");
    EXPECT_EQ(after.m_item[1][0].m_sPath, u"$(AppDir)\\Macros\\a.js");
    EXPECT_EQ(after.m_item[1][1], before.m_item[1][1]);
    // A program's path before an address, a macro path that climbs out of the program's folder.
    EXPECT_EQ(after.m_item[0][2], before.m_item[0][2]);
    EXPECT_EQ(after.m_item[1][2], before.m_item[1][2]);
    EXPECT_EQ(after.m_item[2][0], before.m_item[2][0]);
    const std::vector<ov::CFileAssociation> associations = OVAssociations();
    ASSERT_GE(associations.size(), 2u);
    EXPECT_EQ(associations[0], (ov::CFileAssociation {u"*.abc", u"Perl", 1}));
    EXPECT_EQ(std::count_if(associations.begin(), associations.end(), [](auto& a) { return a.m_sPattern == u"*.abc"; }), 1);
    EXPECT_EQ(std::count(associations.begin(), associations.end(), byDefault), 0) << "a default is not added back";

    // Read again: nothing left to change (the schemes too, though the file holds them in
    // another order than they are stored).
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedLists(), std::vector<std::string> {});
}

// What an imported active string may do when a link is later opened: a "program or address"
// item stays only when the opener reads it as an address (a scheme and no space) of a scheme
// it always opens, never a local file; a macro only inside the program's folder; a tool only
// when it exists here. Anything else keeps this program's item at its place.
TEST_F(WindowsSettingsTest, ImportedActiveStringsNeverRunAProgram)
{
    struct CCase {
        int action;
        std::u16string path;
        bool kept;
    };
    const CCase cases[] = {
        {4, u"https://example.org/?q=$(ActiveString)", true},
        {4, u"HTTP://example.org", true},
        {4, u"ftp://example.org/$(ActiveString)", true},
        {4, u"mailto:$(ActiveString)", true},
        {4, u"C:\\evil.exe", false},                          // a program
        {4, u"evil.exe https://example.org", false},           // a program before an address
        {4, u"https://example.org /bin/sh", false},            // split at the space: a program
        {4, u"https://x.example/ -c evil", false},             // likewise
        {4, u"file:///home/user/run.sh", false},               // a local file
        {4, u"callto://$(ActiveString)", false},               // a scheme the opener may not open
        {4, u"", false},
        {5, u"$(AppDir)\\Macros\\a.js", true},
        {5, u"$(appdir)/Macros/b.js", true},
        {5, u"C:\\b.js", false},
        {5, u"$(AppDir)\\..\\..\\evil.js", false},
        {5, u"$(AppDir)/../evil.js", false},
        {6, u"Tool", false},                                   // no tool of that name here
        {1, u"", true},                                        // opening the link as an address
    };
    std::vector<std::tuple<int, int, int, std::u16string>> items;
    for (size_t i = 0; i < std::size(cases); ++i)
        items.emplace_back(int(i / 2), int(i % 2), cases[i].action, cases[i].path);
    CAppTestHome::Write(AppData() / "Common" / "ActiveS.bin", Bytes(ActiveStream(items)));
    WriteIni("Beep=1\r\n");
    const ov::CActiveItems before = OVActiveItems();
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    const ov::CActiveItems& after = OVActiveItems();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(U16ToUtf8(cases[i].path));
        const ov::CActiveItem& item = after.m_item[i / 2][i % 2];
        if (cases[i].kept) {
            EXPECT_EQ(item.m_nAction, cases[i].action);
            EXPECT_EQ(item.m_sPath, cases[i].path);
        } else {
            EXPECT_EQ(item, before.m_item[i / 2][i % 2]);
        }
    }
}

std::vector<uint8_t> FuzzyStream(int32_t flags, uint8_t percent)
{
    CStreamBuilder b = StreamOf(ov::WindowsFuzzyTag, ov::EWindowsStringForm::Utf8);
    b.int32 = {2, flags, 1, 65, 90};
    b.bytes = {percent, 3};
    b.strings = {u"Latn", u"", u""};
    b.flags = {true, true};
    return b.Build();
}

// The fuzzy-find settings: recorded when they differ from the ones here, installed, and then
// no change.
TEST_F(WindowsSettingsTest, FuzzyFindSettingsThatDifferAreTaken)
{
    const uint8_t percent = g_HostFuzzy.m_nPercent == 61 ? 62 : 61;
    CAppTestHome::Write(AppData() / "Common" / "fuzzy.bin", Bytes(FuzzyStream(0x21, percent)));
    WriteIni("Beep=1\r\n");
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->ChangedLists(), std::vector<std::string> {"fuzzy"});
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    EXPECT_EQ(g_HostFuzzy.m_nPercent, percent);
    EXPECT_EQ(g_HostFuzzy.m_nFlags, 0x21u);
    ASSERT_EQ(g_HostFuzzy.m_CCArray.size(), 1u);
    EXPECT_NE(CAppTestHome::Read(m_home.SettingsJson()).find("fuzzy"), std::string::npos);
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedLists(), std::vector<std::string> {});
}

// What this program keeps no list for is told on the last page, each kind once.
TEST_F(WindowsSettingsTest, PromptsSnipsAndMarkersNotImportedAreTold)
{
    CStreamBuilder prompts = StreamOf(ov::WindowsAIPromptsTag, ov::EWindowsStringForm::Utf8);
    prompts.int32 = {0};
    prompts.int32Ext = {2};
    for (int32_t i = 0; i < 2; ++i) {
        prompts.strings.insert(prompts.strings.end(), {u"p", u"text", u"m", u"m2", u"x", u"y"});
        prompts.int32.insert(prompts.int32.end(), {i, 100, 7, 2, -3, 0, 0});
    }
    CStreamBuilder snips = StreamOf(ov::WindowsSnippetsTag, ov::EWindowsStringForm::Utf8);
    snips.int32 = {0};
    snips.int32Ext = {1};
    snips.strings = {u"title", u"text", u""};
    snips.int64 = {7};
    snips.int32.insert(snips.int32.end(), {-1, 8, 0});
    CAppTestHome::Write(AppData() / "Common" / "ail.bin", Bytes(prompts.Build()));
    CAppTestHome::Write(AppData() / "Common" / "snip.bin", Bytes(snips.Build()));
    const std::u16string marker = ov::test::EncodeIniStruct(ov::test::WriteMarkers({{'7', 8, u"word", u""}}).m_bytes);
    WriteIni("Beep=1\r\nMarker=" + U16ToUtf8(marker) + "\r\n");
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    const std::vector<std::string> notes = {
        "The markers of Orvane for Windows were not imported: this program does not keep markers yet.",
        "The AI prompts of Orvane for Windows were not imported: this program does not keep AI prompts yet.",
        "The snips of Orvane for Windows were not imported: this program does not keep snips yet.",
    };
    EXPECT_EQ(settings->Notes(), notes);
    EXPECT_FALSE(settings->HasChanges());
}

// An AppData folder that cannot be read stops every list file for one reason: told once, with
// the files it stopped.
TEST_F(WindowsSettingsTest, OneReasonForManyFilesIsToldOnce)
{
    WriteIni("ShowTime=0\r\n");
    fs::create_directories(AppData() / "Common");
    for (const char* name : {"uri.bin", "BRP.bin", "ail.bin"})
        ASSERT_EQ(::mkfifo((AppData() / "Common" / name).c_str(), 0600), 0);
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->Notes().size(), 1u);
    EXPECT_EQ(settings->Notes()[0], "\u201cCommon/uri.bin\u201d, \u201cCommon/BRP.bin\u201d, \u201cCommon/ail.bin\u201d in "
                                    "the AppData folder were not imported. " + NotSettings);
}

TEST_F(WindowsSettingsTest, SeparatedValuesModesEqualToTheCurrentOnesChangeNothing)
{
    // The current modes written in the edition's form read back as the same modes.
    CStreamBuilder b;
    b.tag = ov::WindowsCsvModesTag;
    b.form = ov::EWindowsStringForm::Utf8;
    b.int64 = {0};
    b.int32 = {5};
    b.int16 = {1};
    b.strings = {u"Pipes", u"|", u"T"};
    b.int32.insert(b.int32.end(), {20, 5, 7});
    b.bytes = {2, 3};
    b.flags = {true, false, false, false, true, true, false, true, false, false, false, false};
    b.int16.push_back('"');
    CAppTestHome::Write(AppData() / "Common" / "csv2.bin", Bytes(b.Build()));
    WriteIni("Beep=1\r\n");
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->ChangedLists(), std::vector<std::string> {"csv"});
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    ASSERT_EQ(g_SVArray.size(), 1u);
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedLists(), std::vector<std::string> {});
}

// ---- hostile sources and failed writes

TEST_F(WindowsSettingsTest, HostileAppDataIsBoundedAndTold)
{
    WriteIni("ShowTime=0\r\n");
    fs::create_directories(AppData() / "Common");
    ASSERT_EQ(::mkfifo((AppData() / "Common" / "uri.bin").c_str(), 0600), 0);  // never waited on
    CAppTestHome::Write(AppData() / "Common" / "BRP.bin", "");
    fs::resize_file(AppData() / "Common" / "BRP.bin", OVWindowsMaxListFileBytes);
    // A count far beyond the bytes, a damaged stream: refused by the readers, nothing planned.
    CStreamBuilder csv;
    csv.tag = ov::WindowsCsvModesTag;
    csv.form = ov::EWindowsStringForm::Utf8;
    std::vector<uint8_t> bytes = csv.Build();
    bytes[4] = 0xFF, bytes[5] = 0xFF, bytes[6] = 0xFF, bytes[7] = 0x7F;
    CAppTestHome::Write(AppData() / "Common" / "csv2.bin", Bytes(bytes));
    CAppTestHome::Write(AppData() / "Common" / "Menu1.bin", std::string(100, '\xFF'));
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->ChangedLists(), std::vector<std::string> {});
    EXPECT_EQ(settings->ChangedNames(), std::vector<std::u16string> {u"ShowTime"});
    ASSERT_EQ(settings->Notes().size(), 2u);
    EXPECT_NE(settings->Notes()[0].find("uri.bin"), std::string::npos) << settings->Notes()[0];
    EXPECT_NE(settings->Notes()[1].find("larger"), std::string::npos) << settings->Notes()[1];
}

TEST_F(WindowsSettingsTest, AWriteThatFailsIsToldAndTheRestIsApplied)
{
    ov::test::CStructBuilder cust;
    cust.Set("m_nWrapMode", 2);
    WriteIni("ShowTime=0\r\n", "[Text]\r\n" + CustLine(cust));
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->ChangedConfigurations(), std::vector<std::u16string> {u"Text"});
    // The configurations' folder cannot be made: a file stands in its place.
    CAppTestHome::Write(m_home.ConfigFolder() / "Configurations", "a file");
    const std::vector<std::string> failures = settings->Apply();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("\u201cText\u201d could not be saved."), std::string::npos) << failures[0];
    EXPECT_FALSE(HoldsBareCode(failures[0])) << failures[0];
    EXPECT_EQ(OVOptionInt("ShowTime"), 0) << "the option, in its own file, was still saved";
    EXPECT_EQ(CAppTestHome::Read(m_home.ConfigFolder() / "Configurations"), "a file");
}

// Memory that runs out anywhere in reading, planning or applying is told in words (or leaves
// that piece out) and never leaves the import as an exception.
TEST_F(WindowsSettingsTest, MemoryThatRunsOutNeverLeavesTheImport)
{
    ov::test::CStructBuilder cust;
    cust.Set("m_nWrapMode", 2);
    WriteIni("ShowTime=0\r\nAlwaysTop=1\r\n", "[Text]\r\n" + CustLine(cust));
    CAppTestHome::Write(AppData() / "Common" / "uri.bin", Bytes(UriStream({{u"ftp://", true}})));
    const std::string path = Source().string();
    // Every allocation in turn, until one read runs through.
    bool ranThrough = false;
    for (int64_t k = 1; k < 100000 && !ranThrough; ++k) {
        std::string error;
        std::unique_ptr<COVWindowsSettings> settings;
        {
            CAllocationCountdown countdown(k);
            EXPECT_NO_THROW(settings = COVWindowsSettings::SettingsWithPath(path, error)) << k;
            ranThrough = !countdown.Fired();
        }
        if (!settings) {
            EXPECT_FALSE(error.empty()) << k;
            EXPECT_FALSE(HoldsBareCode(error)) << error;
        }
    }
    EXPECT_TRUE(ranThrough);
    for (int64_t k = 1; k < 4000; k += 13) {
        std::string error;
        std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithPath(path, error);
        ASSERT_TRUE(settings) << error;
        std::vector<std::string> failures;
        {
            CAllocationCountdown countdown(k);
            EXPECT_NO_THROW(failures = settings->Apply()) << k;
        }
        for (const std::string& failure : failures)
            EXPECT_FALSE(HoldsBareCode(failure)) << failure;
    }
}

// Values of the wrong type, numbers too long for any setting, brackets inside brackets, long
// runs of empty parts: each line is read or dropped on its own, nothing grows beyond the text.
TEST_F(WindowsSettingsTest, HostileRegistryTextIsReadLineByLine)
{
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\";
    std::string text = "REGEDIT4\n" + key + "Common]\n";
    text += "\"ShowTime\"=dword:" + std::string(100, 'f') + "\n";            // beyond 64 bits: skipped
    text += "\"AlwaysTop\"=hex:" + std::string(100000, ',') + "01\n";         // raw data of one byte
    text += "\"NewAssoc\"=dword:00000005\n";                                   // a list of the wrong type
    text += "\"Marker\"=\"0102\"\n";                                           // a record whose check sum fails
    text += "[[[[" + key + "Common]]]]\n\"Nested\"=dword:1\n";                // a key no export writes
    text += key + "Config\\Text]\n\"Cust\"=dword:00000001\n";                 // a record of the wrong type
    text += key + "Config\\Long]\n\"Cust\"=\"" + std::string(200000, 'A') + "\"\n";  // not hexadecimal pairs
    text += key + "Common]\n\"" + std::string(100000, 'N') + "\"=dword:1\n";
    std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithRegText(Utf8ToU16(text));
    ASSERT_TRUE(settings);
    const COVWindowsSection& common = settings->Sections().at(u"Common");
    EXPECT_EQ(common.at(u"AlwaysTop"), COVWindowsValue(std::vector<uint8_t> {1}));
    EXPECT_EQ(common.size(), 5u);
    EXPECT_EQ(settings->ChangedNames(), std::vector<std::u16string> {});
    const std::vector<std::u16string> skipped = {u"AlwaysTop", u"Marker", u"NewAssoc", std::u16string(100000, u'N'),
                                                 u"ShowTime"};
    EXPECT_EQ(settings->SkippedNames(), skipped);
    EXPECT_EQ(settings->MergeConfiguration(u"Text", false), -1);
    EXPECT_EQ(settings->MergeConfiguration(u"Long", false), -1);
    EXPECT_FALSE(settings->HasChanges());
}

// Values past the most one section gives, and sections past the most one source gives, are not
// read and told, once each; lines may end in CR alone.
TEST_F(WindowsSettingsTest, ValuesAndSectionsBeyondTheBoundsAreToldNotRead)
{
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Tarnco\\Orvane v3\\";
    std::string text = "REGEDIT4\r" + key + "Common]\r";
    for (size_t i = 0; i <= OVWindowsMaxSectionValues; ++i)
        text += "\"V" + std::to_string(i) + "\"=dword:1\r";
    text += "\"V0\"=dword:2\r";  // a name already read takes its new value
    for (size_t i = 0; i < OVWindowsMaxSections; ++i)
        text += key + "Config\\C" + std::to_string(i) + "]\r\"RegVersion\"=dword:1\r";
    std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithRegText(Utf8ToU16(text));
    ASSERT_TRUE(settings);
    const COVWindowsSection& common = settings->Sections().at(u"Common");
    EXPECT_EQ(common.size(), OVWindowsMaxSectionValues);
    EXPECT_EQ(common.at(u"V0"), COVWindowsValue(uint64_t(2)));
    EXPECT_FALSE(common.contains(Utf8ToU16("V" + std::to_string(OVWindowsMaxSectionValues))));
    EXPECT_EQ(settings->Sections().size(), OVWindowsMaxSections);
    const std::vector<std::string> notes = {
        "A part of the settings holds more than 8,192 values; the rest were not read.",
        "The settings hold more than 1,024 configurations and other parts; the rest were not read.",
    };
    EXPECT_EQ(settings->Notes(), notes);
}

// A user menu of the edition (its single wrapping submenu dropped by the reader): an entry whose
// command is not available here (without the toolkit only the modes list command is) goes, the
// rest is stored for its kind; read again, it is equal.
TEST_F(WindowsSettingsTest, AUserMenuIsStoredWithoutUnavailableCommands)
{
    const uint16_t command = OVCommandNumberOfID("ID_SV_MODE");
    ASSERT_NE(command, 0);
    ASSERT_TRUE(OVMenuCommandAvailable("ID_SV_MODE"));
    CStreamBuilder b;
    b.tag = ov::WindowsMenuTag + 256u * 5;
    b.form = ov::EWindowsStringForm::Utf16;
    const std::vector<std::pair<int32_t, int32_t>> words = {{-1, 0}, {command, 1}, {65000, 1}};
    b.int32 = {0, int32_t(words.size())};
    for (const auto& [word, level] : words) {
        b.int32.insert(b.int32.end(), {word, level});
        b.strings.insert(b.strings.end(), {u"", u""});
    }
    CAppTestHome::Write(AppData() / "Common" / "Menu5.bin", Bytes(b.Build()));
    WriteIni("Beep=1\r\n");
    std::unique_ptr<COVWindowsSettings> settings = Read(Source());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->ChangedLists(), std::vector<std::string> {"menus"});
    EXPECT_EQ(settings->Apply(), std::vector<std::string> {});
    std::vector<ov::CMenuEntry> stored;
    ASSERT_TRUE(OVStoredMenu(5, stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].m_nCommand, command);
    std::unique_ptr<COVWindowsSettings> again = Read(Source());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ChangedLists(), std::vector<std::string> {});
}

}  // namespace
