// The test files of "-OVFixtures": the refusals, each leaving everything as it was, and a
// run that writes the files.

#include "app/shell/diagnostics.h"

#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private home with a root folder holding one file that must survive every refusal.
class FixturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home lies one level below the temporary root, so a test can put folders outside the
        // home that still belong to the temporary tree.
        m_home = m_tmp.Root() / "home";
        m_root = m_home / "fixtures";
        CAppTestHome::Write(m_root / "keep.txt", "kept");
    }
    // Compares the contents, so a file that was emptied or rewritten counts as lost too.
    bool Kept() const { return CAppTestHome::Read(m_root / "keep.txt") == "kept"; }
    // Both values go in as they stand. That lets a case pass something other than an array as
    // files, such as "{}", but a root must not hold quotes or backslashes.
    std::string Json(const std::string& root, const std::string& files) const
    {
        return "{\"root\": \"" + root + "\", \"files\": " + files + "}";
    }

    CAppTestHome m_tmp;
    fs::path m_home;
    fs::path m_root;
};

}  // namespace

TEST_F(FixturesTest, RefusalsDeleteNothing)
{
    const std::string home = m_home.string(), root = m_root.string();
    fs::create_directories(m_home / "real");
    // One link leads to a folder inside the home and the other outside it. Both are refused, so
    // the rule is about passing through a link and not about where it ends.
    fs::create_directory_symlink(m_home / "real", m_home / "link");
    fs::create_directories(m_tmp.Root() / "outside");
    fs::create_directory_symlink(m_tmp.Root() / "outside", m_home / "away");
    // A valid list for the cases with a bad root, so that the entries cannot be the reason for the
    // refusal.
    const std::string good = "[{\"path\": \"a.txt\", \"text\": \"x\"}]";
    struct CCase {
        const char* name;
        std::string json;
        std::string error;
    };
    // The prefix case, home + "x/f", starts with the same characters as the home but is a sibling
    // of it, so a plain text comparison would let it through. Where a bad entry follows the good
    // one, substr takes the brackets off the good list; a.txt must then not appear, which shows
    // that the whole list is checked before anything is written.
    const CCase cases[] = {
        {"not JSON", "{\"root\":", "the argument is not a JSON object: "},
        {"not an object", "[1]", "the argument is not a JSON object"},
        {"root missing", "{\"files\": []}", "\"root\" is missing or is not a string"},
        {"root not a string", "{\"root\": 3, \"files\": []}", "\"root\" is missing or is not a string"},
        {"root empty", Json("", good), "\"root\" is missing or is not a string"},
        {"root relative", Json("fixtures", good), "the folder is not under the home folder: fixtures"},
        {"root is home", Json(home, good), "the folder is not under the home folder: " + home},
        {"root is home with slash", Json(home + "/", good), "the folder is not under the home folder: " + home + "/"},
        {"root shares a prefix", Json(home + "x/f", good), "the folder is not under the home folder: " + home + "x/f"},
        {"root climbs out", Json(home + "/f/../../other", good),
         "the folder is not under the home folder: " + home + "/f/../../other"},
        {"root is a link", Json(home + "/link", good), "the folder passes through a symbolic link: " + home + "/link"},
        {"root below a link", Json(home + "/away/f", good), "the folder passes through a symbolic link: " + home + "/away"},
        {"files missing", "{\"root\": \"" + root + "\"}", "\"files\" is missing or is not an array"},
        {"files not an array", Json(root, "{}"), "\"files\" is missing or is not an array"},
        {"entry not an object", Json(root, "[" + good.substr(1, good.size() - 2) + ", 5]"), "a file entry is not an object"},
        {"text missing", Json(root, "[{\"path\": \"a\"}]"), "a file entry needs \"path\" and \"text\" strings"},
        {"path a number", Json(root, "[{\"path\": 1, \"text\": \"\"}]"), "a file entry needs \"path\" and \"text\" strings"},
        {"path empty", Json(root, "[{\"path\": \"\", \"text\": \"\"}]"), "the file name is not a relative path: "},
        {"path absolute", Json(root, "[{\"path\": \"/etc/x\", \"text\": \"\"}]"), "the file name is not a relative path: /etc/x"},
        {"path climbs", Json(root, "[" + good.substr(1, good.size() - 2) + ", {\"path\": \"a/../../b\", \"text\": \"\"}]"),
         "the file name is not a relative path: a/../../b"},
        {"path dot dot between folders", Json(root, "[{\"path\": \"a/../b\", \"text\": \"\"}]"),
         "the file name is not a relative path: a/../b"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(OVWriteFixtures(c.json, home, error));
        // The JSON parser's own words follow the fixed part, so only the beginning is compared.
        if (std::string(c.name) == "not JSON")
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error);
        // Checked after each case, because a root emptied before the refusal would otherwise go
        // unnoticed.
        EXPECT_TRUE(Kept());
        EXPECT_FALSE(fs::exists(m_root / "a.txt"));
        EXPECT_TRUE(fs::exists(m_home / "real"));
        EXPECT_TRUE(fs::exists(m_tmp.Root() / "outside"));
    }
}

TEST_F(FixturesTest, WritesTheFilesIntoAFreshRoot)
{
    std::string error;
    const std::string json = Json(m_root.string(),
                                  "[{\"path\": \"a.txt\", \"text\": \"caf\\u00e9\"}, {\"path\": \"d/e/b.csv\", \"text\": \"1,2\\n\"}]");
    // The home is passed with a slash at its end, which must not make the root look as if it lay
    // outside.
    ASSERT_TRUE(OVWriteFixtures(json, m_home.string() + "/", error)) << error;
    EXPECT_FALSE(fs::exists(m_root / "keep.txt"));
    EXPECT_EQ(CAppTestHome::Read(m_root / "a.txt"), "caf\xC3\xA9");
    EXPECT_EQ(CAppTestHome::Read(m_root / "d/e/b.csv"), "1,2\n");
    size_t count = 0;
    // Folders are walked but add 0, so the total of 2 shows that nothing else is left in the root.
    for (auto it = fs::recursive_directory_iterator(m_root); it != fs::recursive_directory_iterator(); ++it)
        count += it->is_regular_file();
    EXPECT_EQ(count, 2u);
}

TEST_F(FixturesTest, RunReadsTheArgumentAfterTheOption)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OVRunFixtures({"-OVFixtures"}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[fixtures] the argument is missing\n");
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", m_home.c_str(), 1);
    // The option is found behind another argument, and the text after it is the JSON. An empty
    // list is valid: the root is emptied and exists afterwards with no files written.
    EXPECT_EQ(OVRunFixtures({"x", "-OVFixtures", Json(m_root.string(), "[]")}), 0);
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_TRUE(fs::is_directory(m_root));
    EXPECT_FALSE(fs::exists(m_root / "keep.txt"));
}
