#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <GL/glu.h>

#include "building/DormerWall.h"
#include "building/RoofEditor.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "control/Defaults.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "support/DialogPlayer.h"
#include "support/EditorScene.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreamCompare.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace slab_properties_gl_test {
namespace {

// What a dialog showed, and what the user typed into it.
struct Shown {
    std::string title;
    std::string group;
    std::string heightLabel;
    std::string height;
};

// The editor scene in perspective with the product's own modes: the camera stands 100
// above the ground and 200 back, looking along -z, so the lower half of the view shows
// the ground. Objects are put where pixel (32, 38) looks at.
class SlabPropertiesGlTest : public ::testing::Test {
protected:
    SlabPropertiesGlTest() : scene(true) {
        scene.LookInPerspective();
        aim = scene.view.ScreenToHeightPlane(kX, kY, 0.0);
    }
    ~SlabPropertiesGlTest() override { Dialog::SetModalRunner(nullptr); }

    // A right click at the aimed pixel choosing `command` from the menu; the dialog it
    // opens shows what `shown` records and takes `play`.
    void RightClickChoose(uint32_t command, const std::function<void(platform::DialogBox&)>& play) {
        platform::SetMenuChooser([command](const platform::Menu& menu) {
            for (size_t i = 0; i < menu.GetItemCount(); ++i)
                if (menu.GetItem(i).IsCommand() && menu.GetItem(i).id == command) return command;
            return 0u;
        });
        Dialog::SetModalRunner([&play](Dialog& d) {
            play(*d.Window());
            return 0;
        });
        scene.Mouse(platform::WM_RBUTTONDOWN, kX, kY);
        scene.Mouse(platform::WM_RBUTTONUP, kX, kY);
        platform::SetMenuChooser(nullptr);
        Dialog::SetModalRunner(nullptr);
    }
    Shown TypeHeight(const std::string& typed) {
        Shown shown;
        RightClickChoose(MouseHandler::kPropertiesCommand, [&](platform::DialogBox& box) {
            shown.title = box.GetCaption();
            shown.group = box.GetText(299);
            shown.heightLabel = box.GetText(295);
            shown.height = box.GetText(270);
            box.Type(270, typed);
            box.PressEnter();
        });
        return shown;
    }
    // A roof over 80 by 60 around the aimed point, its ridge along x, 20 high, its eaves
    // 9 out.
    RoofGroup* AddRoof() {
        const Vector corners[4] = {Vector(aim.x - 40, 0, aim.z + 30), Vector(aim.x + 40, 0, aim.z + 30),
                                   Vector(aim.x + 40, 0, aim.z - 30), Vector(aim.x - 40, 0, aim.z - 30)};
        auto* group = new RoofGroup(corners, 20.0, 9.0, 9.0, 9.0, false, false, 0.0);
        scene.control->scene.Append(group);
        scene.DrawFrame();
        return group;
    }
    BaseControl& Base() { return *scene.control; }
    // The window pixel over a scene point.
    std::pair<int, int> Pixel(const Vector& p) {
        double x = 0, y = 0, z = 0;
        GLint viewport[4];
        for (int i = 0; i < 4; ++i) viewport[i] = scene.view.viewportCache[i];
        gluProject(p.x, p.y, p.z, scene.view.modelViewCache.get(), scene.view.projectionCache.get(),
                   viewport, &x, &y, &z);
        return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(viewport[3] - y))};
    }
    // What a pick at the pixel finds under the object picked first.
    PickableObject* PickedUnder(const std::pair<int, int>& at) {
        return scene.view.ProcessSelectionBuffer(at.first, at.second) > 1 ? scene.view.GetPickedObject(1)
                                                                           : nullptr;
    }
    std::string Save(const char* name) { return plan_stream::Save(*scene.control, folder.Path() + name); }

    static constexpr int kX = 32;
    static constexpr int kY = 38;
    TempFolder folder;
    EditorScene scene;
    Vector aim;
};

// Where a point lies off a plane's middle plane, vertically.
double AbovePlane(const Roof& plane, const Vector& p) {
    const Vector& n = plane.GetOutline().normal;
    const double d = -n.Dot(plane.GetOutline().GetPrimaryPoints()[0].position);
    return p.y + (n.x * p.x + n.z * p.z + d) / n.y;
}

TEST_F(SlabPropertiesGlTest, TheFloorDialogNamesTheFloorAndMovesItsTop) {
    ASSERT_TRUE(scene.HasOpenGL());
    Floor* floor = RectangularFloorWithDefaults(aim.x - 40, aim.z - 40, aim.x + 40, aim.z + 40, 11.0);
    scene.control->scene.Append(floor);
    scene.DrawFrame();
    ASSERT_NEAR(floor->GetTop(), 11.0, 1e-9);
    const std::vector<std::string> before = plan_stream::Elements(Save("Before.kvp"), {"Floor"});

    const Shown shown = TypeHeight("50");
    // Seen from above: the floor's upper face.
    EXPECT_EQ(shown.title, "Kivora Floor Properties");
    EXPECT_EQ(shown.group, "Floor Properties");
    EXPECT_EQ(shown.heightLabel, "Height Above Ground");
    EXPECT_EQ(std::strtod(shown.height.c_str(), nullptr), 11.0) << shown.height;
    EXPECT_NEAR(floor->GetTop(), 50.0, 1e-9);
    EXPECT_EQ(scene.UndoGroups(), 1);
    const std::vector<std::string> after = plan_stream::Elements(Save("After.kvp"), {"Floor"});

    ASSERT_TRUE(Base().Undo());
    EXPECT_NEAR(floor->GetTop(), 11.0, 1e-9);
    plan_stream::ExpectSame(plan_stream::Elements(Save("Undone.kvp"), {"Floor"}), before);
    ASSERT_TRUE(Base().Redo());
    plan_stream::ExpectSame(plan_stream::Elements(Save("Redone.kvp"), {"Floor"}), after);
}

TEST_F(SlabPropertiesGlTest, TheRoofDialogNamesTheRoofAndMovesTheWholeGroup) {
    ASSERT_TRUE(scene.HasOpenGL());
    RoofGroup* group = AddRoof();
    const double lowest = group->GetPlane(0)->GetBoundingBox().min.y;
    const std::vector<std::string> before = plan_stream::Elements(Save("Before.kvp"), {"RoofGroup"});

    const Shown shown = TypeHeight("30");
    EXPECT_EQ(shown.title, "Kivora Roof Properties");
    EXPECT_EQ(shown.group.rfind("Roof Properties - ", 0), 0u) << shown.group;
    EXPECT_EQ(shown.heightLabel, "Height Above Ground");
    // Every plane went up with the one whose dialog it was.
    EXPECT_LT(lowest, 0.0) << "the eaves hang below the footprint";
    EXPECT_NEAR(group->GetPlane(0)->GetBoundingBox().min.y, 30.0, 1e-6);
    EXPECT_NEAR(group->GetPlane(1)->GetBoundingBox().min.y, 30.0, 1e-6);
    EXPECT_NEAR(group->GetPeakCenter().position.y, 20.0 + 30.0 - lowest, 1e-6);
    const std::vector<std::string> after = plan_stream::Elements(Save("After.kvp"), {"RoofGroup"});

    ASSERT_TRUE(Base().Undo());
    plan_stream::ExpectSame(plan_stream::Elements(Save("Undone.kvp"), {"RoofGroup"}), before);
    ASSERT_TRUE(Base().Redo());
    plan_stream::ExpectSame(plan_stream::Elements(Save("Redone.kvp"), {"RoofGroup"}), after);
}

TEST_F(SlabPropertiesGlTest, AWiderRoofRefitsItsSlopeAndTheDormerStaysOnIt) {
    ASSERT_TRUE(scene.HasOpenGL());
    RoofGroup* group = AddRoof();
    Roof* front = group->GetPlane(0);
    ASSERT_NE(front, nullptr);
    // A dormer in the left part of the front slope, with its walls.
    auto on = [&](double x, double z) {
        Vector p(x, 0, z);
        p.y -= AbovePlane(*front, p);
        return p;
    };
    const Vector corners[4] = {on(aim.x - 30, aim.z + 25), on(aim.x - 12, aim.z + 25),
                               on(aim.x - 12, aim.z + 10), on(aim.x - 30, aim.z + 10)};
    Dormer* dormer = front->AddDormer(corners);
    ASSERT_NE(dormer, nullptr);
    dormer->ToggleOption();
    ASSERT_TRUE(dormer->AreWallsBuilt());
    dormer->SetSelected(false);
    scene.DrawFrame();
    std::vector<double> wallHeights;
    for (int w = 0; w < Dormer::kWalls; ++w)
        if (DormerWall* wall = dormer->GetWall(w))
            for (int i = 0; i < wall->GetOutline().GetPrimaryCount(); ++i)
                wallHeights.push_back(AbovePlane(*front, wall->GetOutline().GetPrimaryPoints()[i].position));
    ASSERT_FALSE(wallHeights.empty());
    const Vector slopeBefore = front->GetOutline().normal;
    const std::vector<std::string> before = plan_stream::Elements(Save("Before.kvp"), {"RoofGroup"});

    // "Set Roof Dimensions...": the width (across the ridge) from 78 to 8 feet.
    RightClickChoose(MenuCommand::kSetDimensions, [](platform::DialogBox& box) {
        box.Type(229, "8");
        box.Type(231, "0");
        box.PressEnter();
    });
    EXPECT_NEAR(group->GetWidth(), 96.0, 1e-6);
    EXPECT_GT(std::fabs(front->GetOutline().normal.y - slopeBefore.y), 1e-3) << "a new slope";
    for (int i = 0; i < dormer->GetOutline().GetPrimaryCount(); ++i)
        EXPECT_NEAR(AbovePlane(*front, dormer->GetOutline().GetPrimaryPoints()[i].position), 0.0, 1e-6);
    size_t k = 0;
    for (int w = 0; w < Dormer::kWalls; ++w)
        if (DormerWall* wall = dormer->GetWall(w)) {
            for (int i = 0; i < wall->GetOutline().GetPrimaryCount(); ++i, ++k)
                EXPECT_NEAR(AbovePlane(*front, wall->GetOutline().GetPrimaryPoints()[i].position),
                            wallHeights[k], 1e-6)
                    << "wall " << w << " node " << i;
        }
    const std::vector<std::string> after = plan_stream::Elements(Save("After.kvp"), {"RoofGroup"});

    ASSERT_TRUE(Base().Undo());
    plan_stream::ExpectSame(plan_stream::Elements(Save("Undone.kvp"), {"RoofGroup"}), before);
    ASSERT_TRUE(Base().Redo());
    plan_stream::ExpectSame(plan_stream::Elements(Save("Redone.kvp"), {"RoofGroup"}), after);
}


// While free planes are drawn, every corner of every roof plane shows as a handle: three
// clicks on a roof's corners make a plane on them.
TEST_F(SlabPropertiesGlTest, WhileDrawingAPlaneEveryRoofCornerIsAHandleToClick) {
    ASSERT_TRUE(scene.HasOpenGL());
    RoofGroup* group = AddRoof();
    scene.control->HandleCommand(421);
    ASSERT_EQ(scene.Mode(), RoofEditor::kMode);
    ASSERT_TRUE(scene.view.viewFlags.GetBoolean(4));
    scene.DrawFrame();
    Roof* front = group->GetPlane(0);
    std::vector<Vector> clicked;
    for (int node : {0, 3, 2}) {
        const Vector corner = front->GetOutline().GetPrimaryPoints()[node].position;
        clicked.push_back(corner);
        const auto at = Pixel(corner);
        scene.Click(at.first, at.second);
        scene.Timer(MouseHandler::kSingleClickTimer);
    }
    std::vector<Roof*> free;
    for (LinkedListObject* node = scene.control->scene.GetHead(); node; node = node->GetNext())
        if (auto* plane = dynamic_cast<Roof*>(node); plane && !plane->GetGroup()) free.push_back(plane);
    ASSERT_EQ(free.size(), 1u);
    ASSERT_EQ(free[0]->GetOutline().GetPrimaryCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(free[0]->GetOutline().GetPrimaryPoints()[i].position.Distance(clicked[i]), 1e-9) << i;
    EXPECT_EQ(scene.UndoGroups(), 1);
    ASSERT_TRUE(Base().Undo());
    for (LinkedListObject* node = scene.control->scene.GetHead(); node; node = node->GetNext())
        if (auto* plane = dynamic_cast<Roof*>(node)) {
            EXPECT_NE(plane->GetGroup(), nullptr);
        }
}


// A selected plane of a group shows its eave corner as a handle and leaves the ridge's
// corners to the group's own handles.
TEST_F(SlabPropertiesGlTest, AGroupedPlaneLeavesItsRidgeCornersToTheGroup) {
    ASSERT_TRUE(scene.HasOpenGL());
    RoofGroup* group = AddRoof();
    Roof* front = group->GetPlane(0);
    // A click on the roof selects the plane under the pointer, and so its group.
    scene.Click(kX, kY);
    scene.DrawFrame();
    Roof* selected = front->IsSelected() ? front : group->GetPlane(1);
    ASSERT_TRUE(selected->IsSelected());
    ASSERT_TRUE(group->IsSelected());
    const OutlinePoint* nodes = selected->GetOutline().GetPrimaryPoints();
    // The eave corner: a handle on the plane's upper face.
    EXPECT_EQ(PickedUnder(Pixel(selected->GetFacePointsA()[0])), &nodes[0]);
    EXPECT_EQ(PickedUnder(Pixel(selected->GetFacePointsB()[0])), &nodes[0]);
    // The ridge's corners have none of the plane's where the slab would put them.
    for (int i : {1, 2}) {
        EXPECT_NE(PickedUnder(Pixel(selected->GetFacePointsA()[i])), &nodes[i]) << i;
        EXPECT_NE(PickedUnder(Pixel(selected->GetFacePointsB()[i])), &nodes[i]) << i;
    }
}

}  // namespace
}  // namespace slab_properties_gl_test
