// The build step that joins the dialog resources: the layout of its output, and every
// malformed source refused with its file, and nothing written.

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary directory of its own, where Tree writes the sources, Join runs
// the tool as a separate process and Read fetches its output.
class DialogsJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. m_root is
        // set only after it has succeeded.
        std::string pattern = (fs::temp_directory_path() / "ov-join-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a directory that can't be removed
        // fails no test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    /// Writes the files (paths relative to the source tree) of a tree.
    fs::path Tree(const std::map<std::string, std::string>& files)
    {
        // The counter gives each call a new directory, so files of an earlier tree can't slip into
        // a later one.
        const fs::path tree = m_root / ("tree" + std::to_string(++m_trees));
        for (const auto& [name, text] : files) {
            fs::create_directories((tree / name).parent_path());
            // The temporary stream is closed at the end of this statement, so the text is written
            // before the tool starts.
            std::ofstream(tree / name) << text;
        }
        // This matters for an empty map, where the loop creates nothing and the tool would
        // otherwise get a path that doesn't exist.
        fs::create_directories(tree);
        return tree;
    }

    /// Runs the tool on tree into out; its status, and its standard error in said.
    int Join(const fs::path& tree, const fs::path& out, std::string& said)
    {
        const fs::path errors = m_root / "stderr.txt";
        // The single quotes keep the shell from splitting paths at spaces. The redirection
        // overwrites stderr.txt on each run, so said holds the messages of this run alone.
        const std::string command = std::string("'") + OV_DIALOGS_JOIN + "' '" + tree.string() + "' '" + out.string() + "' 2>'" +
                                    errors.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        said = text.str();
        // system() returns a wait status, from which an exit code can be read only if the process
        // ended normally. Otherwise the result is -1, which matches neither the 0 nor the 1 that
        // the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads in binary so that comparisons are byte for byte. A file that can't be opened yields an
    // empty string, so callers must also check the content.
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_root;
    int m_trees = 0;
};

// A valid tree with each sort of source: templates in two languages, menus, plug-in strings and
// the tables shared by all languages. It also holds legal edge cases: two labels without an
// identifier, which are no duplicates, and a German template whose controls array is empty.
const std::map<std::string, std::string> GoodTree = {
    {"en-US/IDD_JUMP.json", R"({"size": [100, 40], "caption": "&Jump",
        "controls": [{"t": "edit", "id": "IDC_LINE", "r": [1, 2, 3, 4], "f": ["right"]},
                     {"t": "button", "s": "OK", "id": "IDOK", "r": [5, 6, 7, 8]}, {"t": "label", "s": "a"}, {"t": "label", "s": "b"}]})"},
    {"en-US/_menus.json", R"({"IDR_POPUP": [["&Copy", "ID_COPY"], 0, ["Sub", [["x", 1203]]]]})"},
    {"en-US/_plugInStrings.json", R"({"Explorer": {"Title": "Explorer"}})"},
    {"de-DE/IDD_JUMP.json", R"({"caption": "&Springen", "controls": []})"},
    {"_toolbarImages.json", R"({"ID_COPY": 2})"},
    {"_resize.json", R"({"IDD_JUMP": [["IDC_LINE", 4, 0]]})"},
    {"_resizeHorizontal.json", R"(["IDD_JUMP"])"},
};

TEST_F(DialogsJoinTest, WritesOneSortedFilePerLanguageAndTheEnglishFallback)
{
    const fs::path tree = Tree(GoodTree), out = m_root / "out";
    std::string said;
    ASSERT_EQ(Join(tree, out, said), 0) << said;
    const std::string english = Read(out / "dialogs-en-US.json");
    // The fallback is the English file byte for byte. Two missing files would also compare equal
    // here, but then the text is empty and the IsObject check below stops the test.
    EXPECT_EQ(Read(out / "dialogs.json"), english);
    rapidjson::Document document;
    document.Parse(english.c_str());
    ASSERT_TRUE(document.IsObject());
    EXPECT_TRUE(document["en-US"]["IDD_JUMP"]["controls"].IsArray());
    // Three entries: the command, the separator 0 and the submenu, which counts once whatever it
    // contains.
    EXPECT_EQ(document["en-US"]["$menus"]["IDR_POPUP"].Size(), 3u);
    EXPECT_STREQ(document["en-US"]["$plugInStrings"]["Explorer"]["Title"].GetString(), "Explorer");
    // Tables from the top of the tree sit beside the language section, not inside it, and their
    // leading underscore becomes a dollar sign.
    EXPECT_EQ(document["$toolbarImages"]["ID_COPY"].GetInt(), 2);
    EXPECT_TRUE(document["$resize"]["IDD_JUMP"].IsArray());
    EXPECT_STREQ(document["$resizeHorizontal"][0].GetString(), "IDD_JUMP");
    // Keys in byte order: the output is the same on every run.
    const size_t section = english.find("\"en-US\"");
    // The closing quote belongs to the search text; without it $resizeHorizontal would match as
    // well. The dollar sign sorts before letters, so the tables come before the language.
    EXPECT_LT(english.find("\"$resize\""), section);
    // The search starts at the language section because IDD_JUMP also appears earlier, in the
    // resize tables.
    EXPECT_LT(english.find("\"$menus\"", section), english.find("\"IDD_JUMP\"", section));
    EXPECT_LT(english.find("\"caption\""), english.find("\"controls\""));
    rapidjson::Document german;
    // The string returned by Read lives only until the end of this statement. That is enough, as
    // Parse copies the strings it keeps.
    german.Parse(Read(out / "dialogs-de-DE.json").c_str());
    EXPECT_STREQ(german["de-DE"]["IDD_JUMP"]["caption"].GetString(), "&Springen");
    EXPECT_TRUE(german["$resize"].IsObject());
    // Each language file carries the shared tables but no other language, so English texts are not
    // mixed into the German file.
    EXPECT_FALSE(german.HasMember("en-US"));
    const std::string first = Read(out / "dialogs-de-DE.json");
    // The second run writes into the same directory, so this also covers replacing output that
    // already exists.
    ASSERT_EQ(Join(tree, out, said), 0) << said;
    EXPECT_EQ(Read(out / "dialogs-de-DE.json"), first);
}

TEST_F(DialogsJoinTest, JoinsTheTreeAsItIs)
{
    std::string said;
    // Runs the tool on the project's own resources, so a malformed template there fails this test.
    EXPECT_EQ(Join(fs::path(OV_TEST_DATA_DIR) / "../../resources/dialogs", m_root / "out", said), 0) << said;
    EXPECT_TRUE(fs::exists(m_root / "out" / "dialogs.json"));
}

TEST_F(DialogsJoinTest, RefusesMalformedSourcesNamingFileAndLine)
{
    const struct {
        const char* name;
        const char* file;
        const char* text;
        const char* said;
    } cases[] = {
        {"unknown kind", "en-US/IDD_X.json", "{\"controls\": [\n{\"t\": \"knob\"}]}", "IDD_X.json:2: unknown control kind \"knob\""},
        {"r with three numbers", "en-US/IDD_X.json", "{\"controls\": [{\"t\": \"label\",\n\n \"r\": [1, 2, 3]}]}",
         "IDD_X.json:3: \"r\" must be an array of four numbers"},
        {"r with a string", "en-US/IDD_X.json", R"({"controls": [{"t": "label", "r": [1, 2, 3, "4"]}]})", "\"r\" must be an array"},
        {"size with one number", "en-US/IDD_X.json", R"({"size": [1], "controls": []})",
         "IDD_X.json:1: \"size\" must be an array of two numbers"},
        {"an id used twice", "en-US/IDD_X.json",
         "{\"controls\": [{\"t\": \"label\", \"id\": \"IDC_A\"},\n{\"t\": \"edit\", \"id\": \"IDC_A\"}]}",
         "IDD_X.json:2: the identifier \"IDC_A\" is used twice"},
        {"f not strings", "en-US/IDD_X.json", R"({"controls": [{"t": "label", "f": ["right", 3]}]})", "\"f\" must be an array of strings"},
        {"f not an array", "en-US/IDD_X.json", R"({"controls": [{"t": "label", "f": "right"}]})", "\"f\" must be an array of strings"},
        {"no controls", "de-DE/IDD_X.json", R"({"caption": "x"})", "de-DE/IDD_X.json:1: a dialog template needs a \"controls\" array"},
        {"not JSON", "en-US/IDD_X.json", "{\"controls\": [\n\n,]}", "IDD_X.json:3: is not JSON"},
        {"menu entry of three elements", "en-US/_menus.json", "{\"IDR_M\": [\n[\"a\", \"ID_A\", 3]]}",
         "_menus.json:2: a menu entry must be"},
        {"menu entry without a title", "en-US/_menus.json", R"({"IDR_M": [[1, "ID_A"]]})", "a menu entry must be"},
        {"menu identifier of the wrong type", "en-US/_menus.json", R"({"IDR_M": [["a", 1.5]]})", "identifier must be a string or a whole number"},
        {"empty menu", "en-US/_menus.json", R"({"IDR_M": []})", "a menu must be a non-empty array"},
        {"resize rule of the wrong shape", "_resize.json", R"({"IDD_X": [["IDC_A", 4]]})", "_resize.json:1: a resize rule must be"},
        {"an unknown table", "_other.json", "{}", "_other.json: is not a table of the dialog resources"},
        {"a plug-in string that is a number", "en-US/_plugInStrings.json", R"({"P": {"T": 1}})", "a plug-in string must be a string"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> files = GoodTree;
        // Adds the bad file to the valid tree or replaces the one of that name, so it is the
        // single reason for a refusal.
        files[c.file] = c.text;
        // m_trees is read before Tree raises it, so the first case writes to out-0 and reads
        // tree1. A new directory for each case keeps the check for dialogs.json from finding
        // another case's output.
        const fs::path out = m_root / (std::string("out-") + std::to_string(m_trees));
        std::string said;
        // The status must be exactly 1; a shell that can't find the tool returns 127 and a crash
        // gives another value, so neither passes for a refusal.
        EXPECT_EQ(Join(Tree(files), out, said), 1) << c.name;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        EXPECT_FALSE(fs::exists(out / "dialogs.json")) << c.name;
    }
    // The German sources and the shared tables are valid by themselves, yet the tool refuses a
    // tree without English, the source of dialogs.json.
    std::map<std::string, std::string> noEnglish;
    for (const auto& [name, text] : GoodTree)
        if (!name.starts_with("en-US/"))
            noEnglish[name] = text;
    std::string said;
    EXPECT_EQ(Join(Tree(noEnglish), m_root / "out-none", said), 1);
    EXPECT_NE(said.find("en-US: is missing"), std::string::npos) << said;
}

}  // namespace

namespace {

/// A control's place in dialog units; a drop-down list is measured closed.
struct CUnitRect {
    int x, y, width, height;
    // The comparisons are strict, so controls that merely touch don't overlap: one from 0 to 10
    // and one starting at 10 give 10 < 10, which is false.
    bool Overlaps(const CUnitRect& o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

}  // namespace

// The shipped templates place every control where the user can see and press it whole: no
// two shown controls cover each other (a group box holds others on purpose) and none
// reaches past the dialog's own size.
TEST(ShippedDialogTemplates, NoShownControlCoversAnotherOrLeavesTheDialog)
{
    constexpr int ClosedListHeight = 14;
    const fs::path tree = fs::path(OV_TEST_DATA_DIR) / "../../resources/dialogs";
    int templates = 0;
    for (const fs::directory_entry& language : fs::directory_iterator(tree)) {
        if (!language.is_directory())
            continue;
        for (const fs::directory_entry& file : fs::directory_iterator(language.path())) {
            const std::string name = language.path().filename().string() + "/" + file.path().filename().string();
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            rapidjson::Document d;
            d.Parse(text.str().c_str());
            ASSERT_FALSE(d.HasParseError()) << name;
            // Menus and string tables lie in the same directories. They must parse too, but have
            // no controls and are not counted as templates.
            if (!d.IsObject() || !d.HasMember("controls"))
                continue;
            ++templates;
            // A template without a size keeps width 0, which skips the check against the dialog's
            // edges below; its controls are still compared with each other.
            int width = 0, height = 0;
            if (d.HasMember("size")) {
                width = d["size"][0].GetInt();
                height = d["size"][1].GetInt();
            }
            std::vector<std::pair<std::string, CUnitRect>> shown;
            for (const rapidjson::Value& c : d["controls"].GetArray()) {
                if (!c.HasMember("r") || std::string(c["t"].GetString()) == "group")
                    continue;
                // A hidden control may share its place with another one, so it is neither checked
                // nor remembered.
                bool hidden = false;
                if (c.HasMember("f"))
                    for (const rapidjson::Value& flag : c["f"].GetArray())
                        hidden = hidden || std::string(flag.GetString()) == "hidden";
                if (hidden)
                    continue;
                const rapidjson::Value& r = c["r"];
                // GetInt accepts whole numbers only, so a fractional coordinate in a template
                // would trip an assertion of the library.
                CUnitRect rect{r[0].GetInt(), r[1].GetInt(), r[2].GetInt(), r[3].GetInt()};
                // A list with height 80 counts as 14 and one with height 12 stays at 12.
                if (std::string(c["t"].GetString()) == "combo")
                    rect.height = std::min(rect.height, ClosedListHeight);
                // Used in messages only: the identifier, else the control's text, else a question
                // mark.
                const std::string id = c.HasMember("id") ? c["id"].GetString() : c.HasMember("s") ? c["s"].GetString() : "?";
                if (width > 0) {
                    EXPECT_LE(rect.x + rect.width, width) << name << " " << id;
                    EXPECT_LE(rect.y + rect.height, height) << name << " " << id;
                }
                // Each control is compared with those before it, which covers each pair once; the
                // overlap test gives the same answer in both directions.
                for (const auto& [other, place] : shown)
                    EXPECT_FALSE(rect.Overlaps(place)) << name << ": " << id << " covers " << other;
                shown.emplace_back(id, rect);
            }
        }
    }
    // Without this, a tree in which no template was found would pass with nothing checked.
    EXPECT_GT(templates, 30);
}
