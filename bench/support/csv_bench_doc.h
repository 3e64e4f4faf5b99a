#pragma once
// The documents of the separated-values benchmarks: a file opened in place or into memory by
// a document that answers yes to the no-undo question, and a document's text read back.

#include "bench/support/bench_files.h"
#include "bench/support/letter_lines.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ov::bench {

/// Answers yes to going on without undo, so a large command runs as the user confirmed it.
class CYesPrompt : public CBasicDocPrompt {
public:
    bool ConfirmNoUndo(bool) override { return true; }
};

/// Reads the file at `path` in code page `page` into doc, made a new document first: in
/// place (the lines stay in the file) or into memory. Whether the read succeeded.
inline bool ReadBenchDoc(CBasicDoc& doc, const std::string& path, uint32_t page, bool inPlace)
{
    doc.NewDocument(0);
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = inPlace;
    const int64_t read = doc.OpenFile(U16(path).c_str(), page, inPlace ? 1 : 2, 0, uint64_t(-1));
    g_bUseTempFileRead = saved;
    return read >= 0;
}

/// A new document with the file at `path` in code page `page`, read as `ReadBenchDoc` does,
/// that answers yes to going on without undo. Null when the read fails.
inline std::unique_ptr<CBasicDoc> OpenBenchDoc(const std::string& path, uint32_t page, bool inPlace)
{
    static CYesPrompt prompt;
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->m_pPrompt = &prompt;
    if (!ReadBenchDoc(*doc, path, page, inPlace))
        return nullptr;
    return doc;
}

/// The six letters of v in base 26 ('a' to 'z', the lowest digit first): the words of the
/// generated rows.
inline std::string SixLetterWord(uint64_t v)
{
    std::string w(6, 'a');
    for (char& ch : w) {
        ch = char('a' + v % 26);
        v /= 26;
    }
    return w;
}

/// A generated row of five comma-separated columns: a word, a word among the first
/// secondColumnWords (any word when 0), a number below 10^9 and two words.
inline std::string FiveColumnRow(std::mt19937_64& rng, uint64_t secondColumnWords = 0)
{
    std::string row = SixLetterWord(rng()) + ",";
    const uint64_t second = rng();
    row += SixLetterWord(secondColumnWords ? second % secondColumnWords : second) + ",";
    row += std::to_string(rng() % 1000000000) + ",";
    row += SixLetterWord(rng()) + ",";
    return row + SixLetterWord(rng());
}

/// Puts rows of `FiveColumnRow` (or rows whose columns end where its rows' do) into doc's
/// empty line array as `FillAsciiLines` does, with no part narrowed, and shows them as
/// columns ending after units 7, 14, 25, 32 and 39, laid out.
inline void FillFiveColumnDoc(CBasicDoc& doc, const std::vector<std::string>& lines)
{
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    FillAsciiLines(doc, lines);
    doc.m_nCsvMode = 1;
    doc.m_anSepPos = {7, 14, 25, 32, 39};
    doc.ReCalcPos(true, 0, -1, false);
}

/// n rows, row y made by row(the rows before it), written to the file at path as well, each
/// followed by LF (the last too when lastEnded): a corpus a document and a peer program read.
template <class TRow>
std::vector<std::string> WrittenRows(const std::string& path, int64_t n, bool lastEnded, TRow&& row)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<std::string> rows;
    rows.reserve(size_t(n));
    for (int64_t y = 0; y < n; ++y) {
        rows.push_back(row(rows));
        out << rows.back() << (lastEnded || y + 1 < n ? "\n" : "");
    }
    return rows;
}

/// The document's lines, each ended by '\n' (an empty last line is not one), units narrowed.
inline std::string DocText(CBasicDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const std::u16string line = doc.GetStrLine(y)->GetCString(&doc);
        if (line.empty() && y + 1 == doc.GetLineCount())
            break;
        out.append(line.begin(), line.end());
        out += '\n';
    }
    return out;
}

}  // namespace ov::bench
