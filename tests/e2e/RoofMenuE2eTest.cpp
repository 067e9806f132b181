#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/E2EScenario.h"

// A person locks a roof with its menu, takes the lock back with Ctrl+Z and brings it back
// with Ctrl+Y.
namespace {

using e2e::Ms;
using e2e::Rect;

class RoofMenuE2eTest : public e2e::Scenario {
protected:
    // How many of the saved plan's roof planes are locked, once a save with Ctrl+S has
    // written the plan anew with `wanted` of them (the last reading when never).
    int LockedPlanes(const std::string& path, int wanted) {
        int locked = -1;
        e2e::WaitUntil(
            [&] {
                screen_.Key("ctrl+s");
                const e2e::PlanFile plan = e2e::ReadPlan(path);
                if (!plan.read) return false;
                locked = 0;
                for (const std::string& entry : plan.stream)
                    if (entry.rfind("/RoofGroup/", 0) == 0 && entry.find("/Roof/Locked=1") != std::string::npos)
                        ++locked;
                return locked == wanted;
            },
            kStepTime, Ms(500));
        return locked;
    }

    // "Lock", the second item of a roof's menu, chosen with a right click at (x, y). The
    // menu holds "Perpendicular To Roof" or not by the part of the face the pointer
    // meets: fifteen items or fourteen.
    bool ChooseLock(int x, int y) {
        for (int rows : {15, 14}) {
            ::testing::TestPartResultArray missed;
            bool chosen = false;
            {
                ::testing::ScopedFakeTestPartResultReporter quiet(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &missed);
                chosen = ChooseFromMenuAt(x, y, 1, rows);
            }
            if (chosen) return true;
        }
        return false;
    }

    // The pixel nearest the middle of those that changed between two shots of the view
    // to a dark grey (a roof's shingles, its upper face), in screen coordinates; false
    // when hardly any did.
    bool ChangedShingles(const e2e::Image& before, const e2e::Image& after, int* x, int* y) {
        return ChangedSpot(before, after, x, y, 50, [](const uint8_t* b) {
            return b[0] < 130 && std::abs(b[0] - b[1]) < 16 && std::abs(b[1] - b[2]) < 16;
        });
    }
};

TEST_F(RoofMenuE2eTest, ARoofsLockIsOneStepThatTheKeysTakeBackAndBringBack) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();
    const Rect view = ViewArea();
    DrawRoomWalls(Rect{view.x + view.width * 30 / 100, view.y + view.height * 35 / 100,
                       view.width * 32 / 100, view.height * 30 / 100});

    // A roof drawn over the room in 3D Perspective, then let go with a click beside it.
    ASSERT_TRUE(ChooseMenuItem("View", "3D Perspective"));
    ClickIntoView();
    screen_.Key("x");
    ASSERT_TRUE(Handled());
    const e2e::Image walls = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("Build", "Roofs", "Draw Roof"));
    screen_.MoveTo(view.x + view.width * 30 / 100, view.y + view.height * 40 / 100);
    Stroke(view.x + view.width * 30 / 100, view.y + view.height * 40 / 100,
           view.x + view.width * 70 / 100, view.y + view.height * 70 / 100);
    ClickIntoView();
    ASSERT_TRUE(Handled());
    KeepShot("roof");
    int rx = 0, ry = 0;
    ASSERT_TRUE(ChangedShingles(walls, screen_.Shot(ViewArea()), &rx, &ry)) << "no roof shows";

    const std::string path = PersonState().Documents() + "/locked roof.kvp";
    screen_.Key("ctrl+s");
    ASSERT_TRUE(AnswerSaveDialog(path));
    ASSERT_EQ(LockedPlanes(path, 0), 0);

    // Lock locks both slopes.
    ASSERT_TRUE(ChooseLock(rx, ry)) << "the roof's menu did not offer Lock";
    EXPECT_EQ(LockedPlanes(path, 2), 2) << "Lock did not lock the roof";
    screen_.Key("ctrl+z");
    EXPECT_EQ(LockedPlanes(path, 0), 0) << "Ctrl+Z did not take the lock back";
    screen_.Key("ctrl+y");
    EXPECT_EQ(LockedPlanes(path, 2), 2) << "Ctrl+Y did not bring the lock back";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
