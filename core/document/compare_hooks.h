#pragma once
// The hooks the compare engine calls on the documents it compares (ICompareHooks), and the
// document object's implementation (CBasicCompareHooks).

#include <cstdint>

class CBasicDoc;

/// Called by the compare engine while it compares two documents.
class ICompareHooks {
public:
    virtual ~ICompareHooks() = default;
    /// The comparison starts over total items.
    virtual void OnProgressStart(int64_t total) = 0;
    /// Line texts queued for release may go now.
    virtual void ReleasePendingLines() = 0;
};

/// Reports progress on one document's progress object and releases the queued line texts
/// of a document that keeps them in its temporary line file.
class CBasicCompareHooks : public ICompareHooks {
public:
    CBasicCompareHooks(CBasicDoc* progressDoc, CBasicDoc* storeDoc) : m_pProgressDoc(progressDoc), m_pStoreDoc(storeDoc) {}
    void OnProgressStart(int64_t total) override;
    void ReleasePendingLines() override;

    CBasicDoc* m_pProgressDoc;
    CBasicDoc* m_pStoreDoc;
    uint8_t m_bStarted = 0;
};
