#pragma once
// Default colours and highlight words of a configuration record: automatic colours made
// readable on their backgrounds (light and dark), the record's own highlight words as one
// ordered list and back, and the check of its regular-expression words. Main thread; the
// caller owns the record while these run.

#include "core/runtime/config/config_core.h"

#include <vector>

struct CRegex;

/// Turns automatic (-2) and inherited (-3) colour entries into colours that stay readable on
/// their backgrounds: a light text on an automatic background makes every automatic
/// background 0x262D30; automatic text on a dark background becomes white (and inherited
/// text on a light one black). A set whose text, background and attribute arrays differ in
/// length, or are empty, is left as it is.
void OVResolveDefaultColors(CColorInfo& colours);

/// Whether a's word is before b's (UTF-16 units; a proper prefix first; case counts).
bool CompareHilite(const CHilite& a, const CHilite& b);
/// The record's own words (slot 6 for HTML-embedded, else 0): the expression words in their
/// order, then the match-case and the other words stably sorted together.
CHiliteList OVHighlightWords(const CConfigCore& config);
/// Replaces the record's own words by words (empty and over-long ones dropped, the others
/// filed by kind, plain words lower-cased) and keeps the default-words mode honest: adding
/// to the defaults gives mode 2, losing a default word mode 0.
void OVSetHighlightWords(CConfigCore& config, const CHiliteList& words);

/// Checks every regular-expression word of all seven slots with NewHiliteRegexHost (case and
/// whole-word flags from the word) and answers the ones that do not compile. They stay in
/// the record, so the next save keeps them; colouring skips them. What the check compiled is
/// held for the record until OVFreeHighlightRegex.
CHiliteList OVCompileHighlightRegex(CConfigCore& config);
/// The expressions the last check compiled for slot, parallel to its expression list (null
/// for a word that did not compile); empty when none are held.
std::vector<CRegex*> OVCompiledHighlightRegex(const CConfigCore& config, unsigned slot);
/// Frees what OVCompileHighlightRegex holds for the record (safe when nothing is held).
void OVFreeHighlightRegex(CConfigCore& config);
