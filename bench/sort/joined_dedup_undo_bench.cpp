// Undo and Redo of Delete Duplicates after the join of records running over lines, as the
// Sort dialog runs it in the quoted comma mode: 10^4, 10^5 and 10^6 records of two lines
// each (a quoted cell holding a line feed), about half repeating an earlier one, joined into
// one line each and then removed in one step. The peer is the same step over the same rows
// as plain lines (a space where the break was), in the same run: Undo and Redo of a step
// whose old text holds breaks kept inside lines should cost a few times the plain step at
// most, not grow with the square of the records. Beside them, steps of 10^4 and 10^5
// deletion records at one place against the same lines as one record, and steps of pieces
// meeting inside lines against the same text cut at line boundaries.
//
//   joined_dedup_undo_bench [benchmark options]

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "core/document/basic_doc.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/one_undo_group.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// The built-in quoted comma mode, whose quoted cells may hold line breaks.
constexpr uint8_t QuotedMode = 1;
/// The layout pass that joins records running over lines, its messages quiet.
constexpr uint32_t LayoutJoinRecordsQuiet = 0x28;

std::map<std::string, double> g_seconds;

/// Times Undo and then Redo of the document's last step, the best of each kept under
/// "undo <row>" and "redo <row>"; undone checks the document after Undo. False when either
/// failed.
template <class TUndone>
bool TimeUndoRedo(benchmark::State& state, CDocCore& doc, const std::string& row, TUndone undone)
{
    const Clock::time_point start = Clock::now();
    const bool ok = ov::bench::UndoStep(doc) && undone(doc);
    const Clock::time_point middle = Clock::now();
    const bool redone = ok && ov::bench::UndoStep(doc, true);
    const Clock::time_point end = Clock::now();
    if (!redone)
        return false;
    const double undo = std::chrono::duration<double>(middle - start).count();
    const double redo = std::chrono::duration<double>(end - middle).count();
    for (const auto& [name, seconds] : {std::pair{"undo " + row, undo}, {"redo " + row, redo}}) {
        const auto [it, first] = g_seconds.try_emplace(name, seconds);
        if (!first && seconds < it->second)
            it->second = seconds;
    }
    state.SetIterationTime(undo + redo);
    return true;
}

/// A file of records "<id>,"x<id>\ny"" (joined: true) or "<id>,x<id> y" (plain lines),
/// about half repeating an earlier id (fixed seed).
std::string TablePath(int64_t records, bool joined)
{
    const std::string path =
        (ov::bench::ScratchFolder() / ("joined_dedup_" + std::to_string(records) + (joined ? "_j" : "_p") + ".csv"))
            .string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s >> 32;
    };
    for (int64_t i = 0; i < records; ++i) {
        const uint64_t id = next() % 2 ? uint64_t(i) : next() % uint64_t(i + 1);
        const std::string n = std::to_string(id);
        out << n << (joined ? ",\"x" + n + "\ny\"\n" : ",x" + n + " y\n");
    }
    return path;
}

/// Opens the table, joins its records and removes the duplicates in one step, then times
/// Undo and Redo of that step.
void UndoRedo(benchmark::State& state, bool joined)
{
    const int64_t records = state.range(0);
    const std::string path = TablePath(records, joined);
    const std::string kind = joined ? "joined records " : "plain lines ";
    for (auto _ : state) {
        std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(path, 65001, false);
        if (!doc) {
            state.SkipWithError("open failed");
            return;
        }
        doc->AdjustColumns(QuotedMode, 0, nullptr);
        int64_t removed = 0;
        {
            doc->GetEditState().m_bNewUndoGroup = true;
            ov::COneUndoGroup group(doc->GetEditState());
            doc->ValidateCsv(-1, 0, -1, LayoutJoinRecordsQuiet);
            if (doc->DeleteDuplicates(0, &removed) != 0) {
                state.SkipWithError("the removal failed");
                return;
            }
        }
        if (!TimeUndoRedo(state, *doc, kind + std::to_string(records), [](CDocCore&) { return true; })) {
            state.SkipWithError("undo or redo failed");
            return;
        }
        state.counters["removed"] = double(removed);
        state.counters["lines"] = double(doc->GetLineCount());
    }
    std::remove(path.c_str());
}

/// One piece record of a step at the document's start: its text, read with its breaks kept
/// inside its line or not.
struct CPieceRecord {
    std::u16string text;
    bool kept = false;
};

/// Times Undo and Redo of one step of `count` rounds of the records of `round`, each at the
/// start of a document of one line, under "<kind><lines>"; `lines` is what Undo gives back.
void TimeOnePlaceStep(benchmark::State& state, const std::string& kind, int64_t lines,
                      const std::vector<CPieceRecord>& round, int64_t count)
{
    const std::string path =
        (ov::bench::ScratchFolder() / ("one_place_" + std::to_string(lines) + ".txt")).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "end\n";
    for (auto _ : state) {
        std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(path, 65001, false);
        if (!doc) {
            state.SkipWithError("open failed");
            return;
        }
        {
            doc->GetEditState().m_bNewUndoGroup = true;
            ov::COneUndoGroup group(doc->GetEditState());
            const uint32_t flag = HistoryOp::DeleteText | HistoryFlag::ByCommand;
            for (int64_t k = 0; k < count; ++k)
                for (const CPieceRecord& record : round)
                    doc->SaveHistory({0, 0}, {0, 0}, flag | (record.kept ? HistoryFlag::LineBreak : 0), 0,
                                     record.text.c_str(), int64_t(record.text.size()), 0, false, RevisionModified);
        }
        const auto lineCount = [lines](CDocCore& d) { return d.GetLineCount() == lines + 2; };
        if (!TimeUndoRedo(state, *doc, kind + std::to_string(lines), lineCount) || doc->GetLineCount() != 2) {
            state.SkipWithError("undo or redo failed");
            return;
        }
    }
    std::remove(path.c_str());
}

/// A step of many deletions at one place, each recorded next to the one before it (as a
/// command removing runs of lines records them): the records of one place are walked once
/// and go back by one insertion, so Undo and Redo stay linear in the records. The peer: the
/// same lines as one record.
void OnePlaceDeletions(benchmark::State& state, bool apart)
{
    const int64_t lines = state.range(0);
    std::u16string all;
    for (int64_t i = 0; i < lines; ++i)
        all += u"line\n";
    if (apart)
        TimeOnePlaceStep(state, "one-place records ", lines, {{u"line\n"}}, lines);
    else
        TimeOnePlaceStep(state, "one record of lines ", lines, {{all}}, 1);
}

/// A step of many pieces at one place, each line a piece read with its break kept inside it
/// beside a plain piece: cut (apart) the kept piece holds the quoted cell and the plain one the
/// rest of the line with its line end, so the two meet inside the line; the peer cuts the same
/// text at the line boundary (the kept piece holds the whole line, the plain one its line end).
/// Either chain goes back by one insertion.
void OnePlaceLinePieces(benchmark::State& state, bool apart)
{
    const int64_t lines = state.range(0);
    if (apart)
        TimeOnePlaceStep(state, "pieces inside lines ", lines, {{u"\"x\ry\"", true}, {u",a\n"}}, lines);
    else
        TimeOnePlaceStep(state, "pieces at line ends ", lines, {{u"\"x\ry\",a", true}, {u"\n"}}, lines);
}

void PrintTable()
{
    std::printf("\n%-36s %10s\n", "row", "best s");
    for (const auto& [name, s] : g_seconds)
        std::printf("%-36s %10.4f\n", name.c_str(), s);
    for (const char* step : {"undo ", "redo "})
        for (const int64_t n : {10'000, 100'000, 1'000'000}) {
            const std::string size = std::to_string(n);
            const auto j = g_seconds.find(step + std::string("joined records ") + size);
            const auto p = g_seconds.find(step + std::string("plain lines ") + size);
            if (j != g_seconds.end() && p != g_seconds.end() && p->second > 0)
                std::printf("%sjoined / plain at %s records: %.2f\n", step, size.c_str(), j->second / p->second);
        }
    for (const char* step : {"undo ", "redo "})
        for (const int64_t n : {10'000, 100'000}) {
            const std::string size = std::to_string(n);
            const auto a = g_seconds.find(step + std::string("one-place records ") + size);
            const auto b = g_seconds.find(step + std::string("one record of lines ") + size);
            if (a != g_seconds.end() && b != g_seconds.end() && b->second > 0)
                std::printf("%sone-place records / one record at %s lines: %.2f\n", step, size.c_str(),
                            a->second / b->second);
        }
    for (const char* step : {"undo ", "redo "})
        for (const int64_t n : {10'000, 100'000}) {
            const std::string size = std::to_string(n);
            const auto a = g_seconds.find(step + std::string("pieces inside lines ") + size);
            const auto b = g_seconds.find(step + std::string("pieces at line ends ") + size);
            if (a != g_seconds.end() && b != g_seconds.end() && b->second > 0)
                std::printf("%sinside lines / at line ends at %s lines: %.2f\n", step, size.c_str(),
                            a->second / b->second);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    // The step keeps the old text of the whole table for its undo.
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    for (const bool joined : {false, true})
        benchmark::RegisterBenchmark(joined ? "UndoRedo/joined_records" : "UndoRedo/plain_lines", UndoRedo, joined)
            ->Arg(10'000)
            ->Arg(100'000)
            ->Arg(1'000'000)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const bool apart : {false, true})
        benchmark::RegisterBenchmark(apart ? "UndoRedo/one_place_records" : "UndoRedo/one_record_of_lines",
                                     OnePlaceDeletions, apart)
            ->Arg(10'000)
            ->Arg(100'000)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const bool apart : {false, true})
        benchmark::RegisterBenchmark(apart ? "UndoRedo/line_pieces_inside_lines" : "UndoRedo/line_pieces_at_line_ends",
                                     OnePlaceLinePieces, apart)
            ->Arg(10'000)
            ->Arg(100'000)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
