/*
 * Opens the start dialog once per case, checks its pictures and captions, and clicks through the
 * case's buttons. A picture button sets the choice and closes the box with its own id as the end
 * code. A fresh dialog in each pass keeps one case's choice out of the next.
 */
#include <gtest/gtest.h>

#include "control/dialogs/NewDialog.h"

namespace {

// Each way to start is a picture button captioned below its picture; the choice the
// buttons keep does not show, so nothing but a button or Cancel answers the box.
TEST(NewDialogTest, PictureButtonsChooseAndClose) {
    struct Case {
        std::vector<uint32_t> clicks;
        int code;
        uint32_t choice;
    };
    // The last case clicks a hidden choice button: the box stays open and the choice stays blank,
    // so Cancel is what ends it.
    const Case cases[] = {
        {{NewDialog::kBlankButton}, NewDialog::kBlankButton, NewDialog::kBlank},
        {{NewDialog::kRoomWizardButton}, NewDialog::kRoomWizardButton, NewDialog::kRoomWizard},
        {{NewDialog::kBuildingWizardButton},
         NewDialog::kBuildingWizardButton,
         NewDialog::kBuildingWizard},
        {{NewDialog::kRoomWizard, Dialog::kCancel}, Dialog::kCancel, NewDialog::kBlank},
    };
    for (const Case& c : cases) {
        NewDialog dialog;
        Dialog::SetModalRunner([&](Dialog& d) {
            platform::DialogBox& box = *d.Window();
            EXPECT_TRUE(box.IsChecked(NewDialog::kBlank));
            EXPECT_EQ(box.Find(NewDialog::kBlankButton)->bitmap, 579u);
            EXPECT_EQ(box.Find(NewDialog::kRoomWizardButton)->bitmap, 582u);
            EXPECT_EQ(box.Find(NewDialog::kBuildingWizardButton)->bitmap, 581u);
            EXPECT_EQ(box.GetText(NewDialog::kBlankButton), "Blank");
            EXPECT_EQ(box.GetText(NewDialog::kRoomWizardButton), "Room Wizard");
            EXPECT_EQ(box.GetText(NewDialog::kBuildingWizardButton), "Building Wizard");
            EXPECT_FALSE(box.IsVisible(NewDialog::kRoomWizard));
            for (uint32_t id : c.clicks) box.Click(id);
            return 0;
        });
        EXPECT_EQ(dialog.Show(), c.code);
        EXPECT_EQ(dialog.GetChoice(), c.choice);
    }
    // There is no fixture to do this, and the runner refers to loop variables that are gone by
    // now.
    Dialog::SetModalRunner(nullptr);
}

}  // namespace
