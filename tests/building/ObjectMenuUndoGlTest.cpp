#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "building/Column.h"
#include "building/Fence.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "control/Defaults.h"
#include "control/dialogs/Dialog.h"
#include "foundation/KeyDataList.h"
#include "interaction/Text.h"
#include "slabs/Floor.h"
#include "slabs/ParametricShape.h"
#include "slabs/SlabMolding.h"
#include "support/EditorScene.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

// Every command of every object's menu, chosen with a right click on the object, is one
// undo step: undo gives back the plan as it was before, redo the plan as the command
// left it.
namespace object_menu_undo_gl_test {
namespace {

// The commands of a menu and its sub-menus that can be chosen, in menu order.
void Commands(const platform::Menu& menu, std::vector<std::pair<uint32_t, std::string>>& out) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const platform::MenuItem& item = menu.GetItem(i);
        if (item.submenu)
            Commands(*item.submenu, out);
        else if (item.IsCommand() && !item.greyed)
            out.emplace_back(item.id, item.text);
    }
}

// The editor scene in perspective with the product's own modes, as the slab property
// tests have it: the camera 100 above the ground and 200 back, looking along -z.
class Walk {
public:
    Walk() : scene(true) {
        SetFactoryDefaults(*scene.control);
        scene.control->floorState.SetDouble(4, 0.0);
        scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
        scene.view.camera.SetVector(0, Vector(0, -100, -200));
        scene.view.camera.SetVector(1, Vector(0, 0, 0));
        scene.view.camera.SetVector(2, Vector(200, 200 / scene.view.aspect, 0));
        scene.DrawFrame();
        aim = scene.view.ScreenToHeightPlane(32, 38, 0.0);
        // Dialogs a command opens are cancelled; message boxes answered with their default.
        Dialog::SetModalRunner([](Dialog&) { return 2; });
    }
    ~Walk() { Dialog::SetModalRunner(nullptr); }

    // A pixel where a pick finds an object of the type bits first, the one nearest the
    // view's middle.
    bool PixelOf(uint64_t mask, int& px, int& py) {
        scene.DrawFrame();
        // Pixels nearest the middle first: the first that picks it is the one.
        std::vector<std::array<int, 3>> pixels;
        for (int y = 1; y < 47; ++y)
            for (int x = 1; x < 63; ++x)
                pixels.push_back({(x - 32) * (x - 32) + (y - 30) * (y - 30), y, x});
        std::sort(pixels.begin(), pixels.end());
        // Children of a slab (holes, coverings, moldings) are picked under their slab.
        for (const auto& [d, y, x] : pixels) {
            const int picked = scene.view.ProcessSelectionBuffer(x, y);
            for (int i = 0; i < picked; ++i) {
                PickableObject* object = scene.view.GetPickedObject(i);
                if (!object || !object->HasType(mask)) continue;
                px = x;
                py = y;
                return true;
            }
        }
        return false;
    }
    // A right click at the pixel; the menu answers `command` (0 dismisses it) and hands
    // over what it offered.
    std::vector<std::pair<uint32_t, std::string>> RightClick(int px, int py, uint32_t command) {
        std::vector<std::pair<uint32_t, std::string>> offered;
        platform::SetMenuChooser([&](const platform::Menu& menu) {
            Commands(menu, offered);
            return command;
        });
        scene.Mouse(platform::WM_RBUTTONDOWN, px, py);
        scene.Mouse(platform::WM_RBUTTONUP, px, py);
        platform::SetMenuChooser(nullptr);
        return offered;
    }
    // The whole plan, ids aside, without the control's global state (the settings of the
    // views, the plan's name, the status text).
    std::vector<std::string> Plan(const std::string& name) {
        std::vector<std::string> plan = plan_streams::WholePlan(
            plan_stream::Save(*scene.control, folder.Path() + name), plan_stream::kIdsAside);
        std::erase_if(plan, [](const std::string& line) { return line.rfind("/globalState/", 0) == 0; });
        return plan;
    }

    // The control as the editor's own code sees it (the component's Undo answers a result
    // code).
    BaseControl& Base() { return *scene.control; }

    TempFolder folder;
    EditorScene scene;
    Vector aim;
};

struct Kind {
    const char* name;
    // The type bits of what a click on it picks.
    uint64_t mask;
    std::function<void(Walk&)> add;
};

// Fences draw their catalogue models only, which a scene without a content server lacks:
// the post, a fence with no models of its own, stands for them.
void AddFence(Walk& w, Fence* fence, const std::vector<Vector>& posts) {
    for (const Vector& p : posts)
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->GetOutline().SetNormal(Vector(0, 1, 0));
    fence->Changed();
    w.scene.control->scene.Append(fence);
}

// A floor 80 by 80 around the aimed point with its top at the height, as the floor editor
// leaves it.
Floor* AddFloor(Walk& w, double top) {
    auto* floor = new Floor(Vector(w.aim.x - 40, 0, w.aim.z - 40), true);
    OutlinePoint* nodes = floor->GetOutline().GetPrimaryPoints();
    const double corners[4][2] = {{-40, -40}, {-40, 40}, {40, 40}, {40, -40}};
    const double middle = top - floor->GetThickness() / 2;
    for (int i = 0; i < 4; ++i)
        nodes[i].position.Set(w.aim.x + corners[i][0], middle, w.aim.z + corners[i][1], 1.0);
    floor->GetOutline().Refresh();
    floor->GetOutline().ComputeNormal();
    floor->AllocateOutlineArrays();
    floor->SetSurfacesTranslucent(false);
    w.scene.control->scene.Append(floor);
    return floor;
}

// A wall along x through the aimed point.
Wall* AddWall(Walk& w) {
    Wall* wall = MakeWall(Vector(w.aim.x - 40, 0, w.aim.z), Vector(w.aim.x + 40, 0, w.aim.z), 40.0, 8.0);
    w.scene.control->scene.Append(wall);
    return wall;
}

// A roof over 80 by 60 around the aimed point, its ridge along x, 20 high, its eaves 9
// out.
RoofGroup* AddRoof(Walk& w) {
    const Vector corners[4] = {Vector(w.aim.x - 40, 0, w.aim.z + 30), Vector(w.aim.x + 40, 0, w.aim.z + 30),
                               Vector(w.aim.x + 40, 0, w.aim.z - 30), Vector(w.aim.x - 40, 0, w.aim.z - 30)};
    auto* group = new RoofGroup(corners, 20.0, 9.0, 9.0, 9.0, false, false, 0.0);
    w.scene.control->scene.Append(group);
    return group;
}

const Kind kKinds[] = {
    {"wall", TypeBit::kWall, [](Walk& w) { AddWall(w); }},
    {"roof", TypeBit::kRoof, [](Walk& w) { AddRoof(w); }},
    // Above the ground floor's level, which its menu can make the ground floor.
    {"floor", TypeBit::kFloor, [](Walk& w) { AddFloor(w, 11.0); }},
    {"hole", TypeBit::kHole,
     [](Walk& w) {
         Floor* floor = AddFloor(w, 0.0);
         const double top = floor->GetTop();
         const Vector hole[4] = {Vector(w.aim.x - 15, top, w.aim.z - 10), Vector(w.aim.x + 15, top, w.aim.z - 10),
                                 Vector(w.aim.x + 15, top, w.aim.z + 10), Vector(w.aim.x - 15, top, w.aim.z + 10)};
         floor->CreateHole(hole, 4);
         floor->SetSelected(false);
     }},
    {"covering", TypeBit::kCovering,
     [](Walk& w) {
         Floor* floor = AddFloor(w, 0.0);
         const double top = floor->GetTop();
         const Vector area[4] = {Vector(w.aim.x - 15, top, w.aim.z - 10), Vector(w.aim.x + 15, top, w.aim.z - 10),
                                 Vector(w.aim.x + 15, top, w.aim.z + 10), Vector(w.aim.x - 15, top, w.aim.z + 10)};
         floor->CreateCovering(area, 4, floor->GetSurface(BaseSlab::kInsideSurface), false);
         floor->SetSelected(false);
     }},
    {"molding", TypeBit::kMolding,
     [](Walk& w) {
         Wall* wall = AddWall(w);
         // Along the face towards the camera, 10 up.
         auto* molding = new SlabMolding(true);
         molding->SetShapeType(ParametricShape::kRect);
         molding->AttachToSlab(wall, wall->GetSurface(BaseSlab::kInsideSurface), nullptr);
         molding->SetEndPoint(BaseMolding::kBegin, Vector(w.aim.x - 30, 10, w.aim.z + 4.0));
         molding->SetEndPoint(BaseMolding::kEnd, Vector(w.aim.x + 30, 10, w.aim.z + 4.0));
         molding->SetSizeX(8.0);
         molding->SetSizeY(8.0);
     }},
    {"post", TypeBit::kColumn,
     [](Walk& w) {
         auto* column = new Column(true);
         column->SetHeight(40.0);
         AddFence(w, column, {Vector(w.aim.x, 0, w.aim.z)});
     }},
    {"stairs", TypeBit::kStairs,
     [](Walk& w) {
         auto* stairs = new Stairs;
         KeyDataList keys;
         Outline corners;
         const Vector at[4] = {Vector(-30, 0, -18), Vector(-30, 0, 18), Vector(30, 0, 18),
                               Vector(30, 0, -18)};
         for (int i = 0; i < 4; ++i) {
             Vector p = at[i];
             p.Add(Vector(w.aim.x, 0, w.aim.z));
             corners.InsertPoint(p, i, false);
         }
         corners.SetNormal(Vector(0, 1, 0));
         corners.Save(keys, "outline");
         Vector(1, 0, 0).WriteChild(keys, "StairDirection");
         keys.AddDouble("stepDepth", 10.0);
         keys.AddDouble("creationDone", 1.0);
         stairs->ReadKeyData(keys);
         w.scene.control->scene.Append(stairs);
     }},
    {"text", TypeBit::kText,
     [](Walk& w) {
         auto* text = new Text(true);
         text->SetText("Hall");
         text->SetPosition(Vector(w.aim.x, 0.5, w.aim.z));
         w.scene.control->scene.Append(text);
     }},
};

class ObjectMenuUndoGlTest : public ::testing::TestWithParam<Kind> {};

TEST_P(ObjectMenuUndoGlTest, EveryCommandOfTheObjectsMenuIsOneUndoStep) {
    const Kind& kind = GetParam();
    // What the object's menu offers.
    std::vector<std::pair<uint32_t, std::string>> commands;
    // Every scene of the kind is laid out alike: the pixel found in the first picks
    // the object in each.
    int px = 0, py = 0;
    {
        Walk w;
        ASSERT_TRUE(w.scene.HasOpenGL());
        kind.add(w);
        ASSERT_TRUE(w.PixelOf(kind.mask, px, py)) << "no pixel picks the " << kind.name;
        commands = w.RightClick(px, py, 0);
    }
    EXPECT_GE(commands.size(), 3u);
    int changing = 0;
    // Each command on the object as it was placed, in a scene of its own.
    for (const auto& [id, text] : commands) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\" (" << id << ")");
        Walk w;
        kind.add(w);
        w.scene.DrawFrame();
        const std::vector<std::string> before = w.Plan("Before.kvp");
        w.RightClick(px, py, id);
        const std::vector<std::string> after = w.Plan("After.kvp");
        if (after == before) continue;
        ++changing;
        ASSERT_TRUE(w.Base().Undo());
        plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
        ASSERT_TRUE(w.Base().Redo());
        plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        w.scene.control->deletedObjects.DeleteAll();
    }
    // Lock and Delete at least change every object's plan.
    EXPECT_GE(changing, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryObjectWithAMenu, ObjectMenuUndoGlTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace object_menu_undo_gl_test
