#pragma once
// The script objects the text tools call, as the macro object model will hand them to
// scripts: the selection (`OVJSSelection`), the document (`OVJSDocument`) and the editor
// (`OVJSEditor`), each over a host. Failures are raised into the host's error slot
// (OVMacroHost::RaiseErrorOutsideScript) and the member answers empty, 0 or null. They act
// on the document's macro pane: its first pane, else its focused one. Main thread only;
// the members live in gtk/js_objects.cpp.

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "core/document/view_data.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _OvEditorView OvEditorView;

/// The pane macros act on: the document's first pane, else its focused one; null for none.
OvEditorView* OVMacroPane(uint64_t document);

/// The caret and the single selection of a pane, kept before a step that may drop them
/// (selecting the whole text, a filter's deselection) and then fail.
struct COVKeptSelection {
    bool kept = false;
    CPointU viewCaret, logicalCaret, selStart, selEnd;
    uint8_t sel = 0, box = 0, line = 0, selMode = 0;
    int32_t rememberedX = -1;
};
COVKeptSelection OVKeepSelection(const CViewData& data);
/// Puts a kept selection back and tells the pane the caret moved; nothing when none was kept
/// or the pane now has several selections (which it owns).
void OVPutBackSelection(OvEditorView* pane, const COVKeptSelection& kept);

/// How a wait for a document's background read ended.
enum class EOVReadWait { Read, Closed, GaveUp };
/// Waits while the document reads, passing the main loop, until it is read or closed, or
/// the host's deadline passes or its caller is cancelled (GaveUp).
EOVReadWait OVWaitForDocumentRead(const OVMacroHost& host, const COVDocument& document);
/// Whether the host's deadline has passed or its caller was cancelled.
bool OVMacroWaitOver(const OVMacroHost& host);

class OVJSSelection {
public:
    OVJSSelection(OVMacroHost& host, std::shared_ptr<COVDocument> document);

    /// The selected text (empty without a selection).
    std::u16string Text();
    /// Replaces the selection by text (an empty text deletes it), as typing does.
    void SetText(const std::u16string& text);
    /// Selects the whole document.
    void SelectAll();
    /// The 1-based column and lines of the selection's top and bottom; kind 2 logical
    /// (others are taken as logical); selection 0 the main one.
    int64_t TopPointX(int kind, int selection);
    int64_t TopPointY(int kind, int selection);
    int64_t BottomPointY(int kind, int selection);
    /// The selection's find (count with `ovFindCount`, select all with `ovFindSelectAll`,
    /// extract into a new document with `ovFindExtract`, else the next match): the matches
    /// counted, selected or extracted, or 1 and 0 for one find. "Find failed (0x...)" is
    /// raised for a failure.
    int64_t FindCore(const std::u16string& text, uint32_t flags, uint32_t exFlags);
    /// The selection's replace (extract with `ovFindExtract`, every match with the replace-all
    /// bit, else the selected match): the matches extracted or replaced. "Replace failed
    /// (0x...)" is raised for a failure.
    int64_t ReplaceCore(const std::u16string& text, const std::u16string& with, uint32_t flags, uint32_t exFlags);

private:
    OvEditorView* Pane() const;

    OVMacroHost& m_host;
    std::shared_ptr<COVDocument> m_document;
};

class OVJSDocument {
public:
    OVJSDocument(OVMacroHost& host, std::shared_ptr<COVDocument> document);

    /// The number of logical lines (flags 0).
    int64_t Lines(int flags);
    /// Line y (1-based), with its line end for flags 2; "GetLine: no such line" is raised for
    /// a line out of range and an unreadable line raises its reason; both give "".
    std::u16string Line(int64_t y, int flags);
    /// Count units of line y from unit from (0-based), with the line end (flags 2) when the
    /// part reaches it: only that part is read. Failures as Line's.
    std::u16string LinePart(int64_t y, int64_t from, int64_t count, int flags);
    /// Filters the document by text with the find flags (low and high halves) and context
    /// lines; an empty text clears the filter (begin and end are not used yet: the whole
    /// document). The lines that passed; failures are raised.
    int64_t Filter(const std::u16string& text, int column, uint32_t flags, int64_t begin, int64_t end,
                   uint32_t exFlags, int32_t above, int32_t below);

private:
    OVMacroHost& m_host;
    std::shared_ptr<COVDocument> m_document;
};

class OVJSEditor {
public:
    explicit OVJSEditor(OVMacroHost& host) : m_host(host) {}

    /// Opens the file (encoding 0 detects; the flags are not used yet) and waits for its read
    /// as long as the host's busy wait allows (OVWaitForDocumentRead); the open document (an
    /// open one of the same file as it is), null with the error raised.
    std::shared_ptr<COVDocument> OpenFile(const std::u16string& path, uint32_t encoding, uint32_t flags);

private:
    OVMacroHost& m_host;
};
