#pragma once
// The model checks the span conversions share: the driver in one scope against a reference
// that converts each span of a plain copy of the lines, parallel runs against one worker,
// and the one-line step against the workers on the same span.

#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace convert_test {

/// A reference conversion of one span: its new text, or nothing when it does not change.
using FRefSpan = std::function<std::optional<std::u16string>(const std::u16string& span)>;

/// The scopes of the model: selections on every other line (seeded spans and carets),
/// whole lines, cells 1 to 2 of a comma mode (each cell's text by itself).
enum class EModelScope { Sel, Lines, Cells };
inline constexpr EModelScope ModelScopes[] = {EModelScope::Sel, EModelScope::Lines, EModelScope::Cells};

/// The driver over lines in store with the conversion id in scope, against refSpan applied
/// to each span of the lines as the document holds them: status, count, every line, the
/// selections' ends and carets, valid line pointers, and the source file never written.
inline void CheckSpanModel(EStore store, const std::vector<std::u16string>& lines, EModelScope scope, uint32_t id,
                           const FRefSpan& refSpan, std::mt19937& rng, const char16_t* locale = nullptr)
{
    CModeScope modes;
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(store, lines));
    const std::string bytes = FileBytes(d);
    std::vector<std::u16string> ref = d.Lines();  // a file holds what its encoding can hold
    d.doc.m_nConvertSlotsForTest = 3;
    d.doc.m_nConvertMinItemsForTest = 2;
    const int64_t last = int64_t(ref.size()) - 1;
    std::vector<CSel> sels, refSels;
    long changed = 0, refChanged = 0;
    auto apply = [&](std::u16string& line, size_t s, size_t k) {
        if (k == 0)
            return 0;
        const std::optional<std::u16string> out = refSpan(line.substr(s, k));
        if (!out)
            return 0;
        line.replace(s, k, *out);
        ++refChanged;
        return int(out->size()) - int(k);
    };
    ov::HRESULT status = 0;
    if (scope == EModelScope::Sel) {
        for (int64_t y = last; y >= 0; y -= 2) {
            const int32_t n = int32_t(ref[size_t(y)].size());
            const int32_t a = n ? int32_t(rng() % uint32_t(n + 1)) : 0;
            const int32_t b = a + (n - a ? int32_t(rng() % uint32_t(n - a + 1)) : 0);
            sels.push_back(OneLineSel(y, a, b, rng() % 2 ? b : a));
        }
        refSels = sels;
        for (CSel& sel : refSels) {
            const int grown = apply(ref[size_t(sel.m_nStartLine)], size_t(sel.m_nStartPos),
                                    size_t(sel.m_nEndPos - sel.m_nStartPos));
            if (grown != 0 && sel.m_nCaretPos == sel.m_nEndPos)
                sel.m_nCaretPos += grown;
            sel.m_nEndPos += grown;
        }
        CPointU end{0, last};
        status = d.Convert(id, {0, 0}, end, changed, &sels, -1, -1, locale);
    } else if (scope == EModelScope::Lines) {
        for (std::u16string& line : ref)
            apply(line, 0, line.size());
        CPointU end{d.doc.GetLineLength(last, true), last};
        status = d.Convert(id, {0, 0}, end, changed, nullptr, -1, -1, locale);
    } else {
        d.doc.m_nCsvMode = modes.AddMode(TestMode(u",", false, false, false));
        for (std::u16string& line : ref) {
            std::vector<size_t> starts{0};
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == u',')
                    starts.push_back(i + 1);
            if (starts.size() < 2)
                continue;
            // Each cell by itself, from the right: the separators between them stay.
            const long before = refChanged;
            for (size_t c = std::min<size_t>(2, starts.size() - 1); c >= 1; --c) {
                const size_t e = c + 1 < starts.size() ? starts[c + 1] - 1 : line.size();
                apply(line, starts[c], e - starts[c]);
            }
            refChanged = before + (refChanged != before ? 1 : 0);
        }
        CPointU end{0, last};
        status = d.Convert(id, {0, 0}, end, changed, nullptr, 1, 2, locale);
    }
    EXPECT_EQ(status, refChanged ? 0 : 1);
    EXPECT_EQ(changed, refChanged);
    ASSERT_EQ(d.Lines(), ref);
    for (size_t k = 0; k < sels.size(); ++k) {
        EXPECT_EQ(sels[k].m_nEndPos, refSels[k].m_nEndPos);
        EXPECT_EQ(sels[k].m_nCaretPos, refSels[k].m_nCaretPos);
    }
    EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    EXPECT_EQ(FileBytes(d), bytes) << "the source file is read, never written";
}

/// The whole document converted on 1, 2, 4 and 15 workers (lowered thresholds, a small
/// staging buffer) gives the same lines and count in every store.
inline void CheckParallelEqualsSerial(const std::vector<std::u16string>& lines, std::initializer_list<EStore> stores,
                                      std::initializer_list<uint32_t> ids, const char16_t* locale = nullptr)
{
    for (EStore store : stores) {
        for (const uint32_t id : ids) {
            std::vector<std::u16string> serial;
            long serialChanged = 0;
            for (int workers : {1, 2, 4, 15}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " id " + std::to_string(id) + " workers " +
                             std::to_string(workers));
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                d.doc.SetStagingBytesForTest(256);
                const int64_t last = d.doc.GetLineCount() - 1;
                CPointU end{d.doc.GetLineLength(last, true), last};
                long changed = 0;
                EXPECT_EQ(d.Convert(id, {0, 0}, end, changed, nullptr, -1, -1, locale), 0);
                if (workers == 1) {
                    serial = d.Lines();
                    serialChanged = changed;
                } else {
                    EXPECT_EQ(d.Lines(), serial);
                    EXPECT_EQ(changed, serialChanged);
                }
            }
        }
    }
}

/// The one-line step (a plain selection of [a, b) starting after column 0) and the workers
/// (the same span as a selection) give the same status, line, count and end.
inline void CheckOneLineStepEqualsTheWorkers(uint32_t id, const std::u16string& line, int32_t a, int32_t b,
                                             const char16_t* locale = nullptr)
{
    CConvertDoc step, workers;
    ASSERT_TRUE(step.Fill(EStore::Memory, {line}));
    ASSERT_TRUE(workers.Fill(EStore::Memory, {line}));
    CPointU end{b, 0};
    long changed = 0, workerChanged = 0;
    const ov::HRESULT r = step.Convert(id, {a, 0}, end, changed, nullptr, -1, -1, locale);
    std::vector<CSel> sels{OneLineSel(0, a, b, b)};
    CPointU wend{0, 0};
    const ov::HRESULT w = workers.Convert(id, {0, 0}, wend, workerChanged, &sels, -1, -1, locale);
    EXPECT_EQ(r, w);
    EXPECT_EQ(step.doc.TextOf(0), workers.doc.TextOf(0));
    EXPECT_EQ(changed, workerChanged);
    if (r == 0) {
        EXPECT_EQ(end.x, sels[0].m_nEndPos);
    }
}

}  // namespace convert_test
