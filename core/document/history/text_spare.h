#pragma once
// A block a history list takes from its heap ahead of a change, for the text the change
// records after it changed the document: that copy then needs no allocation.

#include "core/document/history/history_list.h"

#include <cstddef>

/// Takes a block of `units` units (the closing NUL among them) from the list's heap for the
/// next edit's text the list copies that fits (CopyHistoryTextIntoSpare); a spare held already is given back first. False,
/// with nothing taken, when memory ran out. Editing thread only.
bool TakeHistoryTextSpare(CHistoryList& list, size_t units);
/// A block of `units` units (the closing NUL among them) from the list's heap that the caller
/// holds as its own (no other copy takes it) until it makes it the spare or gives it back
/// with the list's FreeText; nullptr when memory ran out. Editing thread only.
char16_t* TakeHistoryTextBlock(CHistoryList& list, size_t units);
/// Makes a block TakeHistoryTextBlock gave the list's spare block, for the next copy of the
/// list's edit text that fits (a spare held already is given back first). Allocates nothing.
void MakeHistoryTextSpare(CHistoryList& list, char16_t* block, size_t units);
/// CopyText of the list, into its spare block when that holds the text (the text of an
/// edit, recorded after it changed the document).
char16_t* CopyHistoryTextIntoSpare(CHistoryList& list, const char16_t* text, int64_t n);
/// Gives back the spare block (and the further blocks) when no copy used it.
void DropHistoryTextSpare(CHistoryList& list);
/// Takes `count` further blocks of units[i] units (the closing NUL among them) from the
/// list's heap, for an edit that records its text in several pieces after it changed the
/// document; each copy of the list's edit text takes the first block that holds it. False,
/// with none taken, when memory ran out. Editing thread only.
bool TakeMoreHistoryTextSpares(CHistoryList& list, const size_t* units, size_t count);
/// Gives back the further blocks no copy used.
void DropMoreHistoryTextSpares(CHistoryList& list);

/// Gives back the list's further blocks no copy used when the edit that took them ends,
/// however it ends.
class CMoreSparesBack {
public:
    explicit CMoreSparesBack(CHistoryList& list) : m_list(list) {}
    ~CMoreSparesBack() { DropMoreHistoryTextSpares(m_list); }
    CMoreSparesBack(const CMoreSparesBack&) = delete;
    CMoreSparesBack& operator=(const CMoreSparesBack&) = delete;

private:
    CHistoryList& m_list;
};

/// For tests: when set, asked before each block a history list takes from its heap for a
/// text; true makes that block run out of memory.
extern bool (*g_pfnHistoryTextAllocFails)();
