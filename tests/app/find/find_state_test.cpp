// The shared find state and the initial find text without a display: the flag rules, the
// history lengths and sides, the pairs, the notifications, the texts beyond the limit, the
// initial-text policies; and a seeded model check of random setter and history runs against
// a reference that compares every key, value and notification after each step.

#include "app/find/find_errors.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::u16string>;

// Fixture for the find state tests. The state is reached through static and free functions, so
// what one test sets would outlast its fixture object; SetUp and TearDown therefore both forget
// it. Between the two a listener adds one to m_notified for each notification, and the tests read
// that count through Told.
class FindStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVFindBar::ForgetForTests();
        OVForgetFindDialogInitForTests();
        // The lambda holds this, so the token is kept for TearDown to take the listener off before
        // the fixture is destroyed. A listener left behind would write into a dead object at the
        // next change.
        m_token = OVFindBar::AddChangeListener([this] { ++m_notified; });
    }
    void TearDown() override
    {
        OVFindBar::RemoveChangeListener(m_token);
        OVFindBar::ForgetForTests();
        OVForgetFindDialogInitForTests();
    }
    /// Notifications since the last call.
    int Told()
    {
        // Reading the count also sets it back to zero. A test that wants to count one call alone
        // calls Told() first and drops the result.
        const int n = m_notified;
        m_notified = 0;
        return n;
    }
    // The raw stored value, without the default that FindFlags puts in its place: nullopt means
    // that nothing was ever written, which is not the same as a stored 0.
    static std::optional<int64_t> StoredFlags() { return OVUserDefaults::Standard().Int("OVFindFlags"); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so both run with it
    // in place.
    CSettingsTestHome m_home;
    uint64_t m_token = 0;
    int m_notified = 0;
};

TEST_F(FindStateTest, TheFlagRules)
{
    EXPECT_EQ(OVFindBar::FindFlags(), ovFindAround) << "nothing stored";
    // With nothing stored the flags read as ovFindAround, so setting just that is no change:
    // nobody is told and the key stays absent.
    OVFindBar::SetFindFlags(ovFindAround);
    EXPECT_EQ(Told(), 0) << "the same flags";
    EXPECT_FALSE(StoredFlags());
    // One call of the setter: the flags stored before it, the flags given to it, and the flags
    // that must be stored after it.
    struct Row {
        const char* name;
        uint64_t before, given, stored;
    };
    // Fuzzy cannot stand together with an expression or a number range, and the one that was not
    // on before wins. From 0, an expression given with fuzzy leaves fuzzy; from fuzzy, the same
    // two leave the expression. Bit 32 is bit 29 moved up by three, 0x20000000 becoming
    // 0x100000000, so the flags need 64 bits.
    const Row rows[] = {
        {"fuzzy turned on wins over an expression", 0, ovFindReplaceRegExp | ovExFindFuzzy, ovExFindFuzzy},
        {"an expression turned on wins over fuzzy", ovExFindFuzzy, ovFindReplaceRegExp | ovExFindFuzzy,
         ovFindReplaceRegExp},
        {"a number range turned on wins over fuzzy", ovExFindFuzzy, ovExFindNumberRange | ovExFindFuzzy,
         ovExFindNumberRange},
        {"bit 29 stores bit 32", 0, ovFindReplaceEmbeddedNL, ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF},
        {"bits outside the stored set are dropped", 0, ovFindNext | ovFindReplaceCase | ovFindSelectAll,
         ovFindReplaceCase},
        {"the engine field and both line anchors stay", 0, ovExFindRegexOnigmoPerl | ovExFindBOL | ovExFindEOL,
         ovExFindRegexOnigmoPerl | ovExFindBOL | ovExFindEOL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Written straight to the defaults, past the setter, so that the starting flags are
        // exactly the row's and no rule has touched them.
        OVUserDefaults::Standard().SetInt("OVFindFlags", int64_t(r.before));
        // Drops what was counted up to here, so that the check at the end of the row counts the
        // setter alone.
        Told();
        OVFindBar::SetFindFlags(r.given);
        // No row stores -1, so a missing key fails here instead of passing for some set of flags.
        EXPECT_EQ(StoredFlags().value_or(-1), int64_t(r.stored));
        EXPECT_EQ(OVFindBar::FindFlags(), r.stored);
        // The stored flags differ from the earlier ones in each row, so exactly one notification
        // is due, however many bits changed.
        EXPECT_EQ(Told(), 1);
    }
    // Bit 29 is stored here without bit 32, which the setter would not do. The getter has to add
    // the missing bit itself.
    OVUserDefaults::Standard().SetInt("OVFindFlags", int64_t(ovFindReplaceEmbeddedNL));
    EXPECT_EQ(OVFindBar::FindFlags(), ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF) << "read with bit 32 too";
}

TEST_F(FindStateTest, HistoriesKeepEachStringOnceNewestFirstUpToTheirLength)
{
    struct Row {
        std::optional<int64_t> maxRecent;
        size_t kept;
    };
    // The length is 32 when the option is absent and is otherwise held between 1 and 64: 0 and -5
    // give 1, 100 gives 64, and 3 stays 3.
    for (const Row& r : {Row{std::nullopt, 32}, Row{0, 1}, Row{-5, 1}, Row{100, 64}, Row{3, 3}}) {
        SCOPED_TRACE(r.maxRecent ? std::to_string(*r.maxRecent) : "default");
        // The rows share one key, so the list of the row before has to go, or its strings would be
        // counted again.
        OVUserDefaults::Standard().Remove("OVFindHistory");
        if (r.maxRecent)
            OVSetOptionInt("MaxRecentSearch", *r.maxRecent);
        else
            OVRemoveOption("MaxRecentSearch");
        // Seventy different strings, "s" followed by U+0041 up to U+0086. That is more than the
        // largest length of 64, so each row fills its list and has to drop the oldest strings.
        for (int i = 0; i < 70; ++i)
            OVFindBar::AddRecentFindString(u"s" + std::u16string(1, char16_t(u'A' + i)));
        const Strings list = OVFindBar::RecentFindStrings();
        ASSERT_EQ(list.size(), r.kept);
        // The last string added has i = 69 and must stand in front; a list that dropped the newest
        // strings would have the right size but fail here.
        EXPECT_EQ(list.front(), u"s" + std::u16string(1, char16_t(u'A' + 69)));
    }
    // Back to the default length and an empty list, so that the lengths tried above do not cut the
    // lists below.
    OVRemoveOption("MaxRecentSearch");
    OVUserDefaults::Standard().Remove("OVFindHistory");
    OVFindBar::AddRecentFindString(u"one");
    OVFindBar::AddRecentFindString(u"two");
    // A string added again moves to the front and leaves no second copy: "one", "two", "one" gives
    // "one", "two".
    OVFindBar::AddRecentFindString(u"one");
    OVFindBar::AddRecentFindString(u"");
    // One unit over the limit. The string is refused whole, not cut to fit, and like the empty one
    // before it leaves the list as it was.
    OVFindBar::AddRecentFindString(std::u16string(OVMaxFindTextUnits + 1, u'x'));
    EXPECT_EQ(OVFindBar::RecentFindStrings(), (Strings{u"one", u"two"}));
    OVFindBar::AddRecentFindString(std::u16string(OVMaxFindTextUnits, u'x'));
    EXPECT_EQ(OVFindBar::RecentFindStrings().size(), 3u) << "at the limit it is kept";
    // Other elements of a stored list are skipped.
    OVUserDefaults::Standard().SetJson("OVReplaceHistory", R"(["a", 3, ["b"], "c"])");
    // The number 3 and the nested array are passed over, and the strings around them keep their
    // order.
    EXPECT_EQ(OVFindBar::RecentReplaceStrings(), (Strings{u"a", u"c"}));
    // Told was not called earlier in this test, so this covers each add and each direct write
    // above.
    EXPECT_EQ(Told(), 0) << "histories tell nobody";
}

TEST_F(FindStateTest, TheBarsHistoriesFollowSyncFindHistory)
{
    // Tells the state that what follows comes from the find bar and not from a dialog. This alone
    // does not choose the bar's own lists; SyncFindHistory must be off as well.
    OVFindBar::SetFromBar(true);
    OVFindBar::AddRecentFindString(u"shared");
    EXPECT_EQ(OVFindBar::RecentFindStrings(), Strings{u"shared"}) << "on by default: the dialogs' history";
    EXPECT_EQ(OVFindBar::RecentBarFindStrings(), Strings{u"shared"});
    // From here the bar has lists of its own. They start without "shared", which stays in the
    // dialogs' history, as the checks below show.
    OVSetOptionInt("SyncFindHistory", 0);
    OVFindBar::AddRecentFindString(u"bar");
    OVFindBar::AddRecentReplaceString(u"barReplace");
    EXPECT_EQ(OVFindBar::RecentBarFindStrings(), Strings{u"bar"});
    EXPECT_EQ(OVFindBar::RecentBarReplaceStrings(), Strings{u"barReplace"});
    EXPECT_EQ(OVFindBar::RecentFindStrings(), Strings{u"shared"});
    // With the option still off, the origin now decides: "dialog" goes in front of "shared" and
    // the bar's list stays as it was.
    OVFindBar::SetFromBar(false);
    OVFindBar::AddRecentFindString(u"dialog");
    EXPECT_EQ(OVFindBar::RecentFindStrings(), (Strings{u"dialog", u"shared"}));
    EXPECT_EQ(OVFindBar::RecentBarFindStrings(), Strings{u"bar"});
    OVRemoveOption("SyncFindHistory");
}

TEST_F(FindStateTest, PairsGiveTheReplaceStringAndOutliveTheHistories)
{
    OVFindBar::SetFindString(u"x");
    EXPECT_EQ(Told(), 1);
    OVFindBar::SetFindString(u"x");
    EXPECT_EQ(Told(), 0) << "the same string";
    // Adding a replace string also pairs it with the current find string. There is one pair for
    // each find string, so "z" takes the place of "y" for "x", and the pair of "w", made later,
    // comes first in the stored list.
    OVFindBar::AddRecentReplaceString(u"y");
    OVFindBar::AddRecentReplaceString(u"z");
    OVFindBar::SetFindString(u"w");
    OVFindBar::AddRecentReplaceString(u"v");
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVFindReplacePairs").value_or(""), R"([["w","v"],["x","z"]])");
    OVFindBar::SetFindString(u"x");
    // Looks up the pair of the current find string "x" and makes its second half, "z", the replace
    // string.
    OVFindBar::SetReplaceFromFind();
    EXPECT_EQ(OVFindBar::ReplaceString(), u"z");
    OVFindBar::SetSyncFindReplace(false);
    // "w" is paired with "v", so a lookup that ignored the switch would change the replace string
    // from "z" to "v".
    OVFindBar::SetFindString(u"w");
    // Setting the find string has just told once; that is dropped, so that the zero below is about
    // SetReplaceFromFind alone.
    Told();
    OVFindBar::SetReplaceFromFind();
    EXPECT_EQ(OVFindBar::ReplaceString(), u"z") << "synchronisation off";
    EXPECT_EQ(Told(), 0);
    // Although it is named for the find strings, it empties the replace history too. The pairs
    // stay under their own key.
    OVFindBar::ClearRecentFindStrings();
    EXPECT_TRUE(OVFindBar::RecentReplaceStrings().empty());
    EXPECT_TRUE(OVUserDefaults::Standard().Contains("OVFindReplacePairs"));
    // Old elements that are not pairs are dropped when the list is written.
    OVUserDefaults::Standard().SetJson("OVFindReplacePairs", R"([["a","b"], 7, ["c"], ["d","e"]])");
    // The find string is still "w" from above, so the new pair is "w" with "q" and goes in front.
    // Synchronisation is still off, which stops the lookup but not the recording of pairs.
    OVFindBar::AddRecentReplaceString(u"q");
    EXPECT_EQ(OVUserDefaults::Standard().Json("OVFindReplacePairs").value_or(""),
              R"([["w","q"],["a","b"],["d","e"]])");
}

TEST_F(FindStateTest, TheOptionsAlwaysTell)
{
    // The second call sets the value that is already there and still tells, unlike the setters of
    // the strings and flags, which stay quiet when nothing changes. Hence four notifications for
    // four calls.
    OVFindBar::SetIncremental(true);
    OVFindBar::SetIncremental(true);
    OVFindBar::SetCountMatches(true);
    OVFindBar::SetAllDocuments(false);
    EXPECT_EQ(Told(), 4);
    EXPECT_TRUE(OVFindBar::Incremental());
    EXPECT_TRUE(OVFindBar::CountMatches());
    EXPECT_FALSE(OVFindBar::AllDocuments());
    EXPECT_TRUE(OVFindBar::SyncFindReplace()) << "on when absent";
    // The exception among these setters: it changes the value from on to off and tells nobody.
    OVFindBar::SetSyncFindReplace(false);
    EXPECT_EQ(Told(), 0);
}

TEST_F(FindStateTest, TheInitialTextByPolicy)
{
    // One take of the initial text: the policy, what the document offers as selection and word,
    // the flags before, the fixed text, and then the find string and flags expected.
    struct Row {
        const char* name;
        int64_t policy;
        std::u16string selection, word;
        uint64_t flags;
        std::u16string fixed;
        std::u16string found;
        uint64_t flagsAfter;
    };
    // One unit over the limit. Such a selection must be refused whole and leave the last find
    // string in place.
    const std::u16string tooLong(OVMaxFindTextUnits + 1, u'a');
    // A text taken from the document is rewritten so that it finds itself: special characters are
    // escaped for an expression, and a line break becomes backslash and n, with escapes turned on
    // if no flag reads them yet. The texts with U+0000 are built with an explicit length, since a
    // plain literal would end at that character.
    const Row rows[] = {
        {"the selection", 3, u"abc", u"word", ovFindAround, u"", u"abc", ovFindAround},
        {"no selection: the word", 3, u"", u"word", ovFindAround, u"", u"word", ovFindAround},
        {"selection only, none", 1, u"", u"word", ovFindAround, u"", u"last", ovFindAround},
        {"two lines turn escapes on", 3, u"a\nb", u"", ovFindAround, u"", u"a\\nb", ovFindAround | ovFindReplaceEscSeq},
        {"an expression escapes its characters", 3, u"a.(b", u"", ovFindReplaceRegExp, u"", u"a\\.\\(b",
         ovFindReplaceRegExp},
        {"a backslash doubled, escapes already on", 3, u"a\\b", u"", ovFindReplaceEscSeq, u"", u"a\\\\b",
         ovFindReplaceEscSeq},
        {"a number range keeps its flags", 3, u"a\tb", u"", ovExFindNumberRange, u"", u"a\\tb", ovExFindNumberRange},
        {"last used value", 0, u"abc", u"word", ovFindAround, u"", u"last", ovFindAround},
        {"the fixed text", 4, u"abc", u"word", ovFindAround, u"fixed", u"fixed", ovFindAround},
        {"an empty fixed text", 4, u"abc", u"word", ovFindAround, u"", u"last", ovFindAround},
        {"a selection beyond the limit", 1, tooLong, u"", ovFindAround, u"", u"last", ovFindAround},
        {"a selection holding U+0000 sets nothing", 3, std::u16string(u"ab\0c", 4), u"word", ovFindAround, u"",
         u"last", ovFindAround},
        {"a U+0000 at the end, an expression", 1, std::u16string(u"ab\0", 3), u"", ovFindReplaceRegExp, u"", u"last",
         ovFindReplaceRegExp},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // "last" marks the rows that set nothing: it can only be found afterwards if the call left
        // the find string alone.
        OVFindBar::SetFindString(u"last");
        OVUserDefaults::Standard().SetInt("OVFindFlags", int64_t(r.flags));
        // Set for each row, also when empty, so that the fixed text of one row does not reach the
        // next.
        OVSetFindInitFixed(r.fixed);
        OVTakeFindBarInitialText(
            [&](int64_t policy) {
                // Bit 0 asks for the selection and bit 1 for the word, so policy 3 tries the
                // selection first and the word second. Policy 4 has neither bit: its text comes
                // from OVSetFindInitFixed, and when that is empty the selection "abc" is not used
                // in its place.
                if ((policy & 1) && !r.selection.empty())
                    return r.selection;
                return (policy & 2) ? r.word : std::u16string();
            },
            r.policy);
        EXPECT_EQ(OVFindBar::FindString(), r.found);
        EXPECT_EQ(OVFindBar::FindFlags(), r.flagsAfter);
    }
}

TEST_F(FindStateTest, ThePoliciesRememberedOnlyWithAutoSave)
{
    EXPECT_EQ(OVFindBarInit(), 3);
    EXPECT_EQ(OVFindDialogInit(), 3);
    OVChooseFindBarInit(1);
    EXPECT_EQ(OVFindBarInit(), 1);
    // Without auto-save a choice for the bar has no effect on what OVFindBarInit returns: it still
    // gives the 1 chosen before.
    OVSetFindBarInitAutoSave(false);
    OVChooseFindBarInit(2);
    EXPECT_EQ(OVFindBarInit(), 1) << "not remembered";
    OVSetFindDialogInitAutoSave(false);
    // The dialogs' policy behaves differently: the choice holds at once in memory, and only the
    // write to OVFindInit is left out.
    OVChooseFindDialogInit(4);
    EXPECT_EQ(OVFindDialogInit(), 4) << "for the running program";
    EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVFindInit"));
    // Loading again drops the choice held in memory. Nothing is stored, so the default 3 comes
    // back.
    OVLoadFindDialogInit();
    EXPECT_EQ(OVFindDialogInit(), 3);
    OVSetFindDialogInitAutoSave(true);
    OVChooseFindDialogInit(2);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVFindInit").value_or(-1), 2);
    EXPECT_FALSE(OVFindEditorFont());
    OVToggleFindEditorFont();
    EXPECT_TRUE(OVFindEditorFont());
}

// ---- the model check --------------------------------------------------------------------

/// The reference: what the state holds and what it has told.
struct CReference {
    std::u16string find, replace;
    // nullopt means that no flags were stored, which reads as ovFindAround; a stored 0 reads as 0.
    std::optional<uint64_t> flags;
    // These starting values are the defaults of a state with nothing stored, and the first step
    // already compares them. barHistory is the opposite of the option SyncFindHistory.
    bool incremental = false, count = false, all = false, sync = true, fromBar = false, barHistory = false;
    std::map<std::string, Strings> lists;
    // Find string and replace string, newest first, with at most one pair for each find string.
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    // Notifications due in the current step; the loop compares the count and clears it after each
    // step.
    int told = 0;
    size_t limit = 32;

    // Adds bit 32 wherever bit 29 is set, so the result is right even for stored flags that lack
    // it.
    uint64_t Flags() const
    {
        const uint64_t f = flags.value_or(ovFindAround);
        return f | ((f & ovFindReplaceEmbeddedNL) << 3);
    }
    // Taking the string out before putting it in front keeps it unique. The list is cut only here,
    // so an empty string, which returns early, does not shorten a list that is over the limit.
    void Add(const std::u16string& s, const std::string& key)
    {
        if (s.empty())
            return;
        Strings& l = lists[key];
        std::erase(l, s);
        l.insert(l.begin(), s);
        if (l.size() > limit)
            l.resize(limit);
    }
};

TEST_F(FindStateTest, ModelOfSettersAndHistories)
{
    // A fixed seed gives the same run each time, so a step number in a failure can be reached
    // again. The numbers come from the generator by remainder, because the results of the standard
    // distributions may differ between libraries.
    std::mt19937 rng(200);
    CReference ref;
    // Few texts, so that repeats, equal values and known pairs come up often. The empty one tries
    // the adds that are ignored, and the line break tries the escaping in the stored pairs.
    const std::u16string texts[] = {u"a", u"b", u"ab", u"", u"line\nbreak"};
    const uint64_t flagBits[] = {ovFindReplaceCase, ovFindReplaceRegExp, ovExFindFuzzy, ovExFindNumberRange,
                                 ovFindReplaceEmbeddedNL, ovFindNext, ovFindAround, ovFindReplaceOnlyWord};
    auto text = [&] { return texts[rng() % 5]; };
    for (int step = 0; step < 3000; ++step) {
        const int op = int(rng() % 14);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        switch (op) {
        case 0: {
            // Drawn once and kept, so that the reference and the real state get the same text.
            const std::u16string t = text();
            if (t != ref.find) {
                ref.find = t;
                ++ref.told;
            }
            OVFindBar::SetFindString(t);
            break;
        }
        case 1: {
            const std::u16string t = text();
            if (t != ref.replace) {
                ref.replace = t;
                ++ref.told;
            }
            OVFindBar::SetReplaceString(t);
            break;
        }
        case 2: {
            uint64_t f = 0;
            for (uint64_t bit : flagBits)
                if (rng() % 3 == 0)
                    f |= bit;
            // Read before ref.flags changes, since both the choice between fuzzy and the others
            // and the test for a change need the old flags.
            const uint64_t before = ref.Flags();
            uint64_t n = f & OVPersistedFindFlags;
            n |= (n & ovFindReplaceEmbeddedNL) << 3;
            // If fuzzy was on before, the expression or number range is the newcomer and fuzzy
            // goes; otherwise fuzzy is the newcomer and both others go.
            if ((n & ovExFindFuzzy) && (n & (ovFindReplaceRegExp | ovExFindNumberRange)))
                n &= (before & ovExFindFuzzy) ? ~ovExFindFuzzy : ~(ovFindReplaceRegExp | ovExFindNumberRange);
            // Compared with the flags as read, so ovFindAround given while nothing is stored
            // leaves the reference without stored flags.
            if (n != before) {
                ref.flags = n;
                ++ref.told;
            }
            OVFindBar::SetFindFlags(f);
            break;
        }
        case 3:
            ref.incremental = rng() % 2;
            ++ref.told;
            OVFindBar::SetIncremental(ref.incremental);
            break;
        case 4:
            ref.count = rng() % 2;
            ++ref.told;
            OVFindBar::SetCountMatches(ref.count);
            break;
        case 5:
            ref.all = rng() % 2;
            ++ref.told;
            OVFindBar::SetAllDocuments(ref.all);
            break;
        case 6:
            ref.sync = rng() % 2;
            OVFindBar::SetSyncFindReplace(ref.sync);
            break;
        case 7:
            ref.fromBar = rng() % 2;
            OVFindBar::SetFromBar(ref.fromBar);
            break;
        case 8:
            ref.barHistory = rng() % 2;
            // The option says that the histories are shared, so a bar with its own lists is
            // written as 0.
            OVSetOptionInt("SyncFindHistory", ref.barHistory ? 0 : 1);
            break;
        case 9: {
            const std::u16string t = text();
            ref.Add(t, ref.fromBar && ref.barHistory ? "OVFindBarHistory" : "OVFindHistory");
            OVFindBar::AddRecentFindString(t);
            break;
        }
        case 10: {
            const std::u16string t = text();
            ref.Add(t, ref.fromBar && ref.barHistory ? "OVFindBarReplaceHistory" : "OVReplaceHistory");
            // The pair is made even when t is empty and the history ignores it: replacing with
            // nothing is a pair worth keeping. Without a find string there is nothing to pair
            // with.
            if (!ref.find.empty()) {
                std::erase_if(ref.pairs, [&](const auto& p) { return p.first == ref.find; });
                ref.pairs.insert(ref.pairs.begin(), {ref.find, t});
                if (ref.pairs.size() > ref.limit)
                    ref.pairs.resize(ref.limit);
            }
            OVFindBar::AddRecentReplaceString(t);
            break;
        }
        case 11:
            if (ref.sync && !ref.find.empty())
                for (const auto& p : ref.pairs)
                    if (p.first == ref.find) {
                        // A pair that gives the replace string already in place is no change and
                        // tells nobody.
                        if (p.second != ref.replace) {
                            ref.replace = p.second;
                            ++ref.told;
                        }
                        break;
                    }
            OVFindBar::SetReplaceFromFind();
            break;
        case 12:
            // All four lists go, those of the bar and those of the dialogs, whatever the origin
            // and the option are. The pairs are left alone.
            ref.lists.clear();
            OVFindBar::ClearRecentFindStrings();
            break;
        case 13:
            // Small limits, because only four of the texts are not empty and a list cannot grow
            // past four. With four strings held and the limit lowered to 1, the list still reads
            // as four until the next add cuts it to one.
            ref.limit = size_t(1 + rng() % 4);
            OVSetOptionInt("MaxRecentSearch", int64_t(ref.limit));  // lists are cut when next written
            break;
        }
        // ASSERT ends the test at the first difference, so the step and operation in the trace are
        // the ones that caused it.
        ASSERT_EQ(OVFindBar::FindString(), ref.find);
        ASSERT_EQ(OVFindBar::ReplaceString(), ref.replace);
        ASSERT_EQ(OVFindBar::FindFlags(), ref.Flags());
        ASSERT_EQ(OVFindBar::Incremental(), ref.incremental);
        ASSERT_EQ(OVFindBar::CountMatches(), ref.count);
        ASSERT_EQ(OVFindBar::AllDocuments(), ref.all);
        ASSERT_EQ(OVFindBar::SyncFindReplace(), ref.sync);
        ASSERT_EQ(OVFindBar::BarHistory(), ref.barHistory);
        // Read by key, so that all four lists are compared in each step, also those that the
        // current option and origin do not select. A key the reference never wrote gives an empty
        // list.
        for (const char* key : {"OVFindHistory", "OVReplaceHistory", "OVFindBarHistory", "OVFindBarReplaceHistory"})
            ASSERT_EQ(OVFindBar::StringsOfKey(key), ref.lists[key]) << key;
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
        const std::string json = OVUserDefaults::Standard().Json("OVFindReplacePairs").value_or("[]");
        // The pairs are compared as the exact stored text, without spaces and newest first, so
        // order and form are checked along with the content.
        std::string expected = "[";
        for (size_t i = 0; i < ref.pairs.size(); ++i)
            expected += (i ? ",[\"" : "[\"") + U16ToUtf8(ref.pairs[i].first) + "\",\"" +
                        U16ToUtf8(ref.pairs[i].second) + "\"]";
        expected += "]";
        // A line break stands in the stored text as backslash and n. Each replacement takes one
        // line break out and puts none in, so the loop ends.
        for (size_t p; (p = expected.find('\n')) != std::string::npos;)
            expected.replace(p, 1, "\\n");
        ASSERT_EQ(json, expected);
        // Compared in each step and not as a sum at the end, where a missing notification could be
        // hidden by an extra one.
        ASSERT_EQ(Told(), ref.told);
        ref.told = 0;
    }
}

}  // namespace

namespace {

TEST(FindErrors, EachStatusSaysWhatHappened)
{
    struct Row {
        uint32_t status;
        const char* text;
        bool beeps;
    };
    // Only 0 and 0x80004004 give no text and no beep. The statuses are written unsigned and passed
    // as int32_t, but the number in a text is the unsigned one: 0x80070005 shows as 2147942405,
    // not as -2147024891.
    const Row rows[] = {
        {0, "", false},
        {0x80004004u, "", false},
        {1, "The string cannot be found.", true},
        {0xA0000012u, "To operate on a selection, select some text.", true},
        {0xA0000039u, "An incorrect number/IP address range format was detected.", true},
        {0xA0000040u, "The regular expression is not valid.", true},
        {0xA0000043u, "The fuzzy pattern cannot be used.", true},
        {0x8007000Eu, "There is not enough memory to finish the find.", true},
        {uint32_t(OVFindStillReading), "The document is still being read.", true},
        {0x80004001u, "This command is not available yet for this document.", true},
        // An escape of the find text gave U+0000, which the engine cannot search.
        {0xA0000063u, "The find text holds a character that cannot be used (U+0000).", true},
        // A line past the engine's window for an expression without a bound: the shared
        // sentence with the find's own ending.
        {0xA0000035u, "A line is too long to be searched with this regular expression, whose matches have no length "
                      "limit (a repeat such as * or +, or a back reference). Give its repeats a limit, such as "
                      "{0,100}, to search the line.", true},
        // A replacement that would make a line too long: its own words, whether lines before
        // it were replaced or not (never the expression's repeats).
        {0xA0000088u, "A replacement would make a line too long. Nothing was changed.", true},
        {0xA0000089u, "A replacement would make a line too long, so the replacement stopped. Some lines were "
                      "already replaced: they are kept as one undo step that Undo takes back; the rest were left "
                      "as they were.", true},
        // Lines changed before the refusal, but without an undo step: said so, never that Undo
        // takes them back.
        {0xA00000B1u, "A replacement would make a line too long, so the replacement stopped. Some lines were "
                      "already replaced and stay changed, marked modified; they cannot be undone, because undo was "
                      "given up or is off for this document. The rest were left as they were.", true},
        // An extracted line longer than a line may be: its own words, never the advice about
        // an expression's repeats (a plain find meets it too).
        {0xA00000B0u, "An extracted line would be longer than a line may be (67,108,860 characters), so the "
                      "extract stopped there.", true},
        // Other failures in words: the system's for an error of the platform, else a
        // sentence; the number only as a detail, in decimal.
        {0x80004005u, "The document's text could not be read, so the find stopped.", true},
        // The words the document's other long operations use for the same failures.
        {0x8007001Eu, "The file changed on disk after it was opened, so its text could not be read. Nothing was "
                      "changed; open the file again to go on.", true},
        {0xA0000019u, "The command cannot be used while the document is narrowed to some of its lines.", true},
        {0xA0000028u, "The text is larger than the size limit.", true},
        {0xA0000033u, "The file cannot be read in this mode.", true},
        {0x80070005u, "The find failed: Permission denied. (Status number 2147942405.)", true},
        // A bad argument keeps the generic words: the U+0000 refusal has its own status.
        {0x80070057u, "The find failed: Invalid argument. (Status number 2147942487.)", true},
        {0xA00000CDu, "The find text holds a character that cannot be used (U+0000).", true},
        {0x80070070u, "The find failed: No space left on device. (Status number 2147942512.)", true},
        {0xA0000099u, "The find failed because of an unexpected problem. (Status number 2684354713.)", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(OVFindErrorText(int32_t(r.status)), r.text) << std::hex << r.status;
        EXPECT_EQ(OVFindErrorBeeps(int32_t(r.status)), r.beeps) << std::hex << r.status;
        // Looks at the text apart from the table, so a code that had also slipped into an expected
        // text would still fail.
        EXPECT_FALSE(HoldsBareCode(OVFindErrorText(int32_t(r.status)))) << "no hexadecimal code";
    }
    // The cause is the same as for status 0xA0000035, but a highlight only leaves that line
    // unmarked, so the ending differs.
    EXPECT_EQ(OVHighlightTooLongText(),
              "A line is too long to be searched with this regular expression, whose matches have no length limit (a "
              "repeat such as * or +, or a back reference), so the highlight shows no match on that line. Give its "
              "repeats a limit, such as {0,100}, to highlight it.");
}

// The Find panel's Extract shows no document after a failure: a line too long for a
// document says so and that none was made; a line too long for an expression to search keeps
// the expression's advice; every other status as a find's.
TEST(FindErrors, AnExtractSaysWhatHappened)
{
    EXPECT_EQ(OVExtractErrorText(int32_t(0xA00000B0u)),
              "An extracted line would be longer than a line may be (67,108,860 characters), so the extract "
              "stopped there. No document was made.");
    // Status 0 and 0x80004004 are in the list too, so an extract that worked or was cancelled
    // gives an empty text, as a find does.
    for (const uint32_t status : {0u, 1u, 0xA0000035u, 0xA0000040u, 0x8007000Eu, 0x80004004u, 0xA0000099u}) {
        EXPECT_EQ(OVExtractErrorText(int32_t(status)), OVFindErrorText(int32_t(status))) << std::hex << status;
    }
    // The loop only compares the two functions with each other; this makes sure that the advice
    // itself is in the text.
    EXPECT_NE(OVExtractErrorText(int32_t(0xA0000035u)).find("{0,100}"), std::string::npos);
}

// A replace says why it could not change the document in words of its own where a find's
// would mislead, and every other status as a find does.
TEST(FindErrors, AReplaceSaysWhatHappened)
{
    // For 0x8007000E the text ends with "the replace" where a find's ends with "the find", while
    // 1, 0xA0000040, 0xA0000063 and 0xA0000099 come out word for word as for a find.
    const struct {
        uint32_t status;
        const char* text;
    } rows[] = {
        {0x80004001u, "Replacing is not available yet in this document: its lines are read in place from the file (a "
                      "large file) or shown as hexadecimal. This document was not changed."},
        {0x80004005u, "This document cannot be changed: it is read-only, busy or still being read."},
        {0xA00000CDu, "The find or replacement text holds a character that cannot be used (U+0000)."},
        // The core's bad argument (a point or a selection it refuses) is not a U+0000.
        {0x80070057u, "A value given to the command is out of range. Nothing was changed."},
        {0x8007000Eu, "There is not enough memory to finish the replace."},
        {1, "The string cannot be found."},
        {0xA0000040u, "The regular expression is not valid."},
        {0xA0000063u, "The find text holds a character that cannot be used (U+0000)."},
        // Stopped by a change of the file after part of it was made: that part stays, one undo step.
        {0xA0000061u, "The file changed on disk after it was opened, so the replacement stopped part-way. The "
                      "changes made before that point stay, kept as one undo step that Undo takes back; the rest "
                      "were not made. Open the file again to go on."},
        {0xA0000099u, "The find failed because of an unexpected problem. (Status number 2684354713.)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(OVReplaceErrorText(int32_t(r.status)), r.text) << std::hex << r.status;
        EXPECT_FALSE(HoldsBareCode(OVReplaceErrorText(int32_t(r.status)))) << "no hexadecimal code";
    }
}

// A frequent-item count tells a cell edit that could not be finished and a document opened
// as a large file in words of their own; every other status as a find does.
TEST(FindErrors, AFrequentCountSaysWhatHappened)
{
    // 0x80004004 has words here although a find gives none for it: the count never started, and
    // the user has to learn why.
    const struct {
        uint32_t status;
        const char* text;
    } rows[] = {
        {0x80004004u, "The count did not start: the cell being edited could not be finished."},
        {0x80004001u, "A document opened as a large file cannot be counted."},
        {0x8007000Eu, "There is not enough memory to finish the find."},
        {uint32_t(OVFindStillReading), "The document is still being read."},
        {0x80070057u, "The find failed: Invalid argument. (Status number 2147942487.)"},
        {0x80004005u, "The document's text could not be read, so the find stopped."},
        {0xA0000099u, "The find failed because of an unexpected problem. (Status number 2684354713.)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(OVFrequentErrorText(int32_t(r.status)), r.text) << std::hex << r.status;
        EXPECT_FALSE(HoldsBareCode(OVFrequentErrorText(int32_t(r.status)))) << "no hexadecimal code";
    }
    EXPECT_EQ(OVFrequentErrorText(0), "");
    EXPECT_EQ(OVFindErrorText(int32_t(0x80004004u)), "") << "a cancelled find stays silent";
}

// The translated texts are filled, never used as formats: conversions and percent signs in a
// translation come out as they are, with the number put in place of "%s" only.
TEST(FindErrors, TranslationsAreFilledNotFormatted)
{
    CAppTestHome home;
    CAppTestHome::Write(home.Root() / "res" / "strings.json", "{}");
    // The raw strings need the delimiter j, because the JSON holds a closing bracket followed by a
    // quote, which would end a plain raw string.
    CAppTestHome::Write(home.Root() / "res" / "app-strings.json",
                        R"j({"The find failed because of an unexpected problem.": {"xx": "%n%x 100% unexpected %s"},)j"
                        R"j( "(Status number %s.)": {"xx": "(%d%p number %s)"}})j");
    OVSetResourceFolders({(home.Root() / "res").string()});
    OVForgetStringsForTest();
    const std::string path = (home.Root() / "res" / "strings.json").string();
    OVSetStringLanguage("xx", &path);
    // The first translation has a "%s" that the English sentence lacks, so it stays as it is. In
    // the second only "%s" becomes 2684354713, while "%d%p" stays. EXPECT lets the test run on
    // after a failure, so the resets below still happen.
    EXPECT_EQ(OVFindErrorText(int32_t(0xA0000099u)), "%n%x 100% unexpected %s (%d%p number 2684354713)");
    // Language, loaded strings and resource folders are shared by the whole program, so they are
    // put back for the tests that run after this one.
    OVSetStringLanguage(nullptr, nullptr);
    OVForgetStringsForTest();
    OVSetResourceFolders({});
}

}  // namespace
