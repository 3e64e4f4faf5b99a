// The macro filter's list steps as sequences of calls (continue, keep previous, remove last,
// empty items), what each leaves in the list and the compiled state, and the busy guard:
// a run's try fails while held, a clear waits for the run, readers share.

#include "core/document/filter/filter_state.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t Cont = ovFindContinue;
constexpr uint64_t Keep = ovFindKeepPrevious;
constexpr uint64_t Last = ovFindRemoveLast;

struct CCall {
    std::u16string text;
    uint64_t flags;
    bool complete;
    bool nothingAdded;
};

CFilterDlgItem Item(std::u16string text, uint64_t flags = FilterItemEnabled)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags;
    return item;
}

std::u16string ListText(const CDocCore& doc)
{
    std::u16string out;
    for (const CFilterDlgItem& item : doc.m_Filter.m_aFilter)
        out += item.m_strFind + u";";
    return out;
}

TEST(UpdateFilterArray, SequencesOfMacroCalls)
{
    struct CSequence {
        const char* name;
        std::vector<std::u16string> before;
        std::vector<CCall> calls;
        std::u16string after;
    } sequences[] = {
        {"three_calls_build_one_list",
         {u"old"},
         {{u"a", Cont, false, false}, {u"b", Cont, false, false}, {u"c", 0, true, false}},
         u"a;b;c;"},
        {"a_first_call_empties_the_list", {u"old"}, {{u"a", 0, true, false}}, u"a;"},
        {"keep_previous_appends", {u"old"}, {{u"a", Keep, true, false}}, u"old;a;"},
        {"remove_last_on_an_empty_list", {}, {{u"x", Last, true, false}}, u""},
        {"remove_last", {u"p", u"q"}, {{u"", Last, true, false}}, u"p;"},
        {"an_empty_item_adds_nothing", {u"old"}, {{u"", 0, true, true}}, u""},
        {"an_empty_item_kept", {u"old"}, {{u"", Keep, true, true}}, u"old;"},
        {"an_empty_whole_string_item_is_added", {}, {{u"", ovFindWholeString, true, false}}, u";"},
        {"an_empty_newline_kind_item_is_added", {}, {{u"", ovExFindMatchNL, true, false}}, u";"},
        {"an_empty_bookmark_item_is_added", {}, {{u"", ovExFindBookmarkedOnly, true, false}}, u";"},
        {"continue_then_remove_last", {}, {{u"a", Cont, false, false}, {u"", Last | Cont, false, false},
                                           {u"b", 0, true, false}}, u"b;"},
    };
    for (const CSequence& s : sequences) {
        SCOPED_TRACE(s.name);
        CTestDoc doc;
        for (const std::u16string& t : s.before)
            doc.m_Filter.m_aFilter.push_back(Item(t));
        bool cont = false, wantCont = false;
        for (const CCall& call : s.calls) {
            wantCont = wantCont || (call.flags & Cont) != 0;
            bool nothing = false;
            const std::vector<CFilterDlgItem> items{Item(call.text, call.flags | FilterItemEnabled)};
            EXPECT_EQ(doc.UpdateFilterArray(items, call.flags, cont, nothing), call.complete);
            EXPECT_EQ(nothing, call.nothingAdded);
            EXPECT_EQ(cont, wantCont) << "set by a continuing call, never cleared";
        }
        EXPECT_EQ(ListText(doc), s.after);
        EXPECT_EQ(doc.IsFilterApplied(), !s.after.empty());
    }
}

TEST(UpdateFilterArray, ChangingTheListFreesTheCompiledState)
{
    CTestDoc doc;
    static const char16_t text[] = u"a";
    CFilterItem item;
    item.m_pszFind = text;
    item.m_nLen = 1;
    doc.m_Filter.m_aFilterItem.push_back(std::move(item));
    doc.m_Filter.m_aFilterSimple[1].push_back({text, 1});
    doc.m_Filter.m_nFilterLastOr = 1;
    ASSERT_NE(doc.m_Filter.m_FilterHeap.Alloc(64), nullptr);
    bool cont = false, nothing = false;
    doc.UpdateFilterArray({Item(u"b")}, Keep, cont, nothing);
    EXPECT_TRUE(doc.m_Filter.m_aFilterItem.empty());
    EXPECT_TRUE(doc.m_Filter.m_aFilterSimple[1].empty());
    EXPECT_EQ(doc.m_Filter.m_nFilterLastOr, 0);
    EXPECT_EQ(doc.m_Filter.m_FilterHeap.m_hHeap, nullptr);
    EXPECT_EQ(ListText(doc), u"b;");
}

TEST(FilterBusy, ARunIsRefusedWhileHeldAClearWaitsReadersShare)
{
    CTestDoc doc;
    doc.m_Filter.m_aFilter.push_back(Item(u"a"));
    {
        auto run = doc.m_Filter.m_bFilterBusy.TryRun();
        ASSERT_TRUE(run.owns_lock());
        std::thread second([&] { EXPECT_FALSE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()); });
        second.join();
        EXPECT_FALSE(doc.m_Filter.m_bFilterBusy.Share().owns_lock()) << "a reader skips its work during a run";
        // A clear started during the run finishes after it: the clear thread is seen
        // waiting for the guard (a handshake, no sleeping) while the list is unchanged.
        std::atomic<bool> cleared{false};
        std::thread clear([&] {
            doc.ClearFilterConditions(false);
            cleared = true;
        });
        while (doc.m_Filter.m_bFilterBusy.Waiting() == 0)
            std::this_thread::yield();
        EXPECT_FALSE(cleared.load());
        EXPECT_EQ(doc.m_Filter.m_aFilter.size(), 1u);
        run.unlock();
        clear.join();
        EXPECT_TRUE(cleared.load());
        EXPECT_TRUE(doc.m_Filter.m_aFilter.empty());
    }
    {
        auto a = doc.m_Filter.m_bFilterBusy.Share();
        auto b = doc.m_Filter.m_bFilterBusy.Share();
        EXPECT_TRUE(a.owns_lock() && b.owns_lock()) << "readers share";
        // A run that starts while readers read waits for them instead of failing. The
        // handshake: the run thread says it is about to try, and the test asserts only
        // after hearing it, while both readers still hold the guard; once they let go, the
        // run owns the guard (a run that failed because of readers would not).
        std::atomic<bool> trying{false}, returned{false}, ran{false};
        std::thread run([&] {
            trying = true;
            ran = doc.m_Filter.m_bFilterBusy.TryRun().owns_lock();
            returned = true;
        });
        while (!trying.load())
            std::this_thread::yield();
        EXPECT_FALSE(returned.load()) << "the run waits for the readers";
        EXPECT_FALSE(ran.load());
        a.unlock();
        b.unlock();
        run.join();
        EXPECT_TRUE(returned.load());
        EXPECT_TRUE(ran.load()) << "the run got the guard once the readers let go";
    }
    EXPECT_TRUE(doc.m_Filter.m_bFilterBusy.TryRun().owns_lock()) << "every hold released";
}

}  // namespace
