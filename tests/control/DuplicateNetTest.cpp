#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "building/Wall.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "slabs/SlabHole.h"
#include "support/ContentServer.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"
#include "support/WallFixtures.h"

namespace duplicate_net_test {

// Ctrl+D of a wall holding a window, while the window frame's material is still on its way
// and the render thread draws: the wall is copied with its window and the editor goes on
// drawing. It froze for good: the copy's material waited for its description with the scene
// list held, which the render thread wanted while it held the render lock, which the
// description wanted in order to arrive.
TEST(DuplicateNetTest, CtrlDOfAWallWithAWindowWhoseMaterialIsOnItsWayDoesNotFreeze) {
    KeyDataList plastic;
    KeyDataList* colour = plastic.AddSublist("Material")->AddSublist("Color");
    colour->AddDouble("Red", 0.9);
    colour->AddDouble("Green", 0.9);
    colour->AddDouble("Blue", 0.9);
    ContentServer packer;
    HeldServer server("/textures/plastics/whiteplasticmat.3c_", packer.TreeCabinet(plastic));
    ASSERT_TRUE(server.Start());
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    Wall* wall = nullptr;
    {
        RenderLockScope hold(control);
        std::snprintf(control.contentDomain, sizeof control.contentDomain, "%s",
                      server.Domain().c_str());
        wall = MakeWall(Vector(0, 0, 0), Vector(120, 0, 0), 96.0, 8.0);
        control.scene.Append(wall);
        const Vector window[4] = {Vector(30, 30, 0), Vector(70, 30, 0), Vector(70, 70, 0),
                                  Vector(30, 70, 0)};
        SlabHole* hole = wall->CreateHole(window, 4);
        ASSERT_NE(hole, nullptr);
        hole->ShowDoorOrWindow(true);
        wall->SetSelected(true);
    }
    ASSERT_TRUE(server.WaitUntilAsked(1)) << "the window frame asked for no material";

    // Lets the material go a little after Ctrl+D, while the views keep drawing (as the
    // progress of a download makes them); a Ctrl+D that does not come back within the bound
    // is a frozen editor, which no test can go on from.
    server.ReleaseDuring([&] { PressCtrlKey(control, 'D'); }, std::chrono::milliseconds(300),
                         [&] { control.NoteViewChange(); },
                         "Ctrl+D of a wall with a window froze the editor");

    int walls = 0;
    Wall* copy = nullptr;
    {
        RenderLockScope hold(control);
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (auto* w = dynamic_cast<Wall*>(node)) {
                ++walls;
                if (w != wall) copy = w;
            }
        ASSERT_EQ(walls, 2) << "Ctrl+D made no copy";
        auto* copied = dynamic_cast<SlabHole*>(copy->FirstChild());
        ASSERT_NE(copied, nullptr) << "the copy lacks the window";
    }
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    {
        RenderLockScope hold(control);
        control.scene.DeleteAll();
    }
}

}  // namespace duplicate_net_test
