// Every message number the core or the application asks has its English text: the sources
// are walked for every call of the prompt's message hooks and of the string-table lookups,
// each number passed is resolved (a literal, or a named constant of the tree), and the
// strings file of the application (or the core's built-in texts) must hold it. A number
// passed through a variable is allowed only at the call sites listed below, with the
// numbers they carry. Then the lossy-save question as the user meets it.

#include "app/documents/document_record.h"
#include "app/shell/strings.h"
#include "core/document/read/read_loss.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/doc_string.h"
#include "core/settings/string_table.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SourceRoot = fs::path(OV_TEST_DATA_DIR).parent_path().parent_path();

// The calls that take a message number as their first argument.
const char* const Hooks[] = {"ShowMessageId", "MessageId", "MessageIdText", "WarningId", "WarningIdRunning",
                             "LoadDocString", "OVResourceString", "StringById", "LoadStatusString",
                             "FormatStatusStringId"};

// A call site that passes a number through a variable: the file, the argument, and the
// numbers it carries (the named constants of the file starting with prefix, and ids). A
// forwarder (the hook's own implementation) carries what its callers pass.
struct CPassThrough {
    const char* file;
    const char* argument;
    const char* prefix;  // the file's constants "prefix… = N", or null
    std::vector<uint32_t> ids;
    bool forwards = false;
};
const CPassThrough PassThroughs[] = {
    {"core/document/csv/one_cell.cpp", "code", nullptr, {406, 505, 506, 507, 508, 509, 510}},
    {"core/view/basic_view_status.cpp", "id", "Str", {}},
    {"core/view/basic_view_status.cpp", "entry", "Str", {}},
    {"core/runtime/host/csv_modes.cpp", "id", nullptr, {}, true},  // each has its English beside it
    {"core/runtime/host/doc_string.cpp", "id", nullptr, {}, true},
    {"app/documents/document_record.cpp", "id", nullptr, {}, true},
    {"app/settings/reset_all.cpp", "id", nullptr, {974, 332}},
    {"core/document/grep/grep_failure.cpp", "id", nullptr, {438, 439, 440, 441, 804, 805, 806, 807, 808, 845, 876, 1097, 1180}},
    // The progress window's own texts (an operation's title id is its owner's).
    {"app/dialogs/progress/gtk/progress_window.cpp", "id", nullptr, {170, 609, 349, 343, 701, 202, 670}},
    {"app/commands/menu/menu_lists.cpp", "id", nullptr, {629, 630, 631, 632, 633, 634, 635}},
    {"app/settings/status_items.cpp", "TitleIds", nullptr,
     {183, 184, 185, 186, 187, 188, 226, 551, 228, 288, 289, 978, 339, 340, 341, 369, 433, 879, 945, 1168, 1402}},
    // Layout items and list categories: each number with its English fallback beside it.
    {"app/commands/layouts/layouts.cpp", "id", nullptr, {}, true},
    {"app/commands/keyboard/catalogue.cpp", "id", nullptr, {}, true},
    // A command's string by its number (the command table's, whose strings its own test checks).
    {"app/commands/keyboard/catalogue.cpp", "row", nullptr, {}, true},
    // The converter bar's titles: each with its English fallback beside it.
    {"app/csv/gtk/csv_converter_bar.cpp", "id", nullptr, {}, true},
    // The find option sheets' titles, each with its English fallback beside it, and the fuzzy
    // sheet's option rows.
    {"app/find/fuzzy_options.cpp", "entry", nullptr, {378, 380, 377, 1192, 1193, 1194}, true},
    {"app/find/str_char_range_dialog.cpp", "entry", nullptr, {}, true},
    {"app/find/extract_options.cpp", "entry", nullptr, {}, true},
    {"app/find/advanced_filter.cpp", "number", nullptr, {}, true},
    {"app/find/gtk/advanced_filter.cpp", "number", nullptr, {}, true},
    {"app/find/gtk/batch_list.cpp", "number", nullptr, {}, true},
    {"app/find/batch_list_model.cpp", "number", nullptr, {}, true},
    // The Find panel's messages and questions, each with its English fallback beside it.
    {"app/find/find_panel.cpp", "number", nullptr, {}, true},
    {"app/find/gtk/find_panel.cpp", "number", nullptr, {}, true},
    {"app/find/grep_panel_model.cpp", "number", nullptr, {}, true},
    {"app/find/gtk/grep_panel.cpp", "number", nullptr, {}, true},
    {"app/find/grep_run.cpp", "number", nullptr, {}, true},
    {"app/find/batch_commands.cpp", "number", nullptr, {}, true},
    // The column dialogs' list titles, each with its English fallback beside it (and the
    // Join dialog's document title and join kinds, 390 and 860 to 870, and the pivot,
    // unpivot, numbering and auto fill dialogs' titles).
    {"app/csv/detail/dialog_parts.cpp", "entry", nullptr,
     {370, 391, 846, 871, 872, 390, 860, 861, 862, 863, 864, 865, 866, 867, 868, 869, 870, 174, 831, 832, 833, 857, 929,
      1032, 1033, 1034, 1035, 1036, 1037},
     true},
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct CSource {
    std::string path;  // relative to the root
    std::string text;
};

std::vector<CSource> Sources()
{
    std::vector<CSource> sources;
    for (const char* top : {"core", "app"})
        for (const auto& entry : fs::recursive_directory_iterator(SourceRoot / top)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".inc"))
                sources.push_back({fs::relative(entry.path(), SourceRoot).string(), ReadText(entry.path())});
        }
    return sources;
}

// The value of a named number: "NAME = N" (a constant or an enumerator) anywhere in the tree.
std::optional<uint32_t> ValueOf(const std::vector<CSource>& sources, const std::string& name)
{
    const std::regex definition("\\b" + name + "\\s*=\\s*(\\d+)\\s*[;,]");
    for (const CSource& source : sources) {
        std::smatch match;
        if (source.text.find(name) != std::string::npos && std::regex_search(source.text, match, definition))
            return uint32_t(std::stoul(match[1]));
    }
    return std::nullopt;
}

// Whether the text names one of the hooks at all (most files do not: the walk skips them).
bool NamesAHook(const std::string& text)
{
    for (const char* hook : Hooks)
        if (text.find(std::string(hook) + "(") != std::string::npos)
            return true;
    return false;
}

struct CAsked {
    std::string where;
    uint32_t id;
};

std::vector<CAsked> AskedNumbers(std::vector<std::string>& unresolved)
{
    const std::vector<CSource> sources = Sources();
    std::vector<CAsked> asked;
    std::string names;
    for (const char* hook : Hooks)
        names += std::string(names.empty() ? "" : "|") + hook;
    // A call: the hook's name not preceded by "::" (a definition) and its first argument.
    const std::regex call("(^|[^:\\w])(" + names + ")\\(\\s*([A-Za-z_][\\w.]*|\\d+)");
    const std::set<std::string> types = {"uint32_t", "unsigned", "int", "int32_t", "const"};
    for (const CSource& source : sources) {
        if (!NamesAHook(source.text))
            continue;
        for (auto it = std::sregex_iterator(source.text.begin(), source.text.end(), call);
             it != std::sregex_iterator(); ++it) {
            const std::string argument = (*it)[3];
            const size_t line = size_t(std::count(source.text.begin(), source.text.begin() + it->position(), '\n')) + 1;
            const std::string where = source.path + ":" + std::to_string(line);
            if (types.count(argument))
                continue;  // a declaration
            if (std::isdigit(static_cast<unsigned char>(argument[0]))) {
                asked.push_back({where, uint32_t(std::stoul(argument))});
                continue;
            }
            const CPassThrough* pass = nullptr;
            for (const CPassThrough& p : PassThroughs)
                if (source.path == p.file && argument == p.argument)
                    pass = &p;
            if (pass) {
                for (uint32_t id : pass->ids)
                    asked.push_back({where + " (" + argument + ")", id});
                if (pass->prefix) {
                    const std::regex constant("\\b" + std::string(pass->prefix) + "\\w*\\s*=\\s*(\\d+)\\s*[;,]");
                    for (auto c = std::sregex_iterator(source.text.begin(), source.text.end(), constant);
                         c != std::sregex_iterator(); ++c)
                        asked.push_back({where + " (" + argument + ")", uint32_t(std::stoul((*c)[1]))});
                }
                continue;
            }
            // A named constant (capitalised); a variable must be listed above.
            const std::optional<uint32_t> value = std::isupper(static_cast<unsigned char>(argument[0]))
                                                      ? ValueOf(sources, argument)
                                                      : std::nullopt;
            if (value) {
                asked.push_back({where + " (" + argument + ")", *value});
                continue;
            }
            unresolved.push_back(where + ": " + std::string((*it)[2]) + "(" + argument + ")");
        }
    }
    return asked;
}

TEST(MessageTexts, EveryNumberTheProgramAsksHasItsEnglishText)
{
    ov::CStringTable table;
    ASSERT_TRUE(table.Load(Utf8ToU16((SourceRoot / "resources" / "strings.json").string()).c_str(), "en-US"));
    std::vector<std::string> unresolved;
    const std::vector<CAsked> asked = AskedNumbers(unresolved);
    EXPECT_TRUE(unresolved.empty()) << "numbers passed through a variable at a call site not listed:\n"
                                    << ::testing::PrintToString(unresolved);
    std::set<uint32_t> seen;
    for (const CAsked& a : asked) {
        seen.insert(a.id);
        const auto it = table.m_mapNumbered.find(a.id);
        const bool text = (it != table.m_mapNumbered.end() && !it->second.empty()) || BuiltinDocString(a.id);
        EXPECT_TRUE(text) << a.where << " asks message " << a.id << ", which has no English text";
    }
    // The walk finds the questions it must: the lossy save, the odd-size UTF-16 file, the
    // read cut short, the cell warnings and the launch time.
    for (uint32_t id : {MessageSaveAfterLossyLoad, 772u, 1348u, 406u, 510u, 874u, 636u})
        EXPECT_TRUE(seen.count(id)) << id;
}

// The question before a save over a file whose text is not its bytes names the file and
// the causes the read found, and only those; the detail says what Save Anyway writes for
// them and offers reopening in another encoding only where it keeps the bytes (bytes the
// encoding could not read); Save in another encoding, Save anyway and Cancel, Cancel the
// default (closing the alert answers it).
TEST(MessageTexts, TheLossySaveQuestionSaysWhatItReplaces)
{
    CAppTestHome home;
    ov::CStringTable table;
    ASSERT_TRUE(table.Load(Utf8ToU16((SourceRoot / "resources" / "strings.json").string()).c_str(), "en-US"));
    std::swap(ov::GetStringTable(), table);
    struct CCase {
        uint8_t causes;
        const char* found;   // in the message
        const char* writes;  // in the detail
    };
    const CCase cases[] = {
        {ReadLossBadBytes, "replacement character", "a replacement character for each byte"},
        {ReadLossNul, "a NUL byte shows as a space", "a space for each NUL byte"},
        {ReadLossOtherOrderMark, "the other byte order", "the encoding\u2019s own byte order mark"},
        {ReadLossOddLastByte, "the odd last byte of a UTF-16 file is left out", "without its odd last byte"},
        {ReadLossRewritten, "written in its encoding with other bytes than the file\u2019s",
         "those characters in the encoding\u2019s own bytes"},
    };
    const auto ask = [](uint8_t causes, COVAlert& shown) {
        OVSetAlertRunner([&shown](const COVAlert& alert) {
            shown = alert;
            return OVAlertDefaultAnswer(alert.buttons);
        });
        CAlertPrompt prompt;
        const int answer = prompt.AskSaveOverChangedBytes(u"/home/u/sjis.txt", causes);
        OVSetAlertRunner(nullptr);
        return answer;
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(int(c.causes));
        COVAlert shown;
        EXPECT_EQ(ask(c.causes, shown), 2) << "Cancel is the default";
        EXPECT_NE(shown.message.find("/home/u/sjis.txt"), std::string::npos) << shown.message;
        EXPECT_EQ(shown.message.find("%s"), std::string::npos) << shown.message;
        EXPECT_NE(shown.message.find("in place of those bytes"), std::string::npos) << shown.message;
        for (const CCase& other : cases) {
            EXPECT_EQ(shown.message.find(other.found) != std::string::npos, other.causes == c.causes)
                << other.found << " in " << shown.message;
            EXPECT_EQ(shown.detail.find(other.writes) != std::string::npos, other.causes == c.causes)
                << other.writes << " in " << shown.detail;
        }
        EXPECT_NE(shown.detail.find("Save Anyway writes"), std::string::npos) << shown.detail;
        // Reopening keeps the bytes only of a file read in the wrong encoding.
        EXPECT_EQ(shown.detail.find("reopen") != std::string::npos, c.causes == ReadLossBadBytes) << shown.detail;
        EXPECT_EQ(shown.buttons, 3u);
        EXPECT_EQ(shown.style, 0x30u);
        EXPECT_EQ(shown.yesLabel, "Save &Anyway");
        EXPECT_EQ(shown.noLabel, "Save in Another &Encoding\u2026");
    }
    // Causes found together are all named.
    COVAlert shown;
    ask(ReadLossBadBytes | ReadLossOddLastByte, shown);
    for (const CCase* c : {&cases[0], &cases[3]}) {
        EXPECT_NE(shown.message.find(c->found), std::string::npos) << shown.message;
        EXPECT_NE(shown.detail.find(c->writes), std::string::npos) << shown.detail;
    }
    EXPECT_NE(shown.detail.find("reopen"), std::string::npos) << shown.detail;
    std::swap(ov::GetStringTable(), table);
}

}  // namespace
