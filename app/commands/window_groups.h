#pragma once
// Choices of the window and tab commands, without the toolkit: the group a tab moves to
// (`moveToGroup:`), the document that switching by activation order selects
// (`selectAccessedDocument:`) and whether tabs are wanted (`enableTabs:`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/// The group one step after index (tag 0 and above) or before it (a negative tag), wrapping
/// around; none with fewer than two groups or an index outside them.
std::optional<size_t> OVGroupAfter(size_t index, size_t count, int64_t tag);

/// Of the documents by activation (most recent first) less the current one: the last for a
/// negative tag, else the first; none when no other document is open.
std::optional<uint64_t> OVAccessedDocument(const std::vector<uint64_t>& byActivation, uint64_t current, int64_t tag);

/// Whether tabs are wanted after `enableTabs:` with tag: on for 1 and above, off for -1 and
/// below, and for 0 the opposite of now (tabs are on while "OVOpenIn" is not 0).
bool OVTabsWanted(int openIn, int64_t tag);
