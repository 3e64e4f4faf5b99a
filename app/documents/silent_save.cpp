#include "app/documents/silent_save.h"

#include "app/documents/document_list.h"
#include "app/documents/pending/stand_ins.h"
#include "core/document/basic_doc.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/platform/status.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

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
        return EOVSilentSave::LossyRead;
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
    case EOVSilentSave::LossyRead:
        return "the file has bytes its encoding could not read, which saving over it would replace";
    }
    return {};
}

std::string OVSilentSaveFailureWords(int32_t status)
{
    switch (uint32_t(status)) {
    case uint32_t(StatusSaveWouldLoseText):
        return OVSilentSaveWords(EOVSilentSave::TextWouldBeLost);
    case uint32_t(StatusSaveSourceChanged):
        return "the file the document reads its lines from changed on disk after it was opened";
    case 0x8007000Eu:
        return "there was not enough memory";
    case 0x80004004u:
        return "the save was stopped";
    default:
        break;
    }
    const int number = status > 0 && uint32_t(status) < 0x10000 ? status : ov::ErrnoFromStatus(status);
    if (number != 0)
        if (std::string text = ov::SystemErrorText(number); !text.empty())
            return text;
    char code[16];
    std::snprintf(code, sizeof code, "%08X", unsigned(status));
    return std::string("the file could not be written (error ") + code + ")";
}
