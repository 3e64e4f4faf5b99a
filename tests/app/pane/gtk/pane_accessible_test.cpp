// What the pane's text tells assistive technology, in a window under Xvfb with real keys and
// clicks: the label (the pane's name, the caret's line and column), the description (the
// caret's line) and whether it is read-only follow typing and its undo, caret moves, the
// document becoming read-only, and an edit made in a second pane over the same document.
// Runs with the accessibility bridge on (its own test entry).
#include "tests/app/pane/gtk/pane_window_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;
using namespace pane_test;

/// Empty when the check found the value asked for, else the value held.
std::string Mismatch(char* mismatch)
{
    std::string out = mismatch ? mismatch : "";
    g_free(mismatch);
    return out;
}

std::string TextProperty(OvEditorView* pane, GtkAccessibleProperty property, const char* value)
{
    return Mismatch(gtk_test_accessible_check_property(GTK_ACCESSIBLE(OVTextViewOf(pane)), property, value));
}

std::string ReadOnlyProperty(OvEditorView* pane, bool value)
{
    return Mismatch(gtk_test_accessible_check_property(GTK_ACCESSIBLE(OVTextViewOf(pane)),
                                                       GTK_ACCESSIBLE_PROPERTY_READ_ONLY, gboolean(value)));
}

/// Waits until the pane's label and description are these (their values on failure).
void ExpectLabelAndDescription(OvEditorView* pane, const char* label, const char* description, const char* when)
{
    const auto matches = [&] {
        return TextProperty(pane, GTK_ACCESSIBLE_PROPERTY_LABEL, label).empty() &&
               TextProperty(pane, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description).empty();
    };
    EXPECT_TRUE(SpinUntil(matches)) << when << ": the label is '"
                                    << TextProperty(pane, GTK_ACCESSIBLE_PROPERTY_LABEL, label)
                                    << "', the description '"
                                    << TextProperty(pane, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description) << "'";
}

TEST_F(CPaneWindowTest, TheTextsAccessibleValuesFollowTheCaretTheTextAndTheDocument)
{
    OV_REQUIRE_DISPLAY();
    Open({u"one", u"two"}, {u"other"});
    // The check can fail: the text has an accessible context holding what the pane set.
    ASSERT_NE(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(OVTextViewOf(paneA))), GTK_ACCESSIBLE_ROLE_NONE);
    ASSERT_NE(TextProperty(paneA, GTK_ACCESSIBLE_PROPERTY_LABEL, "not the label"), "")
        << "the text has no accessible context (the accessibility bridge is off)";
    ExpectLabelAndDescription(paneA, "a.txt, line 1, column 1", "one", "opened");
    ExpectLabelAndDescription(paneB, "b.txt, line 1, column 1", "other", "each pane under its own name");
    EXPECT_EQ(ReadOnlyProperty(paneA, false), "");

    // Typing on the caret's line and its undo.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(paneA)));
    XDo({"type", "--window", "WID", "--delay", "5", "xy"});
    ExpectLabelAndDescription(paneA, "a.txt, line 1, column 3", "xyone", "typed");
    XDo({"key", "--window", "WID", "ctrl+z"});
    EXPECT_TRUE(SpinUntil([&] { return docA->Line(0) != u"xyone"; }));
    if (docA->Line(0) != u"one")
        XDo({"key", "--window", "WID", "ctrl+z"});
    ExpectLabelAndDescription(paneA, "a.txt, line 1, column 1", "one", "undone");

    // A caret move: the line and column, and the new line's text.
    XDo({"key", "--window", "WID", "Down", "End"});
    ExpectLabelAndDescription(paneA, "a.txt, line 2, column 4", "two", "moved down");

    // The document becomes read-only: told at the next caret move, also one that leaves the
    // caret where it was (the label and description stay), and back again.
    docA->m_bReadOnly = 1;
    XDo({"key", "--window", "WID", "End"});
    EXPECT_TRUE(SpinUntil([&] { return ReadOnlyProperty(paneA, true).empty(); })) << ReadOnlyProperty(paneA, true);
    ExpectLabelAndDescription(paneA, "a.txt, line 2, column 4", "two", "read-only, moved to the end again");
    docA->m_bReadOnly = 0;
    XDo({"key", "--window", "WID", "Home"});
    EXPECT_TRUE(SpinUntil([&] { return ReadOnlyProperty(paneA, false).empty(); })) << ReadOnlyProperty(paneA, false);
    ExpectLabelAndDescription(paneA, "a.txt, line 2, column 1", "two", "editable, moved home");

    // An edit in a second pane over the same document, on the first pane's line past its caret:
    // the first pane's label stays, its description follows.
    OvEditorView* paneC = OVNewEditorView(std::shared_ptr<CBasicDoc>(docA), "a.txt (2)");
    gtk_box_append(GTK_BOX(gtk_window_get_child(window)), GTK_WIDGET(paneC));
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(paneC)->layout.Width() > 50; }));
    GtkTestSettle();
    Click(paneC, 10, 1);
    ExpectLabelAndDescription(paneC, "a.txt (2), line 2, column 4", "two", "clicked in the second pane");
    XDo({"type", "--window", "WID", "--delay", "5", "Z"});
    EXPECT_TRUE(SpinUntil([&] { return docA->Line(1) == u"twoZ"; })) << Utf8(docA->Line(1));
    ExpectLabelAndDescription(paneA, "a.txt, line 2, column 1", "twoZ", "edited in the second pane");
}

}  // namespace
