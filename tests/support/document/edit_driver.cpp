/*
 * Feeds edits and undo steps to a document through its own calls and reads the result back as
 * plain strings. TypeText and UndoOnce both raise m_bNewUndoGroup before they call the document.
 * TextLines and SavedLines share one reader and differ only in the end of the last line.
 */
#include "tests/support/document/edit_driver.h"

#include "core/runtime/lines/sel.h"

namespace {

/// The text of a line through the readers ("<none>" when nothing came).
std::u16string LineTextOf(CDocCore& doc, int64_t line)
{
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    doc.RecordAt(line)->GetStrPtrBuf(&doc, text, buf);
    return text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : std::u16string(u"<none>");
}

}  // namespace

void TypeText(CDocCore& doc, CPointU& pos, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t ch = text[i];
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size()) {
            ch = 0x10000u + ((ch - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        doc.GetEditState().m_bNewUndoGroup = true;
        // The returned position is where the next character goes.
        pos = doc.InsertCharLogical(pos, ch, 0xFF, false);
    }
}

bool UndoOnce(CDocCore& doc, bool redo, CPointU* caret)
{
    doc.GetMacroRecorder()->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = true;
    CPointU at{0, 0}, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    // UndoRedo may hand back a vector here, which this function then owns; deleting null does
    // nothing.
    std::vector<CSel>* sels = nullptr;
    const bool ok = doc.UndoRedo(at, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    // Written even when the result is false.
    if (caret)
        *caret = at;
    return ok;
}

std::vector<std::u16string> TextLines(CDocCore& doc)
{
    // Indexed by the record's line-end kind, 0 to 3.
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(LineTextOf(doc, i) + Ends[doc.RecordAt(i)->GetLineEnd()]);
    return out;
}

std::vector<std::u16string> SavedLines(CDocCore& doc)
{
    std::vector<std::u16string> out = TextLines(doc);
    if (!out.empty())
        out.back() = LineTextOf(doc, int64_t(out.size()) - 1);
    return out;
}
