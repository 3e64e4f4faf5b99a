// The review of edited documents (see review.h).

#include "app/documents/review.h"

void COVReview::Run(IOVReviewHost& host, std::vector<COVReviewItem> items, int answerForAll, bool close,
                    std::function<void(bool)> done)
{
    std::shared_ptr<COVReview> review(new COVReview(host, std::move(items), answerForAll, close, std::move(done)));
    review->m_self = review;  // alive until finished
    review->Next();
}

COVReview::COVReview(IOVReviewHost& host, std::vector<COVReviewItem> items, int answerForAll, bool close,
                     std::function<void(bool)> done)
    : m_host(host), m_items(std::move(items)), m_nForAll(answerForAll), m_bClose(close), m_done(std::move(done))
{
}

bool COVReview::MoreEditedAfter(size_t index) const
{
    for (size_t i = index + 1; i < m_items.size(); ++i)
        if (m_items[i].edited || m_host.IsEdited(m_items[i].id))
            return true;
    return false;
}

void COVReview::Next()
{
    if (m_nIndex >= m_items.size()) {
        Finish(true);
        return;
    }
    COVReviewItem& item = m_items[m_nIndex];
    // The edited state now, not when the review began: a document edited since is asked about
    // (never closed with its changes), one saved since is settled without a question.
    const bool editedBefore = item.edited;
    item.edited = m_host.IsEdited(item.id);
    if (!item.edited) {
        Settled();
        return;
    }
    // An answer for all covers the documents that were edited when it was given.
    if (m_nForAll >= 0 && editedBefore) {
        Apply(OVReviewChoice(m_nForAll));
        return;
    }
    auto self = shared_from_this();
    m_host.Ask(item, MoreEditedAfter(m_nIndex), [self](OVReviewChoice choice, bool forAll) {
        if (forAll && choice != OVReviewChoice::Cancel)
            self->m_nForAll = int(choice);
        self->Apply(choice);
    });
}

void COVReview::Apply(OVReviewChoice choice)
{
    switch (choice) {
    case OVReviewChoice::Cancel:
        Finish(false);
        return;
    case OVReviewChoice::DontSave:
        Settled();
        return;
    case OVReviewChoice::Save: {
        auto self = shared_from_this();
        m_host.Save(m_items[m_nIndex].id, [self](bool ok) {
            if (!ok)
                self->Finish(false);
            else if (self->m_bClose && self->m_host.IsEdited(self->m_items[self->m_nIndex].id))
                self->Next();  // edited again while it was saved: asked again, never closed with changes
            else
                self->Settled();
        });
        return;
    }
    }
}

void COVReview::Settled()
{
    if (m_bClose)
        m_host.Close(m_items[m_nIndex].id);
    ++m_nIndex;
    Next();
}

void COVReview::Finish(bool ok)
{
    auto keep = std::move(m_self);
    if (m_done)
        m_done(ok);
}
