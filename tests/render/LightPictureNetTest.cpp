#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/BaseControl.h"
#include "interaction/DragDropHandler.h"
#include "model/SelectableObject.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "support/ContentServer.h"
#include "support/FetchedDrag.h"
#include "support/LitScene.h"
#include "support/PlanStreamCompare.h"
#include "support/PngWriter.h"
#include "support/ReferenceImage.h"

namespace light_picture_net_test {
namespace {

// A spot light over a room, tilted to shine down past it and turned a quarter round from
// its menu (a right click on its box, Rotate 90° CW); then a picture from a page dropped on
// its box. Undo takes the picture away and gives back the frame of the turned light and
// the plan as it was; redo brings the picture back and the frame and plan it made. (The
// light kept shining the way it pointed before the turn until the undo aimed it from its
// box: the pool swung round while the box stood still, and came back elsewhere on redo.)
TEST(LightPictureNetTest, APictureDroppedOnATurnedSpotLightGoesAndComesBackWithItsPool) {
    ContentServer content;
    const std::vector<uint8_t> marble = WritePng(MakePatternImage(24, 16, 2, 8));
    content.Serve("/shop/marble.png", std::string(marble.begin(), marble.end()));
    ASSERT_TRUE(content.Start());

    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    BaseControl& control = lit.view.control;
    BuildRoom(lit);
    LightSource* lamp = Lamp(&lit.folder, Vector(0, 240, 60), 30.0, 20, Vector(1, 1, 1));
    lamp->RotateAboutAxis(0, 35.0);
    control.PlaceLightInScene(lamp);
    const Vector eye(0, 160, 500);
    // The box shows looking straight ahead; the frames compared look down at the pool.
    lit.view.LookFrom(eye, 0.0, 0.0);
    lit.Draw(true);
    const auto [bx, by] = lit.WindowPoint(lamp->GetPosition());
    const std::vector<double> aimed(lamp->GetRotation().m, lamp->GetRotation().m + 16);
    platform::SetMenuChooser([](const platform::Menu&) { return MenuCommand::kRotate90Clockwise; });
    lit.Click(bx, by, true);
    platform::SetMenuChooser(nullptr);
    ASSERT_NE(std::vector<double>(lamp->GetRotation().m, lamp->GetRotation().m + 16), aimed)
        << "the light's menu did not turn it";

    auto frame = [&] {
        // The pool alone: a selected light shows its handles and frustum.
        control.SelectAll(false);
        lit.view.LookFrom(eye, 20.0, 0.0);
        return lit.Draw(true);
    };
    // The whole plan but the settings of the control and its view (the plan's name, the
    // lights switched off while a drag is over the view).
    auto plan = [&](const char* name) {
        std::vector<std::string> lines = plan_streams::WholePlan(
            plan_stream::Save(control, lit.folder.Path() + name), plan_stream::kIdsAside);
        std::erase_if(lines, [](const std::string& line) {
            return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/", 0) == 0;
        });
        return lines;
    };
    const std::vector<uint8_t> turned = frame();
    const std::vector<std::string> turnedPlan = plan("turned.kvp");

    // Dropped on the box, through the view's drop target.
    lit.view.LookFrom(eye, 0.0, 0.0);
    lit.Draw(true);
    int sx = bx, sy = by;
    lit.view.view->ClientToScreen(sx, sy);
    auto picture = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    picture->SetHtml("<img src=\"marble.png\">", content.Domain() + "shop/page.htm");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY;
    DragDropHandler& target = *lit.view.view->dropTarget;
    target.DragEnter(picture.Get(), platform::MK_LBUTTON, {sx, sy}, &effect);
    ASSERT_TRUE(WaitForDragFetch(target));
    target.Drop(picture.Get(), platform::MK_LBUTTON, {sx, sy}, &effect);
    ASSERT_TRUE(WaitForDragFetch(target));
    platform::SetKeyState(platform::VK_LBUTTON, false);
    ASSERT_TRUE(lamp->hasProjectedTexture) << "the picture did not reach the light";
    const std::vector<uint8_t> pictured = frame();
    const std::vector<std::string> picturedPlan = plan("pictured.kvp");

    const std::string pictures = std::string(KIVORA_FIXTURES_DIR) + "/render/pictured_light_";
    int differing = 0;
    ASSERT_TRUE(control.Undo());
    EXPECT_FALSE(lamp->hasProjectedTexture);
    EXPECT_TRUE(MatchesImage(frame(), turned, lit.view.Width(), lit.view.Height(),
                             pictures + "undone", &differing))
        << differing << " pixels differ from the frame before the drop";
    plan_stream::ExpectSame(plan("undone.kvp"), turnedPlan);
    ASSERT_TRUE(control.Redo());
    EXPECT_TRUE(lamp->hasProjectedTexture);
    EXPECT_TRUE(MatchesImage(frame(), pictured, lit.view.Width(), lit.view.Height(),
                             pictures + "redone", &differing))
        << differing << " pixels differ from the frame after the drop";
    plan_stream::ExpectSame(plan("redone.kvp"), picturedPlan);
}

}  // namespace
}  // namespace light_picture_net_test
