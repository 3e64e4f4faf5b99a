#pragma once
// The large document object and the window that draws nothing, shared by the pane
// benchmarks: g_nLines lines of LineUnits units from a fixed seed, not wrapped, built once.

#include "bench/support/letter_lines.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/view/basic_view_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pane_bench {

inline int64_t g_nLines = 10000000;
constexpr int64_t LineUnits = 100;
constexpr tagSIZEU Window{80, 24};

/// Takes "--lines N" out of the arguments into g_nLines (at least 2,000); the count of the
/// arguments kept, which are moved to the front.
inline int TakeLinesOption(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 2000);
        else
            argv[kept++] = argv[i];
    }
    return kept;
}

inline const std::u16string& Pool()
{
    static const std::u16string pool = ov::bench::SeededLetters(56, size_t(LineUnits) * 1024, true);
    return pool;
}

struct CBenchConfig {
    CBenchConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bAutoIndent = false;
        m_config.m_CustomizeInfo.m_bAutoCompleteParen = false;
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// A document object of n lines of LineUnits units, not wrapped.
class CBenchDoc : private CBenchConfig, public CBasicDoc {
public:
    CBenchDoc() : CBasicDoc(&m_config, nullptr) {}
    void Fill(int64_t n)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertPooledLines(*this, n, int32_t(LineUnits),
                                     [](int64_t y) { return Pool().data() + (y % 1024) * LineUnits; });
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
};

inline CBenchDoc& Doc()
{
    static std::unique_ptr<CBenchDoc> doc;
    if (!doc) {
        doc = std::make_unique<CBenchDoc>();
        doc->Fill(g_nLines);
    }
    return *doc;
}

/// A window that draws nothing.
class CNullWindow : public ov::IBasicViewWindow {
public:
    void OnTextEdited() override {}
    void OnLinesEdited(int64_t, int64_t) override {}
    void OnCaretMoved(bool) override {}
    void InvalidateText() override {}
    void ScrollPage(bool) override {}
    void ScrollToColumn(int32_t) override {}
    void Beep() override {}
    bool AskClearReadOnlyHeadings() override { return false; }
    void ReportError(ov::HRESULT) override {}
    void ShowMessage(const std::u16string&) override {}
};

}  // namespace pane_bench
