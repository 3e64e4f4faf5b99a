#pragma once
// Helpers of the view core tests: a document of given line lengths and short selection
// builders.

#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/view/view_core.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_doc.h"

#include <string>
#include <vector>

/// Appends one line per length, of that many letters.
inline void FillLines(CTestDoc& doc, const std::vector<int>& lengths)
{
    std::vector<std::u16string> lines;
    for (size_t i = 0; i < lengths.size(); ++i)
        lines.emplace_back(size_t(lengths[i]), char16_t(u'a' + i % 26));
    doc.AppendLines(lines);
}

/// A document in memory with default settings (no wrapping), its layout computed.
class CViewDoc : public CTestDoc {
public:
    CViewDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
        m_pConfig = &m_config;
    }
    /// One line per length, then the layout.
    void Fill(const std::vector<int>& lengths)
    {
        FillLines(*this, lengths);
        ReCalcPos(true, 0, -1, false);
    }
    CConfigCore m_config;
};

/// A separated-values document laid out for a view: no wrapping, columns 10 wide.
class CCsvViewDoc : public CCsvLayoutDoc {
public:
    CCsvViewDoc()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
        m_pConfig = &m_config;
    }
    void Fill(const std::vector<std::u16string>& lines, uint8_t mode, int32_t columns)
    {
        AppendLines(lines);
        Lay(mode, columns);
    }
    void Lay(uint8_t mode, int32_t columns)
    {
        m_nCsvMode = mode;
        m_anSepPos.clear();
        for (int32_t i = 0; i < columns; ++i)
            m_anSepPos.push_back(10 * (i + 1));
        ReCalcPos(true, 0, -1, false);
    }
    CConfigCore m_config;
};

/// A selection from (x1, y1) to (x2, y2), caret at the end.
inline CSel Sel(int32_t x1, int64_t y1, int32_t x2, int64_t y2) { return MakeSel({x1, y1}, {x2, y2}, {x2, y2}); }

inline std::string Describe(const std::vector<CSel>& sels)
{
    std::string s;
    for (const CSel& e : sels)
        s += "[(" + std::to_string(e.m_nStartPos) + "," + std::to_string(e.m_nStartLine) + ")-(" +
             std::to_string(e.m_nEndPos) + "," + std::to_string(e.m_nEndLine) + ") c(" +
             std::to_string(e.m_nCaretPos) + "," + std::to_string(e.m_nCaretLine) + ")]";
    return s;
}

/// Puts a U+0000 unit into doc wherever lines has one, by edits (a file read never shows
/// one: it holds a space there); the history is cleared after, so the text is the start.
inline void PutNulUnits(CDocCore& doc, const std::vector<std::u16string>& lines)
{
    const char16_t nul = 0;
    for (size_t y = 0; y < lines.size(); ++y)
        for (size_t x = 0; x < lines[y].size(); ++x)
            if (lines[y][x] == 0) {
                CPointU at{int32_t(x), int64_t(y)};
                doc.DeleteStringLogical(at, {int32_t(x + 1), int64_t(y)}, false, 0, false);
                at = {int32_t(x), int64_t(y)};
                CDocCore::CInsertOptions options;
                options.m_pEnd = &nul + 1;
                doc.InsertStringLogical(at, &nul, false, true, false, 0, 0, options);
            }
    doc.ClearUndoHistory();
}
