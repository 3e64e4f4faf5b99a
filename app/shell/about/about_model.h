#pragma once
// What the About window shows, without the toolkit: the version text and line, the copyright
// notice with the build year fixed at configure time, the credits of the libraries the build
// links (name, authors, licence, and the version a library reports at run time where it tells
// one, else the one the build found), the distribution text (the system's PRETTY_NAME, the
// toolkit's run-time versions and the display backend) and the home page of the interface
// language group. The home page addresses are build settings (ORVANE_HOME_URL and one per
// group), empty by default: then there is no home page.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One library of the credits.
struct COVCredit {
    std::string name;
    std::string key;  ///< the name run-time versions are looked up by ("gtk", "icu" ...)
    std::string authors;
    std::string licence;
    std::string version;  ///< empty: unknown
};

/// The version text: short alone, or "short (build)" when build is non-empty and differs.
std::string OVAboutVersionText(std::string_view shortVersion, std::string_view buildVersion);
/// The version text of this build: the project's version and ORVANE_BUILD_NUMBER.
std::string OVAboutBuildVersionText();
/// The version line: string 944 with every "&" removed, or "Version %s" when it is empty, with
/// versionText in place of "%s".
std::string OVAboutVersionLine(std::string_view versionText);
/// The year the build was configured in (SOURCE_DATE_EPOCH's when it was set).
int OVAboutBuildYear();
/// The copyright notice ending with buildYear.
std::string OVAboutCopyright(int buildYear);

/// The versions the libraries of this library group report at run time, by key (ICU,
/// Oniguruma, GLib, libcurl, OpenSSL and the header-only libraries' compiled versions).
std::map<std::string, std::string> OVAboutRuntimeVersions();
/// The build's credits table with each version replaced by runtime's where it has one.
std::vector<COVCredit> OVAboutCredits(const std::map<std::string, std::string>& runtime);
/// One line per credit, joined by an empty line: "Name (Version v), by authors; licence."
/// (without " (Version v)" when the version is unknown).
std::string OVAboutCreditsText(const std::vector<COVCredit>& credits);

/// What the window shows of this build and of the libraries it runs with.
struct COVAboutFacts {
    std::string versionText;                              ///< OVAboutBuildVersionText()
    int buildYear = 0;                                    ///< OVAboutBuildYear()
    std::map<std::string, std::string> runtimeVersions;  ///< OVAboutRuntimeVersions()
};
/// This build's facts, or the fixed ones a test set (a picture of the window then stays the
/// same whatever the year and the libraries' point releases).
COVAboutFacts OVAboutFacts();
/// Replaces the facts; nothing: this build's again.
void OVAboutSetFactsForTests(std::optional<COVAboutFacts> facts);

/// PRETTY_NAME of an os-release file (quotes taken off), empty when it has none.
std::string OVOsPrettyName(const std::string& path = "/etc/os-release");
/// The distribution text: the system's name on its own line (when known), then "GTK v, GLib
/// v" and the display backend.
std::string OVAboutDistribution(std::string_view prettyName, std::string_view gtkVersion, std::string_view glibVersion,
                                std::string_view backend);

/// The home page of a string-table language's group ("ja", "ko", "zh-Hans", "zh-Hant",
/// every other language); empty without one.
std::string OVAboutHomeURL(std::string_view language);
/// Replaces the home page settings by group (keys "ja", "ko", "zh-Hans", "zh-Hant" and ""
/// for the other languages); nothing: the build settings again.
void OVAboutSetHomeURLsForTests(std::optional<std::map<std::string, std::string>> urls);
/// The licences page of the libraries on the help site in the current language, empty
/// without a help site.
std::string OVAboutLicencesURL();
