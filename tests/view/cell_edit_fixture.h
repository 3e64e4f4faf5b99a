#pragma once
// A separated-values document in cell selection mode with a pane over it, in one of the
// modes the cell tests run under (comma without quoting, tab, quoted comma, backslash
// escapes, and comma without a quote character), and the document's text as one string.

#include "core/runtime/host/csv_modes.h"
#include "tests/view/pane_fixture.h"

#include <memory>
#include <string>
#include <vector>

/// The modes of a cell test, numbered after the two built-in ones; the list as it was is
/// put back afterwards.
class CCellModes {
public:
    static constexpr uint8_t Quoted = 1;  // the built-in CSV
    static constexpr uint8_t Tab = 2;     // the built-in TSV
    static constexpr uint8_t Comma = 3;   // comma, no quoting
    static constexpr uint8_t Escape = 4;  // comma, backslash escapes
    static constexpr uint8_t NoQuote = 5; // comma, no quote character
    static constexpr uint8_t QuotedOneLine = 6;  // quotes that hold separators, no line breaks

    CCellModes() : m_saved(g_SVArray)
    {
        g_SVArray.resize(2);
        g_SVArray.push_back(Mode(u"Comma", false, false, false));
        g_SVArray.push_back(Mode(u"Escape", false, false, true));
        CSV none = Mode(u"NoQuote", false, false, false);
        none.m_chQ = 0;
        g_SVArray.push_back(none);
        g_SVArray.push_back(Mode(u"QuotedOneLine", true, false, false));
    }
    ~CCellModes() { g_SVArray = m_saved; }
    CCellModes(const CCellModes&) = delete;
    CCellModes& operator=(const CCellModes&) = delete;

    static const char* Name(uint8_t mode)
    {
        static const char* const names[] = {"none", "quoted", "tab", "comma", "escape", "no quote", "quoted, one line"};
        return mode < 7 ? names[mode] : "?";
    }

private:
    static CSV Mode(const char16_t* name, bool allowDelimiter, bool allowNL, bool escape)
    {
        return CSV(name, -1, u",", 1, allowDelimiter, allowNL, 0, 16, 1, 0, escape, 1, false, nullptr, u'"');
    }
    std::vector<CSV> m_saved;
};

/// The document of a cell test: CheckCellText rejects every text holding 'z' (the user
/// chose to go back to the cell), so that a test can make a bad cell in any mode.
class CCellDoc : public CPaneDoc {
public:
    int32_t CheckCellText(const char16_t* text, int32_t len) const override
    {
        if (m_bRejectZ && std::u16string_view(text, size_t(len)).find(u'z') != std::u16string_view::npos)
            return 2;
        return CPaneDoc::CheckCellText(text, len);
    }
    bool m_bRejectZ = true;
};

/// The lines in a mode with cell selection mode on and a pane over them.
class CCellPane {
public:
    CCellPane(const std::vector<std::u16string>& lines, uint8_t mode)
    {
        m_doc.Load(lines);
        m_doc.AdjustColumns(mode, 0, nullptr);
        m_pane = std::make_unique<CTestPaneView>(m_doc);
        m_pane->view.SetCellMode(true);
    }
    ov::CBasicView& View() { return m_pane->view; }
    CViewData& Data() { return m_pane->data(); }
    CTestViewWindow& Window() { return m_pane->window; }
    /// The whole text, lines joined by line feeds.
    std::u16string Text()
    {
        std::u16string text;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y) {
            if (y > 0)
                text += u'\n';
            text += m_doc.Line(y);
        }
        return text;
    }
    /// Selects the cells from anchor to cell as clicks do.
    void SelectCells(CPointU anchor, CPointU cell)
    {
        View().ClickCell(m_doc.CellToLogical(anchor, nullptr), false);
        if (!PosEqual(anchor, cell))
            View().ClickCell(m_doc.CellToLogical(cell, nullptr), true);
    }

    CCellDoc m_doc;

private:
    std::unique_ptr<CTestPaneView> m_pane;
};

inline std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}
