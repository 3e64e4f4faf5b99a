// What the filter tests of the pane share: a condition of the condition form, the lines a
// document shows as a string of 1 and 0, the ASCII lower case of their reference's
// case-blind match, where their reference puts the caret after a filter and the texts its
// Undo and Redo give back.
#pragma once

#include "core/document/doc_core.h"
#include "core/document/filter/filter_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

/// An enabled condition of text with flags, in column (-1: the whole line).
inline CFilterDlgItem Cond(std::u16string text, uint64_t flags = 0, int32_t column = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    return item;
}

/// The document's lines, "1" for a line shown and "0" for one hidden.
inline std::string Shown(const CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.IsHiddenLine(y) ? '0' : '1';
    return out;
}

/// s with the ASCII capitals made small (the words of these tests are ASCII).
inline std::u16string Lower(std::u16string s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return s;
}

/// Where the caret goes once the filter shows the lines shown: where it was on a shown line,
/// else the start of the first shown line after it, else of the last one before it.
inline CPointU RefCaretAfter(CPointU caret, const std::vector<bool>& shown)
{
    const int64_t n = int64_t(shown.size());
    if (int64_t(caret.y) >= n || shown[size_t(caret.y)])
        return caret;
    for (int64_t y = int64_t(caret.y) + 1; y < n; ++y)
        if (shown[size_t(y)])
            return CPointU{0, y};
    for (int64_t y = int64_t(caret.y) - 1; y >= 0; --y)
        if (shown[size_t(y)])
            return CPointU{0, y};
    return CPointU{0, 0};
}

/// The texts the reference's Undo and Redo give back: an edit keeps the text before it for
/// Undo and drops what Redo offered; Undo and Redo move the text between the two.
struct CRefTextSteps {
    std::vector<std::vector<std::u16string>> undo, redo;
    void Edit(const std::vector<std::u16string>& before)
    {
        undo.push_back(before);
        redo.clear();
    }
    /// text becomes the one Undo (Redo) gives back; nothing happens when there is none.
    void Undo(std::vector<std::u16string>& text) { Move(undo, redo, text); }
    void Redo(std::vector<std::u16string>& text) { Move(redo, undo, text); }

private:
    static void Move(std::vector<std::vector<std::u16string>>& from, std::vector<std::vector<std::u16string>>& to,
                     std::vector<std::u16string>& text)
    {
        if (from.empty())
            return;
        to.push_back(text);
        text = from.back();
        from.pop_back();
    }
};

}  // namespace
