/*
 * Decides whether a document may be written to a path without asking, and turns refusals and
 * failed saves into words. The check runs before a save and stops at the first reason it finds;
 * the words for a failure start from the status the save left behind. Two sets of words exist side
 * by side: plain English fragments for silent saves, and localized full sentences for the editor's
 * own saves. Both answer for the same statuses of the save driver, so a status added to one needs
 * its words in the other too.
 */
#include "app/documents/silent_save.h"

#include "app/documents/document_list.h"
#include "app/documents/document_record.h"
#include "app/documents/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_loss.h"
#include "core/document/save/line_encoders.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/platform/status.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

// Where the old bytes of a file a failed save may have damaged are kept, in English words.
std::string KeptPlace(const std::string& keptPath)
{
    // Without a path the words can only describe the file by how its name begins and where it
    // lies.
    if (keptPath.empty())
        return "a file whose name begins with \u201covT\u201d in the temporary folder";
    return "\u201c" + OVDisplayText(keptPath) + "\u201d";
}

// Whether a save in codePage was refused for want of a converter (not a page never written).
bool LacksConverter(uint32_t codePage)
{
    // Code page 0 means the encoding is not known, so it never counts as lacking a converter. A
    // page that is never written is ruled out before writability is asked, since it too could fail
    // that test for another reason than a missing converter.
    return codePage != 0 && !IsNeverWrittenCodePage(codePage) && !IsWritableCodePage(codePage);
}

// Tells whether two paths lead to one file, by spelling first and by file identity second, so
// another name for the same file is recognized as well.
bool SameFile(const std::string& a, const std::string& b)
{
    // A document without a path has no file of its own, so two empty paths must not count as
    // equal.
    if (a.empty() || b.empty())
        return false;
    // Equal spellings settle it without asking for identities, which also covers a path where no
    // file exists now.
    if (a == b)
        return true;
    const std::optional<COVFileIdentity> x = OVFileIdentityOf(a), y = OVFileIdentityOf(b);
    // Both identities are needed: when either cannot be had, differently spelled paths count as
    // different files.
    return x && y && OVMayBeSameFile(*x, *y);
}

// Whether an open document other than doc has the file at path: by the same spelling, by
// the identity its path has now (its file may have been replaced on disk since), or by the
// identity kept when it was opened or saved (renamed or linked since; not a new file that
// took the inode its deleted file freed). Every document is asked, doc itself skipped.
bool AnotherDocumentHas(const COVDocument& doc, const std::string& path)
{
    // Taken once for the whole loop. It is empty when the path has no identity to give, for
    // example for a file yet to be created, and then only the spelling can match.
    const std::optional<COVFileIdentity> target = OVFileIdentityOf(path);
    for (const std::shared_ptr<COVDocument>& other : CDocumentList::Shared().Documents()) {
        // Closed documents and those without a path hold no file that this save could clash with.
        if (other->Id() == doc.Id() || other->Closed() || other->Path().empty())
            continue;
        // The spelling is compared before the identity, so a document whose file was deleted from
        // disk is still found by its path.
        if (other->Path() == path)
            return true;
        if (target && OVDocumentHasFile(*other, *target))
            return true;
    }
    return false;
}

}  // namespace

// The order of the tests decides which reason is given when several apply: a document still being
// read answers Reading even if the path is also a folder. The tests of the path's form come before
// those that ask the file system about it. TextWouldBeLost is never returned here, since no text
// is looked at.
EOVSilentSave OVSilentSaveCheck(const COVDocument& doc, const std::string& path)
{
    if (doc.Reading())
        return EOVSilentSave::Reading;
    if (OVDocumentInLargeFileView(doc.Id()))
        return EOVSilentSave::LargeFileView;
    // A NUL is refused because c_str() would end there for the system: a path of "/a", NUL and "b"
    // would be looked up as "/a".
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return EOVSilentSave::NotFilePath;
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is refused too. A stat that fails is no
    // refusal, as the file may not exist yet; an error that matters then shows up in the save
    // itself.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EOVSilentSave::Folder;
    // Two documents on one file: the other one's next save would overwrite this text.
    if (AnotherDocumentHas(doc, path))
        return EOVSilentSave::OtherDocumentsFile;
    // The document must have a core document by now, as it is used without a test. Its two read
    // flags count only when the target is the document's own file, also under another name; saving
    // the same text elsewhere passes.
    CBasicDoc& core = *doc.CoreDocument();
    // Saving over its own file a text read with bytes that did not decode asks first.
    if (SameFile(path, doc.Path()) && (core.m_bTextNotFileBytes || core.m_bInvalidFound))
        return EOVSilentSave::LossyRead;
    return EOVSilentSave::Ok;
}

std::string OVSilentSaveWords(EOVSilentSave refusal, const COVDocument& doc)
{
    // The causes come from the same two flags that make the check answer LossyRead, so the words
    // fit the refusal. For the other refusals they are worked out but not used.
    const CBasicDoc& core = *doc.CoreDocument();
    return OVSilentSaveWords(refusal, ReadLossCauses(core.m_bTextNotFileBytes, core.m_bInvalidFound));
}

std::string OVSilentSaveWords(EOVSilentSave refusal, uint8_t causes)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new refusal that has no words yet.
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
        // The save question's words for the causes the read found.
        return "saving over the file would change its bytes: " +
               ReadLossList(causes ? causes : ReadLossBadBytes, &CReadLossWords::found,
                            [](const char* english) { return std::string(english); });
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::string OVSilentSaveFailureWords(int32_t status, const std::string& keptPath, uint32_t codePage)
{
    // Failure statuses are negative as int32_t, so both sides are compared as unsigned:
    // -2147024882 matches the label 0x8007000E. A status with a case here never reaches the error
    // number lookup further down.
    switch (uint32_t(status)) {
    case uint32_t(StatusSaveWouldLoseText):
        // With one argument this picks the overload that takes causes, so no document is needed,
        // and a loss found while writing reads the same as the refusal.
        return OVSilentSaveWords(EOVSilentSave::TextWouldBeLost);
    case uint32_t(StatusSaveSourceChanged):
        return "the file the document reads its lines from changed on disk after it was opened";
    case uint32_t(StatusSaveOverReadFile):
        return "the document reads its text from this file while it is edited, so it can only be saved under "
               "another name";
    case uint32_t(StatusSaveLineEndsOfFileBacked):
        return "the document reads its text from its file, so a copy or a part of it keeps the file's line ends";
    case uint32_t(StatusSaveWhileReading):
        return OVSilentSaveWords(EOVSilentSave::Reading);
    case uint32_t(StatusSaveAlreadyRunning):
        return "the document is being saved already";
    case uint32_t(StatusSaveCodePageNotWritable):
        // One status covers two situations, and only the code page tells them apart. With the
        // default of 0 the answer is the general one below.
        if (LacksConverter(codePage))
            return "this system has no converter for this encoding";
        return "files are never written in this encoding";
    case uint32_t(StatusSaveUnknownLineEnds):
        return "the line ends asked for are none of CR LF, CR and LF";
    case uint32_t(StatusSaveOverFilteredFile):
        return "the document was opened through an open filter, so it cannot replace the file it was read from";
    case uint32_t(StatusSavePortionFileShrank):
        return "the larger file the document is a part of is now shorter than the part";
    case uint32_t(StatusSaveLinesOverOwnFile):
        return "lines of the document cannot replace the document's own file";
    case 0x8007000Eu:
        return "there was not enough memory";
    case 0xA0000084u:
        return "the editor's temporary file that holds lines of the document could not be read";
    case 0x80004004u:
        return "the save was stopped";
    case uint32_t(ov::E_OLD_BYTES_KEPT_APART):
        return "the save stopped part-way through rewriting the file in place and could not put it back, so it may "
               "be damaged; the document still holds its new text and stays modified, so save it again or save "
               "it under another name first; the file's old bytes are kept in " +
               KeptPlace(keptPath) + ", to copy back over it if they are needed";
    case uint32_t(ov::E_NO_ROOM_TO_KEEP_OLD_BYTES):
        return "the file is rewritten in place, and the temporary folder \u201c" + OVDisplayText(ov::TemporaryFolder()) +
               "\u201d lacks room to keep a copy of its old bytes first; nothing was changed";
    default:
        break;
    }
    // A small positive status is taken as an error number itself, so 13 stays 13 and reads
    // "Permission denied" on Linux. Anything else is converted, and 0 means that no error number
    // belongs to it.
    const int number = status > 0 && uint32_t(status) < 0x10000 ? status : ov::ErrnoFromStatus(status);
    if (number != 0)
        if (std::string text = ov::SystemErrorText(number); !text.empty())
            return text;
    // Eight hexadecimal digits and the ending NUL take 9 of the 16 bytes. Short values are padded,
    // so 0x1F would print as 0000001F.
    char code[16];
    std::snprintf(code, sizeof code, "%08X", unsigned(status));
    return std::string("the file could not be written (error ") + code + ")";
}

// Tries the cases that need more than the status first, then the table of refusals, then the
// general text for an error code.
std::string OVSaveFailureText(int32_t status, const std::string& keptPath, uint32_t codePage)
{
    // Must come before the table lookup: the table has an entry for this same status, which says
    // that files are never written in the encoding, and that would be wrong for a page that merely
    // lacks a converter here.
    if (status == StatusSaveCodePageNotWritable && LacksConverter(codePage))
        return OVLocalizedWith("This system has no converter for this encoding. Choose another encoding in %s. "
                               "Nothing was written.",
                               OVLocalized("File") + " > " + OVLocalized("Save As\u2026"));
    // The sentence has to name the file to copy back, so without a kept path this is passed over.
    // The table has no entry for the status, and OVErrorCodeText answers instead.
    if (status == ov::E_OLD_BYTES_KEPT_APART && !keptPath.empty())
        return OVLocalizedWith("The save stopped part-way through rewriting the file in place, and the file could "
                               "not be put back as it was, so it may be damaged. The document still holds its new "
                               "text and stays modified: save it again, or save it under another name first. The "
                               "file's old bytes are kept in \u201c%s\u201d: copy that file back over it if they "
                               "are needed.",
                               OVDisplayText(keptPath));
    // The folder is asked for now, when the words are made, so the message names the one in use at
    // this moment.
    if (status == ov::E_NO_ROOM_TO_KEEP_OLD_BYTES)
        return OVLocalizedWith("The file is rewritten in place, and its old bytes are first kept in the temporary "
                               "folder \u201c%s\u201d so that a failure can put them back, but that folder lacks "
                               "room to keep the old bytes. Nothing was changed. Free space there, or set TMPDIR "
                               "to a folder with room, and save again.",
                               OVDisplayText(ov::TemporaryFolder()));
    std::string words = OVSaveRefusalText(status);
    // Empty words mean the status is no refusal from the table, not that the save went well.
    return words.empty() ? OVErrorCodeText(status) : words;
}

// Knows only the status, so callers that have a code page or a kept path get fuller words from
// OVSaveFailureText.
std::string OVSaveRefusalText(int32_t status)
{
    struct CText {
        ov::HRESULT status;
        const char* english;
    };
    // The entries hold the English text, and only the chosen one is localized, at the time of the
    // call. Where an entry has a %s it stands for the menu road to Save As, so a new entry can use
    // it for nothing else.
    static constexpr CText Texts[] = {
        {StatusSaveOverReadFile,
         "The document reads its text from this file while it is edited, so it cannot be saved over it. "
         "Save it under another name (%s). Nothing was written."},
        {StatusSaveLineEndsOfFileBacked,
         "The document reads its text from its file while it is edited, so a copy or a part of it keeps "
         "the file's line ends. Save it with %s to change its line ends. Nothing was written."},
        {StatusSaveWhileReading, "The document is still being read. Save it again when it has been read. "
                                 "Nothing was written."},
        {StatusSaveAlreadyRunning, "The document is being saved already. Save it again when that save has "
                                   "ended. Nothing was written."},
        {StatusSaveCodePageNotWritable, "Files are never written in this encoding. Choose another encoding "
                                        "in %s. Nothing was written."},
        {StatusSaveUnknownLineEnds, "The line ends asked for are none of CR LF, CR and LF. Choose one in "
                                    "%s. Nothing was written."},
        {StatusSaveOverFilteredFile,
         "The document was opened through an open filter, so it cannot replace the file it was read from. "
         "Save it under another name (%s). Nothing was written."},
        {StatusSavePortionFileShrank,
         "The document is a part of a larger file, and that file is now shorter than the part, so the text "
         "around the part cannot be kept. Save the part under another name (%s). "
         "Nothing was written."},
        {StatusSaveLinesOverOwnFile, "Lines of the document cannot replace the document's own file. Choose "
                                     "another file. Nothing was written."},
        {StatusSaveWouldLoseText, "Some text cannot be written in the chosen encoding. Choose another "
                                  "encoding in %s. Nothing was written."},
        {StatusSaveSourceChanged,
         "The file the document reads its lines from changed on disk after it was opened, so the lines "
         "that lie in it cannot be written as they were. Nothing was written. The document keeps what "
         "you changed."},
    };
    // The menu road in the words the menus show.
    const std::string saveAs = OVLocalized("File") + " > " + OVLocalized("Save As\u2026");
    // The first match wins, so each status should appear once. Entries without a %s are given the
    // menu road as well.
    for (const CText& text : Texts)
        if (text.status == status)
            return OVLocalizedWith(text.english, saveAs);
    // OVSaveFailureText relies on this being empty to move on to the error code's text.
    return {};
}
