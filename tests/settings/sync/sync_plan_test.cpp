/*
 * Checks how ov::MakeSyncPlan sorts item names into received, sent or same from the local hashes,
 * the folder's items and the stored base, under five switches. Plan turns per-name states into
 * those inputs and OutcomeOf reads one name back, while Reference works out the answer from the
 * state alone. A table ties both to hand-written results, then seeded states compare them under
 * all 32 switch combinations. The SyncBase tests cover the text form of the base: which lines are
 * read or dropped, how it is written, and that both directions agree.
 */
#include "core/settings/sync/sync_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::CSyncBase;
using ov::CSyncBaseItem;
using ov::CSyncLocalHashes;
using ov::CSyncPlan;
using ov::CSyncRemoteItems;

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();

// The tables fill these members by position, so a changed order would still compile and quietly
// give the rows other switches.
struct CSwitches {
    bool receive, send, force, sendOnly, keep;
};

std::string SwitchText(const CSwitches& s)
{
    std::ostringstream out;
    out << "receive=" << s.receive << " send=" << s.send << " force=" << s.force << " sendOnly=" << s.sendOnly
        << " keep=" << s.keep;
    return out.str();
}

// What the plan does with one name.
struct COutcome {
    // The values index the names array in operator<<, so both must keep the same order.
    enum EKind { Nothing, Same, Received, Sent } kind = Nothing;
    int64_t version = 0;
    bool operator==(const COutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const COutcome& o)
{
    static const char* names[] = {"nothing", "same", "received", "sent"};
    return out << names[o.kind] << " " << o.version;
}

// One item's three states; absent sides are nullopt.
struct CState {
    std::optional<std::string> local;
    std::optional<ov::CSyncRemoteItem> folder;
    std::optional<CSyncBaseItem> base;
};

// The plan's rules written out directly, one name at a time: the reference.
COutcome Reference(const CState& st, const CSwitches& s)
{
    // An absent side counts as an empty hash at version 0, so a missing folder entry and a removal
    // entry look alike by hash.
    const std::string l = st.local.value_or("");
    const std::string r = st.folder ? st.folder->hash : "";
    const int64_t rv = st.folder ? st.folder->version : 0;
    const std::string bl = st.base ? st.base->localHash : "";
    const std::string br = st.base ? st.base->remoteHash : "";
    const int64_t bv = st.base ? st.base->version : 0;
    // A send takes the next version, 7 giving 8. At the limit it reports nothing, as adding one
    // would overflow.
    auto sendAbove = [](int64_t v) { return v == Int64Max ? COutcome{} : COutcome{COutcome::Sent, v + 1}; };
    // Comes before the switches: equal hashes need no transfer, even under force. The version is
    // the folder's, or 0 when the folder has no entry.
    if (l == r)
        return {COutcome::Same, rv};
    // Receiving wins when force comes with both directions. A forced send still goes above both
    // known versions: folder 4 and base 9 give 10.
    if (s.force)
        return s.receive ? COutcome{COutcome::Received} : s.send ? sendAbove(std::max(bv, rv)) : COutcome{};
    // Without a base nothing tells which side is newer, so keep lets the folder's value stand. A
    // removal entry has an empty hash and falls through: local "a" against a removal at 3 is sent
    // as 4.
    if (s.keep && !st.base && !r.empty())
        return s.receive ? COutcome{COutcome::Received} : COutcome{};
    // A local change beats a folder change: base 5 and folder 7 send 8. With sending off the
    // result is nothing even if receive is on, so the local edit is not overwritten.
    if (l != bl)
        return s.send ? sendAbove(std::max(bv, rv)) : COutcome{};
    // Here the local value still matches the base. The same version with another hash counts as a
    // folder change too. With receive off, sendOnly puts the local value back on top, folder 6
    // giving 7, while send alone leaves the folder as it is.
    if (rv > bv || (rv == bv && r != br))
        return s.receive ? COutcome{COutcome::Received} : s.send && s.sendOnly ? sendAbove(rv) : COutcome{};
    // The folder fell behind the base, for example 3 against 5. Nothing changed here, so the value
    // goes out at the base's own 5, not at 6.
    if (s.send && rv < bv)
        return {COutcome::Sent, bv};
    // Also reached when neither side moved although their hashes differ, as with local "p", folder
    // "q" and Base(2, "q", "p"). The base keeps a hash for each side; with a single one, such an
    // item would look changed every time.
    return {};
}

// A name found in none of the three outputs is Nothing. The expectation catches a name listed
// twice, which the order of the returns would hide. The binary search relies on received being
// sorted, which SeededTriples asserts before it calls this.
COutcome OutcomeOf(const CSyncPlan& plan, const std::string& name)
{
    const bool received = std::binary_search(plan.received.begin(), plan.received.end(), name);
    const auto sent = plan.sent.find(name);
    const auto same = plan.same.find(name);
    EXPECT_LE(int(received) + int(sent != plan.sent.end()) + int(same != plan.same.end()), 1) << name;
    if (received)
        return {COutcome::Received};
    if (sent != plan.sent.end())
        return {COutcome::Sent, sent->second};
    if (same != plan.same.end())
        return {COutcome::Same, same->second};
    return {};
}

// Names must be unique: a second entry for a name would replace only the sides it has and so mix
// two states.
CSyncPlan Plan(const std::vector<std::pair<std::string, CState>>& states, const CSwitches& s)
{
    CSyncLocalHashes local;
    CSyncRemoteItems folder;
    CSyncBase base;
    for (const auto& [name, st] : states) {
        if (st.local)
            local[name] = *st.local;
        if (st.folder)
            folder[name] = *st.folder;
        if (st.base)
            base[name] = *st.base;
    }
    return ov::MakeSyncPlan(local, folder, base, s.receive, s.send, s.force, s.sendOnly, s.keep);
}

std::vector<CSwitches> AllSwitches()
{
    std::vector<CSwitches> all;
    // One bit per switch in member order: 19 is 10011 in binary and sets receive, send and keep.
    for (int bits = 0; bits < 32; ++bits)
        all.push_back({bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), bool(bits & 16)});
    return all;
}

ov::CSyncRemoteItem Folder(int64_t version, std::string hash)
{
    return {version, std::move(hash)};
}

CSyncBaseItem Base(int64_t version, std::string remote, std::string local)
{
    return {version, std::move(remote), std::move(local)};
}

struct CRowCase {
    const char* name;
    CState state;
    CSwitches switches;
    COutcome expected;
};

// The rows of the plan, each with the switches that show it.
TEST(SyncPlan, Rows)
{
    using O = COutcome;
    // On these three lines the two of a pair differ in keep alone, so paired rows show what that
    // switch changes.
    const CSwitches send{false, true, false, false, true}, sendOff = {false, true, false, false, false};
    const CSwitches recv{true, false, false, false, true}, recvOff = {true, false, false, false, false};
    const CSwitches both{true, true, false, false, true}, bothOff = {true, true, false, false, false};
    const CSwitches sendOnly{false, true, false, true, true};
    // A state lists the local hash, the folder item and the base, with {} for an absent side. In
    // changed_on_both_sides local "a2" differs from base "a", so the send goes above the larger of
    // 5 and 7 and gives 8. In force_receive_folder_lacks, receiving means taking over an absence.
    const CRowCase cases[] = {
        {"same", {"a", Folder(4, "a"), Base(1, "x", "y")}, both, {O::Same, 4}},
        {"same_without_base", {"a", Folder(4, "a"), {}}, both, {O::Same, 4}},
        {"only_in_base", {{}, {}, Base(5, "x", "y")}, both, {O::Same, 0}},
        {"removal_on_both_sides", {{}, Folder(3, ""), Base(2, "x", "x")}, both, {O::Same, 3}},
        {"force_receive", {"a", Folder(4, "b"), Base(9, "b", "a")}, {true, true, true, false, true}, {O::Received}},
        {"force_send", {"a", Folder(4, "b"), Base(9, "b", "a")}, {false, true, true, false, true}, {O::Sent, 10}},
        {"force_send_no_base", {"a", Folder(4, "b"), {}}, {false, true, true, false, true}, {O::Sent, 5}},
        {"force_alone", {"a", Folder(4, "b"), {}}, {false, false, true, false, true}, {}},
        {"force_receive_folder_lacks", {"a", {}, {}}, {true, false, true, false, true}, {O::Received}},
        {"first_sync_folder_lacks", {"a", {}, {}}, send, {O::Sent, 1}},
        {"first_sync_folder_lacks_off", {"a", {}, {}}, sendOff, {O::Sent, 1}},
        {"first_sync_removal_entry", {"a", Folder(3, ""), {}}, send, {O::Sent, 4}},
        {"first_sync_folder_differs", {"a", Folder(3, "b"), {}}, send, {}},
        {"first_sync_folder_differs_off", {"a", Folder(3, "b"), {}}, sendOff, {O::Sent, 4}},
        {"first_sync_folder_differs_receive", {"a", Folder(3, "b"), {}}, both, {O::Received}},
        {"first_sync_folder_differs_receive_off", {"a", Folder(3, "b"), {}}, bothOff, {O::Sent, 4}},
        {"first_sync_folder_differs_receive_only_off", {"a", Folder(3, "b"), {}}, recvOff, {}},
        {"first_sync_folder_differs_send_only", {"a", Folder(3, "b"), {}}, sendOnly, {}},
        {"first_sync_local_lacks", {{}, Folder(3, "b"), {}}, recv, {O::Received}},
        {"first_sync_local_lacks_off", {{}, Folder(3, "b"), {}}, recvOff, {O::Received}},
        {"changed_here", {"a2", Folder(5, "a"), Base(5, "a", "a")}, send, {O::Sent, 6}},
        {"changed_on_both_sides", {"a2", Folder(7, "a3"), Base(5, "a", "a")}, both, {O::Sent, 8}},
        {"changed_here_receive_only", {"a2", Folder(7, "a3"), Base(5, "a", "a")}, recv, {}},
        {"deleted_here", {{}, Folder(5, "a"), Base(5, "a", "a")}, send, {O::Sent, 6}},
        {"folder_raised", {"a", Folder(6, "b"), Base(5, "a", "a")}, both, {O::Received}},
        {"folder_raised_send_only", {"a", Folder(6, "b"), Base(5, "a", "a")}, sendOnly, {O::Sent, 7}},
        {"folder_raised_send", {"a", Folder(6, "b"), Base(5, "a", "a")}, send, {}},
        {"folder_same_version_new_hash", {"a", Folder(5, "b"), Base(5, "a", "a")}, recv, {O::Received}},
        {"deleted_in_folder", {"a", Folder(6, ""), Base(5, "a", "a")}, both, {O::Received}},
        {"applied_value_hashes_differently", {"p", Folder(2, "q"), Base(2, "q", "p")}, both, {}},
        {"folder_went_back", {"a", Folder(3, "b"), Base(5, "b", "a")}, send, {O::Sent, 5}},
        {"folder_went_back_receive_only", {"a", Folder(3, "b"), Base(5, "b", "a")}, recv, {}},
        {"version_cannot_rise", {"a2", Folder(Int64Max, "a"), Base(5, "a", "a")}, send, {}},
        {"version_cannot_rise_send_only", {"a", Folder(Int64Max, "b"), Base(5, "a", "a")}, sendOnly, {}},
        {"version_at_limit_rises", {"a2", Folder(Int64Max - 1, "a"), Base(5, "a", "a")}, send, {O::Sent, Int64Max}},
    };
    for (const CRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSyncPlan plan = Plan({{"n", c.state}}, c.switches);
        EXPECT_EQ(OutcomeOf(plan, "n"), c.expected) << SwitchText(c.switches);
        // Holding the reference to the same hand-written result backs its use as the judge for the
        // other switches below.
        EXPECT_EQ(Reference(c.state, c.switches), c.expected) << SwitchText(c.switches);
        // Every other combination of switches agrees with the rules written out.
        for (const CSwitches& s : AllSwitches())
            EXPECT_EQ(OutcomeOf(Plan({{"n", c.state}}, s), "n"), Reference(c.state, s)) << SwitchText(s);
    }
}

// Seeded triples over small alphabets, so every rule and tie occurs: the plan matches the
// reference, and its outputs keep their invariants.
TEST(SyncPlan, SeededTriples)
{
    std::mt19937_64 rng(152);
    // The empty hash lets a side be present and still count as removed.
    static const char* hashes[] = {"", "a", "b", "c"};
    auto hash = [&rng] { return std::string(hashes[rng() % 4]); };
    auto version = [&rng] { return int64_t(rng() % 5); };
    std::vector<std::pair<std::string, CState>> states;
    for (int i = 0; i < 50'000; ++i) {
        CState st;
        if (rng() % 4)
            st.local = hash();
        if (rng() % 4)
            st.folder = Folder(version(), hash());
        if (rng() % 4)
            st.base = Base(version(), hash(), hash());
        // With all three sides missing, the name would be in no input and the plan would say
        // nothing, while Reference answers Same at version 0. A local hash avoids that false
        // mismatch.
        if (!st.local && !st.folder && !st.base)
            st.local = hash();
        char name[32];
        std::snprintf(name, sizeof name, "%c:%08llx", "clr"[rng() % 3], static_cast<unsigned long long>(rng() % 100'000'000));
        states.emplace_back(name, st);
    }
    // std::unique drops only neighbours, so the sort comes first. With a repeated name left in,
    // Plan would blend its states while Reference judges each by itself.
    std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    states.erase(std::unique(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 states.end());

    for (const CSwitches& s : AllSwitches()) {
        SCOPED_TRACE(SwitchText(s));
        const CSyncPlan plan = Plan(states, s);
        // Must hold before OutcomeOf, whose binary search can miss names in an unsorted list.
        ASSERT_TRUE(std::is_sorted(plan.received.begin(), plan.received.end()));
        ASSERT_EQ(std::adjacent_find(plan.received.begin(), plan.received.end()), plan.received.end());
        std::size_t mismatches = 0;
        for (const auto& [name, st] : states) {
            const COutcome got = OutcomeOf(plan, name);
            // Prints the first four mismatches for a set of switches and only counts the rest, so
            // a broken rule does not flood the log.
            if (got != Reference(st, s) && ++mismatches < 5)
                ADD_FAILURE() << name << ": " << got << " expected " << Reference(st, s);
            const std::string l = st.local.value_or("");
            const std::string r = st.folder ? st.folder->hash : "";
            const int64_t rv = st.folder ? st.folder->version : 0;
            const int64_t bv = st.base ? st.base->version : 0;
            if (got.kind == COutcome::Same) {
                EXPECT_EQ(l, r) << name;
            }
            if (got.kind == COutcome::Sent) {
                // The sent version must beat the folder's: with base 4 and folder 2, an unchanged
                // item goes out as 4 and a changed one as 5.
                EXPECT_TRUE(got.version > rv || (got.version == bv && bv > rv)) << name;
            }
            // Without force, an item the base does not know is never sent over a folder value.
            if (got.kind == COutcome::Sent && s.keep && !s.force && !st.base) {
                EXPECT_TRUE(r.empty()) << name;
            }
        }
    }
}

TEST(SyncPlan, EmptyInputsGiveAnEmptyPlan)
{
    const CSyncPlan plan = ov::MakeSyncPlan({}, {}, {}, true, true, false, false);
    EXPECT_TRUE(plan.received.empty());
    EXPECT_TRUE(plan.sent.empty());
    EXPECT_TRUE(plan.same.empty());
}

TEST(SyncBase, Lines)
{
    struct CCase {
        const char* name;
        std::string line;
        bool used;
        CSyncBaseItem item = {};
    };
    // A line holds name, version, remote hash and local hash. All three tabs are required, even
    // before an empty local hash. The version takes digits only: 18 nines fit in int64_t, whereas
    // 19 digits can exceed it. A carriage return at the end is dropped, one inside a field stays.
    const CCase cases[] = {
        {"plain", "n\t5\tr\tl", true, Base(5, "r", "l")},
        {"empty_hashes", "n\t0\t\t", true, Base(0, "", "")},
        {"leading_zeros", "n\t007\tr\tl", true, Base(7, "r", "l")},
        {"eighteen_digits", "n\t999999999999999999\tr\tl", true, Base(999'999'999'999'999'999, "r", "l")},
        {"fourth_tab_ends_local", "n\t5\tr\tl\tmore\tfields", true, Base(5, "r", "l")},
        {"carriage_return", "n\t5\tr\tl\r", true, Base(5, "r", "l")},
        {"carriage_return_empty_local", "n\t5\tr\t\r", true, Base(5, "r", "")},
        {"inner_carriage_return_kept", "n\t5\tr\r\tl", true, Base(5, "r\r", "l")},
        {"nineteen_digits", "n\t1000000000000000000\tr\tl", false},
        {"plus_sign", "n\t+5\tr\tl", false},
        {"minus_sign", "n\t-5\tr\tl", false},
        {"empty_version", "n\t\tr\tl", false},
        {"space_in_version", "n\t 5\tr\tl", false},
        {"empty_name", "\t5\tr\tl", false},
        {"two_tabs", "n\t5\tr", false},
        {"no_tab", "n", false},
        {"empty_line", "", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A value no case expects, so a count left unwritten fails the check.
        std::size_t dropped = 99;
        const CSyncBase base = ov::SyncBaseFromText(c.line + "\n", &dropped);
        // An empty line counts as dropped when a line feed ends it; empty text holds no line at
        // all and counts 0.
        EXPECT_EQ(dropped, c.used ? 0u : 1u);
        ASSERT_EQ(base.size(), c.used ? 1u : 0u);
        if (c.used) {
            EXPECT_EQ(base.at("n"), c.item);
        }
        // The same line as the last one, without a line feed.
        EXPECT_EQ(ov::SyncBaseFromText(c.line, &dropped), base);
    }
}

TEST(SyncBase, TextAndDroppedCount)
{
    std::size_t dropped = 99;
    EXPECT_TRUE(ov::SyncBaseFromText("", &dropped).empty());
    EXPECT_EQ(dropped, 0u);

    // Three lines are dropped: the one without tabs, the one with version -1 and the empty one.
    // The replaced c:a line does not count.
    const std::string text = "c:a\t1\tr1\tl1\r\n"
                             "broken line\n"
                             "l:b\t2\tr2\tl2\n"
                             "c:a\t3\tr3\tl3\n"   // replaces the first line of c:a
                             "r:x\t-1\tr\tl\n"
                             "\n"
                             "r:y\t4\tr4\tl4";
    const CSyncBase base = ov::SyncBaseFromText(text, &dropped);
    EXPECT_EQ(dropped, 3u);
    const CSyncBase expected = {{"c:a", Base(3, "r3", "l3")}, {"l:b", Base(2, "r2", "l2")}, {"r:y", Base(4, "r4", "l4")}};
    EXPECT_EQ(base, expected);
    EXPECT_EQ(ov::SyncBaseFromText(text), expected);  // the count is optional

    // CR LF reads like LF.
    std::string crlf;
    for (char c : ov::SyncBaseToText(expected))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ov::SyncBaseFromText(crlf), expected);
}

TEST(SyncBase, ToText)
{
    EXPECT_EQ(ov::SyncBaseToText({}), "");
    // Given out of order to show that the text comes out sorted by name. The writer lets -3
    // through; the reader is what refuses it.
    const CSyncBase base = {{"r:b", Base(0, "", "")}, {"c:a", Base(12, "ab", "cd")}, {"l:n", Base(-3, "x", "y")}};
    EXPECT_EQ(ov::SyncBaseToText(base), "c:a\t12\tab\tcd\nl:n\t-3\tx\ty\nr:b\t0\t\t\n");
    // A negative version makes its line unreadable.
    std::size_t dropped = 0;
    const CSyncBase back = ov::SyncBaseFromText(ov::SyncBaseToText(base), &dropped);
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(back.count("l:n"), 0u);
    EXPECT_EQ(back.size(), 2u);
}

// Versions 0 to 10^18 - 1, boundaries and seeded values, read back equal.
TEST(SyncBase, RoundTrip)
{
    std::mt19937_64 rng(1018);
    constexpr int64_t Top = 999'999'999'999'999'999;
    CSyncBase base;
    const int64_t fixed[] = {0, 1, 9, 10, 99, 100, Top / 10, Top - 1, Top, int64_t(1) << 40};
    int i = 0;
    for (int64_t v : fixed)
        base["c:fixed" + std::to_string(i++)] = Base(v, "r" + std::to_string(v), "");
    for (int k = 0; k < 5000; ++k) {
        // Every digit count from 1 to 18.
        const int64_t limit = [&] { int64_t p = 1; for (int d = 0; d < 1 + k % 18; ++d) p *= 10; return p; }();
        // The limit is 10 for k = 0 and 10^18 for k = 17, so the largest possible value is exactly
        // Top.
        const int64_t v = int64_t(rng() % uint64_t(limit));
        std::string name = std::string(1, "clr"[k % 3]) + ":";
        // The bound is drawn anew on every pass and gives 1 to 12 characters. They run from space
        // to '~', so no tab or line feed can split the line.
        for (int c = 0; c < 1 + int(rng() % 12); ++c)
            name += char(' ' + rng() % 95);
        name += "\xC3\x84\r";  // bytes other than tab and line feed are kept, a CR inside too
        // Every second item has an empty local hash, so its line ends right after the third tab.
        base[name] = Base(v, std::to_string(rng()), k % 2 ? std::to_string(rng()) : "");
    }
    std::size_t dropped = 99;
    EXPECT_EQ(ov::SyncBaseFromText(ov::SyncBaseToText(base), &dropped), base);
    EXPECT_EQ(dropped, 0u);
}

}  // namespace
