#pragma once
// The threaded per-line drivers as the zone runner sees them: whether the document's line
// storage has one, and the run of one worker through it.

#include "core/runtime/platform/status.h"

class CDocCore;
struct CThreadReplaceData;
struct CThreadUniqueData;

/// Whether the document's line storage has a threaded per-line driver (else its zones run
/// on one thread).
bool HasThreadedReplaceDriver(const CDocCore* doc);
/// Runs one worker of a parallel zone through the threaded driver of the document's line
/// storage.
ov::HRESULT RunThreadedReplaceDriver(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
/// The threaded driver over lines read from a file.
ov::HRESULT RunThreadedFileReplaceDriver(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
