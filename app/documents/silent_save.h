#pragma once
// The checks of a save without any question or panel (`saveSilentlyToURL:`): what keeps a
// document from being written to a path silently, decided before anything is written.

#include "app/documents/document.h"

#include <cstdint>
#include <string>

/// Why a silent save is refused; Ok when it may be written.
enum class EOVSilentSave : uint8_t {
    Ok,
    Reading,            ///< the document is still being read
    LargeFileView,      ///< the large-file view holds it
    NotFilePath,        ///< the path is empty, not absolute or holds a NUL
    Folder,             ///< the path names a folder
    OtherDocumentsFile, ///< another open document has this file (by its identity)
    TextWouldBeLost,    ///< characters the encoding cannot hold (found by the save's writer)
    LossyRead,          ///< over its own file, a text read with bytes that did not decode
};

/// The check of a silent save of doc to path in the document's own encoding, before
/// anything is written; reads no line (text the encoding cannot hold is found by the save
/// itself, `CBasicDoc::m_bSaveRefusesLoss`, which then writes nothing).
EOVSilentSave OVSilentSaveCheck(const COVDocument& doc, const std::string& path);
/// The refusal in English words ("the document is still being read"); empty for Ok.
/// LossyRead names the causes its read found (read/read_loss.h, `ReadLossCauses`), in the
/// words the save question uses.
std::string OVSilentSaveWords(EOVSilentSave refusal, uint8_t causes = 0);
/// The refusal of doc's save in English words, LossyRead with the causes doc's read found.
std::string OVSilentSaveWords(EOVSilentSave refusal, const COVDocument& doc);
/// Why the save's write failed (the core's `m_hrSave`) in English words without the path:
/// the C library's English text of an error number ("Permission denied"), the words of the
/// save's own statuses; any other status says "the file could not be written" and its code.
/// keptPath: the document's `m_strSaveKeptPath`, named in full where old bytes were kept;
/// codePage: the encoding saved in, which tells a page never written from one this system
/// has no converter for (0: not known).
std::string OVSilentSaveFailureWords(int32_t status, const std::string& keptPath = {}, uint32_t codePage = 0);
/// Why a save of the editor (File > Save, Save As, a copy) refused or failed with the core's
/// status, as sentences that say what to do: for each refusal of the save driver its own,
/// for any other status the words of the failure. Nothing was written in any of these cases
/// but E_OLD_BYTES_KEPT_APART, whose words name keptPath (the document's `m_strSaveKeptPath`).
/// codePage as for `OVSilentSaveFailureWords`.
std::string OVSaveFailureText(int32_t status, const std::string& keptPath = {}, uint32_t codePage = 0);
/// The words of a refusal of the save driver (as `OVSaveFailureText` gives them); empty
/// for a status that is none of them (the status words' table then answers for it).
std::string OVSaveRefusalText(int32_t status);
