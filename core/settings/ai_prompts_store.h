#pragma once
// The AI prompt list in a settings store ("ai." arrays).

#include "core/settings/list_records.h"

#include <vector>

namespace ov {

class ISettingsStore;

/// Most prompts a stored list may hold.
inline constexpr size_t MaxAIPrompts = 1024;

/// Writes the nine "ai." keys, one element per prompt. A list of more than 1,024
/// prompts, which the loader would refuse, writes nothing and answers false.
bool SaveAIPrompts(ISettingsStore& store, const std::vector<CAIItemCore>& prompts);

/// Replaces `prompts` when the nine keys are present with arrays of one length of at
/// most 1,024 elements: flags cut to 32 bits, the signed fields saturated to 32 bits.
/// Answers false and leaves `prompts` otherwise.
bool LoadAIPrompts(const ISettingsStore& store, std::vector<CAIItemCore>& prompts);

}  // namespace ov
