/*
 * Fills a document from a string, reads its lines back as strings, and swaps the global URI scheme
 * list for a scope.
 */
#include "tests/support/document/list_doc.h"

#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"

#include <utility>

void FillListDoc(CBasicDoc& doc, const std::u16string& text)
{
    doc.NewDocument(2);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    // Comes after the insertion, so the document ends unmodified whatever inserting did to the
    // flag.
    doc.SetModifiedFlag(false);
}

std::vector<std::u16string> ListDocLines(CDocCore& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.RecordAt(i)->GetCString(&doc));
    return out;
}

CUriSchemesScope::CUriSchemesScope(std::vector<std::u16string> schemes) : m_saved(std::move(g_UriArray))
{
    g_UriArray = std::move(schemes);
}

CUriSchemesScope::~CUriSchemesScope()
{
    g_UriArray = std::move(m_saved);
}
