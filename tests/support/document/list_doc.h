#pragma once
// Helpers of the tests of the lists the document object writes (extracts, frequent items):
// a document filled with a text, the texts of its lines, and the URI schemes for a test's
// life.

#include "core/document/basic_doc.h"

#include <string>
#include <vector>

/// Makes doc a new document holding text (lines split at its line ends), unmodified.
void FillListDoc(CBasicDoc& doc, const std::u16string& text);
/// The text of every line of doc, without line ends.
std::vector<std::u16string> ListDocLines(CDocCore& doc);

/// Sets the URI schemes the splitters know (`g_UriArray`) and puts the old ones back.
class CUriSchemesScope {
public:
    explicit CUriSchemesScope(std::vector<std::u16string> schemes);
    ~CUriSchemesScope();
    CUriSchemesScope(const CUriSchemesScope&) = delete;
    CUriSchemesScope& operator=(const CUriSchemesScope&) = delete;

private:
    std::vector<std::u16string> m_saved;
};
