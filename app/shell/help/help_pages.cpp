/*
 * Turns a dialog's resource name into a help page path, joins that path to a base address and a
 * language folder, and opens the result. A name goes through OVHelpPageFor or OVHelpPageOfDialog
 * to a relative path, OVHelpURL makes the full address, and OVHelpOpenURL hands it to the opener
 * or the web bar. When the base fails the check in OVHelpAvailable, OVHelpURL returns an empty
 * string and OVHelpOpenPage does nothing. The two overrides set for tests live in function
 * statics, which later calls read until they are changed again.
 */
#include "app/shell/help/help_pages.h"

#include "app/shell/help/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#ifndef ORVANE_HELP_BASE
// The guard lets a build supply the base as a quoted string on the compiler's command line; this
// value applies only without one.
#define ORVANE_HELP_BASE ""
#endif

namespace {

/// Dialogs whose page is "dlg/", the name without "IDD_" in lower case, "/index.html".
constexpr std::array<std::string_view, 37> kDialogFolders = {
    "IDD_ADVANCED_FILTER", "IDD_ADVANCED_OPEN", "IDD_AUTO_FILL", "IDD_BATCH_OPTIONS", "IDD_CLEAR_HISTORY",
    "IDD_COMBINE_COLUMNS", "IDD_COMBINE_LINES", "IDD_CONVERT", "IDD_CUSTOMIZE_START", "IDD_DELETE_DUPLICATE_ADVANCED",
    "IDD_DETECT_RESULT", "IDD_EXTRACT_COLUMNS", "IDD_EXTRACT_FREQUENT", "IDD_EXTRACT_OPTIONS", "IDD_FILE_ASSOCIATE",
    "IDD_FILTER_EXTRACT_OPTIONS", "IDD_FILTER_PROPSHEET", "IDD_FIND", "IDD_FUZZY_OPTIONS", "IDD_IMPORT_EXPORT",
    "IDD_JOIN_CSV", "IDD_JUMP", "IDD_MACRO_TEMP_OPTIONS", "IDD_MOVE_COLUMN", "IDD_NEW_PROMPT",
    "IDD_NUMBER_RANGE", "IDD_PIVOT_TABLE", "IDD_REPEAT_COUNT", "IDD_REPLACE", "IDD_SAVE_ALL_AS",
    "IDD_SORT_COLUMNS", "IDD_SORT_MULTI", "IDD_SPLIT_COLUMN", "IDD_TABLE", "IDD_TOOLS",
    "IDD_UNDO_HISTORY", "IDD_UNPIVOT"};

/// Customize pages whose page is "dlg/customize/", the name without "IDD_CUSTOMIZE_" in lower
/// case, "/index.html".
constexpr std::array<std::string_view, 41> kCustomizeFolders = {
    "IDD_CUSTOMIZE_ACTIVE_STRING", "IDD_CUSTOMIZE_ADVANCED", "IDD_CUSTOMIZE_AI", "IDD_CUSTOMIZE_AI_LIST",
    "IDD_CUSTOMIZE_CLIPBOARD", "IDD_CUSTOMIZE_CSV", "IDD_CUSTOMIZE_CSV_OPTIONS", "IDD_CUSTOMIZE_EDIT",
    "IDD_CUSTOMIZE_ENCODINGS", "IDD_CUSTOMIZE_FAST_VIEW", "IDD_CUSTOMIZE_FAVORITES", "IDD_CUSTOMIZE_FILE",
    "IDD_CUSTOMIZE_FORMAT", "IDD_CUSTOMIZE_HELP", "IDD_CUSTOMIZE_HISTORY", "IDD_CUSTOMIZE_LANG",
    "IDD_CUSTOMIZE_LAYOUTS", "IDD_CUSTOMIZE_MARKDOWN", "IDD_CUSTOMIZE_MARKERS", "IDD_CUSTOMIZE_MARKS",
    "IDD_CUSTOMIZE_MENUS", "IDD_CUSTOMIZE_MOUSE", "IDD_CUSTOMIZE_NOTIFICATIONS", "IDD_CUSTOMIZE_OPTIMIZATION",
    "IDD_CUSTOMIZE_OUTLINE", "IDD_CUSTOMIZE_SEARCH", "IDD_CUSTOMIZE_SHORTCUT", "IDD_CUSTOMIZE_SNIPPETS",
    "IDD_CUSTOMIZE_SORT", "IDD_CUSTOMIZE_STATUS", "IDD_CUSTOMIZE_SYNC", "IDD_CUSTOMIZE_TAB",
    "IDD_CUSTOMIZE_TOOLBAR_BUTTONS", "IDD_CUSTOMIZE_TOOLBAR_OPTIONS", "IDD_CUSTOMIZE_UPDATE", "IDD_CUSTOMIZE_URI_SCHEMES",
    "IDD_CUSTOMIZE_VALIDATION", "IDD_CUSTOMIZE_VIEW", "IDD_CUSTOMIZE_WEB", "IDD_CUSTOMIZE_WINDOW",
    "IDD_CUSTOMIZE_WORKSPACE"};

/// The dialogs whose page follows neither rule.
constexpr std::array<std::pair<std::string_view, std::string_view>, 64> kOtherPages = {{
    {"IDD_ABOUTBOX", "dlg/about/index.html"},
    {"IDD_ASSOCIATE_PROP", "dlg/file_associate/properties/index.html"},
    {"IDD_ASSOCIATION", "dlg/configuration_associations/index.html"},
    {"IDD_AUTO_SAVE_PAGE", "dlg/properties/autosave/index.html"},
    {"IDD_BACKUP_PAGE", "dlg/properties/backup/index.html"},
    {"IDD_CHAR_RANGE", "dlg/properties/char_check/char_range/index.html"},
    {"IDD_COMBINE_PROGRESS", "dlg/combine_files/combine_pros.html"},
    {"IDD_COMBINE_SAVE", "dlg/combine_files/combine_save.html"},
    {"IDD_COMBINE_WIZ_DEST", "dlg/combine_files/combine_wiz_dest.html"},
    {"IDD_COMBINE_WIZ_SRC", "dlg/combine_files/combine_wiz_src.html"},
    {"IDD_COMMENT_PAGE", "dlg/properties/highlight2/index.html"},
    {"IDD_CONFIG", "dlg/configurations/index.html"},
    {"IDD_CONFIG_PROP_AI_ASSIST", "dlg/properties/ai_assist/index.html"},
    {"IDD_CONFIG_PROP_CHAR_CHECK", "dlg/properties/char_check/index.html"},
    {"IDD_CONFIG_PROP_LANGUAGE_SERVER", "dlg/properties/language_server/index.html"},
    {"IDD_CONFIG_PROP_OUTLINE", "dlg/properties/outline/index.html"},
    {"IDD_CONFIG_PROP_VALIDATION", "dlg/properties/validation/index.html"},
    {"IDD_CUSTOMIZE_RENDERING", "dlg/customize/text_rendering/index.html"},
    {"IDD_CUSTOMIZE_TRAY", "dlg/tray/index.html"},
    {"IDD_FACE_WRAP", "dlg/properties/no_wrap/index.html"},
    {"IDD_FILE_PAGE", "dlg/properties/file/index.html"},
    {"IDD_FIND_ADVANCED", "dlg/advanced/index.html"},
    {"IDD_FONT", "dlg/properties/font/index.html"},
    {"IDD_GREP", "dlg/find_in_files/index.html"},
    {"IDD_GREP_ADVANCED", "dlg/advanced/index.html"},
    {"IDD_HILITE_PAGE", "dlg/properties/highlight1/index.html"},
    {"IDD_IMPORT_EXPORT_1", "dlg/import_export/index.html"},
    {"IDD_IMPORT_EXPORT_2", "dlg/import_export/index.html"},
    {"IDD_IMPORT_EXPORT_3", "dlg/import_export/index.html"},
    {"IDD_INDENT", "dlg/properties/general/indent/index.html"},
    {"IDD_INSERT_CONTROL", "dlg/insert_special/index.html"},
    {"IDD_JOIN_CONDITION", "dlg/sort_multi/index.html"},
    {"IDD_KEYBOARD", "dlg/properties/keyboard/index.html"},
    {"IDD_KINSOKU", "dlg/properties/wrap/index.html"},
    {"IDD_LINK_PAGE", "dlg/properties/link/index.html"},
    {"IDD_LOCATION", "dlg/select_location/index.html"},
    {"IDD_MACROS_MYMACROS", "dlg/macro_customize/my_macros/index.html"},
    {"IDD_MACROS_OPTIONS", "dlg/macro_customize/options/index.html"},
    {"IDD_MANAGE_COLUMNS", "dlg/extract_columns/index.html"},
    {"IDD_MARGIN", "dlg/properties/general/index.html"},
    {"IDD_MENU_PROP", "dlg/customize/menus/properties/index.html"},
    {"IDD_NEW_CONFIG", "dlg/configurations/new_config/index.html"},
    {"IDD_NEW_DETAILS", "dlg/properties/file/new_details/index.html"},
    {"IDD_NUMBERING", "dlg/insert_numbering/index.html"},
    {"IDD_PLUG_IN", "dlg/plugins/index.html"},
    {"IDD_PRINT_PAGE", "dlg/properties/print/index.html"},
    {"IDD_REPLACE_FILES", "dlg/replace_in_files/index.html"},
    {"IDD_RESET", "dlg/properties/reset/index.html"},
    {"IDD_SAVE_DETAILS", "dlg/properties/file/save_details/index.html"},
    {"IDD_SCROLL_PAGE", "dlg/properties/scroll/index.html"},
    {"IDD_SELECT_EVENTS", "dlg/macro_customize/my_macros/select_events/index.html"},
    {"IDD_SHOW_MARK_PAGE", "dlg/properties/marks/index.html"},
    {"IDD_SHOW_PAGE", "dlg/properties/display/index.html"},
    {"IDD_SORT_SEL", "dlg/split_column/index.html"},
    {"IDD_SPELL_PAGE", "dlg/properties/spell/index.html"},
    {"IDD_SPLIT_FILES", "dlg/split_to_files/split_files.html"},
    {"IDD_SPLIT_HEADER", "dlg/split_to_files/split_header.html"},
    {"IDD_SPLIT_HOW", "dlg/split_to_files/split_how.html"},
    {"IDD_SPLIT_PROGRESS", "dlg/split_to_files/split_progress.html"},
    {"IDD_SPLIT_SAVE", "dlg/split_to_files/split_save.html"},
    {"IDD_START", "dlg/customize_start/index.html"},
    {"IDD_STR_CHAR_RANGE", "dlg/fuzzy_options/str_char_range/index.html"},
    {"IDD_TOOLBAR_BUTTON_PROP", "dlg/customize/toolbar_buttons/properties/index.html"},
    {"IDD_TOOL_PROP", "dlg/tools/properties/index.html"},
}};

// Used on the table names, which are plain ASCII, so the length stays the same and the result can
// serve as a folder name.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// Returns a reference, so one accessor serves both the setter and the reader. The function starts
// empty, which means that no override is set.
std::function<void(const std::string&)>& Opener()
{
    static std::function<void(const std::string&)> opener;
    return opener;
}

// Holding no value differs from holding an empty string: an empty string still replaces the
// compiled base.
std::optional<std::string>& BaseForTests()
{
    static std::optional<std::string> base;
    return base;
}

}  // namespace

// Tries the three tables in turn, matching whole names with regard to case. A name in none of them
// gives nullopt, and the caller picks the fallback.
std::optional<std::string> OVHelpPageOfDialog(std::string_view name)
{
    // The offset 4 drops "IDD_", so "IDD_AUTO_FILL" gives "dlg/auto_fill/index.html". Each entry
    // needs that prefix, and the declared array size must equal the number of names: a spare slot
    // would be an empty view that matches an empty name, and substr(4) would then throw.
    if (std::ranges::find(kDialogFolders, name) != kDialogFolders.end())
        return "dlg/" + Lower(name.substr(4)) + "/index.html";
    // The offset 14 is the length of "IDD_CUSTOMIZE_", so "IDD_CUSTOMIZE_AI_LIST" gives
    // "dlg/customize/ai_list/index.html". The prefix alone does not decide the rule:
    // "IDD_CUSTOMIZE_START" sits in the first table and gives "dlg/customize_start/index.html".
    if (std::ranges::find(kCustomizeFolders, name) != kCustomizeFolders.end())
        return "dlg/customize/" + Lower(name.substr(14)) + "/index.html";
    for (const auto& [dialog, page] : kOtherPages)
        if (dialog == name)
            return std::string(page);
    return std::nullopt;
}

// Counts dialog names, here 37 + 41 + 64 = 142, not distinct pages: several names share one, as
// the three numbered import and export entries do.
size_t OVHelpPageCount()
{
    return kDialogFolders.size() + kCustomizeFolders.size() + kOtherPages.size();
}

// The match is exact, so "ja" keeps its own folder while a longer tag such as "ja-JP" falls to
// "en", as does an empty language.
std::string OVHelpLanguageSegment(std::string_view language)
{
    if (language == "ja" || language == "ko")
        return std::string(language);
    if (language == "zh-Hans")
        return "zh-cn";
    if (language == "zh-Hant")
        return "zh-tw";
    return "en";
}

// Read afresh on each call, so an override takes effect at once.
std::string OVHelpBase()
{
    return BaseForTests().value_or(ORVANE_HELP_BASE);
}

bool OVHelpAvailable()
{
    // Only an absolute web address with a host is a help site: "/" or "help" would form bare
    // paths, and another scheme would hand the page to an unknown program.
    const std::string base = OVHelpBase();
    // An empty base means that there is no help site, and it needs no parsing.
    if (base.empty())
        return false;
    GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    // Both strings belong to uri, so they are tested before the unref below; only the bool
    // outlives it.
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    // The scheme is compared without regard to case. The host can be null or, as in an address
    // with nothing after the two slashes, empty, and both are refused.
    const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host && *host;
    g_uri_unref(uri);
    return web;
}

// The page must be relative with no leading slash, as the tables give it, because one is put in
// front of it here. It is appended as given, without escaping.
std::string OVHelpURL(std::string_view page)
{
    if (!OVHelpAvailable())
        return {};
    std::string base = OVHelpBase();
    // Drops every trailing slash so that the join has exactly one: a base ending in "help//" with
    // "zh-Hans" and "index.html" ends in "help/zh-cn/index.html".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // A null language becomes an empty one, since building a string_view from null is undefined;
    // the folder is then "en".
    const char* language = OVStringLanguage();
    return base + "/" + OVHelpLanguageSegment(language ? language : "") + "/" + std::string(page);
}

void OVHelpOpenPage(std::string_view page)
{
    const std::string url = OVHelpURL(page);
    if (!url.empty())
        OVHelpOpenURL(url);
}

void OVHelpOpenURL(const std::string& url)
{
    if (url.empty())
        return;
    // An opener that is set takes the address instead of the web bar, never in addition to it.
    if (const auto& opener = Opener()) {
        // The call runs on a copy, so an opener that replaces or clears the stored one while
        // running does not destroy the function being executed.
        const auto copy = opener;
        copy(url);
        return;
    }
    OVWebBarOpenHelp(url);
}

// Gives the index page both when there is no name and when the name is in no table, so the result
// is never empty. It is still a relative path, for OVHelpURL or OVHelpOpenPage to complete.
std::string OVHelpPageFor(const std::optional<std::string>& templateName)
{
    if (templateName)
        if (std::optional<std::string> page = OVHelpPageOfDialog(*templateName))
            return *page;
    return "index.html";
}

// Passing an empty function brings back the web bar.
void OVHelpSetOpenerForTests(std::function<void(const std::string&)> opener)
{
    Opener() = std::move(opener);
}

// Passing nullopt brings back the compiled base. The value given goes through the same check in
// OVHelpAvailable, so a base without a web scheme and host turns help off.
void OVHelpSetBaseForTests(std::optional<std::string> base)
{
    BaseForTests() = std::move(base);
}
