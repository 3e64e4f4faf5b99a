// The words of a failed find.

#include "app/find/find_errors.h"

#include "app/documents/document_record.h"
#include "app/shell/regex_line_too_long_text.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/status.h"

#include <string_view>

namespace {

constexpr uint32_t Cancelled = 0x80004004u;
constexpr uint32_t NoSelection = 0xA0000012u;
constexpr uint32_t BadRange = 0xA0000039u;
constexpr uint32_t BadRegex = 0xA0000040u;
constexpr uint32_t BadFuzzy = 0xA0000043u;
constexpr uint32_t OutOfMemory = 0x8007000Eu;
constexpr uint32_t NotAvailable = 0x80004001u;
constexpr uint32_t ReadFailed = 0x80004005u;
constexpr uint32_t LineTooLong = uint32_t(ov::E_TOO_LONG);
constexpr uint32_t NulInText = 0xA0000063u;  // an escape of the find text gives U+0000
constexpr uint32_t NulInEntry = 0xA00000CDu;  // the find or replacement text given holds U+0000
constexpr uint32_t ExtractLineTooLong = 0xA00000B0u;  // an extracted line would be too long
constexpr uint32_t NulInIgnored = 0xA00000ACu;  // a string to leave out of a frequency list holds U+0000
// Failures the document's other long operations end with too: their words are shared.
constexpr uint32_t SharedWords[] = {
    0x8007001Eu,  // the file changed on disk under the document
    0xA0000061u,  // the same, after part of a replacement was made (kept as an undo step)
    0xA0000088u,  // a replacement would make a line too long (nothing changed)
    0xA0000089u,  // the same, after some lines were replaced (kept as an undo step)
    0xA00000B1u,  // the same, after some lines were replaced without an undo step
    0xA000008Au,  // a replacement would add or remove lines under the filter limit
    0xA000008Bu,  // Replace All of a text over several lines while the filter hides lines
    0xA000000Cu,  // the decoded data holds a zero byte
    0xA0000019u,  // the document is narrowed to some of its lines
    0xA0000028u,  // the text is larger than the size limit
    0xA0000033u,  // the file cannot be read in this mode
};

// A failure without words of its own: the system's words for an error of the platform, else
// a sentence that says the failure was not foreseen; its number comes after, as a detail.
std::string UnknownFailureText(int32_t status)
{
    const std::string system = ov::SystemErrorText(ov::ErrnoFromStatus(status));
    std::string text = system.empty() ? OVLocalized("The find failed because of an unexpected problem.")
                                      : OVLocalizedWith("The find failed: %s.", system);
    // An identifier, not a count: its digits are not grouped.
    return text + " " + OVLocalizedWith("(Status number %s.)", std::to_string(uint32_t(status)));
}

}  // namespace

std::string OVFindErrorText(int32_t status)
{
    const uint32_t code = uint32_t(status);
    if (status == 0 || code == Cancelled)
        return {};
    if (status == 1)
        return OVLocalized("The string cannot be found.");
    switch (code) {
    case NoSelection:
        return OVLocalized("To operate on a selection, select some text.");
    case BadRange:
        return OVLocalized("An incorrect number/IP address range format was detected.");
    case BadRegex:
        return OVLocalized("The regular expression is not valid.");
    case BadFuzzy:
        return OVLocalized("The fuzzy pattern cannot be used.");
    case OutOfMemory:
        return OVLocalized("There is not enough memory to finish the find.");
    case uint32_t(OVFindStillReading):
        return OVLocalized("The document is still being read.");
    case NotAvailable:
        return OVLocalized("This command is not available yet for this document.");
    case NulInText:
    case uint32_t(OVSeparatorHoldsNul):
        return OVErrorCodeText(status);
    case NulInEntry:
        return OVLocalized("The find text holds a character that cannot be used (U+0000).");
    case ReadFailed:
        return OVLocalized("The document's text could not be read, so the find stopped.");
    case LineTooLong:
        return OVRegexLineTooLongText(OVLocalized("this regular expression"), "",
                                      OVLocalized(", to search the line"));
    case ExtractLineTooLong:
        return OVErrorCodeText(status);
    default:
        for (const uint32_t shared : SharedWords)
            if (code == shared)
                return OVErrorCodeText(status);
        return UnknownFailureText(status);
    }
}

std::string OVHighlightTooLongText()
{
    return OVRegexLineTooLongText(OVLocalized("this regular expression"),
                                  OVLocalized(", so the highlight shows no match on that line"),
                                  OVLocalized(", to highlight it"));
}

std::string OVReplaceErrorText(int32_t status)
{
    switch (uint32_t(status)) {
    case 0x80004005u:
        return OVLocalized("This document cannot be changed: it is read-only, busy or still being read.");
    case NulInEntry:
        return OVErrorCodeText(status);
    case 0x80070057u:
        // The core's refusal of a bad argument (a point off the document, a selection end
        // outside its line, selections out of order, an empty find), nothing changed: the
        // words of every command's bad argument, not those of a text holding U+0000.
        return OVErrorCodeText(status);
    case OutOfMemory:
        return OVLocalized("There is not enough memory to finish the replace.");
    case NotAvailable:
        // The replace drivers of lines read in place from the file and of hexadecimal rows
        // are not built yet; they refuse before changing anything.
        return OVLocalized("Replacing is not available yet in this document: its lines are read in place from "
                           "the file (a large file) or shown as hexadecimal. This document was not changed.");
    default: return OVFindErrorText(status);
    }
}

std::string OVFrequentErrorText(int32_t status)
{
    switch (uint32_t(status)) {
    case Cancelled:
        return OVLocalized("The count did not start: the cell being edited could not be finished.");
    case NotAvailable:
        return OVLocalized("A document opened as a large file cannot be counted.");
    case NulInIgnored:
        return OVErrorCodeText(status);
    default: return OVFindErrorText(status);
    }
}

std::string OVNulIgnoredText(std::string_view shown)
{
    return OVLocalized("The string to ignore \u201C") + std::string(shown) +
           OVLocalized("\u201D holds a NUL character (U+0000) after the text shown, which Extract Frequent cannot "
                       "use. Remove it from the strings to ignore. Nothing was counted.");
}

std::string OVExtractErrorText(int32_t status)
{
    // The Find panel shows no result document after a failure.
    if (uint32_t(status) == ExtractLineTooLong)
        return OVErrorCodeText(status) + " " + OVLocalized("No document was made.");
    return OVFindErrorText(status);
}

bool OVFindErrorBeeps(int32_t status)
{
    return status != 0 && uint32_t(status) != Cancelled;
}
