// The core bundle of a document, its prompt, observer and work queue (see document_record.h).

#include "app/documents/document_record.h"

#include "app/documents/main_queue.h"
#include "app/documents/pending/stand_ins.h"
#include "app/documents/silent_save.h"
#include "app/macros/objects/macro_host.h"
#include "app/settings/config/config_colours.h"
#include "app/settings/config/config_files.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/options.h"
#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/read/read_loss.h"
#include "core/document/replace/filter_line_change.h"
#include "core/document/save/save_driver.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/status.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::mutex g_runnerMutex;
OVAlertRunner g_runner;

std::string Utf8(const char16_t* text)
{
    return text ? U16ToUtf8(text) : std::string();
}

// The English text of a message number; every number the core or the application asks has
// one in the string table (a test walks them), the name of the program stands in otherwise.
std::string StringById(uint32_t id)
{
    std::string text = OVResourceString(id);
    return text.empty() ? std::string("Orvane") : text;
}

}  // namespace

void OVSetAlertRunner(OVAlertRunner runner)
{
    std::lock_guard lock(g_runnerMutex);
    g_runner = std::move(runner);
}

int OVRunAlert(const COVAlert& alert)
{
    OVAlertRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    return runner ? runner(alert) : OVAlertDefaultAnswer(alert.buttons);
}

int OVAlertDefaultAnswer(uint32_t flags)
{
    switch (flags & 0xF) {
    case 1:
    case 3:
    case 5:
        return 2;
    case 4:
        return 7;
    default:
        return 1;
    }
}

namespace {

// The core's own failures in words: one entry a number.
struct CErrorText {
    uint32_t code;
    const char* english;
};
constexpr CErrorText ErrorTexts[] = {
    // The join's names and column lists.
    {0xA0000001u, "A document the join names is not open."},
    {0xA0000002u, "The second document of the join is not open."},
    {0xA0000003u, "The key column of the first document was not found."},
    {0xA0000004u, "The key column of the second document was not found."},
    {0xA0000005u, "The column list has a quote left open or a part that is too long."},
    {0xA0000006u, "A document the column list names is not one of the joined documents."},
    {0xA0000007u, "A column the column list names was not found."},
    {0xA0000008u, "The two documents are not shown as columns in the same way."},
    {0xA0000012u, "The command works on the selection, and nothing is selected. Nothing was changed."},
    {0xA0000018u, "A document of the join is filtered. Show every line first."},
    {0xA0000020u, "None of the selections holds any characters. Nothing was changed."},
    // Find in files.
    {0xA0000022u, "The file's text cannot be converted from its encoding."},
    {0xA0000024u, "The file could not be read."},
    {0xA0000030u, "Too many files were found. Search fewer folders or narrow the file names."},
    {0xA0000031u, "The search stopped at its limit of results."},
    {0xA0000038u, "A range of columns can be used only in a document shown as columns. Nothing was changed."},
    {0xA0000041u, "The text cannot be searched this way: the expression gave up on it, or the files cannot be "
                  "searched at once."},
    {0xA0000048u, "Lines hold line breaks inside their cells, so they cannot be written as fixed-width columns. "
                  "Nothing was changed."},
    // A save the user turned to another encoding at the lossy-save question.
    {0xA0000051u, "The save was left to be made in another encoding. Nothing was written."},
    {0xA00000F0u, "The document is still being read. Try again when it has been read."},
    {0x80004001u, "This operation is not available."},
    {0x80004004u, "The operation was stopped."},
    {0x80004005u, "The operation failed."},
    {0xA000000Au, "A temporary file for the join's result could not be made. Nothing was changed."},
    {0xA000000Bu, ""},  // the string table's text 471
    {0xA000000Cu, "The decoded data contains a zero byte."},
    {0xA0000010u, "The operation was cancelled. Nothing was changed."},
    {0xA0000013u, "A cell of the selection cannot be changed as one piece."},
    {0xA0000014u, "There are more pieces than lines."},
    {0xA0000016u, "The selection spans more than one line."},
    {0xA0000017u, "Two selections are on the same line."},
    {0xA0000019u, "The command cannot be used while the document is narrowed to some of its lines."},
    {0xA0000021u, "The file is locked and cannot be opened again."},
    {0xA0000027u, "The change is too large to be undone."},
    {0xA0000028u, "The text is larger than the size limit."},
    {0xA0000033u, "The file cannot be read in this mode."},
    {0xA0000035u, "A line or the document would become too long."},
    {0xA0000036u, "The sum is not a whole number."},
    {0xA0000039u, "An incorrect number/IP address range format was detected."},
    {0xA0000040u, "The regular expression is not valid."},
    {0xA0000043u, "The fuzzy pattern cannot be used."},
    {0xA0000044u, "The cells do not have the same count."},
    {0xA0000047u, "A cell would become too wide."},
    {0xA0000062u, "The table cannot be written in this mode without changing its cells. Nothing was changed."},
    // The column commands' refusals, each saying what was refused and why.
    {0xA0000074u, "The table cannot be transposed: its lines do not all have the same number of cells. "
                  "Make Columns Same gives them the same number. Nothing was changed."},
    {0xA0000075u, "The table cannot be transposed: a cell holds a quote that does not enclose the whole "
                  "cell (a stray or unclosed quote, text after the closing quote, or a quoted cell running "
                  "over several lines). Nothing was changed."},
    {0xA0000076u, "The columns cannot be changed this way while the filter hides lines. Show every line "
                  "first. Nothing was changed."},
    {0xA0000077u, "The table cannot be transposed: a transposed line or the table would become too long. "
                  "Nothing was changed."},
    {0xA0000088u, "A replacement would make a line too long. Nothing was changed."},
    {0xA0000089u, "A replacement would make a line too long, so the replacement stopped. Some lines were "
                  "already replaced: they are kept as one undo step that Undo takes back; the rest were left "
                  "as they were."},
    {0xA000008Au, "This would add or remove lines while the filter hides lines, and the filter limit keeps "
                  "the lines as they are. Turn the filter limit off on the filter bar, or remove the filter, to "
                  "make this change. Nothing was changed."},
    {0xA000008Bu, "Replace All cannot replace a text that runs over several lines while the filter hides lines: "
                  "a match could take hidden lines with it unseen. Remove the filter to replace it. Nothing was "
                  "changed."},
    {0xA0000098u, "The table cannot be transposed: no line holds a cell, so there are no columns to turn into "
                  "lines. Nothing was changed."},
    {0xA000009Au, "Combine Columns needs two or more columns: select the columns to combine into one. Nothing was "
                  "changed."},
    {0xA000009Bu, "The columns cannot be moved or copied there: the place named lies past the last column. "
                  "Choose a column of the table, or the place just after its last column. Nothing was changed."},
    // A save that rewrote a linked file in place, stopped part-way and could not put it back.
    {0xA000009Cu, "The save stopped part-way through rewriting the file in place, and the file could not be put "
                  "back as it was, so it may be damaged. The document still holds its new text and stays "
                  "modified: save it again, or save it under another name first. The file's old bytes are kept "
                  "in a file whose name begins with \u201covT\u201d in the temporary folder: copy that file back "
                  "over it if they are needed."},
    // A save that rewrites a linked file in place found no room in the temporary folder for its old bytes.
    {0xA000009Du, "The file is rewritten in place, and its old bytes are first kept in the temporary folder so that "
                  "a failure can put them back, but the temporary folder lacks room to keep the old bytes. "
                  "Nothing was changed. Free space there, or set TMPDIR to a folder with room, and save again."},
    // A join whose keys repeat in both documents would pair more lines than memory holds.
    {0xA000009Eu, "The join would pair more lines than the memory free now (or a document) can hold: a key that "
                  "repeats in both documents pairs each of its lines in one with each of its lines in the other. "
                  "Nothing was made. Choose other key columns, or turn on \u201cUnique key in the second "
                  "document\u201d so that each key takes only its first partner."},
    // A join giving each second line to one key only would weigh more candidate lines than memory holds.
    {0xA000009Fu, "With \u201cUnique key in the first document\u201d on, the join first weighs every line of the "
                  "second document that each key could take before it gives each line to one key, and keys that "
                  "repeat in both documents offer more such lines than the memory free now can hold. Nothing was "
                  "made. Turn off \u201cUnique key in the first document\u201d, or choose other key columns."},
    {0xA00000A4u, "A record here runs over several lines (a quoted cell holds a line break), and this command "
                  "works on each line by itself, so it would cut the record. Nothing was changed."},
    {0xA00000BBu, "A separator, inserted text or column name given to the command holds a NUL character "
                  "(U+0000), which the command cannot use. Nothing was changed."},
    {0xA00000AAu, "The file says its size is 0 but gives more than 64 MiB when read (a file of the system, "
                  "such as those in /proc and /sys, may do so): the editor does not read that much of such a file. "
                  "Nothing was opened."},
    {0xA00000ACu, "A string to ignore holds a NUL character (U+0000), which Extract Frequent cannot use. "
                  "Remove it from the strings to ignore. Nothing was counted."},
    {0xA00000BCu, "The separator is empty: the command needs a text to split at. Nothing was changed."},
    {0xA00000C5u, "The lines cannot be put there as they are: a line ending in CR would come right above an "
                  "empty line ending in LF, and the two would read back as one line ending in CR LF. Nothing "
                  "was changed."},
    {0xA00000C9u, "The indentation would change how a record that runs over several lines reads: it goes in "
                  "front of the column's cell, so a quoted cell holding a line break would no longer begin with "
                  "its quote (or a quote would begin one), and the record would be cut or joined to others. "
                  "Nothing was changed."},
    {0xA00000B2u, "The selected cells of a record run over several lines (a quoted cell holds a line break), "
                  "so sorting their items would move text from one line to another. Select cells that lie on "
                  "one line. Nothing was changed."},
    {0xA00000B3u, "Sorting the items would change how a record that runs over several lines reads: a quote would "
                  "move away from the start or end of its cell, and the record would be cut or joined to others. "
                  "Nothing was changed."},
    {0xA00000B4u, "Some rows of this table run over several lines (a quoted cell holds a line break), and "
                  "Manage Columns puts each line's cells in the new order, which would move cells between a "
                  "row's lines. Nothing was changed."},
    {0xA00000A5u, "A record runs out of the narrowed lines, so its cells cannot be changed without the lines "
                  "not shown. Show the whole document first. Nothing was changed."},
    {0xA00000A6u, "A record that runs over several lines is partly hidden by the filter, so its cells cannot be "
                  "changed without the lines not shown. Show every line first. Nothing was changed."},
    {0xA0000061u, "The file changed on disk after it was opened, so the replacement stopped part-way. The "
                  "changes made before that point stay, kept as one undo step that Undo takes back; the rest "
                  "were not made. Open the file again to go on."},
    // A find text whose escapes give U+0000, which the find cannot search.
    {0xA0000063u, "The find text holds a character that cannot be used (U+0000)."},
    // A cell deletion over a line of a record that could not be read.
    {0xA0000070u, "A line of the selected cells could not be read. Nothing was changed."},
    // A line stored in the editor's temporary line file that the file no longer gives back.
    {0xA0000084u, "The editor's temporary file that holds lines of this document could not be read, so the "
                  "text of a line is not at hand. Nothing was changed."},
    // A pivot table or unpivot made whose undo step memory could not hold.
    {0xA0000090u, "The table was made, but there was not enough memory to record its undo step: Undo was "
                  "given up for this document, with its older history."},
    // A pivot table or unpivot stopped for memory after what Redo offered was let go.
    {0xA0000091u, "There was not enough memory to make the table. The document was not changed, but what "
                  "Redo offered was given up."},
    // The next or previous misspelling searched while the speller failed on words.
    {0xA0000092u, "The spelling checker failed on some words (it gave an error instead of an answer), so "
                  "they could not be checked and no misspelt word was found. Try again once the spelling "
                  "dictionary works."},
    // A sort, duplicate removal or combine whose lines belong to a record over several lines.
    {0xA0000094u, "Some rows of this table run over several lines (a quoted cell holds a line break, or a quote "
                  "is left open), and sorting, deleting or combining lines would cut them apart. Sort > Advanced "
                  "Sort… and Sort > Delete/Bookmark Duplicate Lines (Advanced)… keep such rows whole. Nothing was "
                  "changed."},
    // Bookmarking duplicate lines over a table with a record over several lines.
    {0xA00000C0u, "Some rows of this table run over several lines (a quoted cell holds a line break, or a quote "
                  "is left open), and bookmarking duplicate lines would compare such a row a line at a time. "
                  "Sort > Delete/Bookmark Duplicate Lines (Advanced)… keeps such rows whole. Nothing was "
                  "bookmarked."},
    // A sort of the columns over a table with a record over several lines.
    {0xA0000095u, "Some rows of this table run over several lines (a quoted cell holds a line break, or a quote "
                  "is left open), and sorting the columns would move cells between a row's lines. Nothing was "
                  "changed."},
    {0xA0000060u, "The conversion stopped part-way. The lines converted so far stay changed and cannot be "
                  "undone; the rest were left as they were."},
    // A column command stopped part-way whose changed lines stay as one undo step.
    // A whole-range command failed part-way without the old text to put back.
    {0xA00000ADu, "The command could not finish (the file changed on disk, a line could not be read, or "
                  "memory ran out). The lines changed so far stay changed and cannot be undone; the rest "
                  "were left as they were."},
    // An open or a reload read a file that another program changed while it was read.
    {0xA00000AEu, "The file changed on disk while it was being read, so it was not opened; a reload that "
                  "failed this way leaves the document empty and untitled. Open the file again when the "
                  "other program has finished writing it."},
    {0xA00000A7u, "The command stopped part-way. The lines changed so far are kept as one step that Undo "
                  "takes back; the rest were left as they were."},
    // An extract stopped by a line longer than a line may be.
    {0xA00000B0u, "An extracted line would be longer than a line may be (67,108,860 characters), so the "
                  "extract stopped there."},
    // A replacement stopped by a line made too long after lines were changed without undo.
    {0xA00000B1u, "A replacement would make a line too long, so the replacement stopped. Some lines were "
                  "already replaced and stay changed, marked modified; they cannot be undone, because undo was "
                  "given up or is off for this document. The rest were left as they were."},
    // A box paste (or a paste of more lines than carets) whose rows left over would go onto
    // a line below the narrowed range or hidden by the filter (refused first).
    {0xA00000B5u, "The pasted rows do not all fit above the end of the narrowed range, and the rest would "
                  "change lines outside it. Nothing was changed."},
    {0xA00000B6u, "The pasted rows do not all fit on the lines shown, and the rest would change a line the "
                  "filter hides. Nothing was changed."},
    // A value given to a column write holds the separator in a mode that cannot keep it in a cell.
    {0xA00000B8u, "A value holds the separator, which this mode cannot keep inside a cell. Nothing was changed."},
    // The separator an extract would write holds U+0000 (refused first).
    {0xA00000C4u, "The separator holds the character U+0000 itself, which cannot be used there; to join by "
                  "U+0000, write it as the escape \\x00. Nothing was extracted."},
    // A find or replacement text given to a find or replace holds U+0000 (refused first).
    {0xA00000CDu, "The find or replacement text holds a character that cannot be used (U+0000)."},
    // The key line of Sort Columns (typed, or the current line) is not a line of the document.
    {0xA00000A8u, "The key line is not a line of the document. Nothing was changed."},
    // A downward fill that would add lines below a last line the filter hides.
    {0xA00000A9u, "The fill would add lines below the last line, which the filter hides. Show every line "
                  "first, or fill no further than the last line. Nothing was filled."},
    {0xA00000F1u, "The document cannot be changed. Nothing was changed."},
    {0xA00000F2u, "The command works only on a document shown as columns. Nothing was changed."},
    {0xA00000F3u, "The command cannot be used while some lines are hidden. Show every line first. "
                  "Nothing was changed."},
    {0xA00000F4u, "The cell being edited could not be finished. Nothing was changed."},
};

}  // namespace

std::vector<uint32_t> OVErrorCodeTextCodes()
{
    std::vector<uint32_t> codes;
    for (const CErrorText& text : ErrorTexts)
        codes.push_back(text.code);
    return codes;
}

std::string OVErrorCodeText(int32_t status)
{
    const uint32_t code = uint32_t(status);
    // Small positive values are system error numbers; the 0x8007xxxx family stands for one.
    if (status > 0 && code < 0x10000)
        return std::strerror(status);
    // The failures every long operation of the core can end with.
    switch (uint32_t(status)) {
    case 0x8007001Eu:
        return OVLocalized("The file changed on disk after it was opened, so its text could not be read. "
                           "Nothing was changed; open the file again to go on.");
    case 0x8007000Eu:
        return OVLocalized("There was not enough memory to finish. Nothing was changed.");
    case 0x80070057u:
        return OVLocalized("A value given to the command is out of range. Nothing was changed.");
    default:
        break;
    }
    if (const int number = ov::ErrnoFromStatus(status))
        return std::strerror(number);
    if (code == 0xA00000F8u)  // an open filter without a bound over a line past the engine's window
        return OVRegexLineTooLongText(OVLocalized("the open filter's regular expression"),
                                      OVLocalized(", so the file was not opened"), OVLocalized(", to filter the file"));
    // The save driver's refusals have their words (with the menu road) beside the save.
    if (code >= uint32_t(StatusSaveWouldLoseText) && code <= uint32_t(StatusSaveLinesOverOwnFile)) {
        if (std::string words = OVSaveRefusalText(status); !words.empty())
            return words;
    }
    for (const CErrorText& text : ErrorTexts)
        if (text.code == code)
            return *text.english ? OVLocalized(text.english) : StringById(471);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    return OVLocalized("The operation failed.") + " (" + hex + ")";
}

std::string OVJoinStoppedText(int32_t status, bool partly)
{
    if (!partly)
        return OVErrorCodeText(status);
    // While the file is changed nothing reads it, Undo neither.
    if (uint32_t(status) == 0x8007001Eu)
        return OVLocalized("The file changed on disk after it was opened, so the join stopped. The lines before "
                           "that point were joined; the rest were left as they were. Open the file again to go on.");
    std::string reason;
    switch (uint32_t(status)) {
    case 0x8007000Eu:
        reason = OVLocalized("There was not enough memory, so the join stopped.");
        break;
    case uint32_t(ov::E_TOO_LONG):
        reason = OVLocalized("A joined line would have become too long, so the join stopped.");
        break;
    default:
        reason = OVLocalized("A line could not be read, so the join stopped.");
        break;
    }
    return reason + " " +
           OVLocalized("The lines before that point were joined (Undo takes them apart again); the rest were "
                       "left as they were.");
}

std::string OVErrorPathText(int32_t status, const std::string& path)
{
    return "\u201c" + path + "\u201d: " + OVErrorCodeText(status);
}

int CAlertPrompt::Run(const COVAlert& alert)
{
    const uint32_t flags = alert.buttons;
    // A test run (a macro given at launch) shows no prompt: it is printed as answered.
    if (OVArgumentValue("OVMacro")) {
        const int answer = OVAlertDefaultAnswer(flags);
        std::fprintf(stderr, "[prompt] %s%s%s (answered %d)\n", alert.message.c_str(),
                     alert.detail.empty() ? "" : ": ", alert.detail.c_str(), answer);
        OVMacroNoteTestRunPrompt(alert.message);
        return answer;
    }
    OVAlertRunner runner;
    {
        std::lock_guard lock(g_runnerMutex);
        runner = g_runner;
    }
    if (!runner)
        return OVAlertDefaultAnswer(flags);
    if (OVIsMainThread())
        return runner(alert);
    if (*m_pClosed)
        return OVAlertDefaultAnswer(flags);
    // A worker waits for the main loop; the main loop never waits for a worker. A question
    // of a document closed meanwhile is not shown.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    OVPostToMain([answer, runner, alert, closed = m_pClosed] {
        answer->set_value(*closed ? OVAlertDefaultAnswer(alert.buttons) : runner(alert));
    });
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (*m_pClosed)
            return OVAlertDefaultAnswer(flags);
    return result.get();
}

bool CAlertPrompt::ConfirmNoUndo(bool mayCancel)
{
    if (g_HostSettings.m_bDiscardLengthyUndo || !OVOptionBool("PromptNoUndo"))
        return true;
    COVAlert alert {OVLocalized("This change is too large to be undone."),
                    mayCancel ? OVLocalized("Do you want to continue without undo?") : "", mayCancel ? 1u : 0u, 0x30};
    return Run(alert) == 1;
}

void CAlertPrompt::TellChangedDuringNoUndoQuestion()
{
    ++m_nFailuresTold;
    Run({OVLocalized("The text changed while the question was up, so the command changed nothing."),
         OVLocalized("Give the command again to go on without undo."), 0, 0x30});
}

void CAlertPrompt::ShowErrorCode(int32_t status, int32_t, uint32_t flags)
{
    // Success and a stop (the user's own) are not told.
    if (status == 0 || uint32_t(status) == 0x80004004u)
        return;
    ++m_nFailuresTold;
    Run({OVErrorCodeText(status), "", 0, flags & 0xF0});
}

void CAlertPrompt::ShowErrorCodePath(int32_t status, const char16_t* path, uint32_t style)
{
    if (status == 0 || uint32_t(status) == 0x80004004u)
        return;
    ++m_nFailuresTold;
    Run({OVErrorPathText(status, Utf8(path)), "", 0, style & 0xF0});
}

void CAlertPrompt::ShowMessage(const char16_t* text, uint32_t flags)
{
    Run({Utf8(text), "", flags & 0xF, flags & 0xF0});
}

void CAlertPrompt::ShowMessageId(uint32_t id, const char16_t* detail, uint32_t style)
{
    ++m_nFailuresTold;
    Run({StringById(id), Utf8(detail), 0, style & 0xF0});
}

int CAlertPrompt::MessageId(uint32_t id, uint32_t type)
{
    return Run({StringById(id), "", type & 0xF, type & 0xF0});
}

int CAlertPrompt::MessageText(const char16_t* text, uint32_t type)
{
    return Run({Utf8(text), "", type & 0xF, type & 0xF0});
}

int CAlertPrompt::MessageIdText(uint32_t id, const char16_t* text, uint32_t type)
{
    COVAlert alert {StringById(id), Utf8(text), type & 0xF, type & 0xF0};
    // A message that names the text ("%s") holds it; the text is its detail otherwise.
    if (size_t at = alert.message.find("%s"); at != std::string::npos) {
        alert.message.replace(at, 2, alert.detail);
        alert.detail.clear();
    }
    return Run(alert);
}

int CAlertPrompt::AskSaveOverChangedBytes(const char16_t* path, uint8_t causes)
{
    const auto localize = [](const char* english) { return OVLocalized(english); };
    // The message names the file and the causes found; the detail says what Save Anyway
    // writes for them and what keeps the file's bytes (reopening in another encoding does
    // only for bytes the encoding could not read).
    COVAlert alert {StringById(MessageSaveAfterLossyLoad), "", 3, 0x30};
    for (const std::string& part : {Utf8(path), ReadLossList(causes, &CReadLossWords::found, localize)})
        if (size_t at = alert.message.find("%s"); at != std::string::npos)
            alert.message.replace(at, 2, part);
    const char* keep = (causes & ReadLossBadBytes) ? "To keep the file\u2019s bytes, cancel and reopen it in the "
                                                     "encoding it was written in, or save the text under another "
                                                     "name."
                                                   : "No encoding keeps those bytes: to keep the file, save the "
                                                     "text under another name.";
    const std::string writes = ReadLossList(causes, &CReadLossWords::saveWrites, localize);
    alert.detail = OVLocalizedWith("Save Anyway writes %s.", writes) + " " + OVLocalized(keep);
    alert.yesLabel = OVLocalized("Save &Anyway");
    alert.noLabel = OVLocalized("Save in Another &Encoding\u2026");
    return Run(alert);
}

bool CAlertPrompt::MultilineChangeInFilter()
{
    // A tool call has no user at the keyboard: no box stops it, and the refusal's words are
    // its answer.
    if (OVMacroHost::InQuietCall()) {
        OVMacroHost::RaiseErrorOutsideScript(Utf8ToU16(OVErrorCodeText(int32_t(ov::E_FILTER_LIMITS_LINES))));
        return false;
    }
    ++m_nFailuresTold;
    COVAlert alert {OVErrorCodeText(int32_t(ov::E_FILTER_LIMITS_LINES)),
                    OVLocalized("Do Not Show Again turns this notice off: such an edit is then refused with these "
                                "words in the status bar."),
                    4, 0x30};
    alert.yesLabel = OVLocalized("Do &Not Show Again");
    alert.noLabel = OVLocalized("OK");
    return Run(alert) == 6;
}

int CAlertPrompt::WarningId(uint32_t id, const char16_t* text)
{
    return Run({StringById(id), Utf8(text), 1, 0x30});
}

int CAlertPrompt::WarningIdRunning(uint32_t id, const char16_t* text)
{
    return WarningId(id, text);
}

void CNotifyObserver::SetListener(std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    m_onChanged = std::move(listener);
}

void CNotifyObserver::Post()
{
    std::function<void()> changed;
    {
        std::lock_guard lock(m_mutex);
        changed = m_onChanged;
    }
    if (!changed)
        return;
    if (OVIsMainThread())
        changed();
    else
        OVPostToMain(std::move(changed));
}

std::shared_ptr<CConfigCore> OVLoadDocumentConfiguration(std::u16string_view name, bool& ownColours)
{
    std::shared_ptr<CConfigCore> config(new CConfigCore(), [](CConfigCore* c) {
        OVFreeHighlightRegex(*c);
        delete c;
    });
    OVLoadConfiguration(name, *config, ownColours);
    OVResolveDefaultColors(config->m_ColorInfo);
    OVCompileHighlightRegex(*config);
    return config;
}

CDocumentRecord::CDocumentRecord() : m_charset(8)
{
    m_pConfig = OVLoadDocumentConfiguration(OVDefaultConfiguration(), m_bOwnColours);
    m_strConfig = U16ToUtf8(m_pConfig->m_sName);
    m_pDoc = std::make_unique<CBasicDoc>(m_pConfig.get(), &m_charset);
    m_pDoc->m_pPrompt = &m_prompt;
    m_pDoc->m_pObserver = &m_observer;
    m_pDoc->m_pProgress = &m_progress;
    m_progress.m_pDoc = m_pDoc.get();
    m_pDoc->NewDocument(2);
}

CDocumentRecord::~CDocumentRecord()
{
    m_pDoc.reset();
    m_pConfig.reset();
}

void CDocumentRecord::InstallConfiguration(std::shared_ptr<CConfigCore> config, bool ownColours)
{
    if (!config)
        return;
    // The old record goes when this call returns, unless work still holds it.
    const std::shared_ptr<CConfigCore> old = std::exchange(m_pConfig, std::move(config));
    m_bOwnColours = ownColours;
    m_strConfig = U16ToUtf8(m_pConfig->m_sName);
    m_pDoc->m_pConfig = m_pConfig.get();
    ov::InstallTokenizer(m_pDoc.get());
    if (!m_pDoc->IsReading())
        m_pDoc->ReCalcComment();
}

bool CDocumentRecord::CanSwitchConfiguration()
{
    std::lock_guard lock(m_mutex);
    return !m_bWorkerRunning && m_tasks.empty() && !m_pDoc->IsReading();
}

void CDocumentRecord::MarkClosed()
{
    m_bClosed = true;
    m_prompt.SetClosed();
    m_observer.SetListener(nullptr);
    m_pDoc->RequestStopReading();
}

namespace {

std::atomic<int> g_nCoreWorkStartRefused {0};

// The drains of document work queues that run now, process-wide. Made once and never
// destroyed: a drain that outlives main's return still finds its lock and condition.
struct CRunningDrains {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;                           // drains not yet ended (their document released)
    std::vector<CDocumentRecord*> records;   // records whose drain runs (each held by it)
};

CRunningDrains& RunningDrains()
{
    static CRunningDrains* const drains = new CRunningDrains();
    return *drains;
}

void CountDrainEnded()
{
    CRunningDrains& drains = RunningDrains();
    {
        std::lock_guard lock(drains.mutex);
        --drains.count;
    }
    drains.ended.notify_all();
}

}  // namespace

bool OVWaitForCoreWork(std::chrono::milliseconds bound)
{
    CRunningDrains& drains = RunningDrains();
    std::unique_lock lock(drains.mutex);
    // A record is listed only while its drain holds it: it lives while the lock is held.
    for (CDocumentRecord* record : drains.records)
        record->m_progress.m_bCancel = true;
    return drains.ended.wait_for(lock, bound, [&] { return drains.count == 0; });
}

int OVEndOfProcessAfterCoreWork(int status, std::chrono::milliseconds bound, const std::function<void()>& then)
{
    const bool ended = OVWaitForCoreWork(bound);
    if (then)
        then();
    if (!ended) {
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}

void OVSetCoreWorkStartRefusedForTest(int refused)
{
    g_nCoreWorkStartRefused = refused;
}

void CDocumentRecord::RunCoreWork(std::function<void(CDocumentRecord&)> work, std::function<void(bool)> completion)
{
    std::unique_lock lock(m_mutex);
    m_tasks.push_back({std::move(work), std::move(completion), m_pConfig});
    if (m_bWorkerRunning)
        return;
    {
        // Counted until the drain has ended and let go of the record: the process's end
        // waits for it (OVWaitForCoreWork).
        CRunningDrains& drains = RunningDrains();
        std::lock_guard running(drains.mutex);
        drains.records.push_back(this);
        ++drains.count;
    }
    m_bWorkerRunning = true;
    // A worker of the core's pool drains the queue, holding the record until it is empty
    // (no thread is made for each run of work); nobody waits for it. When the pool can
    // start no worker, a thread of its own does; when none can be made at all, the queue is
    // drained here, so that no work is left waiting for a worker that never comes.
    const int refused = g_nCoreWorkStartRefused.load();
    auto* held = refused < 1 ? new (std::nothrow) std::shared_ptr<CDocumentRecord>(shared_from_this()) : nullptr;
    if (held && ov::SubmitWork(
                    [](void* arg) {
                        {
                            const std::unique_ptr<std::shared_ptr<CDocumentRecord>> self(
                                static_cast<std::shared_ptr<CDocumentRecord>*>(arg));
                            (*self)->Drain();
                        }
                        CountDrainEnded();
                    },
                    held))
        return;
    delete held;
    try {
        if (refused < 2) {
            OVCrashThread([self = shared_from_this()]() mutable {
                self->Drain();
                self.reset();
                CountDrainEnded();
            }).detach();
            return;
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    lock.unlock();
    Drain();
    CountDrainEnded();
}

void CDocumentRecord::Drain()
{
    for (;;) {
        CTask task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                m_bWorkerRunning = false;
                CRunningDrains& drains = RunningDrains();
                std::lock_guard running(drains.mutex);
                std::erase(drains.records, this);
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        const bool run = !m_bClosed && !m_pDoc->IsReading();
        if (run)
            task.work(*this);
        if (task.completion)
            OVPostToMain([completion = std::move(task.completion), run, keep = shared_from_this()] {
                completion(run);
            });
    }
}
