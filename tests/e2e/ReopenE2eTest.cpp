#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreams.h"

// A person furnishes a plan from the catalogue, saves it, leaves the program and opens
// the plan again in a new start whose downloads of the first are gone: everything comes
// back as it was saved, and the first run's download folders are not left behind.
namespace reopen_e2e_test {
namespace {

using e2e::Image;
using e2e::IsWallColour;
using e2e::Ms;
using e2e::Rect;

namespace fs = std::filesystem;

// Ids a plan read back numbers anew, local files each run unpacks its downloads to, and
// the records of the control's last save and load.
const plan_streams::KeysAside kRunOwn{{"transactionObjectId", "objectId", "DecompressedFile",
                                       "TextureCachedName", "AlphaCachedName",
                                       "BumpMapCachedName"},
                                      false};

std::vector<std::string> WholeStream(const std::string& plan) {
    std::vector<std::string> lines = plan_streams::WholePlan(plan, kRunOwn);
    std::erase_if(lines, [](const std::string& line) {
        return line.rfind("/globalState/", 0) == 0;
    });
    return lines;
}

bool Holds(const std::vector<std::string>& stream, const std::string& text) {
    for (const std::string& line : stream)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The download folders in a temporary folder.
std::vector<std::string> DownloadFolders(const std::string& temporary) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(temporary, error))
        if (entry.path().filename().string().rfind("kvdl-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

class ReopenE2eTest : public e2e::Scenario {
protected:
    // The view's region of the wall's colour, once it shows enough of it.
    Rect WaitForWall() {
        Rect box;
        e2e::WaitUntil(
            [&] {
                const Image shot = screen_.Shot(ViewArea());
                int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1, count = 0;
                for (int y = 0; y < shot.height; ++y)
                    for (int x = 0; x < shot.width; ++x)
                        if (IsWallColour(shot.At(x, y))) {
                            ++count;
                            x0 = std::min(x0, x), y0 = std::min(y0, y);
                            x1 = std::max(x1, x), y1 = std::max(y1, y);
                        }
                if (count < 400) return false;
                const Rect view = ViewArea();
                box = Rect{view.x + x0, view.y + y0, x1 - x0 + 1, y1 - y0 + 1};
                return true;
            },
            kStepTime, Ms(250));
        return box;
    }

    // Drags a door or window from the directory into the wall at (x, y) until it shows
    // there: a drag the view did not take (while the automatic save holds the editor, say)
    // is made again, as a person would.
    bool DropOpening(const std::string& picture, int x, int y) {
        const Rect view = ViewArea();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!DragFromPane(picture, x, y)) return false;
            if (e2e::WaitUntil(
                    [&] { return !IsWallColour(screen_.Shot(view).At(x - view.x, y - view.y)); },
                    Ms(15000), Ms(250)))
                return true;
            KeepShot("not-taken-" + picture);
        }
        return false;
    }

    // Saves with Ctrl+S until the saved plan holds what `wanted` asks and two saves in a
    // row write the same plan: what was still arriving (a material saved by its
    // description's address until the description came) has arrived.
    std::vector<std::string> SaveWithCtrlS(const std::string& path,
                                           const std::function<bool(const std::vector<std::string>&)>& wanted) {
        std::vector<std::string> stream, previous;
        e2e::WaitUntil(
            [&] {
                std::error_code error;
                const auto before = fs::last_write_time(path, error);
                ClickIntoView();
                screen_.Key("ctrl+s");
                // This save, not the one before it.
                if (!e2e::WaitUntil([&] { return fs::last_write_time(path, error) != before; },
                                    Ms(10000), Ms(100)) ||
                    !WaitForFile(path, Ms(10000)))
                    return false;
                previous = std::move(stream);
                stream = WholeStream(path);
                return !stream.empty() && wanted(stream) && stream == previous;
            },
            kStepTime, Ms(1000));
        return stream;
    }
};

// A catalogue door and window dragged into a wall, the wall made thicker in its
// properties, and a chair dragged onto the floor, saved with Ctrl+S; the program left
// with File > Exit; its download folders gone (a killed run's left beside them); started
// again with the plan on the command line: the plan is the plan that was saved, every
// kind of it, and the view shows it as it was, door and window in their openings.
TEST_F(ReopenE2eTest, AFurnishedPlanOpensInANewStartAsItWasSaved) {
    ASSERT_TRUE(Start());
    const std::string plan = Plan("furnished");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    ASSERT_TRUE(ChooseMenuItem("File", "Open...") && AnswerOpenDialog(plan));
    ASSERT_TRUE(WaitForOpenedPlan("furnished"));
    const Rect wall = WaitForWall();
    ASSERT_GT(wall.width, 40) << "the wall does not show";

    const std::pair<int, int> door{wall.x + wall.width / 4, wall.y + wall.height * 2 / 3};
    const std::pair<int, int> window{wall.x + wall.width * 3 / 4, wall.y + wall.height / 3};
    ASSERT_TRUE(DropOpening("door.png", door.first, door.second)) << "no door in the wall";
    ASSERT_TRUE(DropOpening("window.png", window.first, window.second)) << "no window in the wall";
    // The wall made thicker in its properties takes the door's and the window's openings
    // through its new thickness, as the plan opened again has them.
    ASSERT_TRUE(TypeWallThickness(wall.x + wall.width / 2, wall.y + wall.height / 2, "12"));
    ASSERT_TRUE(DragFromPane("chair.png", ViewX(0.5), ViewY(0.75)));
    const std::vector<std::string> saved = SaveWithCtrlS(plan, [](const std::vector<std::string>& s) {
        return Holds(s, "inslabtype=door") && Holds(s, "inslabtype=window") &&
               Holds(s, "/Model/URL=") && Holds(s, "/Wall/thickness=12");
    });
    ASSERT_TRUE(Holds(saved, "/Wall/childList/Model/URL=http://" + ContentSite().Address() +
                                 "/catalogue/doors/door_geo.3c_"));
    ASSERT_TRUE(Holds(saved, "inslabtype=window"));
    ASSERT_TRUE(Holds(saved, "/Model/URL=")) << "the chair is not in the saved plan";
    Handled();
    const Image before = screen_.Shot(ViewArea());
    KeepShot("saved");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());

    // The first run's downloads are gone; a run that was killed left its folder.
    const std::string temporary = PersonState().Temporary();
    std::error_code error;
    for (const std::string& folder : DownloadFolders(temporary)) fs::remove_all(folder, error);
    const std::string killed = temporary + "/kvdl-Killed";
    fs::create_directories(killed, error);
    std::ofstream(killed + "/door.geo") << "left by a killed run";

    ASSERT_TRUE(StartAgain({plan}));
    ASSERT_TRUE(WaitForOpenedPlan("furnished")) << "the plan named on the command line did not open";
    // The reopened view is the saved one: door, window and chair drawn where they stood,
    // the door and the window in their openings.
    const Rect view = ViewArea();
    auto around = [&](const std::pair<int, int>& at) {
        return Rect{at.first - view.x - 20, at.second - view.y - 20, 40, 40};
    };
    auto asSaved = [&](const Image& now) {
        return now.Difference(before, 40) < 0.05 &&
               now.Crop(around(door)).Difference(before.Crop(around(door)), 40) < 0.1 &&
               now.Crop(around(window)).Difference(before.Crop(around(window)), 40) < 0.1;
    };
    EXPECT_TRUE(e2e::WaitUntil([&] { return asSaved(screen_.Shot(view)); }, kStepTime))
        << "the plan does not look as it was saved";
    KeepShot("reopened");
    const Image after = screen_.Shot(view);
    for (const auto& [x, y] : {door, window})
        EXPECT_FALSE(IsWallColour(after.At(x - view.x, y - view.y)))
            << "no opening at " << x << "," << y;
    EXPECT_FALSE(fs::exists(killed)) << "the killed run's download folder stayed";
    EXPECT_EQ(DownloadFolders(temporary).size(), 1u) << "this run's folder only";

    const std::string again = Plan("furnished again");
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(again));
    ASSERT_TRUE(WaitForOpenedPlan("furnished again"));
    const std::vector<std::string> reopened =
        SaveWithCtrlS(again, [](const std::vector<std::string>&) { return true; });
    plan_streams::ExpectSameValues(reopened, saved);
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
}  // namespace reopen_e2e_test
