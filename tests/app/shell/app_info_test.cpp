// The once-only core start, the locale it sets, the spelling cache and the text services.

#include "app/shell/app_info.h"

#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include <langinfo.h>

namespace {

// A sequence whose "settings" step waits until released, recording each step's thread.
struct CGatedSequence {
    // Guards the flags and lists below while the thread running the steps and the test thread both
    // use them.
    std::mutex lock;
    std::condition_variable changed;
    bool inSettings = false;
    bool release = false;
    std::vector<std::string> done;
    std::vector<std::thread::id> threads;

    // The steps capture this object by pointer, so it has to outlive whatever runs them.
    std::vector<COVCoreStartStep> Steps()
    {
        auto record = [this](const char* name) {
            std::lock_guard guard(lock);
            done.push_back(name);
            threads.push_back(std::this_thread::get_id());
        };
        return {
            {"core", [record] { record("core"); }},
            {"settings", [this, record] {
                 // A unique_lock, because the wait must give up the mutex while it sleeps;
                 // otherwise the test could never set release.
                 std::unique_lock guard(lock);
                 inSettings = true;
                 changed.notify_all();
                 // The predicate covers a spurious wake-up and a release set before the wait
                 // begins.
                 changed.wait(guard, [this] { return release; });
                 // record() locks the same mutex, which is not recursive, so keeping it here would
                 // deadlock.
                 guard.unlock();
                 record("settings");
             }},
            {"last", [record] { record("last"); }},
        };
    }
};

}  // namespace

TEST(CoreStart, JoinWhileTheAheadStartIsInItsSettingsStepWaitsForTheLastStep)
{
    // Declared before the start object, so it is destroyed after it.
    CGatedSequence sequence;
    COVCoreStart start(sequence.Steps());
    start.StartAhead();
    {
        std::unique_lock guard(sequence.lock);
        // Without this wait the joiner might arrive before the ahead start and run the sequence
        // itself.
        sequence.changed.wait(guard, [&] { return sequence.inSettings; });
    }
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        start.Join();
        joined = true;
    });
    // Gives a Join that returns too early time to show itself. A slow machine cannot make a
    // correct Join fail here, since the settings step is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(joined.load());
    {
        std::lock_guard guard(sequence.lock);
        sequence.release = true;
        sequence.changed.notify_all();
    }
    joiner.join();
    EXPECT_TRUE(joined.load());
    EXPECT_EQ(sequence.done, (std::vector<std::string> {"core", "settings", "last"}));
    // The steps ran on the ahead thread; the joiner merely waited for them.
    EXPECT_NE(start.RanOn(), joiner.get_id());
    EXPECT_TRUE(start.AheadBegan());
}

TEST(CoreStart, RunsOnceAndOnTheCallingThreadWithoutTheAheadStart)
{
    int runs = 0;
    std::thread::id ranOn;
    COVCoreStart start({{"only", [&] {
                             ++runs;
                             ranOn = std::this_thread::get_id();
                         }}});
    // The first Join runs the step on this thread, and the later calls find it done, so the count
    // stays at 1.
    start.Join();
    start.Join();
    start.StartAhead();  // too late: the sequence ran
    start.Join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(start.RanOn(), std::this_thread::get_id());
}

TEST(CoreStart, LocaleIsUtf8)
{
    // Copied into a string, because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    const std::string name = OVSetCoreLocale();
    ASSERT_FALSE(name.empty()) << "neither en_US.UTF-8 nor C.UTF-8";
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(CoreStart, ProcessStartRunsTheSequence)
{
    CAppTestHome home;  // the settings step reads the options
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    OVStartCoreAhead();
    OVStartCore();
    EXPECT_TRUE(OVCoreStarted());
    OVStartCore();
    std::setlocale(LC_CTYPE, saved.c_str());
    std::vector<std::string> names;
    for (const COVCoreStartStep& step : OVCoreStartSequence())
        names.push_back(step.name);
    // The order is part of the check: adding, renaming or moving a step means changing this list.
    EXPECT_EQ(names, (std::vector<std::string> {"core", "string table", "settings", "spelling", "error reports", "done"}));
}

TEST(SpellCache, AnswersFromTheCacheUntilForgotten)
{
    OVForgetSpelling();
    int asked = 0;
    auto checker = [&](std::u16string_view word) {
        ++asked;
        return word != u"teh";
    };
    // The result is 1 for a misspelled word and 0 for a correct one, the reverse of the checker's
    // own answer.
    EXPECT_EQ(OVSpellCheckCached(u"teh", checker), 1);
    EXPECT_EQ(OVSpellCheckCached(u"the", checker), 0);
    EXPECT_EQ(OVSpellCheckCached(u"teh", checker), 1);
    // Three lookups but two questions: the second "teh" came from the cache.
    EXPECT_EQ(asked, 2);
    OVForgetSpelling();
    EXPECT_EQ(OVSpellCheckCached(u"teh", checker), 1);
    EXPECT_EQ(asked, 3);
    OVForgetSpelling();
}

TEST(SpellCache, EmptiedBeforeItGrowsPastItsBound)
{
    OVForgetSpelling();
    auto correct = [](std::u16string_view) { return true; };
    for (size_t i = 0; i < OVSpellCacheMaxEntries; ++i) {
        // Splits the index over two code units so that no word repeats and each adds an entry.
        // Index 65537, for example, gives 0x4E01 and 0x0001.
        const std::u16string word {char16_t(0x4E00 + (i >> 16)), char16_t(i & 0xFFFF)};
        OVSpellCheckCached(word, correct);
    }
    EXPECT_EQ(OVSpellCacheSize(), OVSpellCacheMaxEntries);
    OVSpellCheckCached(u"one more", correct);
    // A new word arriving at a full cache clears it first, so that word is the single entry left.
    EXPECT_EQ(OVSpellCacheSize(), 1u);
    OVForgetSpelling();
}

TEST(TextThroughDocument, LinesAndText)
{
    CAppTestHome home;
    OVStartCore();
    struct CCase { const char* text; int64_t lines; const char* out; };
    const CCase cases[] = {
        {"", 1, ""}, {"a", 1, "a"}, {"a\nb", 2, "a\nb"}, {"a\r\nb\r\n", 3, "a\r\nb\r\n"}, {"\xC3\xA9\n", 2, "\xC3\xA9\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The count is the number of line breaks plus one: "a\r\nb\r\n" has two breaks and so
        // three lines, and empty text has one.
        EXPECT_EQ(OVLinesOfText(c.text), c.lines);
        // The text must come back byte for byte, with neither kind of line break converted.
        EXPECT_EQ(OVTextThroughDocument(c.text), c.out);
    }
}
