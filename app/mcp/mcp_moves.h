#pragma once
// The MCP tools that work through a document's pane: Find (the editor's count as totals and
// one page of matches with their texts and groups, resumed page by page from a position),
// SetCaretPos (moves the caret, extending the selection on request) and SelectCell (selects
// a cell in Cell Mode). Positions are 1-based in the call and 0-based in the editor; a line,
// column or row beyond the document answers an error, never a position cut to fit.
//
// The tools reach the pane scripts use (the document's active pane) through COVMcpPanes,
// which the toolkit side fills; without it a document has no pane ("viewIsNull").

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "app/mcp/chat_tools.h"
#include "services/ffi/mcp_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>

namespace ov {
class CBasicView;
}

/// What the tools need of a document's window.
struct COVMcpPanes {
    /// The pane object of the pane scripts use (`macroPane`), null when the document has none.
    std::function<ov::CBasicView*(const COVDocument&)> macroView;
    /// Starts the switch to a separated-values mode as the View > CSV items do
    /// (`applyCsvMode:`, the text is not converted); done() once the switch has finished,
    /// at once or later on the main loop.
    std::function<void(const COVDocument&, int64_t mode, std::function<void()> done)> applyCsvMode;
};

/// The hooks in use: without a toolkit no document has a pane, and a mode switch runs on
/// the core document at once.
COVMcpPanes& OVMcpPanes();

/// Most matches on one page, and most units of text per match.
inline constexpr int64_t OVMcpFindPageLimit = 1000;
inline constexpr int64_t OVMcpFindTextLimit = 1000;

/// The editor's find flags of a Find call (case, selection only, whole word, regular
/// expression, fuzzy, no overlap).
uint64_t OVMcpFindFlags(const api::FindArgsCpp& args);

/// body's result; when memory runs out, the tools' one answer for it
/// (ov::chat::SetNoMemoryError) instead: never throws std::bad_alloc. A template, so that
/// nothing is allocated to hold body before the try.
template <class Body>
api::McpResultCpp OVMcpGuardMemory(Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        api::McpResultCpp result;
        ov::chat::SetNoMemoryError(result);
        return result;
    }
}

/// The tools; each answers a result or an error record (the caller sets the kind).
api::McpResultCpp OVMcpFind(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                            OVMacroHost& host);
api::McpResultCpp OVMcpSetCaretPos(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document);
api::McpResultCpp OVMcpSelectCell(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document);
