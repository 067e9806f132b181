/*
 * Checks how a length kept in inches is shown, edited, clamped and read back, for the
 * single-length dialog and the one with length, width and height. Global boolean 7 chooses between
 * feet and inches and centimetres, and is set before a dialog is built. Fields are corrected when
 * they lose the focus, but a length nobody typed over comes back exactly as it was set. The owner
 * answers 0 to each notification, so Apply leaves the box open.
 */
#include <gtest/gtest.h>

#include <functional>

#include "control/dialogs/DialogOwner.h"
#include "control/dialogs/LengthDialog.h"
#include "support/DialogPlayer.h"
#include "support/TestControl.h"

using platform::DialogBox;

namespace {

struct Owner : DialogOwner {
    int OnDialogNotify(Dialog*, int) override {
        ++notifications;
        return 0;
    }
    int notifications = 0;
};

class LengthDialogs : public ::testing::Test {
protected:
    void SetMetric(bool metric) { control.globalState.SetBoolean(7, metric); }

    ScopedProgramFolder programFolder;
    TestControl control;
    Owner owner;
};

TEST_F(LengthDialogs, FeetAndInchesShowWithABiasAndReadBackUnchanged) {
    // 30 is 2 ft 6 in. 29.997 looks the same at two decimals, yet must come back as 29.997 and not
    // as the 30 that the shown text would give.
    for (double inches : {30.0, 29.997}) {
        LengthDialog dialog(&owner);
        dialog.SetLength(inches);
        PlayDialog(dialog, [&](DialogBox& box) {
            EXPECT_EQ(box.GetText(212), "2") << inches;
            EXPECT_EQ(box.GetText(213), "6.00") << inches;
            // 214 is the centimetre field, hidden while feet and inches are in use.
            EXPECT_FALSE(box.IsVisible(214));
            EXPECT_FALSE(box.IsVisible(219));
            EXPECT_TRUE(box.IsVisible(218));
            EXPECT_EQ(box.GetText(211), "Enter a length:");
            box.PressEnter();
        });
        EXPECT_EQ(dialog.GetLength(), inches);
        // The owner belongs to the fixture and counts across both passes: 1 after the first, 2
        // after the second.
        EXPECT_EQ(owner.notifications, inches == 30.0 ? 1 : 2);
    }
}

TEST_F(LengthDialogs, MetricShowsCentimetresAndReadsInches) {
    SetMetric(true);
    LengthDialog dialog(&owner);
    dialog.SetLength(10.0);
    dialog.SetPrompt("Set work grid height");
    PlayDialog(dialog, [](DialogBox& box) {
        // 10 x 2.54.
        EXPECT_EQ(box.GetText(214), "25.40");
        EXPECT_TRUE(box.IsVisible(214));
        EXPECT_FALSE(box.IsVisible(212));
        EXPECT_FALSE(box.IsVisible(213));
        EXPECT_FALSE(box.IsVisible(216));
        EXPECT_EQ(box.GetText(211), "Set work grid height");
        box.Type(214, "100");
        box.PressEnter();
    });
    // This is 100 / 2.54 rounded to eight decimals. EXPECT_DOUBLE_EQ tolerates just 4 units in the
    // last place, so dividing by 2.54 exactly would fail here.
    EXPECT_DOUBLE_EQ(dialog.GetLength(), 39.37007874);
}

TEST_F(LengthDialogs, FieldsThatLoseTheFocusAreClamped) {
    struct Case {
        const char* feet;
        const char* inches;
        const char* shownFeet;
        const char* shownInches;
        double read;
    };
    // The limits are 1 inch and 3000 inches, and apply to the sum of both fields: 5000 inches
    // becomes 250 ft 0 in, and 3 ft 5 1/2 in reads as 36 + 5.5 = 41.5.
    const Case cases[] = {
        {"", "", "0", "1.00", 1.0},            // empty: one inch
        {"0", "5000", "250", "0.00", 3000.0},  // above the maximum
        {"x", "abc", "0", "1.00", 1.0},        // not a number
        {"3", "5 1/2", "3", "5.50", 41.5},     // inside, fraction kept
    };
    for (const Case& c : cases) {
        LengthDialog dialog(&owner);
        // 24 differs from each expected result, so a dialog that ignored the typing would fail.
        dialog.SetLength(24.0);
        PlayDialog(dialog, [&](DialogBox& box) {
            box.Type(212, c.feet);
            box.Type(213, c.inches);
            // Moving to OK takes the focus off the inches field, so the corrected texts can be
            // checked before the box closes.
            box.Focus(1);
            EXPECT_EQ(box.GetText(212), c.shownFeet) << c.inches;
            EXPECT_EQ(box.GetText(213), c.shownInches) << c.inches;
            box.PressEnter();
        });
        EXPECT_DOUBLE_EQ(dialog.GetLength(), c.read) << c.inches;
    }
}

// A length the dialog would clamp, shown and left alone, is given back as it was: the
// object keeps its own length when only another value of its dialog changes.
TEST_F(LengthDialogs, ALengthLeftAloneIsNotClamped) {
    // One length above the 3000-inch maximum and one below the one-inch minimum.
    for (double inches : {4000.0, 0.25}) {
        LengthDialog dialog(&owner);
        dialog.SetLength(inches);
        PlayDialog(dialog, [](DialogBox& box) {
            box.Focus(1);
            box.PressEnter();
        });
        EXPECT_EQ(dialog.GetLength(), inches);
    }
}

TEST_F(LengthDialogs, ThreeLengthsWithLayoutModes) {
    struct Case {
        int mode;
        bool lengthEnabled, widthEnabled, heightEnabled;
        const char* widthCaption;
        const char* heightCaption;
    };
    // Modes 2 and 4 leave a single dimension editable; the mode also decides which caption reads
    // "Thickness". The length caption stays the same throughout.
    const Case cases[] = {
        {0, true, true, true, "Width", "Height"},
        {1, true, true, true, "Thickness", "Height"},
        {2, false, true, false, "Thickness", "Height"},
        {3, true, true, true, "Width", "Thickness"},
        {4, false, false, true, "Width", "Thickness"},
    };
    for (const Case& c : cases) {
        LenWidHgtDialog dialog(&owner);
        // Set before the box opens, since the checks on captions and enabled fields come first
        // thing in the callback.
        dialog.layoutMode = c.mode;
        dialog.SetValues(36.0, 48.0, 60.0);
        PlayDialog(dialog, [&](DialogBox& box) {
            EXPECT_EQ(box.IsEnabled(213), c.lengthEnabled) << c.mode;
            EXPECT_EQ(box.IsEnabled(226), c.lengthEnabled) << c.mode;
            EXPECT_EQ(box.IsEnabled(231), c.widthEnabled) << c.mode;
            EXPECT_EQ(box.IsEnabled(222), c.heightEnabled) << c.mode;
            EXPECT_EQ(box.GetText(226), "Length") << c.mode;
            EXPECT_EQ(box.GetText(227), c.widthCaption) << c.mode;
            EXPECT_EQ(box.GetText(228), c.heightCaption) << c.mode;
            EXPECT_EQ(box.GetText(229), "4") << c.mode;
            EXPECT_EQ(box.GetText(221), "5") << c.mode;
            box.Type(231, "6");  // width 4 ft. 6 in.
            box.Type(222, "0");  // height 5 ft.
            // Apply takes the values and the Cancel after it does not undo them, which is why the
            // width read below can be 54.
            box.Click(235);
            box.Click(2);
        });
        // A greyed field cannot be typed into.
        EXPECT_DOUBLE_EQ(dialog.GetWidth(), c.widthEnabled ? 54.0 : 48.0) << c.mode;
        // Typing 0 inches into a height of exactly 5 feet changes nothing, so 60 holds whether or
        // not the field is enabled.
        EXPECT_DOUBLE_EQ(dialog.GetHeight(), 60.0) << c.mode;
        EXPECT_DOUBLE_EQ(dialog.GetLength(), 36.0) << c.mode;
    }
}

TEST_F(LengthDialogs, SettersShowWhileTheDialogRuns) {
    LenWidHgtDialog dialog(&owner);
    // A label given before the box exists is kept and replaces the usual caption on opening.
    dialog.SetWidthLabel("Depth");
    PlayDialog(dialog, [&](DialogBox& box) {
        EXPECT_EQ(box.GetText(227), "Depth");
        // With the box open, the setter refreshes the fields at once: 12 is 1 ft, 25 is 2 ft 1.00
        // in, and 0.5 is shown as 0.50.
        dialog.SetValues(12.0, 25.0, 0.5);
        EXPECT_EQ(box.GetText(212), "1");
        EXPECT_EQ(box.GetText(229), "2");
        EXPECT_EQ(box.GetText(231), "1.00");
        EXPECT_EQ(box.GetText(222), "0.50");
        box.PressEscape();
    });
}

}  // namespace
