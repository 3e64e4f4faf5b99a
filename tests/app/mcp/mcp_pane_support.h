#pragma once
// The find, position and mode tools' tests without a display: one document read from a
// file of the test's own (plain text: the open detects no separated-values mode) with a
// pane object over it that the tools reach as the document's pane.

#include "app/documents/encodings.h"
#include "app/settings/config/config_files.h"
#include "app/mcp/mcp_moves.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/basic_view.h"
#include "tests/app/mcp/mcp_test_support.h"
#include "tests/support/view/test_view_window.h"

#include <memory>
#include <string>

class CMcpPaneRig : public CMcpTestRig {
public:
    CMcpPaneRig()
    {
        m_savedPanes = OVMcpPanes();
        m_savedModes = g_SVArray;
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Text", config, own);
        config.m_CustomizeInfo.m_byteDetectSV = 0;
        EXPECT_TRUE(OVSaveConfiguration(config, own));
        OVMcpPanes().macroView = [this](const COVDocument& doc) -> ov::CBasicView* {
            return view && document && doc.Id() == document->Id() ? view.get() : nullptr;
        };
    }
    ~CMcpPaneRig()
    {
        view.reset();
        OVMcpPanes() = m_savedPanes;
        g_SVArray = m_savedModes;
    }

    /// Opens bytes as the active document (its file in the test's folder) with a pane.
    CBasicDoc& Open(const std::string& bytes, const std::string& name = "doc.txt")
    {
        view.reset();
        document = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(document->Open(folder.Write(name, bytes), OVAutoDetectCodePage, error)) << error;
        view = std::make_unique<ov::CBasicView>(document->CoreDocument(), &window);
        return *document->CoreDocument();
    }
    /// Runs one call through the runner.
    api::McpResultCpp Run(const api::McpRequest& request)
    {
        OVMacroHost host;
        return OVMcpRunTool(request, document, host);
    }

    CTestFolder folder;
    CTestViewWindow window;
    std::unique_ptr<ov::CBasicView> view;

private:
    COVMcpPanes m_savedPanes;
    std::vector<CSV> m_savedModes;
};

/// The error part of a result, for tables of expected errors.
struct CMcpError {
    std::string code;
    std::optional<int64_t> x, y;
};
inline CMcpError ErrorOf(const api::McpResultCpp& result)
{
    CMcpError error {result.error_code, std::nullopt, std::nullopt};
    if (result.error_context.position_x.has_value)
        error.x = result.error_context.position_x.value;
    if (result.error_context.position_y.has_value)
        error.y = result.error_context.position_y.value;
    return error;
}
