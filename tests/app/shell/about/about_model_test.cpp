#include "app/shell/about/about_model.h"

#include "../app_test_home.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(AboutModel, VersionTextAndLine)
{
    struct {
        const char* shortVersion;
        const char* build;
        const char* text;
    } cases[] = {
        {"26.1", "26.1", "26.1"}, {"26.1", "2601", "26.1 (2601)"}, {"26.1", "", "26.1"}, {"", "", ""}, {"", "7", " (7)"},
    };
    // The build goes in parentheses unless it is empty or equals the short version: "26.1" with
    // "2601" gives "26.1 (2601)". An empty short version does not suppress the build, and the
    // space before the parenthesis stays, hence " (7)".
    for (const auto& c : cases)
        EXPECT_EQ(OVAboutVersionText(c.shortVersion, c.build), c.text) << c.shortVersion << " / " << c.build;
    EXPECT_EQ(OVAboutVersionLine("26.1 (2601)"), "Version 26.1 (2601)");
    EXPECT_EQ(OVAboutVersionLine(""), "Version ");
    EXPECT_FALSE(OVAboutBuildVersionText().empty());
}

TEST(AboutModel, TheBuildYearIsANumberAndEndsTheNotice)
{
    const int year = OVAboutBuildYear();
    // The year comes from the build, so a wide range is checked and the test does not need a new
    // number every year.
    EXPECT_GE(year, 2024);
    EXPECT_LT(year, 2200);
    const std::string notice = OVAboutCopyright(year);
    EXPECT_NE(notice.find(std::to_string(year) + " Tarnwell"), std::string::npos) << notice;
    EXPECT_EQ(OVAboutCopyright(2024), "Copyright \u00A9 2024 Tarnwell. All rights reserved.");
    // The notice starts at 2024. That year stands alone, while a later one makes a range with an
    // en dash, as in 2024–2026.
    EXPECT_EQ(OVAboutCopyright(2026), "Copyright \u00A9 2024\u20132026 Tarnwell. All rights reserved.");
}

TEST(AboutModel, CreditsNameTheLinkedLibrariesWithTheirRunTimeVersions)
{
    const std::map<std::string, std::string> runtime = OVAboutRuntimeVersions();
    // The regular-expression library tells its version at run time.
    ASSERT_TRUE(runtime.count("oniguruma"));
    EXPECT_TRUE(std::regex_match(runtime.at("oniguruma"), std::regex(R"(\d+\.\d+\.\d+)"))) << runtime.at("oniguruma");
    ASSERT_TRUE(runtime.count("icu"));
    const std::vector<COVCredit> credits = OVAboutCredits(runtime);
    std::vector<std::string> names;
    for (const COVCredit& credit : credits) {
        names.push_back(credit.name);
        EXPECT_FALSE(credit.authors.empty()) << credit.name;
        EXPECT_FALSE(credit.licence.empty()) << credit.name;
        // A credit whose key has no run-time version may carry any version or none, so it is not
        // compared.
        if (runtime.count(credit.key)) {
            EXPECT_EQ(credit.version, runtime.at(credit.key)) << credit.name;
        }
    }
    for (const char* name : {"ICU", "Oniguruma", "uchardet", "RapidJSON", "Hunspell", "GTK", "GLib", "libcurl"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // The fields are name, key, authors, licence and version. An empty version drops its whole
    // parenthesis, and a blank line separates the entries with nothing after the last.
    const std::vector<COVCredit> two = {{"A", "a", "Ann", "MIT licence", "1.2.3"}, {"B", "b", "Bob", "BSD licence", ""}};
    EXPECT_EQ(OVAboutCreditsText(two), "A (Version 1.2.3), by Ann; MIT licence.\n\nB, by Bob; BSD licence.");
    // A version the run time gives replaces the one the build found.
    const std::vector<COVCredit> replaced = OVAboutCredits({{"gtk", "9.9.9"}});
    for (const COVCredit& credit : replaced)
        if (credit.key == "gtk") {
            EXPECT_EQ(credit.version, "9.9.9");
        }
}

TEST(AboutModel, DistributionText)
{
    CAppTestHome home;
    const std::filesystem::path file = home.Root() / "os-release";
    struct {
        const char* content;
        const char* pretty;
    } cases[] = {
        {"NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Plain'\n", "Plain"},
        {"PRETTY_NAME=Bare words\n", "Bare words"},
        {"NAME=none\n", ""},
    };
    // Matching double or single quotes are removed, and an unquoted value runs to the end of its
    // line, spaces included. Each round overwrites the same file.
    for (const auto& c : cases) {
        CAppTestHome::Write(file, c.content);
        EXPECT_EQ(OVOsPrettyName(file.string()), c.pretty) << c.content;
    }
    // A missing file gives the same empty name as a file without the key.
    EXPECT_EQ(OVOsPrettyName((home.Root() / "missing").string()), "");
    EXPECT_EQ(OVAboutDistribution("Debian", "4.8.3", "2.74.6", "X11"), "Debian\nGTK 4.8.3, GLib 2.74.6, X11");
    // An empty distribution takes its line break with it, and an empty last part takes its comma.
    EXPECT_EQ(OVAboutDistribution("", "4.8.3", "2.74.6", ""), "GTK 4.8.3, GLib 2.74.6");
}

TEST(AboutModel, HomePageByLanguageGroupAndTheLicencesPage)
{
    // The build's settings are empty: no home page.
    EXPECT_EQ(OVAboutHomeURL("en-US"), "");
    // The empty key is the fallback. "zh-Hans" gets it too, because sharing "zh" with "zh-Hant" is
    // not enough for a match.
    OVAboutSetHomeURLsForTests(std::map<std::string, std::string> {
        {"", "https://home.example/"}, {"ja", "https://home.example/ja/"}, {"zh-Hant", "https://home.example/tw/"}});
    struct {
        const char* language;
        const char* url;
    } homes[] = {{"ja", "https://home.example/ja/"}, {"zh-Hant", "https://home.example/tw/"},
                 {"ko", "https://home.example/"},     {"de", "https://home.example/"},
                 {"zh-Hans", "https://home.example/"}, {"", "https://home.example/"}};
    for (const auto& h : homes)
        EXPECT_EQ(OVAboutHomeURL(h.language), h.url) << h.language;
    OVAboutSetHomeURLsForTests(std::nullopt);

    EXPECT_EQ(OVAboutLicencesURL(), "");  // no help site
    OVHelpSetBaseForTests("https://help.example");
    struct {
        const char* language;
        const char* url;
    } licences[] = {{"zh-Hant", "https://help.example/zh-tw/about/thirdPartyLicenses.html"},
                    {"de", "https://help.example/en/about/thirdPartyLicenses.html"},
                    {"ja", "https://help.example/ja/about/thirdPartyLicenses.html"}};
    for (const auto& l : licences) {
        // The address follows the current string language, not an argument. "zh-Hant" maps to the
        // folder "zh-tw", and "de" falls back to "en".
        OVSetStringLanguage(l.language, nullptr);
        EXPECT_EQ(OVAboutLicencesURL(), l.url) << l.language;
    }
    OVSetStringLanguage(nullptr, nullptr);
    OVHelpSetBaseForTests(std::nullopt);
}

}  // namespace
