#pragma once
// The check the widget tests' mains install: a case ends with every document of its
// application closed (its fixture quits it). A document window left open would take the next
// case's documents and keys. One left is named, closed (the next case starts as if it had
// closed) and fails the run.

#include "app/documents/gtk/document_window.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

class CNoDocumentOutlivesItsCase : public ::testing::EmptyTestEventListener {
public:
    bool Failed() const { return m_bFailed; }

    /// Appends a new listener to the run's (which own it); the listener, to ask after the run.
    static const CNoDocumentOutlivesItsCase& Install()
    {
        auto* listener = new CNoDocumentOutlivesItsCase;
        ::testing::UnitTest::GetInstance()->listeners().Append(listener);
        return *listener;
    }
    /// The run's status, failed when a case left documents or windows open.
    int Status(int status) const
    {
        if (!m_bFailed)
            return status;
        std::fprintf(stderr, "a case left documents or windows open (named above): the run fails\n");
        return 1;
    }

private:
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (!GtkTestHasDisplay())
            return;
        // A quit that closes its documents once a worker stopped ends within moments; a loaded
        // machine is given the tests' patience (a case that closed everything waits nothing).
        if (SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); }, GtkTestPatience)) {
            // A document window goes with its last document.
            if (!ov::gtk::OVDocumentWindows().empty()) {
                std::fprintf(stderr, "the case %s.%s left %zu document windows without documents\n",
                             info.test_suite_name(), info.name(), ov::gtk::OVDocumentWindows().size());
                m_bFailed = true;
            }
            return;
        }
        for (const COVQuitDocument& doc : ov::gtk::OVOpenDocuments()) {
            std::fprintf(stderr, "the case %s.%s left the document \"%s\" open: its application never quit\n",
                         info.test_suite_name(), info.name(), doc.title.c_str());
            ov::gtk::OVMarkDocumentUnchanged(doc.id);
            ov::gtk::OVCloseDocument(doc.id);
        }
        SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); }, GtkTestPatience);
        m_bFailed = true;
    }

    bool m_bFailed = false;
};
