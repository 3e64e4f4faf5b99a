// The dialog view's model: controls by identifier, access keys and the control a key acts on,
// and the pop-up list's font.

#include "app/dialogs/model/dialog_view_model.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/// Controls of a small dialog: a label naming a field, a hidden and a disabled field between
/// them, the field, a button and a disabled button.
class DialogViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of adding counts: a label's key acts on a control added after the label, and a
        // lookup by identifier returns the first match. Controls 4 and 6 share IDC_SAVE to test
        // this.
        for (int i = 0; i < 7; ++i)
            m_model.AddControl(&m_widgets[i], m_ids[i]);
        // Fields left out of these initializers keep their defaults, so enabled is named just for
        // the two disabled controls.
        m_states[&m_widgets[0]] = {.isLabel = true, .isStaticText = true};
        m_states[&m_widgets[1]] = {.hidden = true, .acceptsFocus = true};
        m_states[&m_widgets[2]] = {.enabled = false, .acceptsFocus = true};
        m_states[&m_widgets[3]] = {.acceptsFocus = true};
        m_states[&m_widgets[4]] = {.acceptsFocus = true, .isButton = true};
        m_states[&m_widgets[5]] = {.enabled = false, .acceptsFocus = true, .isButton = true};
        m_states[&m_widgets[6]] = {.acceptsFocus = true, .isButton = true};
        m_model.SetAccessKeyAtOfControl("n", 0, &m_widgets[0]);
        m_model.SetAccessKeyAtOfControl("s", 0, &m_widgets[4]);
        // The key sits at position 1 here and at 0 for the others, so a position that was merely
        // defaulted would show.
        m_model.SetAccessKeyAtOfControl("d", 1, &m_widgets[5]);
        m_model.SetAccessKeyAtOfControl("h", 0, &m_widgets[1]);
    }
    COVAccessKeyAction Key(const char* key) const
    {
        // The model asks for a control's state through this callback each time a key is pressed,
        // so a test can change m_states between two calls. A control missing from the map makes
        // at() throw and fails the test.
        return m_model.ActionOfAccessKey(key, [this](const void* control) { return m_states.at(control); });
    }

    // The model knows controls by address alone, so plain ints stand in for real views.
    int m_widgets[7] = {};
    const char* m_ids[7] = {"IDC_STATIC", "IDC_HIDDEN", "IDC_DISABLED", "IDC_NAME", "IDC_SAVE", "IDC_DISCARD", "IDC_SAVE"};
    COVDialogViewModel m_model;
    std::map<const void*, COVControlState> m_states;
};

TEST_F(DialogViewModelTest, FindsControlsAndIdentifiersByIdentity)
{
    EXPECT_EQ(m_model.Control("IDC_NAME"), &m_widgets[3]);
    EXPECT_EQ(m_model.Control("IDC_SAVE"), &m_widgets[4]) << "the first of two";
    EXPECT_EQ(m_model.Control("IDC_NONE"), nullptr);
    EXPECT_EQ(m_model.IdOfControl(&m_widgets[6]), "IDC_SAVE");
    // This address was never added; its identifier is the empty string, not an error.
    const int foreign = 0;
    EXPECT_EQ(m_model.IdOfControl(&foreign), "");
    // The result follows the order of the dialog, not that of the identifiers asked for, and
    // includes both controls named IDC_SAVE.
    EXPECT_EQ(m_model.ControlsWithIds({"IDC_SAVE", "IDC_NAME"}), (std::vector<const void*>{&m_widgets[3], &m_widgets[4], &m_widgets[6]}));
    EXPECT_EQ(m_model.Controls().size(), 7u);
}

TEST_F(DialogViewModelTest, AKeyClicksItsButtonOrFocusesTheFieldALabelNames)
{
    const COVAccessKeyAction label = Key("n");
    EXPECT_EQ(label.kind, COVAccessKeyAction::Kind::Focus);
    EXPECT_EQ(label.control, &m_widgets[3]) << "past the hidden and the disabled field";
    const COVAccessKeyAction save = Key("s");
    EXPECT_EQ(save.kind, COVAccessKeyAction::Kind::Click);
    EXPECT_EQ(save.control, &m_widgets[4]);
    EXPECT_EQ(Key("d").kind, COVAccessKeyAction::Kind::None) << "a disabled button's key passes on";
    EXPECT_EQ(Key("h").kind, COVAccessKeyAction::Kind::None) << "so does a hidden control's";
    EXPECT_EQ(Key("x").kind, COVAccessKeyAction::Kind::None);
    // A label with nothing focusable after it still uses its key.
    m_states[&m_widgets[3]].enabled = false;
    // With the field disabled, buttons 4 and 6 would be the next candidates after the label, so
    // they must refuse the focus too.
    for (int i = 4; i < 7; ++i)
        m_states[&m_widgets[i]].acceptsFocus = false;
    // Focus with a null control differs from None: the key is used up although there is nothing to
    // focus, so callers must check the pointer.
    const COVAccessKeyAction nothing = Key("n");
    EXPECT_EQ(nothing.kind, COVAccessKeyAction::Kind::Focus);
    EXPECT_EQ(nothing.control, nullptr);
}

TEST_F(DialogViewModelTest, KeysAreOnOnlyWhenSetShownAndNotTurnedOff)
{
    EXPECT_TRUE(m_model.AccessKeysOn(true, true));
    EXPECT_FALSE(m_model.AccessKeysOn(false, true));
    EXPECT_FALSE(m_model.AccessKeysOn(true, false));
    bool off = true;
    // The model keeps the callback and asks it again on each query, so changing the captured flag
    // is enough to turn the keys back on.
    m_model.SetAccessKeysDisabled([&off] { return off; });
    EXPECT_FALSE(m_model.AccessKeysOn(true, true));
    off = false;
    EXPECT_TRUE(m_model.AccessKeysOn(true, true));
    EXPECT_EQ(m_model.AccessKeyOfControl(&m_widgets[5]), "d");
    EXPECT_EQ(m_model.AccessKeyPositionOfControl(&m_widgets[5]), 1);
    // An empty key removes a control's key. Once the last one is gone, the keys are off even
    // though both arguments are true and the callback turns nothing off.
    for (const void* control : m_model.Controls())
        m_model.SetAccessKeyAtOfControl("", 0, control);
    EXPECT_EQ(m_model.AccessKeyOfControl(&m_widgets[5]), "");
    EXPECT_FALSE(m_model.AccessKeyPositionOfControl(&m_widgets[5]));
    EXPECT_FALSE(m_model.AccessKeysOn(true, true)) << "no key left";
}

TEST(DialogPopUp, ShrinksItsFontByUpToTwoPointsToFitTheWidestTitle)
{
    // The widest title is 10 points per font point wide.
    const auto widthAt = [](double size) { return 10 * size; };
    // In the first three cases 31 points remain beside the title: 161 - 130, 151 - 120 and 141 -
    // 110. A width of 100 would need a font far below 11, the smallest one tried, so the font
    // stays at 13.
    const struct {
        const char* name;
        double width;
        bool hasItems;
        double size;
    } cases[] = {
        {"fits at the dialog font", 161, true, 13},
        {"needs a point less", 151, true, 12},
        {"needs two points less", 141, true, 11},
        {"fits at no size: the dialog font", 100, true, 13},
        {"narrower than 40 points never changes", 39, true, 13},
        {"no items", 141, false, 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVPopUpFontSize(13, c.width, c.hasItems, widthAt), c.size) << c.name;
    // A title 130 points wide is cut with 20 points to spare and whole with 29, so the pop-up
    // needs room beyond its text.
    EXPECT_TRUE(OVPopUpTitleCut(130, 150));
    EXPECT_FALSE(OVPopUpTitleCut(130, 159));
}

}  // namespace
