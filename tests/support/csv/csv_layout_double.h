#pragma once
// CCsvLayoutDoc: a test document whose separator layout gives every column a width of
// 10 (m_anSepPos holds one entry per column of the widest laid-out line), and helpers
// that install test modes in the mode list for a test's life.

#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/test_doc.h"

#include <algorithm>
#include <vector>

class CCsvLayoutDoc : public CTestDoc {
public:
    int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options) override
    {
        (void)column;
        m_anValidateOptions.push_back(options);
        if (last < 0 || last >= GetLogicalLines())
            last = GetLogicalLines() - 1;
        int32_t columns = 0;
        for (int64_t y = std::max<int64_t>(first, 0); y <= last; ++y)
            columns = std::max(columns, LogicalToColumn(CPointU{0x7FFFFFFF, y}, false) + 1);
        m_anSepPos.clear();
        for (int32_t i = 0; i < columns; ++i)
            m_anSepPos.push_back(10 * (i + 1));
        return m_nValidateAnswer;
    }
    int32_t AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                         uint32_t options) override
    {
        (void)column, (void)first, (void)last, (void)code, (void)outPos;
        m_anValidateOptions.push_back(options);
        return m_nValidateAnswer;
    }
    int32_t GetDefaultSepWidth() const override { return m_nDefaultWidth; }

    std::vector<uint32_t> m_anValidateOptions;
    int32_t m_nValidateAnswer = 0;
    int32_t m_nDefaultWidth = 0;
};

/// Modes whose quotes allow separators but no line breaks (quote U+0022 unless given).
struct CTestModes : CModeScope {
    uint8_t Add(const char16_t* delimiter, bool quote, bool escape, char16_t quoteChar = 0)
    {
        return AddMode(TestMode(delimiter, quote, false, escape, quoteChar));
    }
};
