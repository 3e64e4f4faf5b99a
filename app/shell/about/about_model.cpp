/*
 * Builds the texts of the About window as plain strings from build-time macros, a credits table
 * compiled in and the versions the libraries report. The usual path starts at OVAboutFacts, whose
 * run-time versions go into OVAboutCredits and from there, as finished rows, into
 * OVAboutCreditsText. Tests can replace the facts and the home page addresses; each override sits
 * in a function-local static that is read on every call and has no lock. The remaining functions
 * depend only on their arguments, the string table, the help address or the file they are given.
 */
#include "app/shell/about/about_model.h"

#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"

#include <asio/version.hpp>
#include <curl/curl.h>
#include <glib.h>
#include <nlohmann/json_fwd.hpp>
// Oniguruma's UChar would clash with ICU's.
#define ONIG_ESCAPE_UCHAR_COLLISION
#include <oniguruma.h>
#include <openssl/crypto.h>
#include <rapidjson/rapidjson.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#ifndef OV_VERSION
#define OV_VERSION "0"
#endif
#ifndef ORVANE_BUILD_NUMBER
// An empty build number makes the version text show the version alone.
#define ORVANE_BUILD_NUMBER ""
#endif
#ifndef OV_BUILD_YEAR
#error "OV_BUILD_YEAR is fixed at configure time"
#endif
#ifndef ORVANE_HOME_URL
// Only the first macro is tested, so a build that sets ORVANE_HOME_URL must define the four
// language ones as well, or OVAboutHomeURL does not compile. They may be empty strings.
#define ORVANE_HOME_URL ""
#define ORVANE_HOME_URL_JA ""
#define ORVANE_HOME_URL_KO ""
#define ORVANE_HOME_URL_ZH_HANS ""
#define ORVANE_HOME_URL_ZH_HANT ""
#endif

// Also requires the macro to be an integer constant; a quoted year would stop the build here.
static_assert(OV_BUILD_YEAR >= 1900 && OV_BUILD_YEAR < 2200, "the build year is a year");

namespace {

// Holds plain pointers to literals so that the table can be constexpr. OVAboutCredits turns each
// into a std::string, so none of them may be null.
struct CCreditRow {
    const char* name;
    const char* key;
    const char* authors;
    const char* licence;
    const char* version;
};

// Each OV_CREDIT line of the included list becomes one row, and the order of the lines is the
// order of the credits shown.
constexpr CCreditRow kCredits[] = {
#define OV_CREDIT(name, key, authors, licence, version) {name, key, authors, licence, version},
#include "about_credits.inc"
#undef OV_CREDIT
};

// No value means the build's addresses apply. An empty map is still an override and gives no home
// page at all.
std::optional<std::map<std::string, std::string>>& HomeURLsForTests()
{
    static std::optional<std::map<std::string, std::string>> urls;
    return urls;
}

std::optional<COVAboutFacts>& FactsForTests()
{
    static std::optional<COVAboutFacts> facts;
    return facts;
}

std::string Trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Text of blanks only has no first position and gives an empty string. For " a b " the
    // positions are 1 and 3, so three characters are kept and the inner space stays.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::string OVAboutVersionText(std::string_view shortVersion, std::string_view buildVersion)
{
    std::string text(shortVersion);
    // "2.1" with build "57" gives "2.1 (57)", while build "2.1" or an empty one gives "2.1".
    if (!buildVersion.empty() && buildVersion != shortVersion)
        text += " (" + std::string(buildVersion) + ")";
    return text;
}

std::string OVAboutBuildVersionText()
{
    return OVAboutVersionText(OV_VERSION, ORVANE_BUILD_NUMBER);
}

std::string OVAboutVersionLine(std::string_view versionText)
{
    std::string line = OVResourceString(944);
    std::erase(line, '&');
    if (line.empty())
        line = "Version %s";
    // Only the first "%s" is replaced. A translated line without one is returned as it is, without
    // the version.
    if (const size_t at = line.find("%s"); at != std::string::npos)
        line.replace(at, 2, versionText);
    return line;
}

int OVAboutBuildYear()
{
    return OV_BUILD_YEAR;
}

std::string OVAboutCopyright(int buildYear)
{
    constexpr int first = 2024;
    // 2026 gives "2024–2026". For 2024 or an earlier year there is no range, only the build year
    // itself.
    const std::string years = buildYear > first ? std::to_string(first) + "\u2013" + std::to_string(buildYear)
                                                : std::to_string(buildYear);
    return OVLocalizedWith("Copyright \u00A9 %s Tarnwell. All rights reserved.", years);
}

std::map<std::string, std::string> OVAboutRuntimeVersions()
{
    std::map<std::string, std::string> versions;
    UVersionInfo icu {};
    u_getVersion(icu);
    char icuText[U_MAX_VERSION_STRING_LENGTH] {};
    u_versionToString(icu, icuText);
    versions["icu"] = icuText;
    versions["oniguruma"] = onig_version();
    versions["glib"] = std::to_string(glib_major_version) + "." + std::to_string(glib_minor_version) + "."
                     + std::to_string(glib_micro_version);
    // Without a version from the library the key is left out, and the credits then keep the
    // version from the table.
    if (const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW); curl && curl->version)
        versions["curl"] = curl->version;
    // "OpenSSL 3.0.11 19 Sep 2023": the second word.
    std::istringstream openssl(OpenSSL_version(OPENSSL_VERSION));
    std::string word;
    if (openssl >> word && openssl >> word)
        versions["openssl"] = word;
    versions["rapidjson"] = RAPIDJSON_VERSION_STRING;
    // The number packs major, minor and patch as 100000, 100 and 1: 103002 gives 1, then 1030 %
    // 1000 = 30, then 2, so "1.30.2".
    versions["asio"] = std::to_string(ASIO_VERSION / 100000) + "." + std::to_string(ASIO_VERSION / 100 % 1000) + "."
                     + std::to_string(ASIO_VERSION % 100);
    versions["nlohmann-json"] = std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." + std::to_string(NLOHMANN_JSON_VERSION_MINOR)
                              + "." + std::to_string(NLOHMANN_JSON_VERSION_PATCH);
    return versions;
}

COVAboutFacts OVAboutFacts()
{
    // The override replaces all the facts at once; nothing is mixed with this build's values.
    if (FactsForTests())
        return *FactsForTests();
    return {OVAboutBuildVersionText(), OVAboutBuildYear(), OVAboutRuntimeVersions()};
}

void OVAboutSetFactsForTests(std::optional<COVAboutFacts> facts)
{
    FactsForTests() = std::move(facts);
}

std::vector<COVCredit> OVAboutCredits(const std::map<std::string, std::string>& runtime)
{
    std::vector<COVCredit> credits;
    for (const CCreditRow& row : kCredits)
        credits.push_back({row.name, row.key, row.authors, row.licence, row.version});
    for (COVCredit& credit : credits)
        if (auto it = runtime.find(credit.key); it != runtime.end() && !it->second.empty())
            credit.version = it->second;
    return credits;
}

std::string OVAboutCreditsText(const std::vector<COVCredit>& credits)
{
    std::string text;
    for (const COVCredit& credit : credits) {
        if (!text.empty())
            text += "\n\n";
        text += credit.name;
        if (!credit.version.empty())
            text += OVLocalizedWith(" (Version %s)", credit.version);
        text += OVLocalizedWith(", by %s", credit.authors) + "; " + credit.licence + ".";
    }
    return text;
}

std::string OVOsPrettyName(const std::string& path)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // The key must stand at the very start of the line, and the first such line wins. A file
        // that cannot be opened yields no lines and so an empty name.
        if (!line.starts_with("PRETTY_NAME="))
            continue;
        std::string value = Trimmed(line.substr(12));
        // Takes off one matching pair of quotes. The size test keeps a lone quote character from
        // serving as both ends, and escapes inside the quotes stay as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string OVAboutDistribution(std::string_view prettyName, std::string_view gtkVersion, std::string_view glibVersion,
                                std::string_view backend)
{
    std::string text;
    if (!prettyName.empty())
        text = std::string(prettyName) + "\n";
    text += "GTK " + std::string(gtkVersion) + ", GLib " + std::string(glibVersion);
    if (!backend.empty())
        text += ", " + std::string(backend);
    return text;
}

std::string OVAboutHomeURL(std::string_view language)
{
    // The match is exact: "ja" has its own group, but "ja-JP" falls into the empty group of the
    // other languages.
    const std::string group = language == "ja" || language == "ko" || language == "zh-Hans" || language == "zh-Hant"
                                  ? std::string(language)
                                  : std::string();
    if (const auto& urls = HomeURLsForTests()) {
        // Follows the same rule as the build settings below: a missing or empty address falls back
        // to the general one, and without that the result is empty.
        auto it = urls->find(group);
        if (it == urls->end() || it->second.empty())
            it = urls->find("");
        return it == urls->end() ? std::string() : it->second;
    }
    const std::string own = group == "ja"        ? ORVANE_HOME_URL_JA
                          : group == "ko"        ? ORVANE_HOME_URL_KO
                          : group == "zh-Hans"   ? ORVANE_HOME_URL_ZH_HANS
                          : group == "zh-Hant"   ? ORVANE_HOME_URL_ZH_HANT
                                                 : "";
    return own.empty() ? std::string(ORVANE_HOME_URL) : own;
}

void OVAboutSetHomeURLsForTests(std::optional<std::map<std::string, std::string>> urls)
{
    HomeURLsForTests() = std::move(urls);
}

std::string OVAboutLicencesURL()
{
    return OVHelpURL("about/thirdPartyLicenses.html");
}
