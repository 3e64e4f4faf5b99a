// Marks of places in a history list against a reference: seeded walks of appends, cuts of
// the new end (by index and to a mark), trims of the old end and clears, with marks of the
// end and of places inside the list taken between them. The reference keeps each mark's
// index by hand (a cut below it or a trim past it ends it); after every step every mark's
// index (or its having gone), whether records follow it, the records' order and whether the
// end's mark stayed equal are compared.

#include "core/document/history/history_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sstream>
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

// A hold, as a history checkpoint opens one: the oldest records let go meanwhile (whole
// drops, of records older than the hold's start) are held with their texts, and the rollback
// (the records after the hold's start cut off, then the drops put back) gives the list back as
// it was: every record with its text in its place, and every mark taken before the hold at its
// index again. Ended instead, the hold frees what it held and the list stays as the drops
// left it. Seeded walks with cuts and appends after the start between the drops.
TEST(HistoryPlaces, ARolledBackHoldPutsTheDroppedRecordsBackWithTheirPlaces)
{
    for (uint32_t seed = 1; seed <= 60 && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](int64_t n) { return n <= 0 ? int64_t(0) : int64_t(random() % uint64_t(n)); };
        CHistoryList list;
        int64_t next = 0;
        const auto append = [&] {
            CHistoryRecord record = RecordNumbered(next);
            if (next % 3 == 0) {
                const std::u16string text = u"t" + std::u16string(size_t(next % 7), u'x');
                record.string = list.CopyText(text.c_str(), int64_t(text.size()));
            }
            list.Append(record);
            ++next;
        };
        for (int64_t n = 4 + pick(12); n > 0; --n)
            append();
        // Some cuts before the hold leave entries in the cut log.
        list.Truncate(list.Size() - size_t(pick(3)));
        for (int64_t n = pick(4); n > 0; --n)
            append();
        std::vector<CHistoryMark> marks;
        std::vector<size_t> indexes;
        for (size_t i = 0; i <= list.Size(); ++i) {
            marks.push_back(list.MarkAt(i));
            indexes.push_back(list.IndexOf(marks.back()));
        }
        std::vector<int64_t> numbers;
        std::vector<std::u16string> texts;
        for (size_t i = 0; i < list.Size(); ++i) {
            numbers.push_back(list[i].topY);
            texts.push_back(list[i].string ? std::u16string(list[i].string) : u"");
        }
        const CHistoryMark start = list.Mark();
        const bool rollBack = seed % 4 != 0;
        const size_t held = list.HeldDrops();
        list.HoldDropped();
        std::ostringstream log;
        int64_t dropped = 0;
        for (int step = 0; step < 12; ++step) {
            const size_t kept = list.IndexOf(start);
            const int64_t kind = pick(3);
            if (kind == 0 && kept > 0) {
                const int64_t n = 1 + pick(int64_t(kept));
                list.DropOldest(size_t(n));
                dropped += n;
                log << "drop " << n << "\n";
            } else if (kind == 1) {
                for (int64_t n = 1 + pick(3); n > 0; --n)
                    append();
                log << "append\n";
            } else {
                list.Truncate(kept + size_t(pick(int64_t(list.Size() - kept) + 1)));
                log << "cut above the start\n";
            }
        }
        const std::string where = "seed " + std::to_string(seed) + "\n" + log.str();
        if (!rollBack) {
            list.EndHold();
            EXPECT_EQ(list.HeldDrops(), held) << where;
            EXPECT_EQ(int64_t(list.IndexOf(start)), int64_t(numbers.size()) - dropped) << where;
            continue;
        }
        list.Truncate(list.IndexOf(start));
        list.PutBackDropped(held);
        EXPECT_EQ(list.HeldDrops(), held) << where;
        ASSERT_EQ(list.Size(), numbers.size()) << where;
        EXPECT_TRUE(list.EndsAt(start)) << where;
        for (size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_EQ(list[i].topY, numbers[i]) << where << "record " << i;
            EXPECT_EQ(list[i].string ? std::u16string(list[i].string) : u"", texts[i]) << where << "record " << i;
        }
        for (size_t k = 0; k < marks.size(); ++k)
            EXPECT_EQ(list.IndexOf(marks[k]), indexes[k]) << where << "mark " << k;
    }
}

}  // namespace
