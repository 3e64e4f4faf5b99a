#pragma once
// The checks of a save without any question or panel (`saveSilentlyToURL:`): what keeps a
// document from being written to a path silently, decided before anything is written.

#include "app/documents/document.h"

#include <cstdint>
#include <string>

class CBasicDoc;

/// Why a silent save is refused; Ok when it may be written.
enum class EOVSilentSave : uint8_t {
    Ok,
    Reading,            ///< the document is still being read
    LargeFileView,      ///< the large-file view holds it
    NotFilePath,        ///< the path is empty, not absolute or holds a NUL
    Folder,             ///< the path names a folder
    OtherDocumentsFile, ///< another open document has this file (by its identity)
    TextWouldBeLost,    ///< characters the encoding cannot hold, or bytes the read could not decode
};

/// The check of a silent save of doc to path in the document's own encoding. Reads every
/// line of a document in a byte code page that cannot hold all of Unicode.
EOVSilentSave OVSilentSaveCheck(const COVDocument& doc, const std::string& path);
/// The refusal in English words ("the document is still being read"); empty for Ok.
std::string OVSilentSaveWords(EOVSilentSave refusal);

/// Whether writing the document's text in codePage would put the code page's default
/// character in place of some character (65000, 65001, UTF-16 and hexadecimal text lose
/// nothing; 65539 keeps low bytes only).
bool OVTextLostInCodePage(CBasicDoc& doc, uint32_t codePage);
