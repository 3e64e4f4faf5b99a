// A randomized model check of applying replacement lists: seeded lists of deletions and
// insertions (CR, LF, CR LF, lone CR, U+0000, surrogate pairs; ranges across lines and
// ending between CR and LF; touching records; equal and differing texts) on every line
// storage, with both settings of literal line breaks, against a plain string reference;
// after each call the undo gives back the text before it and the redo the text after it.
// A failure prints seed, storage, round, the records and the texts; OV_REPLACE_SEEDS
// raises the number of seeds.

#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/replace_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const StorageNames[] = {"Memory", "TempFile", "Utf16File", "Utf8File", "SmallMemory"};

struct CModelCase {
    EStorage storage;
    bool literal;        // find flag bit 32
    int64_t most = 0;    // a lowered maximum line length (0: the default)
};

class CReplaceModel {
public:
    CReplaceModel(uint64_t seed, CModelCase c) : m_rng(seed), m_case(c) {}

    /// Runs rounds; false with the report filled at the first mismatch.
    bool Run(int rounds, std::string& report);

private:
    int64_t Rand(int64_t n) { return int64_t(m_rng() % uint64_t(n)); }
    std::u16string RandomText(int n);
    std::vector<CReplaceInfo> RandomRecords();
    bool Fail(std::string& report, const std::string& why, const std::vector<CReplaceInfo>& infos,
              const std::u16string& before, const std::u16string& expected);

    std::mt19937_64 m_rng;
    CModelCase m_case;
    CReplaceDoc m_d;
    std::deque<std::u16string> m_texts;
    std::u16string m_break;  // the one line end of a document without literal breaks
    int m_round = 0;
};

std::u16string CReplaceModel::RandomText(int n)
{
    std::u16string s;
    for (int i = 0; i < n; ++i) {
        const int64_t r = Rand(16);
        if (r < 7)
            s += u"ab c"[Rand(4)];
        else if (r == 7)
            s += char16_t(0);
        else if (r == 8)
            s += u"\U0001F600";
        else if (r == 9)
            s += u"\u3042";
        else if (r == 10 || r == 11)
            s += u"\r\n";
        else if (r == 12 || r == 13)
            s += u'\n';
        else
            s += u'\r';
    }
    return s;
}

std::vector<CReplaceInfo> CReplaceModel::RandomRecords()
{
    const bool mid = m_case.literal;
    const CPositions p = AllPositions(m_d.doc, mid);
    const int64_t k = 1 + Rand(8);
    std::vector<int64_t> at;
    for (int64_t i = 0; i < 2 * k; ++i)
        at.push_back(Rand(int64_t(p.pos.size())));
    std::sort(at.begin(), at.end());
    const bool same = Rand(3) == 0;
    const std::u16string shared = RandomText(int(Rand(4)));
    std::vector<CReplaceInfo> infos;
    int64_t prevEnd = -1;
    for (int64_t i = 0; i < k; ++i) {
        int64_t a = at[size_t(2 * i)], b = at[size_t(2 * i + 1)];
        if (Rand(4) == 0)
            b = a;  // a pure insertion
        if (a == prevEnd && p.mid[size_t(a)])
            continue;  // touching between CR and LF is given as one record
        const int64_t kind = Rand(4);
        std::u16string text = same ? shared : kind == 0 ? std::u16string() : RandomText(int(Rand(5)));
        if (a == b && text.empty())
            text = u"z";
        m_texts.push_back(text);
        CReplaceInfo info;
        info.m_pText = m_texts.back().c_str();
        info.m_nLength = int32_t(text.size());
        info.m_ptStart = p.pos[size_t(a)];
        info.m_ptEnd = p.pos[size_t(b)];
        infos.push_back(info);
        prevEnd = b;
    }
    return infos;
}

bool CReplaceModel::Fail(std::string& report, const std::string& why, const std::vector<CReplaceInfo>& infos,
                         const std::u16string& before, const std::u16string& expected)
{
    std::ostringstream out;
    out << StorageNames[int(m_case.storage)] << (m_case.literal ? " literal" : " document-style") << " round "
        << m_round << ": " << why << "\nrecords:\n"
        << Describe(infos) << "before:   " << Printable(before) << "\nexpected: " << Printable(expected)
        << "\nactual:   " << Printable(DocText(m_d.doc)) << "\n";
    report = out.str();
    return false;
}

bool CReplaceModel::Run(int rounds, std::string& report)
{
    // Without literal breaks every line ends alike, so the document style is one kind.
    m_break = Rand(2) ? u"\r\n" : u"\n";
    std::u16string flat;
    for (int64_t i = 0, n = 3 + Rand(6); i < n; ++i) {
        std::u16string line = RandomText(int(Rand(6)));
        if (!m_case.literal) {
            std::u16string plain;
            for (char16_t c : line)
                if (c != u'\r' && c != u'\n')
                    plain += c;
            line = plain;
        }
        flat += line;
        if (i + 1 < n)
            flat += m_case.literal ? std::u16string(Rand(3) == 0 ? u"\r" : Rand(2) ? u"\r\n" : u"\n") : m_break;
    }
    // A lone CR before an empty LF line reads as CR LF; the reference text stays the same.
    if (!OpenText(m_d, flat, m_case.storage)) {
        report = "storage not available";
        return false;
    }
    m_d.doc.m_byDefReturnType = m_break == u"\n" ? LineEndLf : LineEndCrLf;
    CReplaceTuning tuning;
    if (m_case.most > 0) {
        tuning.m_nMaxLineLength = m_case.most;
        m_d.doc.m_pReplaceTuning = &tuning;
    }
    const uint64_t flags = m_case.literal ? uint64_t(1) << 32 : 0;
    for (m_round = 0; m_round < rounds; ++m_round) {
        const std::u16string before = DocText(m_d.doc);
        const std::vector<CReplaceInfo> infos = RandomRecords();
        if (infos.empty())
            continue;
        const std::u16string expected = ApplyToText(m_d.doc, before, infos, m_case.literal ? u"" : m_break);
        // Where each record's text ends in the reference, bottom-most record first.
        std::vector<int64_t> ends;
        {
            int64_t shift = 0;
            const std::u16string norm = m_case.literal ? u"" : m_break;
            for (const CReplaceInfo& r : infos) {
                const std::vector<CReplaceInfo> one{r};
                const int64_t from = OffsetOf(m_d.doc, r.m_ptStart), to = OffsetOf(m_d.doc, r.m_ptEnd);
                const int64_t put = int64_t(ApplyToText(m_d.doc, before, one, norm).size() - before.size()) + (to - from);
                ends.insert(ends.begin(), from + shift + put);
                shift += put - (to - from);
            }
        }
        std::vector<CReplaceInfo> work = infos;
        // A separator-layout round (mode 1) runs without undo, as its callers do; its line
        // breaks keep their literal kinds, so it runs only with literal breaks.
        const bool layout = m_case.literal && Rand(6) == 0;
        std::vector<CSel> sels(infos.size(), CSel{0, 0, 0, 0, 0, 0, 0});
        m_d.doc.m_state.m_bNewUndoGroup = true;
        m_d.doc.m_state.m_bHistoryOff = layout;
        CDocProgress progress;
        const ov::HRESULT status =
            m_d.doc.ActualReplace(&work, &progress, flags, false, layout ? nullptr : &sels, layout ? 1 : 0, false);
        m_d.doc.m_state.m_bHistoryOff = false;
        // A run that gave undo up (a long line was split) took the whole history with it.
        const bool undoGivenUp = !layout && m_d.doc.m_state.m_bHistoryLost;
        if (undoGivenUp && (!m_d.doc.IsUndoEmpty() || !m_d.doc.IsRedoEmpty()))
            return Fail(report, "undo given up but older steps kept", infos, before, expected);
        if (status != 0 && status != 1)
            return Fail(report, "status " + std::to_string(status), infos, before, expected);
        if (DocText(m_d.doc) != expected)
            return Fail(report, "text after the call", infos, before, expected);
        if (m_case.most > 0 && !LinesWithin(m_d.doc, m_case.most))
            return Fail(report, "a line record longer than the maximum", infos, before, expected);
        if (layout) {
            // The layout round records nothing; its callers drop the history around it.
            m_d.doc.ClearUndoHistory();
            continue;
        }
        if (undoGivenUp)
            continue;
        for (size_t i = 0; status == 0 && i < sels.size(); ++i) {
            const CSel& sel = sels[i];
            if (OffsetOf(m_d.doc, {sel.m_nCaretPos, sel.m_nCaretLine}) != ends[i] ||
                sel.m_nStartLine != sel.m_nCaretLine || sel.m_nEndPos != sel.m_nCaretPos)
                return Fail(report, "selection " + std::to_string(i) + " not at the end of its text", infos, before,
                            expected);
        }
        if (status == 1 && before != expected)
            return Fail(report, "no history for a change", infos, before, expected);
        if (status != 0)
            continue;
        std::ostringstream undo;
        for (size_t i = 0; i < m_d.doc.m_UndoList.Size(); ++i) {
            const CHistoryRecord& h = m_d.doc.m_UndoList[i];
            if (h.Op() != HistoryOp::Replacement)
                continue;
            undo << "  (" << h.topX << "," << h.topY << ")-(" << h.bottomX << "," << h.bottomY << ") \""
                 << Printable(h.string ? std::u16string(h.string, size_t(h.aux > 0 ? h.aux - 1 : 0)) : u"")
                 << "\"\n";
        }
        if (!UndoOnce(m_d.doc, false) || DocText(m_d.doc) != before)
            return Fail(report, "text after undo; replace records:\n" + undo.str(), infos, before, before);
        if (m_d.doc.IsRedoEmpty()) {
            // The undo split a long line again and gave up its redo, and the document
            // dropped it itself.
            continue;
        }
        if (!UndoOnce(m_d.doc, true) || DocText(m_d.doc) != expected)
            return Fail(report, "text after redo", infos, before, expected);
    }
    return true;
}

class ApplyReplaceModelTest : public ::testing::TestWithParam<std::tuple<EStorage, bool>> {};

TEST_P(ApplyReplaceModelTest, TextFollowsTheReferenceAndUndoRedoRestoreIt)
{
    const CModelCase c{std::get<0>(GetParam()), std::get<1>(GetParam()), 0};
    const char* env = std::getenv("OV_REPLACE_SEEDS");
    const uint64_t seeds = env && std::atoll(env) > 0 ? uint64_t(std::atoll(env)) : 60;
    for (uint64_t seed = 1; seed <= seeds; ++seed) {
        CReplaceModel model(seed * 7919 + uint64_t(c.storage) * 31 + (c.literal ? 1 : 0), c);
        std::string report;
        ASSERT_TRUE(model.Run(12, report)) << "seed " << seed << "\n" << report;
    }
}


std::string ModelName(const ::testing::TestParamInfo<std::tuple<EStorage, bool>>& info)
{
    return std::string(StorageNames[int(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "Literal" : "DocumentStyle");
}

// Lines split at a maximum of 8 units: the text still follows the reference and no line
// record is longer.
class ApplyReplaceLongLineModelTest : public ApplyReplaceModelTest {};

TEST_P(ApplyReplaceLongLineModelTest, SplitLinesKeepTheText)
{
    const CModelCase c{std::get<0>(GetParam()), std::get<1>(GetParam()), 8};
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        CReplaceModel model(seed * 104729 + uint64_t(c.storage) * 31 + (c.literal ? 1 : 0), c);
        std::string report;
        ASSERT_TRUE(model.Run(12, report)) << "seed " << seed << "\n" << report;
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, ApplyReplaceLongLineModelTest,
                         ::testing::Combine(::testing::Values(EStorage::Memory, EStorage::TempFile,
                                                              EStorage::Utf16File, EStorage::Utf8File),
                                            ::testing::Bool()),
                         ModelName);

INSTANTIATE_TEST_SUITE_P(Storages, ApplyReplaceModelTest,
                         ::testing::Combine(::testing::Values(EStorage::Memory, EStorage::TempFile,
                                                              EStorage::Utf16File, EStorage::Utf8File,
                                                              EStorage::SmallMemory),
                                            ::testing::Bool()),
                         ModelName);

}  // namespace
