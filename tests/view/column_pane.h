#pragma once
// The column tests' pane: a real document object filled from a table of cells in comma,
// tab or quoted mode, in memory or read from a file, with a given column layout, and the
// models of the table and of the layout.

#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/view/test_view_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Table = std::vector<std::vector<std::u16string>>;

enum class EMode { Comma, Tab, Quoted };
inline constexpr EMode AllModes[] = {EMode::Comma, EMode::Tab, EMode::Quoted};
inline const char* ModeName(EMode m) { return m == EMode::Comma ? "comma" : m == EMode::Tab ? "tab" : "quoted"; }
inline const char16_t* Delimiter(EMode m) { return m == EMode::Tab ? u"\t" : u","; }

/// One column of the layout model: its width and the width it remembers.
struct CModelColumn {
    int32_t width;
    int32_t saved;
};
using Layout = std::vector<CModelColumn>;

inline std::vector<int32_t> PositionsOf(const Layout& layout)
{
    std::vector<int32_t> pos;
    int32_t sum = 0;
    for (const CModelColumn& c : layout)
        pos.push_back(sum += c.width);
    return pos;
}

inline std::vector<int32_t> SavedOf(const Layout& layout)
{
    std::vector<int32_t> saved;
    for (const CModelColumn& c : layout)
        saved.push_back(c.saved);
    return saved;
}

inline std::vector<std::u16string> TextOf(const Table& table, EMode mode)
{
    std::vector<std::u16string> lines;
    for (const auto& row : table) {
        std::u16string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? Delimiter(mode) : u"") + row[i];
        lines.push_back(line + u"\n");
    }
    // The file ends with a line end: an empty last line.
    lines.push_back(u"");
    return lines;
}

/// A run [first, last] of every row (or of the layout) moved or copied before index to.
template <class T>
void ModelMove(std::vector<T>& v, int32_t first, int32_t last, int32_t to, bool copy)
{
    const std::vector<T> run(v.begin() + first, v.begin() + last + 1);
    v.insert(v.begin() + to, run.begin(), run.end());
    if (!copy) {
        const int32_t at = to < first ? first + int32_t(run.size()) : first;
        v.erase(v.begin() + at, v.begin() + at + int32_t(run.size()));
    }
}

/// Restores the host options the tests change.
struct CHostOptionsGuard {
    CHostSettings saved = g_HostSettings;
    CHostOptionsGuard() { g_HostSettings.m_bAdjustColumnAuto = false; }
    ~CHostOptionsGuard() { g_HostSettings = saved; }
};

/// Seven columns of three rows; the quoted mode holds a separator inside quotes.
inline Table StartTable(EMode mode)
{
    Table t;
    for (int r = 0; r < 3; ++r) {
        std::vector<std::u16string> row;
        for (int c = 0; c < 7; ++c)
            row.push_back(u"r" + std::u16string(1, char16_t(u'0' + r)) + u"c" + std::u16string(1, char16_t(u'0' + c)));
        t.push_back(row);
    }
    if (mode == EMode::Quoted)
        t[1][1] = u"\"p,q\"";
    return t;
}

inline Layout StartLayout()
{
    Layout l;
    for (int32_t c = 0; c < 7; ++c)
        l.push_back({5 + c, 20 + c});
    return l;
}

struct CColumnPane {
    CColumnPane(const Table& table, EMode mode, EDocStorage storage, const Layout& layout) : hooks(core)
    {
        const std::vector<std::u16string> lines = TextOf(table, mode);
        std::u16string text;
        for (const std::u16string& line : lines)
            text += line;
        ok = FillDocument(doc, storage, text, file);
        doc.m_nCsvMode = modes.Add(Delimiter(mode), mode == EMode::Quoted, false);
        doc.m_anSepPos = PositionsOf(layout);
        doc.m_anSavedSepWidth = SavedOf(layout);
        core.m_pDoc = &doc;
        core.m_pData = &data;
        Caret({0, 0});
    }
    ~CColumnPane()
    {
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    void Caret(CPointU at)
    {
        data.m_bSel = 0;
        data.m_ptSelStart = data.m_ptSelEnd = data.m_ptLogicalCaret = at;
    }
    /// The caret at the start of a cell.
    void CaretInCell(int32_t column, int64_t line) { Caret(doc.CellToLogical({column, line}, nullptr)); }
    void WholeColumns(int32_t first, int32_t last)
    {
        data.m_nSelColFirst = first;
        data.m_nSelColLast = last;
        ASSERT_TRUE(core.SelectColumnStartEndCore(hooks, false, false));
    }
    int32_t CaretColumn() { return doc.LogicalToColumn(data.m_ptLogicalCaret, false); }
    std::string State() const
    {
        auto p = [](CPointU q) { return "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")"; };
        return "sel " + std::to_string(data.m_bSel) + " " + p(data.m_ptSelStart) + "-" + p(data.m_ptSelEnd) +
               " caret " + p(data.m_ptLogicalCaret) + " cols " + std::to_string(data.m_nSelColFirst) + "-" +
               std::to_string(data.m_nSelColLast) + " cells " + p(data.m_ptCellAnchor) + p(data.m_ptCell);
    }

    CTestModes modes;
    CBasicDoc doc{nullptr, nullptr};
    std::unique_ptr<CTempTestFile> file;
    CViewData data;
    CViewCore core;
    CTestViewHooks hooks{core};
    bool ok = false;
};

