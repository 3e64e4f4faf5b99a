// The widget tests' main: private XDG folders for the whole run, GTK initialised once. Without
// a display the tests are skipped with a message, or fail under CI=true.

#include "tests/app/shell/gtk/gtk_test_support.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::filesystem::path g_root;

// A case ends with every document of its application closed (its fixture quits it): a
// document window left open would take the next case's documents and keys. One left is
// named, closed here (the next case starts as if it had closed) and fails the run.
class CNoDocumentOutlivesItsCase : public ::testing::EmptyTestEventListener {
public:
    bool Failed() const { return m_bFailed; }

private:
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (!GtkTestHasDisplay())
            return;
        // A quit that closes its documents once a worker stopped ends within moments.
        if (SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); }, 5)) {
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
        SpinUntil([] { return ov::gtk::OVOpenDocuments().empty(); }, 5);
        m_bFailed = true;
    }

    bool m_bFailed = false;
};

}  // namespace

const std::filesystem::path& GtkTestRoot()
{
    return g_root;
}

bool GtkTestHasDisplay()
{
    static const bool has = [] {
        gtk_disable_setlocale();
        return gtk_init_check() != FALSE;
    }();
    return has;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-gtk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_root = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const std::filesystem::path folder = g_root / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    if (!GtkTestHasDisplay()) {
        const char* ci = std::getenv("CI");
        if (ci && std::strcmp(ci, "true") == 0) {
            std::fprintf(stderr, "no display: the widget tests cannot run\n");
            std::filesystem::remove_all(g_root);
            return 1;
        }
        std::printf("no display: the widget tests are skipped\n");
    }
    // The resources of the program the run tests (its menu texts name the menu's commands),
    // as the program finds them beside itself.
    if (const char* orvane = std::getenv("OV_ORVANE"); orvane && *orvane)
        OVSetResourceFolders({(std::filesystem::path(orvane).parent_path() / ".." / "share" / "orvane").string()});
    auto* leftOpen = new CNoDocumentOutlivesItsCase;  // the listeners own it
    ::testing::UnitTest::GetInstance()->listeners().Append(leftOpen);
    int status = RUN_ALL_TESTS();
    if (leftOpen->Failed()) {
        std::fprintf(stderr, "a case left documents or windows open (named above): the run fails\n");
        status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return status;
}
