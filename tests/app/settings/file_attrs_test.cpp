// Remembered file attributes: the cases of remembering and ageing as one table over a fake
// clock, the bound of the list, links and real paths, and what a document gets back from a
// file that shrank or was made anew under the same path.

#include "app/settings/file_attrs.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks how remembered carets and bookmarks are stored, aged, bounded and handed back to a
// document. The fixture owns a private settings home and supplies the time, so moving m_now ages
// entries without waiting. Most checks write through OVRememberFileAttr and read through
// OVFileAttrOf, and look at the raw JSON under "OVFileAttrs" when the stored form matters. Ageing
// and restoring are also called directly with hand-made values, which needs no file on disk.
constexpr double Day = 86400;
constexpr double Start = 1.7e9;  // the fake clock's first reading

// A test's home with a fake clock and files of its own.
class FileAttrsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The lambda reads m_now at each call, so a case moves time just by changing the member.
        OVSetFileAttrClock([this] { return m_now; });
        // With 3 both the position and the bookmarks are stored; the cases below switch to 2 or 0
        // to narrow that.
        OVSetOptionInt("UseAttrTypes", 3);
    }
    // The installed clock points at this fixture, and gtest makes a new fixture for each test, so
    // leaving it in place would let later code read a destroyed object.
    void TearDown() override { OVSetFileAttrClock(nullptr); }

    std::string File(const std::string& name, const std::string& text = "a\nb\nc\n")
    {
        const fs::path path = m_home.Root() / name;
        CAppTestHome::Write(path, text);
        return path.string();
    }
    // The stored list as JSON.
    static rapidjson::Document Stored()
    {
        rapidjson::Document list;
        // A key that was never written, or was removed between cases, reads as an empty list, so
        // Size() can be asked without a check; rapidjson asserts when it is called on a non-array.
        const std::string json = OVUserDefaults::Standard().Json("OVFileAttrs").value_or("[]");
        list.Parse(json.c_str());
        return list;
    }

    CSettingsTestHome m_home;
    double m_now = Start;
};

// The cases are plain lambdas outside the fixture class, hence the public fixture passed in. A
// failing ASSERT returns only from its own lambda, so the cases after it still run.
struct CAttrCase {
    const char* name;
    std::function<void(FileAttrsTest&)> run;
};

TEST_F(FileAttrsTest, RememberingAndAgeingFollowTheOptions)
{
    const CAttrCase cases[] = {
        {"option_0_stores_nothing_and_returns_nothing",
         [](FileAttrsTest& t) {
             const std::string f = t.File("zero.txt");
             OVRememberFileAttr(f, 1, 2, {0, 0});
             OVSetOptionInt("UseAttrTypes", 0);
             EXPECT_FALSE(OVFileAttrOf(f).has_value());
             // This call must neither overwrite nor erase: (4, 5) below would mean the first, and
             // no entry at all the second.
             OVRememberFileAttr(f, 4, 5, {1, 1});
             OVSetOptionInt("UseAttrTypes", 3);
             const std::optional<COVFoundFileAttr> found = OVFileAttrOf(f);
             ASSERT_TRUE(found);
             EXPECT_EQ(found->position, std::make_pair(int64_t(1), int64_t(2))) << "the old entry stayed";
         }},
        {"option_2_keeps_bookmarks_only_and_no_bookmark_forgets_the_file",
         [](FileAttrsTest& t) {
             OVSetOptionInt("UseAttrTypes", 2);
             const std::string f = t.File("two.txt");
             OVRememberFileAttr(f, 3, 4, {1, 1});
             rapidjson::Document list = Stored();
             ASSERT_EQ(list.Size(), 1u);
             EXPECT_TRUE(list[0].HasMember("p") && list[0].HasMember("t") && list[0].HasMember("b"));
             EXPECT_FALSE(list[0].HasMember("x") || list[0].HasMember("y"));
             const std::optional<COVFoundFileAttr> found = OVFileAttrOf(f);
             ASSERT_TRUE(found);
             EXPECT_FALSE(found->position);
             EXPECT_EQ(found->bookmarks, std::vector<int64_t>({1, 1}));
             EXPECT_TRUE(found->sameFile);
             // Under option 2 an entry without bookmarks has nothing left to hold, so remembering
             // one removes the existing entry instead of keeping the old bookmarks.
             OVRememberFileAttr(f, 3, 4, {});
             EXPECT_EQ(Stored().Size(), 0u);
             EXPECT_FALSE(OVFileAttrOf(f));
         }},
        {"after_31_days_bookmarks_kept_forever_outlive_the_position",
         [](FileAttrsTest& t) {
             OVSetOptionInt("AttrPurgeDays", 30);
             // 101 stands for "forever" here. With the 30 set before each case, the bookmarks
             // would lapse together with the position at 31 days.
             OVSetOptionInt("AttrPurgeDaysB", 101);
             const std::string f = t.File("old.txt");
             OVRememberFileAttr(f, 7, 1, {0, 2});
             t.m_now += 31 * Day;
             const std::optional<COVFoundFileAttr> found = OVFileAttrOf(f);
             ASSERT_TRUE(found);
             EXPECT_FALSE(found->position);
             EXPECT_EQ(found->bookmarks, std::vector<int64_t>({0, 2}));
         }},
        {"after_31_days_an_entry_without_bookmarks_is_gone_and_dropped_at_the_next_remembering",
         [](FileAttrsTest& t) {
             OVSetOptionInt("AttrPurgeDays", 30);
             const std::string old = t.File("gone.txt"), other = t.File("other.txt");
             OVRememberFileAttr(old, 1, 1, {});
             t.m_now += 31 * Day;
             EXPECT_FALSE(OVFileAttrOf(old));
             // A look filters by age in its answer only. The stale entry stays in the list until
             // the next remembering purges it, which is why the size is still 1 here and the list
             // holds only the other file afterwards.
             EXPECT_EQ(Stored().Size(), 1u) << "not rewritten by a look";
             OVRememberFileAttr(other, 2, 2, {});
             rapidjson::Document list = Stored();
             ASSERT_EQ(list.Size(), 1u);
             EXPECT_EQ(std::string(list[0]["p"].GetString()), OVFileAttrKey(other));
         }},
        {"the_1001st_oldest_entry_goes_unless_its_bookmarks_are_kept_forever",
         [](FileAttrsTest& t) {
             // 1000 entries written as the store holds them; the oldest has bookmarks.
             const auto fill = [&t] {
                 // Every entry carries the same time, so the place in the list alone tells old
                 // from new: the newest is first and /none/999, the only one with bookmarks, is
                 // last.
                 std::string json = "[";
                 for (int i = 0; i < 1000; ++i)
                     json += (i ? "," : "") + std::string("{\"p\": \"/none/") + std::to_string(i) +
                             "\", \"t\": " + std::to_string(t.m_now) + ", \"x\": 0, \"y\": 0" +
                             (i == 999 ? ", \"b\": [0, 0]" : "") + "}";
                 ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVFileAttrs", json + "]"));
             };
             const std::string f = t.File("new.txt");
             OVSetOptionInt("AttrPurgeDaysB", 30);
             fill();
             OVRememberFileAttr(f, 0, 1, {});
             rapidjson::Document list = Stored();
             ASSERT_EQ(list.Size(), 1000u);
             // The new file takes index 0 and moves /none/0 to /none/998 up to indexes 1 to 999;
             // /none/999 is the 1001st and is cut, bookmarks or not.
             EXPECT_EQ(std::string(list[999]["p"].GetString()), "/none/998");
             OVSetOptionInt("AttrPurgeDaysB", 101);
             // Filling again replaces the whole list, including the entry for new.txt, so the
             // second half starts from 1000 entries too.
             fill();
             OVRememberFileAttr(f, 0, 1, {});
             list = Stored();
             // With bookmarks kept forever the last entry is exempt from the bound, so the list
             // grows to 1000 + 1 and /none/999 sits at index 1000.
             ASSERT_EQ(list.Size(), 1001u);
             EXPECT_EQ(std::string(list[1000]["p"].GetString()), "/none/999");
         }},
        {"a_link_and_the_real_path_share_one_entry",
         [](FileAttrsTest& t) {
             const std::string real = t.File("real.txt");
             const std::string link = (t.m_home.Root() / "link.txt").string();
             ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
             EXPECT_EQ(OVFileAttrKey(link), OVFileAttrKey(real));
             OVRememberFileAttr(link, 2, 1, {});
             // The second remembering goes through the other name and must replace the first, so a
             // look through the link gives (3, 2) and not (2, 1).
             OVRememberFileAttr(real, 3, 2, {});
             EXPECT_EQ(Stored().Size(), 1u);
             const std::optional<COVFoundFileAttr> found = OVFileAttrOf(link);
             ASSERT_TRUE(found);
             EXPECT_EQ(found->position, std::make_pair(int64_t(3), int64_t(2)));
             EXPECT_EQ(OVFileAttrKey((t.m_home.Root() / "missing.txt").string()), "");
         }},
    };
    for (const CAttrCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one home and one clock, so the list, the three options and the time are
        // put back before each; otherwise a case's 101 days or its 31-day jump would leak into the
        // next.
        OVUserDefaults::Standard().Remove("OVFileAttrs");
        OVSetOptionInt("UseAttrTypes", 3);
        OVSetOptionInt("AttrPurgeDays", 30);
        OVSetOptionInt("AttrPurgeDaysB", 30);
        m_now = Start;
        c.run(*this);
    }
}

TEST_F(FileAttrsTest, AgeingDropsWhatIsOlderThanItsPeriod)
{
    OVSetOptionInt("AttrPurgeDays", 30);
    OVSetOptionInt("AttrPurgeDaysB", 10);
    // The position and the bookmarks share one time but have separate periods, 30 and 10 days. At
    // 5 days both remain, at 11 only the position, and at 31 nothing is left, so no entry comes
    // back.
    COVFileAttr entry {"/f", Start, std::make_pair(int64_t(1), int64_t(2)), {3, 3}, std::nullopt};
    const std::optional<COVFileAttr> young = OVAgeFileAttr(entry, Start + 5 * Day);
    ASSERT_TRUE(young);
    EXPECT_TRUE(young->position && !young->bookmarks.empty());
    const std::optional<COVFileAttr> middle = OVAgeFileAttr(entry, Start + 11 * Day);
    ASSERT_TRUE(middle);
    EXPECT_TRUE(middle->position && middle->bookmarks.empty());
    EXPECT_FALSE(OVAgeFileAttr(entry, Start + 31 * Day));
}

// A line per case: the entry, the text the document now holds, and what it applies.
TEST_F(FileAttrsTest, ARestoredCaretIsClampedAndBookmarksComeBackOnlyToTheSameFile)
{
    struct CRestoreCase {
        const char* name;
        std::pair<int64_t, int64_t> caret;  // (x, y) stored
        // A flat list of first and last lines, counted from 0: {1, 1, 3, 4} means the ranges 1-1
        // and 3-4.
        std::vector<int64_t> bookmarks;
        bool sameFile;
        std::vector<int64_t> lengths;  // the lines' lengths now
        std::pair<int64_t, int64_t> wantCaret;
        std::vector<std::pair<int64_t, int64_t>> wantBookmarks;
    };
    // With lengths {4, 4, 7} the last line is 2. Caret (0, 5) lies below it and becomes (7, 2),
    // its stored column ignored, while (40, 1) keeps its line and becomes (4, 1). With three
    // lines, the range 8-9 is dropped and 1-5 is cut to 1-2. In {2, 1, 0} the pair 2-1 is reversed
    // and the 0 has no partner, so nothing remains.
    const CRestoreCase cases[] = {
        {"within_the_text", {2, 5}, {1, 1, 3, 4}, true, std::vector<int64_t>(10, 6), {2, 5}, {{1, 1}, {3, 4}}},
        {"line_beyond_the_end_gives_the_end_of_the_text", {0, 5}, {}, true, {4, 4, 7}, {7, 2}, {}},
        {"column_beyond_the_line_gives_its_end", {40, 1}, {}, true, {4, 4, 7}, {4, 1}, {}},
        {"bookmarks_beyond_the_last_line_dropped_and_cut", {0, 0}, {8, 9, 1, 5}, true, {1, 1, 1}, {0, 0}, {{1, 2}}},
        {"another_file_takes_no_bookmarks", {1, 1}, {0, 0, 1, 1}, false, {4, 4, 7}, {1, 1}, {}},
        {"odd_numbers_and_reversed_ranges_ignored", {0, 0}, {2, 1, 0}, true, {1, 1, 1}, {0, 0}, {}},
    };
    for (const CRestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVFoundFileAttr found;
        found.position = c.caret;
        found.bookmarks = c.bookmarks;
        found.sameFile = c.sameFile;
        const COVFileAttrRestore restore = OVFileAttrRestoreOf(found, int64_t(c.lengths.size()), [&](int64_t y) {
            // at() throws if a line outside the text is asked for, so the restore has to clamp y
            // before it asks for a length.
            return c.lengths.at(size_t(y));
        });
        ASSERT_TRUE(restore.caret);
        EXPECT_EQ(*restore.caret, c.wantCaret);
        EXPECT_EQ(restore.bookmarks, c.wantBookmarks);
    }
}

// The file shrank, or was deleted and made anew: the stamp differs, so the bookmarks stay
// away while the caret still comes back (clamped by the document).
TEST_F(FileAttrsTest, AShrunkOrReplacedFileIsNotTheSameFile)
{
    const std::string f = File("changing.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    OVRememberFileAttr(f, 0, 5, {5, 5});
    ASSERT_TRUE(OVFileAttrOf(f) && OVFileAttrOf(f)->sameFile);

    CAppTestHome::Write(f, "1\n2\n3\n");
    std::optional<COVFoundFileAttr> found = OVFileAttrOf(f);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->sameFile) << "shrunk";
    EXPECT_EQ(found->position, std::make_pair(int64_t(0), int64_t(5)));

    // Remembering again takes the stamp of the shrunk file, so the second half starts from a
    // matching entry and only the replacement can break the match.
    OVRememberFileAttr(f, 0, 1, {0, 0});
    const std::optional<COVFileStamp> before = OVFileStampOf(f);
    ASSERT_TRUE(before);
    fs::remove(f);
    // The same size under the same path, made later.
    CAppTestHome::Write(f, "x\ny\nz\n");
    // Both texts are six bytes, and two quick writes may get the same timestamp, so the
    // modification time is set explicitly. It is cut to whole seconds plus 5, always later than
    // before: 100.9 s becomes 105 s. UTIME_OMIT leaves the access time alone.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(before->mtimeNs / 1'000'000'000) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    found = OVFileAttrOf(f);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->sameFile) << "replaced";
    // The bookmarks are still reported for a replaced file, so a caller has to look at sameFile
    // before using them.
    EXPECT_TRUE(found->bookmarks.has_value()) << "found, but not for this file";
}

}  // namespace
