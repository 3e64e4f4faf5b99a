#pragma once
// The snip list ("snip." arrays) and the snippets tree ("pisnip." arrays) in a settings
// store. A snip's icon path and a node's shortcut belong to this machine: they are never
// written, and a load carries them over from the list it replaces, matched by serial.

#include "core/settings/list_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

class ISettingsStore;

/// Most snips a stored list may hold.
inline constexpr size_t MaxSnips = 1024;
/// A stored snip text must be shorter than this, in units after line-end normalisation.
inline constexpr size_t SnipTextUnitsLimit = 10000;
/// Deepest level of the snippets tree.
inline constexpr unsigned MaxSnippetLevel = 64;

/// `text` with every LF, CR LF and lone CR written as one LF, or as CR LF when `crLf`.
std::u16string NormalizeLineEnds(std::u16string_view text, bool crLf);

/// Writes the five "snip." keys, one element per snip, texts with LF line ends and
/// icons below -1 as -1. A list the loader would refuse (more than 1,024 snips, a text
/// of 10,000 units or more, a repeated serial) writes nothing and answers false.
bool SaveSnipList(ISettingsStore& store, const std::vector<CSnipData>& snips);

/// Replaces `snips` when the five keys are present with arrays of one length: at most
/// 1,024 snips, each text normalised with `crLf` and shorter than 10,000 units, no
/// serial twice; icons clamped to -1 and up; each icon path taken from the first snip of
/// `snips` with the same serial. Answers false and leaves `snips` otherwise.
bool LoadSnipList(const ISettingsStore& store, std::vector<CSnipData>& snips, bool crLf);

/// Writes the ten "pisnip." keys, one element per node, texts converted to UTF-16. A
/// tree the loader would refuse (a level outside 1 to 64, or one more than one deeper
/// than the node before) writes nothing and answers false.
bool SaveSnippetsTree(ISettingsStore& store, const std::vector<CSnippetData>& nodes);

/// Replaces `nodes` when the ten keys are present with arrays of one length and the
/// levels are well formed; each shortcut taken from the first node of `nodes` with the
/// same 32-bit serial. Answers false and leaves `nodes` otherwise.
bool LoadSnippetsTree(const ISettingsStore& store, std::vector<CSnippetData>& nodes);

}  // namespace ov
