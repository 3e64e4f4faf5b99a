// Marks of places in a history list against a reference: seeded walks of appends, cuts of
// the new end (by index and to a mark), trims of the old end and clears, with marks of the
// end and of places inside the list taken between them. The reference keeps each mark's
// index by hand (a cut below it or a trim past it ends it); after every step every mark's
// index (or its having gone), whether records follow it, the records' order and whether the
// end's mark stayed equal are compared.

#include "core/document/history/history_list.h"
#include "tests/support/alloc/alloc_countdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

CHistoryRecord RecordNumbered(int64_t n)
{
    return CHistoryRecord{nullptr, n, 0, 0, 0, 0, 0, HistoryOp::Caret};
}

struct CRefMark {
    CHistoryMark mark;
    /// The reference's index of the mark's place; -1 once it went.
    int64_t index;
};

TEST(HistoryPlaces, AMarkFollowsTrimsAndKnowsWhenItsPlaceWent)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int64_t n) { return n <= 0 ? int64_t(0) : int64_t(random() % uint64_t(n)); };
        CHistoryList list;
        std::vector<int64_t> ref;
        std::vector<CRefMark> marks;
        int64_t next = 0;
        std::ostringstream log;
        const auto cutTo = [&](int64_t keep) {
            ref.resize(size_t(keep));
            for (CRefMark& m : marks)
                if (m.index > keep)
                    m.index = -1;
        };
        for (int step = 0; step < 400 && !HasFailure(); ++step) {
            const int64_t kind = pick(10);
            const int64_t size = int64_t(ref.size());
            const CHistoryMark endBefore = list.Mark();
            bool endStays = true;
            if (kind < 4) {
                const int64_t n = 1 + pick(4);
                for (int64_t k = 0; k < n; ++k) {
                    list.Append(RecordNumbered(next));
                    ref.push_back(next++);
                }
                endStays = false;
                log << "append " << n << "\n";
            } else if (kind < 6) {
                const int64_t at = pick(2) ? size : pick(size + 1);
                marks.push_back({at == size ? list.Mark() : list.MarkAt(size_t(at)), at});
                log << "mark " << marks.size() - 1 << " at " << at << "\n";
            } else if (kind < 8) {
                const int64_t keep = pick(size + 1);
                list.Truncate(size_t(keep));
                endStays = keep == size;
                cutTo(keep);
                log << "cut to " << keep << "\n";
            } else if (kind == 8) {
                const int64_t n = pick(size + 1);
                list.DropOldest(size_t(n));
                ref.erase(ref.begin(), ref.begin() + n);
                for (CRefMark& m : marks)
                    m.index = m.index < n ? -1 : m.index - n;
                log << "drop the oldest " << n << "\n";
            } else if (pick(4) == 0) {
                list.Clear();
                ref.clear();
                for (CRefMark& m : marks)
                    m.index = -1;
                endStays = false;
                log << "clear\n";
            } else if (!marks.empty()) {
                const CRefMark& m = marks[size_t(pick(int64_t(marks.size())))];
                list.TruncateTo(m.mark);
                if (m.index >= 0 && m.index < size) {
                    endStays = false;
                    cutTo(m.index);
                }
                log << "cut to a mark at " << m.index << "\n";
            }
            ASSERT_EQ(list.Mark() == endBefore, endStays) << "seed " << seed << "\n" << log.str();
            ASSERT_EQ(list.Size(), ref.size()) << "seed " << seed << "\n" << log.str();
            for (size_t i = 0; i < ref.size(); ++i)
                ASSERT_EQ(list[i].topY, ref[i]) << "seed " << seed << " record " << i << "\n" << log.str();
            for (size_t k = 0; k < marks.size(); ++k) {
                const size_t at = list.IndexOf(marks[k].mark);
                const int64_t seen = at == CHistoryList::Gone ? -1 : int64_t(at);
                ASSERT_EQ(seen, marks[k].index) << "seed " << seed << " mark " << k << "\n" << log.str();
                ASSERT_EQ(list.EndsAt(marks[k].mark), marks[k].index == int64_t(ref.size()))
                    << "seed " << seed << " mark " << k << "\n" << log.str();
                ASSERT_EQ(list.HoldsRecordsAfter(marks[k].mark), marks[k].index >= 0 && marks[k].index < int64_t(ref.size()))
                    << "seed " << seed << " mark " << k << "\n" << log.str();
            }
        }
    }
}

TEST(HistoryPlaces, AMarkMadeByDefaultNamesNoPlace)
{
    CHistoryList list;
    EXPECT_EQ(list.IndexOf(CHistoryMark()), CHistoryList::Gone);
    list.Append(RecordNumbered(1));
    EXPECT_EQ(list.IndexOf(CHistoryMark()), CHistoryList::Gone);
    EXPECT_FALSE(list.EndsAt(CHistoryMark()));
}

/// What a hold found: the list's records (numbers and texts) and the index of every mark of
/// a place in it.
struct CListSeen {
    std::vector<int64_t> numbers;
    std::vector<std::u16string> texts;
    std::vector<CHistoryMark> marks;
    std::vector<size_t> indexes;
};

CListSeen SeenOf(const CHistoryList& list)
{
    CListSeen seen;
    for (size_t i = 0; i <= list.Size(); ++i) {
        seen.marks.push_back(list.MarkAt(i));
        seen.indexes.push_back(list.IndexOf(seen.marks.back()));
    }
    for (size_t i = 0; i < list.Size(); ++i) {
        seen.numbers.push_back(list[i].topY);
        seen.texts.push_back(list[i].string ? std::u16string(list[i].string) : u"");
    }
    return seen;
}

/// The list is the one seen, but for its `lost` oldest records (gone for good): every record
/// with its own text in its place, every mark of a kept place at its index, the others gone.
void ExpectSeenBut(const CHistoryList& list, const CListSeen& seen, size_t lost, const std::string& where)
{
    ASSERT_LE(lost, seen.numbers.size()) << where;
    ASSERT_EQ(list.Size(), seen.numbers.size() - lost) << where;
    for (size_t i = 0; i < list.Size(); ++i) {
        EXPECT_EQ(list[i].topY, seen.numbers[i + lost]) << where << "record " << i;
        EXPECT_EQ(list[i].string ? std::u16string(list[i].string) : u"", seen.texts[i + lost])
            << where << "record " << i;
    }
    for (size_t k = 0; k < seen.marks.size(); ++k) {
        const size_t index = seen.indexes[k];
        const size_t want = index == CHistoryList::Gone || index < lost ? CHistoryList::Gone : index - lost;
        EXPECT_EQ(list.IndexOf(seen.marks[k]), want) << where << "mark " << k;
    }
}

/// How a hold ends in the walk below.
enum class EHoldEnd {
    RolledBack,
    Ended,
    /// A hold opened inside it is rolled back, then it is.
    InnerRolledBack,
    /// A hold opened inside it ends (its drops left to the outer one), then it is rolled back.
    InnerEnded,
    /// The list is cleared during it, then it is rolled back.
    Cleared,
    /// The list's records are dropped during it, then it is rolled back.
    RecordsDropped,
    /// One drop asked by the memory load comes during it, then it is rolled back.
    MemoryDrop,
};

const char* NameOf(EHoldEnd end)
{
    switch (end) {
    case EHoldEnd::RolledBack: return "rolled back";
    case EHoldEnd::Ended: return "ended";
    case EHoldEnd::InnerRolledBack: return "inner hold rolled back";
    case EHoldEnd::InnerEnded: return "inner hold ended";
    case EHoldEnd::Cleared: return "cleared";
    case EHoldEnd::RecordsDropped: return "records dropped";
    case EHoldEnd::MemoryDrop: return "memory drop";
    }
    return "?";
}

/// A list for a hold to find: records, some with texts, and cuts of its end before the hold
/// (`cutsBefore` rising ones at least, leaving entries in the cut log).
struct CHoldWalk {
    explicit CHoldWalk(uint32_t seed) : random(seed) {}
    int64_t Pick(int64_t n) { return n <= 0 ? int64_t(0) : int64_t(random() % uint64_t(n)); }
    void Append()
    {
        CHistoryRecord record = RecordNumbered(next);
        if (next % 3 == 0) {
            const std::u16string text = u"t" + std::u16string(size_t(next % 7), u'x');
            record.string = list.CopyText(text.c_str(), int64_t(text.size()));
        }
        list.Append(record);
        ++next;
    }
    void Fill(int cutsBefore, bool randomCut = true)
    {
        for (int64_t n = 4 + Pick(12); n > 0; --n)
            Append();
        if (randomCut)
            list.Truncate(list.Size() - size_t(Pick(3)));
        // Each cut above the one before stays in the cut log.
        for (int k = 0; k < cutsBefore; ++k) {
            Append();
            Append();
            list.Truncate(list.Size() - 1);
        }
        for (int64_t n = Pick(4); n > 0; --n)
            Append();
    }
    /// Steps of an operation after the mark `start`: drops of records older than the mark
    /// `oldest` (held), appends, and cuts above `start`. Gives the records dropped.
    int64_t Walk(const CHistoryMark& start, int steps) { return Walk(start, start, steps); }
    int64_t Walk(const CHistoryMark& oldest, const CHistoryMark& start, int steps)
    {
        int64_t dropped = 0;
        for (int step = 0; step < steps; ++step) {
            const size_t older = list.IndexOf(oldest), kept = list.IndexOf(start);
            const int64_t kind = Pick(3);
            if (kind == 0 && older > 0) {
                const int64_t n = 1 + Pick(int64_t(older));
                list.DropOldest(size_t(n));
                dropped += n;
                log << "drop " << n << "\n";
            } else if (kind == 1) {
                for (int64_t n = 1 + Pick(3); n > 0; --n)
                    Append();
                log << "append\n";
            } else {
                list.Truncate(kept + size_t(Pick(int64_t(list.Size() - kept) + 1)));
                log << "cut above the start\n";
            }
        }
        return dropped;
    }
    /// Rolls the hold that began at `start` with `held` drops back.
    void RollBack(const CHistoryMark& start, size_t held)
    {
        list.Truncate(list.IndexOf(start));
        list.PutBackDropped(held);
    }

    std::mt19937 random;
    CHistoryList list;
    int64_t next = 0;
    std::ostringstream log;
};

// A hold, as a history checkpoint opens one: the oldest records let go meanwhile (whole
// drops, of records older than the hold's start) are held with their texts, and the rollback
// (the records after the hold's start cut off, then the drops put back) gives the list back as
// it was: every record with its text in its place, and every mark taken before the hold at its
// index again. Ended instead, the hold frees what it held and the list stays as the drops
// left it. A hold inside it puts back only its own drops and leaves them to the outer one as
// it ends; a clear or a drop of every record meanwhile leaves nothing to put back (the texts
// freed once); a drop the memory load asks goes for good with the drops held before it.
// Seeded walks with cuts and appends after the start between the drops.
TEST(HistoryPlaces, ARolledBackHoldPutsTheDroppedRecordsBackWithTheirPlaces)
{
    const EHoldEnd Ends[] = {EHoldEnd::RolledBack,     EHoldEnd::Ended,   EHoldEnd::InnerRolledBack,
                             EHoldEnd::InnerEnded,     EHoldEnd::Cleared, EHoldEnd::RecordsDropped,
                             EHoldEnd::MemoryDrop};
    for (const EHoldEnd end : Ends)
        for (uint32_t seed = 1; seed <= 40 && !HasFailure(); ++seed) {
            CHoldWalk w(seed);
            CHistoryList& list = w.list;
            w.Fill(int(w.Pick(3)));
            const CListSeen seen = SeenOf(list);
            const CHistoryMark start = list.Mark();
            const size_t held = list.HeldDrops();
            list.HoldDropped();
            int64_t dropped = w.Walk(start, 6);
            const auto where = [&] {
                return std::string(NameOf(end)) + ", seed " + std::to_string(seed) + "\n" + w.log.str();
            };
            switch (end) {
            case EHoldEnd::RolledBack:
                w.Walk(start, 6);
                break;
            case EHoldEnd::Ended:
                dropped += w.Walk(start, 6);
                list.EndHold();
                EXPECT_EQ(list.HeldDrops(), held) << where();
                EXPECT_EQ(list.HeldRecords(), 0u) << where();
                EXPECT_EQ(int64_t(list.IndexOf(start)), int64_t(seen.numbers.size()) - dropped) << where();
                continue;
            case EHoldEnd::InnerRolledBack:
            case EHoldEnd::InnerEnded: {
                const CListSeen inner = SeenOf(list);
                const CHistoryMark innerStart = list.Mark();
                const size_t innerHeld = list.HeldDrops();
                list.HoldDropped();
                w.log << "inner hold\n";
                // The outer operation's own records stay (as a step's own group does).
                w.Walk(start, innerStart, 6);
                if (end == EHoldEnd::InnerRolledBack) {
                    w.RollBack(innerStart, innerHeld);
                    EXPECT_EQ(list.HeldDrops(), innerHeld) << where();
                    ExpectSeenBut(list, inner, 0, where() + "inner rollback\n");
                } else {
                    list.EndHold();
                    EXPECT_GE(list.HeldDrops(), innerHeld) << where();
                }
                w.Walk(start, 4);
                break;
            }
            case EHoldEnd::Cleared:
            case EHoldEnd::RecordsDropped: {
                if (end == EHoldEnd::Cleared)
                    list.Clear();
                else
                    list.DropRecords();
                w.Append();
                w.Append();
                const CListSeen after = SeenOf(list);
                list.PutBackDropped(held);
                EXPECT_EQ(list.HeldDrops(), held) << where();
                ExpectSeenBut(list, after, 0, where());
                for (const CHistoryMark& mark : seen.marks)
                    EXPECT_EQ(list.IndexOf(mark), CHistoryList::Gone) << where();
                continue;
            }
            case EHoldEnd::MemoryDrop: {
                const size_t kept = list.IndexOf(start);
                if (kept == 0)
                    continue;
                const size_t n = 1 + size_t(w.Pick(int64_t(kept)));
                list.DropOldest(n, CHistoryList::EDropFor::MemoryLoad);
                w.log << "drop " << n << " for the memory load\n";
                EXPECT_EQ(list.HeldRecords(), 0u) << where();
                // The drops after it are held again and go back.
                w.Walk(start, 6);
                w.RollBack(start, held);
                EXPECT_EQ(list.HeldDrops(), held) << where();
                ExpectSeenBut(list, seen, size_t(dropped) + n, where());
                continue;
            }
            }
            w.RollBack(start, held);
            EXPECT_EQ(list.HeldDrops(), held) << where();
            EXPECT_TRUE(list.EndsAt(start)) << where();
            ExpectSeenBut(list, seen, 0, where());
        }
}

// Memory running out while a rollback puts the held drops back leaves the list whole: each
// drop goes back whole (its records, their texts and the cut log's entries it folded) or,
// from the first that finds no room, it and the older ones go for good, the list as the
// drops left it (no freed text on it, every mark of a kept place at its index). The list has
// as many cuts in its log as the log has room (the drops fold them), and the operation cuts
// its end more than four times during the hold. Every allocation of the rollback fails in
// turn.
TEST(HistoryPlaces, ARollbackWithoutMemoryPutsEachDropBackWholeOrLetsItGo)
{
    for (uint32_t seed = 1; seed <= 12 && !HasFailure(); ++seed) {
        bool fired = true, lostSome = false;
        for (int64_t at = 1; fired && !HasFailure(); ++at) {
            CHoldWalk w(seed);
            CHistoryList& list = w.list;
            // Eight entries in the cut log, as many as its room.
            w.Fill(8, false);
            // A record after the last cut: the rollback's cut to the start leaves that entry.
            w.Append();
            const CListSeen seen = SeenOf(list);
            const CHistoryMark start = list.Mark();
            list.HoldDropped();
            // Two drops folding the log's entries (the second every record older than the
            // start), then cuts above the start (to one place: one entry, the log's room kept).
            std::vector<size_t> drops;
            for (int k = 0; k < 2; ++k) {
                const size_t kept = list.IndexOf(start);
                const size_t n = k == 0 ? 1 + size_t(w.Pick(int64_t(kept) - 1)) : kept;
                list.DropOldest(n);
                drops.push_back(n);
            }
            for (int cut = 0; cut < 6; ++cut) {
                w.Append();
                w.Append();
                list.Truncate(list.IndexOf(start) + 1);
            }
            const std::string where = "seed " + std::to_string(seed) + ", allocation " + std::to_string(at) + "\n";
            {
                CAllocationCountdown countdown(at);
                w.RollBack(start, 0);
                fired = countdown.Fired();
            }
            EXPECT_EQ(list.HeldDrops(), 0u) << where;
            EXPECT_EQ(list.HeldRecords(), 0u) << where;
            // The newer drop may go back alone; the older one never without it.
            const size_t lost = seen.numbers.size() - list.Size();
            EXPECT_TRUE(lost == 0 || lost == drops[0] || lost == drops[0] + drops[1]) << where << "lost " << lost;
            lostSome = lostSome || lost > 0;
            ExpectSeenBut(list, seen, lost, where);
        }
        EXPECT_TRUE(lostSome) << "seed " << seed << ": no allocation failed while the drops went back";
    }
}

// A cut of the list whose entry finds no memory: the last entry left stands for both cuts
// with the lower place. A mark is found at its own index or taken as gone, never found at a
// wrong place: a mark taken before that entry's cut and below its place is still found; a
// mark taken since, at a place in between the two cuts, is taken as gone; with no entry
// left every mark is gone.
TEST(HistoryPlaces, ACutWhoseEntryFindsNoMemoryTakesMarksAsGoneButNeverFindsOneWrong)
{
    struct CCase {
        const char* name;
        int64_t firstCut;  // the cut before, whose entry finds memory (-1: none)
        int64_t cut;       // the cut whose entry finds none
        // The marks, each taken at an index before the failing cut, after the first cut
        // (or at the start), and the index the list gives it after (-1: gone).
        struct CMarkCase {
            bool afterFirstCut;
            int64_t at, index;
        };
        std::vector<CMarkCase> marks;
    };
    const CCase cases[] = {
        {"no entry left", -1, 6, {{false, 3, -1}, {false, 6, -1}, {false, 0, -1}}},
        {"below the last entry",
         4,
         7,
         {{false, 2, 2}, {false, 4, 4}, {false, 6, -1}, {true, 3, 3}, {true, 4, 4}, {true, 5, -1}, {true, 7, -1}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryList list;
        for (int64_t n = 0; n < 10; ++n)
            list.Append(RecordNumbered(n));
        std::vector<std::pair<CHistoryMark, int64_t>> marks;
        for (const auto& m : c.marks)
            if (!m.afterFirstCut)
                marks.push_back({list.MarkAt(size_t(m.at)), m.index});
        if (c.firstCut >= 0) {
            list.Truncate(size_t(c.firstCut));  // its entry fills the log's room
            for (int64_t n = c.firstCut; n < 10; ++n)
                list.Append(RecordNumbered(100 + n));
        }
        for (const auto& m : c.marks)
            if (m.afterFirstCut)
                marks.push_back({list.MarkAt(size_t(m.at)), m.index});
        {
            const CAllocationCountdown fail(1);
            list.Truncate(size_t(c.cut));
            ASSERT_TRUE(fail.Fired()) << "the cut's entry found no memory";
        }
        ASSERT_EQ(list.Size(), size_t(c.cut));
        for (size_t i = 0; i < marks.size(); ++i) {
            const size_t index = list.IndexOf(marks[i].first);
            const int64_t got = index == CHistoryList::Gone ? -1 : int64_t(index);
            EXPECT_EQ(got, marks[i].second) << "mark " << i;
        }
        // A mark taken now is found, and so is the end.
        EXPECT_EQ(list.IndexOf(list.Mark()), list.Size());
    }
}

}  // namespace
