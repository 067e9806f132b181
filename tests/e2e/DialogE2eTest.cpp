#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "render/PNGparse.h"
#include "support/E2EScenario.h"

// A person uses the editor's dialogs: File > New offers its three ways to start, Blank
// empties the plan and the Room Wizard builds a room, the Building Wizard closes by its own
// Close, a wall's Properties (from its right-click menu) change the wall, and a preference
// set in its dialog is still set after the program started again.
namespace {

using e2e::Ms;
using e2e::PlanFile;
using e2e::XWindow;

class DialogE2eTest : public e2e::Scenario {
protected:
    // Builds the cottage of the directory's wizards (the first of its three buttons, last
    // in its pane), as a person clicks it; true once the program has handled it.
    bool BuildCottage() {
        e2e::Image before;
        if (!ClickCottage(&before)) return false;
        return screen_.WaitForChange(ViewArea(), before, kStepTime) && WaitForRunningView() &&
               Handled();
    }

    // A point of the view that shows the cottage's brick, nearest the view's left third.
    bool BrickSpot(int* x, int* y) {
        const e2e::Rect view = ViewArea();
        const e2e::Image shot = screen_.Shot(view);
        long best = -1;
        for (int py = shot.height / 4; py < shot.height * 9 / 10; py += 3)
            for (int px = 8; px < shot.width - 8; px += 3) {
                const uint8_t* p = shot.At(px, py);
                if (!(p[0] > 110 && p[1] < 90 && p[2] < 80)) continue;
                const long d = std::labs(px - shot.width / 3) + std::labs(py - shot.height * 2 / 3);
                if (best < 0 || d < best) {
                    best = d;
                    *x = view.x + px;
                    *y = view.y + py;
                }
            }
        return best >= 0;
    }

    bool SaveAs(const std::string& path) {
        return CloseHints() && ChooseMenuItem("File", "Save As...") && AnswerSaveDialog(path) &&
               WaitForFile(path);
    }

    // Clicks a button of a wizard's page: the one `fromLast` buttons above the last (the
    // page's own Close), each a band of ink on the white page as tall as a button (the
    // window's own edges are thin lines). False when the page shows too few.
    bool ClickPageButton(const XWindow& wizard, size_t fromLast) {
        const e2e::Image page = screen_.Shot(wizard.area);
        std::vector<std::pair<int, int>> buttons;
        for (const auto& band : e2e::InkBands(page, 4, 235))
            if (band.second - band.first >= 12 && band.second - band.first <= 60)
                buttons.push_back(band);
        if (buttons.size() <= fromLast) return false;
        const auto [top, bottom] = buttons[buttons.size() - 1 - fromLast];
        int left = page.width, right = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = 4; x < page.width - 4; ++x) {
                const uint8_t* p = page.At(x, y);
                if (p[0] < 235 || p[1] < 235 || p[2] < 235) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        if (right < left) return false;
        screen_.Click(wizard.area.x + (left + right) / 2, wizard.area.y + (top + bottom) / 2);
        return true;
    }

    // Chooses File > New and one of its three pictures (0 Blank, 1 Room Wizard, 2 Building
    // Wizard); true once the choice has gone.
    bool ChooseNew(int picture) {
        if (!CloseHints() || !ChooseMenuItem("File", "New...")) return false;
        XWindow choice = WaitForBox("Kivora New Project");
        if (!choice || !Handled()) return false;
        choice = screen_.Refresh(choice);
        screen_.Click(choice.area.x + choice.area.width * (1 + 2 * picture) / 6,
                      choice.area.y + choice.area.height / 3);
        return screen_.WaitGone(choice.id, kStepTime);
    }

    // How far a dialog's picture is from the reference picture the dialogs' gui test
    // keeps of it (the share of pixels that differ; 1 when there is none to compare).
    double DifferenceFromReference(const XWindow& dialog, const std::string& name) {
        PNGparse reader;
        const std::string path =
            std::string(KIVORA_FIXTURES_DIR) + "/control/dialogs/" + name + ".png";
        if (reader.Open(path.c_str()) != 0) return 1.0;
        reader.ConvertToRGB(false);
        e2e::Image reference;
        reference.width = static_cast<int>(reader.Width());
        reference.height = static_cast<int>(reader.Height());
        reference.rgb = reader.TakePixels();
        // Shown at its size (a box maps before it has it).
        XWindow now = dialog;
        e2e::WaitUntil(
            [&] {
                now = screen_.Refresh(dialog);
                return now.area.width == reference.width && now.area.height == reference.height;
            },
            kStepTime);
        Handled(now);
        return screen_.Shot(now.area).Difference(reference, 24);
    }

    // The number a plan holds under `key` (a path ending of its stream); NaN without one.
    static double Number(const PlanFile& plan, const std::string& prefix, const std::string& key) {
        for (const std::string& line : plan.stream) {
            const size_t at = line.find(key + "=");
            if (line.rfind(prefix, 0) == 0 && at != std::string::npos && line[at - 1] == '/')
                return std::atof(line.c_str() + at + key.size() + 1);
        }
        return std::nan("");
    }
};

// A plan saved under a name typed alone goes among the person's documents. File > New
// offers its three ways to start, and Blank empties the plan; the Room Wizard offers
// rooms, and the room picked replaces the plan, which is a new one, untitled, and the
// wizard is done.
TEST_F(DialogE2eTest,
       FileNewShowsItsThreeCaptionedChoicesBlankEmptiesThePlanAndTheRoomWizardBuildsARoom) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(BuildCottage()) << "no house to start from";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog("Cottage"));
    ASSERT_TRUE(WaitForFile(Plan("Cottage"))) << "the plan is not among the documents";
    ASSERT_GT(e2e::ReadPlan(Plan("Cottage")).Count("Wall"), 0);

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "New..."));
    XWindow dialog = WaitForBox("Kivora New Project");
    ASSERT_TRUE(dialog) << "File > New showed no choice";
    ASSERT_TRUE(Handled());
    dialog = screen_.Refresh(dialog);
    // The pointer rests away from the buttons, which would light up under it.
    screen_.MoveTo(dialog.area.x + dialog.area.width + 40, dialog.area.y + dialog.area.height + 40);
    KeepShot("new project");
    // Three pictures side by side, captioned "Blank", "Room Wizard" and "Building Wizard",
    // and Cancel: as the dialogs' gui test sees them.
    EXPECT_LT(DifferenceFromReference(dialog, "new_project"), 0.02);

    // "Blank" is the first picture, at the left.
    screen_.Click(dialog.area.x + dialog.area.width / 6, dialog.area.y + dialog.area.height / 3);
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime)) << "Blank left the choice open";
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    KeepShot("blank plan");
    ASSERT_TRUE(SaveAs(Plan("Blank")));
    const PlanFile blank = e2e::ReadPlan(Plan("Blank"));
    ASSERT_TRUE(blank.read);
    EXPECT_TRUE(e2e::SceneObjects(blank).empty()) << "the new plan is not empty";
    ASSERT_TRUE(WaitForTitle("Blank"));

    // The Room Wizard's last room, the one above its Close button.
    ASSERT_TRUE(ChooseNew(1));
    const XWindow wizard = WaitForWindow("Room Wizard");
    ASSERT_TRUE(wizard) << "no Room Wizard";
    ASSERT_TRUE(screen_.WaitForStill(wizard.area, kStepTime, Ms(1000)));
    KeepShot("room wizard");
    const e2e::Image before = screen_.Shot(ViewArea());
    ASSERT_TRUE(ClickPageButton(wizard, 1)) << "the wizard's page shows no rooms";
    EXPECT_TRUE(screen_.WaitGone(wizard.id, kStepTime)) << "the wizard stayed open";
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "no room is built";
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    KeepShot("room");
    EXPECT_TRUE(WaitForTitle("Untitled")) << "the title names " << MainWindow().title;
    ASSERT_TRUE(SaveAs(Plan("Room")));
    const e2e::House room = e2e::HouseOf(Plan("Room"));
    EXPECT_EQ(room.walls, 6) << "the L-shaped room";
    EXPECT_EQ(room.floors, 1);
    EXPECT_EQ(room.roofGroups, 0) << "a room has no roof";

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// The Building Wizard, chosen in File > New, closes by the Close button of its own page,
// and the editor takes the menus again.
TEST_F(DialogE2eTest, TheBuildingWizardClosesByItsOwnCloseButton) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    // "Building Wizard" is the third picture, at the right.
    ASSERT_TRUE(ChooseNew(2)) << "File > New showed no choice";

    const XWindow wizard = WaitForWindow("Building Wizard");
    ASSERT_TRUE(wizard) << "no Building Wizard";
    ASSERT_TRUE(screen_.WaitForStill(wizard.area, kStepTime, Ms(1000)));
    KeepShot("building wizard");
    // Its page ends with the Close button.
    ASSERT_TRUE(ClickPageButton(wizard, 0)) << "the wizard's page shows no button";
    ASSERT_TRUE(screen_.WaitGone(wizard.id, kStepTime)) << "Close left the wizard open";
    Handled();
    KeepShot("wizard closed");

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

TEST_F(DialogE2eTest, AWallsPropertiesFromItsMenuChangeTheWall) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(BuildCottage()) << "no house to start from";
    const std::string path = Plan("Thicker");
    ASSERT_TRUE(SaveAs(path));
    ASSERT_EQ(Number(e2e::ReadPlan(path), "/Wall", "thickness"), 8.0);

    int x = 0, y = 0;
    ASSERT_TRUE(BrickSpot(&x, &y)) << "no wall shows";
    ASSERT_TRUE(TypeWallThickness(x, y, "12"));

    ASSERT_TRUE(CloseHints());
    screen_.Key("ctrl+s");
    const PlanFile saved = WaitForPlan(
        path, [&](const PlanFile& plan) {
            for (const std::string& line : plan.stream)
                if (line.rfind("/Wall", 0) == 0 && line.find("/thickness=12") != std::string::npos)
                    return true;
            return false;
        });
    bool thicker = false;
    for (const std::string& line : saved.stream)
        thicker = thicker || (line.rfind("/Wall", 0) == 0 &&
                              line.find("/thickness=12") != std::string::npos);
    EXPECT_TRUE(thicker) << "the wall kept its thickness";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

TEST_F(DialogE2eTest, APreferenceSetInItsDialogIsKeptAfterAStartAgain) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Edit", "Preferences..."));
    const XWindow dialog = WaitForBox("Kivora Preferences");
    ASSERT_TRUE(dialog) << "no preferences";
    // The "Measurements" tab, third in the column of tabs at the left; then the keyboard
    // goes through the page's units to its grid spacing.
    screen_.Click(dialog.area.x + 72, dialog.area.y + 124);
    Handled(dialog);
    KeepShot("measurements");
    for (int i = 0; i < 3; ++i) screen_.Key("Tab");
    screen_.Type("24");
    KeepShot("grid spacing typed");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime)) << "Return left the preferences open";

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());
    ASSERT_TRUE(StartAgain());
    ASSERT_TRUE(WaitForRunningView());
    const std::string path = Plan("Grid");
    ASSERT_TRUE(SaveAs(path));
    EXPECT_EQ(Number(e2e::ReadPlan(path), "/globalState", "doubles12"), 24.0)
        << "the grid spacing was not kept";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
