#pragma once
// The free helpers of the colouring entry points: sizing a colour-run array, the special-text
// kind of a colour slot, switching the search highlight on, and copying UTF-16 units.

#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <string>

class CColorArrayInfo;
class CDocCore;

/// Sizes info for [first, end): 12 sentinel words 0xFFFFFFFF follow the range and every
/// style byte of the range is cleared. An array that is large enough is not shrunk. False
/// (both arrays emptied) when it would reach `g_uMaxAllocSize` or memory runs out; an end
/// before first is the core's fatal size error.
bool AllocColorArrayInfoSub(CColorArrayInfo* info, int32_t first, int32_t end);

/// The special-text kind of a colour slot (the bit of the link flags that enables it), or -1.
int MapColorKind(uint8_t slot);

/// Prepares find as the find commands do and hands it to the document's search highlight;
/// switches the highlight on when it changed or was off.
void SetFindHiliteString(CDocCore* doc, const std::u16string& find, uint64_t flags);

/// Copies count UTF-16 units; several threads from 0x20000 units when the thread setting
/// allows. A null pointer or a count above 0x3FFFFFFE is the core's fatal size error.
void CopyCharsFast(char16_t* dst, const char16_t* src, int64_t count);

/// Releases a scratch buffer (pointer and capacity become zero).
void FreeWideBuf(CBuf<char16_t, int64_t>& buf);
