#include "app/documents/silent_save.h"

#include "app/documents/document_list.h"
#include "app/documents/pending/stand_ins.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

// Code pages whose writing keeps every character (UTF-7, UTF-8, UTF-16, hexadecimal text).
bool HoldsEveryCharacter(uint32_t codePage)
{
    return codePage == 65000 || codePage == 65001 || codePage == 65537 || codePage == 65538 ||
           codePage == 1200 || codePage == 1201 || codePage == 65540;
}

// The save writes characters a byte code page lacks as references when the configuration
// asks for them (the save driver's rule).
bool WritesReferences(const CBasicDoc& doc, uint32_t codePage)
{
    const CConfigCore* config = doc.m_pConfig;
    return codePage >= 5 && codePage <= 64999 && config &&
           (config->m_CustomizeInfo.m_bSaveAsEntity || config->m_CustomizeInfo.m_bSaveAsNameEntity);
}

bool LineLost(const std::u16string& text, uint32_t codePage)
{
    if (text.empty())
        return false;
    if (codePage == 65539) {
        for (const char16_t unit : text)
            if (unit > 0xFF)
                return true;
        return false;
    }
    // Pieces well within the converter's 32-bit counts; a cut through a surrogate pair is
    // avoided by cutting before a high surrogate.
    constexpr size_t Piece = 1 << 20;
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(Piece, text.size() - at);
        if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF)
            --n;
        bool usedDefault = false;
        // A code page the converter does not take fails the save itself, which says so.
        ov::Utf16ToMultiByte(codePage, 0, text.data() + at, int(n), nullptr, 0, &usedDefault);
        if (usedDefault)
            return true;
        at += n;
    }
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    const std::optional<COVFileIdentity> x = OVFileIdentityOf(a), y = OVFileIdentityOf(b);
    return x && y && *x == *y;
}

// Whether an open document other than doc has the file at path: by the same spelling, by
// the identity kept when it was opened or saved, or by the identity its path has now (its
// file may have been replaced on disk since). Every document is asked, doc itself skipped.
bool AnotherDocumentHas(const COVDocument& doc, const std::string& path)
{
    const std::optional<COVFileIdentity> target = OVFileIdentityOf(path);
    for (const std::shared_ptr<COVDocument>& other : CDocumentList::Shared().Documents()) {
        if (other->Id() == doc.Id() || other->Closed() || other->Path().empty())
            continue;
        if (other->Path() == path)
            return true;
        if (!target)
            continue;
        if (other->Identity() && *other->Identity() == *target)
            return true;
        if (const std::optional<COVFileIdentity> now = OVFileIdentityOf(other->Path()); now && *now == *target)
            return true;
    }
    return false;
}

}  // namespace

bool OVTextLostInCodePage(CBasicDoc& doc, uint32_t codePage)
{
    if (HoldsEveryCharacter(codePage) || WritesReferences(doc, codePage))
        return false;
    const int64_t lines = doc.GetLineCount();
    for (int64_t y = 0; y < lines; ++y)
        if (LineLost(doc.GetLineText(y), codePage))
            return true;
    return false;
}

EOVSilentSave OVSilentSaveCheck(const COVDocument& doc, const std::string& path)
{
    if (doc.Reading())
        return EOVSilentSave::Reading;
    if (OVDocumentInLargeFileView(doc.Id()))
        return EOVSilentSave::LargeFileView;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return EOVSilentSave::NotFilePath;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EOVSilentSave::Folder;
    // Two documents on one file: the other one's next save would overwrite this text.
    if (AnotherDocumentHas(doc, path))
        return EOVSilentSave::OtherDocumentsFile;
    CBasicDoc& core = *doc.CoreDocument();
    // Saving over its own file a text read with bytes that did not decode asks first.
    if (SameFile(path, doc.Path()) && (core.m_bTextNotFileBytes || core.m_bInvalidFound))
        return EOVSilentSave::TextWouldBeLost;
    if (OVTextLostInCodePage(core, doc.CodePage()))
        return EOVSilentSave::TextWouldBeLost;
    return EOVSilentSave::Ok;
}

std::string OVSilentSaveWords(EOVSilentSave refusal)
{
    switch (refusal) {
    case EOVSilentSave::Ok:
        return {};
    case EOVSilentSave::Reading:
        return "the document is still being read";
    case EOVSilentSave::LargeFileView:
        return "the document is in Fast View";
    case EOVSilentSave::NotFilePath:
        return "the path is not a file path";
    case EOVSilentSave::Folder:
        return "the path names a folder";
    case EOVSilentSave::OtherDocumentsFile:
        return "another open document has this file";
    case EOVSilentSave::TextWouldBeLost:
        return "some text cannot be written in the document's encoding";
    }
    return {};
}
