#pragma once
// COVReview: the review of edited documents before they close or the application quits,
// a state machine driven by answers: each edited document is asked about in turn (save,
// don't save, cancel, optionally for all that follow), saves run as answered, a cancel or a
// failed save stops the rest. Main thread only; the questions and saves may answer later.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// One document under review.
struct COVReviewItem {
    uint64_t id = 0;
    std::string title;
    bool edited = false;
};

/// Answers to the question about one document.
enum class OVReviewChoice { Save, DontSave, Cancel };

/// What the review needs of the documents and the user.
class IOVReviewHost {
public:
    virtual ~IOVReviewHost() = default;
    /// Asks about item; offerAll when more edited documents follow. done(choice, forAll).
    virtual void Ask(const COVReviewItem& item, bool offerAll, std::function<void(OVReviewChoice, bool)> done) = 0;
    /// Saves the document; done(ok) once.
    virtual void Save(uint64_t id, std::function<void(bool ok)> done) = 0;
    /// Closes the document without asking (a close review only).
    virtual void Close(uint64_t id) = 0;
    /// Whether the document has unsaved changes now (read again just before each document is
    /// settled: another client may edit a listed document while a question is open).
    virtual bool IsEdited(uint64_t id) = 0;
};

class COVReview : public std::enable_shared_from_this<COVReview> {
public:
    /// Reviews items (`review:all:workspace:done:` when close is false; `closeDocuments:all:done:`
    /// when true, closing every document once settled). answerForAll: -1 none yet, else an
    /// OVReviewChoice value given for all. done(true) when every document was settled.
    static void Run(IOVReviewHost& host, std::vector<COVReviewItem> items, int answerForAll, bool close,
                    std::function<void(bool)> done);

private:
    COVReview(IOVReviewHost& host, std::vector<COVReviewItem> items, int answerForAll, bool close,
              std::function<void(bool)> done);
    void Next();
    void Apply(OVReviewChoice choice);
    void Settled();
    void Finish(bool ok);
    bool MoreEditedAfter(size_t index) const;

    IOVReviewHost& m_host;
    std::vector<COVReviewItem> m_items;
    int m_nForAll;
    bool m_bClose;
    std::function<void(bool)> m_done;
    size_t m_nIndex = 0;
    std::shared_ptr<COVReview> m_self;
};
