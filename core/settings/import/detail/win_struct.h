#pragma once
// Reading the Windows edition's configuration structure into this editor's customize
// record, member by member at the offsets of the edition's layout.

#include <cstdint>

class CCustomizeInfo;

namespace ov::detail {

/// Takes every member the structure covers from its offset (6,660 bytes at `bytes`):
/// switches become `value != 0`, other numbers take their bytes, texts and face names end
/// at their last unit at the latest, cut where no character is split.
void ReadWindowsStruct(const uint8_t* bytes, CCustomizeInfo& info);

}  // namespace ov::detail
