#pragma once
// Line breaks held inside line texts: the one-line tests the zones of
// CDocCore::RemoveInlineNL and the conversion workers share, and the zone's text heap.

#include "core/runtime/memory/private_heap.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CThreadBuf;
struct CStrLine;

/// The heap of the replacement texts of one RemoveInlineNL call (raising, thread-safe).
using CInlineNLHeap = CMyHeap<char16_t, 4u, 16ul>;

/// What a line's stored text holds: no CR or LF, at least one, or the text could not be
/// read (never taken as "none": a caller then stops with a failure).
enum class EInlineNL : uint8_t { None, Found, Failed };

/// Whether the stored text of a line holds a CR or an LF: text in memory is searched in
/// place, text in the temporary line file in the block the read context keeps pinned (or a
/// copy in bytes), text in the source file in the current mapped view (W, A) or through the
/// context's range reader (WBuf, ABuf; also W and A for a line outside the view). W forms
/// read UTF-16 source bytes (little-endian for code page 65537, big-endian otherwise), A
/// forms byte encodings. ctx may be null only for documents held in memory. Changes only
/// the context's pinned block and bytes.
EInlineNL RemoveInlineNLLineW(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes);
EInlineNL RemoveInlineNLLineWBuf(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes);
EInlineNL RemoveInlineNLLineA(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes);
EInlineNL RemoveInlineNLLineABuf(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes);
