#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "building/Column.h"
#include "building/DormerWall.h"
#include "building/Fence.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "control/Defaults.h"
#include "control/dialogs/Dialog.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "interaction/ColorCommand.h"
#include "interaction/DragDropHandler.h"
#include "interaction/MaterialCommand.h"
#include "interaction/Text.h"
#include "model/Model.h"
#include "model/Part.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "render/LightSource.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "slabs/ParametricShape.h"
#include "slabs/SlabHole.h"
#include "slabs/SlabMolding.h"
#include "support/BuildingFixtures.h"
#include "support/EditorScene.h"
#include "support/FetchedDrag.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/HostKeys.h"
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
        scene.LookInPerspective();
        aim = scene.view.ScreenToHeightPlane(32, 38, 0.0);
        // Dialogs a command opens are cancelled; message boxes answered with their default.
        Dialog::SetModalRunner([](Dialog&) { return 2; });
    }
    ~Walk() { Dialog::SetModalRunner(nullptr); }

    // A pixel where a pick finds an object of the type bits first, the one nearest the
    // view's middle.
    bool PixelOf(uint64_t mask, int& px, int& py) {
        scene.DrawFrame();
        // Children of a slab (holes, coverings, moldings) are picked under their slab.
        for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 30)) {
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
    // views, the plan's name, the status text) and the types the views hide, which the
    // view's own undo takes back.
    std::vector<std::string> Plan(const std::string& name) {
        std::vector<std::string> plan = plan_streams::WholePlan(
            plan_stream::Save(*scene.control, folder.Path() + name), plan_stream::kIdsAside);
        std::erase_if(plan, [](const std::string& line) {
            return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/int64s", 0) == 0;
        });
        return plan;
    }

    // Waits, with a bound, until the models that fences brought back by undo or redo
    // load on their own threads have loaded or given up: a fence let go meanwhile hands
    // them over only once their load ends.
    bool LoadsDone() {
        auto pending = [](LinkedList& list) {
            for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext())
                if (auto* fence = dynamic_cast<Fence*>(node))
                    for (BaseModel* model : {fence->GetPostModel(), fence->GetBetweenPostModel()})
                        if (model && model->IsPending() && !model->IsLoadOver()) return true;
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pending(scene.control->scene) || pending(scene.control->deletedObjects)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The control as the editor's own code sees it (the component's Undo answers a result
    // code).
    BaseControl& Base() { return *scene.control; }
    // A right click at the pixel, the menu's command whose text begins with `text` chosen;
    // false when the menu offers none.
    bool RightClickText(int px, int py, const std::string& text) {
        std::vector<std::pair<uint32_t, std::string>> offered;
        uint32_t id = 0;
        platform::SetMenuChooser([&](const platform::Menu& menu) {
            Commands(menu, offered);
            for (const auto& [command, label] : offered)
                if (label.rfind(text, 0) == 0) return id = command;
            return 0u;
        });
        scene.Mouse(platform::WM_RBUTTONDOWN, px, py);
        scene.Mouse(platform::WM_RBUTTONUP, px, py);
        platform::SetMenuChooser(nullptr);
        return id != 0;
    }
    // Ctrl and the key, through the host's key road.
    void CtrlKey(int key) {
        PressCtrlKey(*scene.control, key);
        scene.DrawFrame();
    }
    // A pixel where a pick finds the object, the one nearest the view's middle.
    bool PixelOfObject(const PickableObject* object, int& px, int& py) {
        scene.DrawFrame();
        for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 30)) {
            const int picked = scene.view.ProcessSelectionBuffer(x, y);
            for (int i = 0; i < picked; ++i)
                if (scene.view.GetPickedObject(i) == object) {
                    px = x;
                    py = y;
                    return true;
                }
        }
        return false;
    }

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

// A closed box `size` big with its corner at the model's origin, as catalogue geometry
// loaded into `model` from the walk's folder. Both windings of every face: it shows and
// picks from any side.
void LoadBox(Walk& w, BaseModel& model, const std::string& name, const GeometryFile::Triple& size) {
    GeometryFile g;
    g.ClosedBox({0, 0, 0}, size).PartEnd().End();
    const std::string path = w.folder.Path() + name + ".geo";
    ASSERT_TRUE(g.Save(path));
    model.LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
    // An address nothing answers at once: a model that undo brings back looks for its
    // file there and soon gives up.
    ASSERT_TRUE(model.StartDownload(("http://127.0.0.1:1/" + name + ".3c_").c_str(), path.c_str(), true));
}

// A light read back from its own keys, as every light of a plan or the catalogue is:
// its box becomes the light box.
void AsRead(LightSource& light) {
    light.WriteKeyData();
    KeyDataSublist* element = light.TakeWrittenElement();
    ASSERT_NE(element, nullptr);
    light.ReadKeyData(*element->GetChildren());
    delete element;
}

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
    Floor* floor = RectangularFloorWithDefaults(w.aim.x - 40, w.aim.z - 40, w.aim.x + 40,
                                                w.aim.z + 40, top);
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
         w.scene.control->scene.Append(
             StraightStairs(w.aim.x - 30, w.aim.z - 18, w.aim.x + 30, w.aim.z + 18));
     }},
    // A fence of three posts across the aimed point with its own post and rail models.
    {"fence", TypeBit::kFence,
     [](Walk& w) {
         auto* fence = new Fence;
         auto* post = new BaseModel;
         LoadBox(w, *post, "post", {4, 30, 4});
         auto* rail = new BaseModel;
         LoadBox(w, *rail, "rail", {25, 20, 2});
         fence->SetPostModel(post);
         fence->SetBetweenPostModel(rail);
         AddFence(w, fence, {Vector(w.aim.x - 40, 0, w.aim.z), Vector(w.aim.x, 0, w.aim.z),
                             Vector(w.aim.x + 40, 0, w.aim.z)});
     }},
    // A piece of furniture standing on the ground at the aimed point.
    {"model", TypeBit::kCatalogueModel,
     [](Walk& w) {
         auto* model = new Model;
         LoadBox(w, *model, "chair", {20, 30, 20});
         model->SetPosition(Vector(w.aim.x - 10, 0, w.aim.z - 10));
         w.scene.control->scene.Append(model);
     }},
    // A spot light just over the ground at the aimed point, with the sun far off as every
    // scene has it.
    {"light", TypeBit::kLight,
     [](Walk& w) {
         auto* sun = new LightSource;
         LoadBox(w, *sun, "sun", {8, 8, 8});
         AsRead(*sun);
         sun->SetPosition(Vector(w.aim.x, 400, w.aim.z - 400));
         w.scene.control->scene.Append(sun);
         auto* light = new LightSource;
         LoadBox(w, *light, "lamp", {16, 16, 16});
         light->position4[3] = 1.0f;
         AsRead(*light);
         light->SetPosition(Vector(w.aim.x, 10, w.aim.z));
         w.scene.control->scene.Append(light);
     }},
    {"text", TypeBit::kText,
     [](Walk& w) {
         auto* text = new Text(true);
         text->SetText("Hall");
         text->SetPosition(Vector(w.aim.x, 0.5, w.aim.z));
         w.scene.control->scene.Append(text);
     }},
};

// Commands of a kind's menu that change what its plan keeps: each of them must change the
// plan (one whose change the plan lost would pass for a command that changes nothing).
bool MustChangeThePlan(const Kind& kind, uint32_t command) {
    return kind.mask == TypeBit::kLight && command == LightCommand::kToggleShadows;
}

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
        const int mode = w.scene.Mode();
        w.RightClick(px, py, id);
        // A command that asks for a click in the view first (a shaft's bottom) is left
        // with Escape, as a person who changes their mind does.
        if (w.scene.Mode() != mode) {
            // Through the host's key road, which takes Esc.
            PressHostKey(*w.scene.control, platform::VK_ESCAPE);
            ASSERT_EQ(w.scene.Mode(), mode);
        }
        const std::vector<std::string> after = w.Plan("After.kvp");
        if (after == before) {
            EXPECT_FALSE(MustChangeThePlan(kind, id)) << "the plan does not keep the change";
            continue;
        }
        ++changing;
        ASSERT_TRUE(w.Base().Undo());
        {
            SCOPED_TRACE("undone");
            plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
        }
        ASSERT_TRUE(w.Base().Redo());
        {
            SCOPED_TRACE("redone");
            plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        }
        EXPECT_TRUE(w.LoadsDone());
        w.scene.control->deletedObjects.DeleteAll();
    }
    // Lock and Delete at least change every object's plan.
    EXPECT_GE(changing, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryObjectWithAMenu, ObjectMenuUndoGlTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// A right click on a stair's step offers the material commands of that face once: the
// stair's own part of the face stands for every step. Each command acts once: Hide
// Material hides the face's material, 90° CW turns it by a quarter.
TEST(StairMenuGlTest, AStairsFaceOffersItsMaterialCommandsOnceAndEachActsOnce) {
    const auto stairs = std::find_if(std::begin(kKinds), std::end(kKinds),
                                     [](const Kind& k) { return std::string(k.name) == "stairs"; });
    ASSERT_NE(stairs, std::end(kKinds));
    Walk w;
    ASSERT_TRUE(w.scene.HasOpenGL());
    stairs->add(w);
    int px = 0, py = 0;
    ASSERT_TRUE(w.PixelOf(TypeBit::kStairs, px, py));
    // The face under the click: the deepest part of the stair the pick names.
    Material* face = nullptr;
    const int picked = w.scene.view.ProcessSelectionBuffer(px, py);
    for (int i = 0; i < picked; ++i)
        if (auto* part = dynamic_cast<StairPart*>(w.scene.view.GetPickedObject(i))) face = part->material;
    ASSERT_NE(face, nullptr) << "the click picks no face of a step";

    const auto offered = w.RightClick(px, py, 0);
    for (const char* text : {"Move Material", "Scale Material", "Hide Material", "Hide Color"})
        EXPECT_EQ(std::count_if(offered.begin(), offered.end(),
                                [&](const auto& item) { return item.second == text; }),
                  1)
            << text;
    w.RightClick(px, py, PartCommand::kHideMaterial);
    EXPECT_EQ(face->showTexture, 0);
    const double turned = face->textureRotation;
    w.RightClick(px, py, PartCommand::kRotateMaterial90Clockwise);
    EXPECT_NEAR(std::fabs(face->textureRotation - turned), 90.0, 1e-9);
}

// Drops on a surface of each object: a picture and a catalogue material bring keys its
// material lacked (a texture, a bump map, lock codes), a plainer material takes some of
// them away again, a colour changes some channels of its colour and keeps others. Each drop
// is one undo step whose undo gives back the plan as it was before and whose redo the
// plan as the drop left it.
class SurfaceDropUndoGlTest : public ::testing::TestWithParam<Kind> {};

// Waits on its way, with a bound, until the downloads that the drops started (of textures
// at an address where nothing answers) have given up: the scene goes only after them.
struct DownloadsGiveUp {
    ~DownloadsGiveUp() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (DownloadableObject::RunningDownloads() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_EQ(DownloadableObject::RunningDownloads(), 0);
    }
};

// The lines of the plan that hold `text`.
long Lines(const std::vector<std::string>& plan, const std::string& text) {
    return std::count_if(plan.begin(), plan.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_P(SurfaceDropUndoGlTest, EachDropIsUndoneAndRedoneWithTheKeysItBringsOrTakes) {
    const Kind& kind = GetParam();
    Walk w;
    const DownloadsGiveUp downloads;
    ASSERT_TRUE(w.scene.HasOpenGL());
    kind.add(w);
    // A pixel where a pick finds the object and, innermost, a surface with a material;
    // nothing is selected (a selected object offers its handles there), as after a click
    // into empty space.
    w.Base().SelectAll(false);
    w.scene.DrawFrame();
    platform::ScreenPoint at{-1, -1};
    for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 30)) {
        const int picked = w.scene.view.ProcessSelectionBuffer(x, y);
        bool kindFound = false;
        for (int i = 0; i < picked; ++i)
            if (PickableObject* object = w.scene.view.GetPickedObject(i))
                kindFound = kindFound || object->HasType(kind.mask);
        auto* part = picked > 0 ? dynamic_cast<Part*>(w.scene.view.GetPickedObject(picked - 1)) : nullptr;
        if (!kindFound || !part || !part->HasType(TypeBit::kModelPart) || !part->material) continue;
        int sx = x, sy = y;
        w.scene.view.ClientToScreen(sx, sy);
        at = {sx, sy};
        break;
    }
    ASSERT_GE(at.x, 0) << "no pixel picks a surface of the " << kind.name;
    // A picture from a page, through the view's drop target.
    auto fromPage = [&](const std::string& html) {
        auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        data->SetHtml(html, "http://127.0.0.1:1/shop/page.htm");
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        DragDropHandler& target = *w.scene.view.dropTarget;
        target.DragEnter(data.Get(), platform::MK_LBUTTON, at, &effect);
        WaitForDragFetch(target);
        target.Drop(data.Get(), platform::MK_LBUTTON, at, &effect);
        WaitForDragFetch(target);
        platform::SetKeyState(platform::VK_LBUTTON, false);
    };
    // A command as the drop target drops it: in an undo group of its own. (A catalogue
    // material comes from its download, a colour of the page with the paint material of
    // the settings.)
    auto dropped = [&](BaseCommandHandler& command) {
        w.Base().BeginUndoGroup();
        command.Drop(0, at, nullptr);
        w.Base().EndUndoGroup();
    };
    auto material = [&](bool rich) {
        auto* keys = new KeyDataList;
        keys->AddString("TextureURL", rich ? "http://127.0.0.1:1/textures/marble.png"
                                           : "http://127.0.0.1:1/textures/granite.png");
        if (rich) {
            keys->AddString("BumpMapURL", "http://127.0.0.1:1/textures/marble_bump.png");
            KeyDataList* colour = keys->AddSublist("Color");
            for (const char* channel : {"Red", "Green", "Blue"}) colour->AddDouble(channel, 0.5);
            keys->AddSublist("LockCodes")->AddString("code", "vendor");
            keys->AddSublist("ObjectInformation")->AddString("Name", "Marble");
        }
        MaterialCommand command(keys, "127.0.0.1:1");
        dropped(command);
    };
    struct Drop {
        const char* what;
        std::function<void()> apply;
        // Lines of the plan that the drop brings (more after it) or takes (fewer).
        const char* key;
        bool brings;
    };
    const Drop drops[] = {
        {"picture", [&] { fromPage("<img src=\"OAK.png\">"); },
         "TextureURL=http://127.0.0.1:1/shop/oak.png", true},
        {"material with a bump map and lock codes", [&] { material(true); }, "/BumpMapURL=", true},
        {"plain material", [&] { material(false); }, "/BumpMapURL=", false},
        {"colour",
         [&] {
             ColorCommand command("color;0.5;0.2;0.9");
             dropped(command);
         },
         nullptr, true},
    };
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.what);
        // Undo and redo leave the object selected.
        w.Base().SelectAll(false);
        const std::vector<std::string> before = w.Plan("Before.kvp");
        drop.apply();
        const std::vector<std::string> after = w.Plan("After.kvp");
        ASSERT_NE(after, before) << "the drop changed nothing";
        if (drop.key) {
            const long was = Lines(before, drop.key), is = Lines(after, drop.key);
            EXPECT_TRUE(drop.brings ? is > was : is < was) << was << " lines of " << drop.key
                                                            << " before, " << is << " after";
        }
        ASSERT_TRUE(w.Base().Undo());
        {
            SCOPED_TRACE("undone");
            plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
        }
        ASSERT_TRUE(w.Base().Redo());
        {
            SCOPED_TRACE("redone");
            plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        }
    }
}

// The objects whose surfaces take materials of their own (a hole shows the floor's, the
// boxes of the light, the fence and the model have no material; a picture dropped on a
// light is its projected picture, which its own test follows).
std::vector<Kind> SurfacedKinds() {
    std::vector<Kind> kinds;
    for (const Kind& kind : kKinds)
        if (kind.mask != TypeBit::kLight && kind.mask != TypeBit::kFence &&
            kind.mask != TypeBit::kCatalogueModel && kind.mask != TypeBit::kHole)
            kinds.push_back(kind);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(EverySurfacedObject, SurfaceDropUndoGlTest, ::testing::ValuesIn(SurfacedKinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// A hole in a wall whose door and window are shown, hidden and shown in place of each other
// from its menu, one command after another: each undo gives back the plan before its
// command (a window shown over a hidden door gives the door back, hidden), each redo the
// plan after it.
TEST(WallHoleMenuUndoGlTest, DoorsAndWindowsShownInPlaceOfEachOtherAreUndoneStepByStep) {
    const std::vector<std::vector<std::string>> sequences = {
        {"Show Door", "Hide Door", "Show Window", "Hide Window", "Show Door"},
        {"Show Window", "Hide Window", "Show Door", "Hide Door", "Show Window"},
    };
    for (const std::vector<std::string>& commands : sequences) {
        SCOPED_TRACE(commands.front());
        Walk w;
        ASSERT_TRUE(w.scene.HasOpenGL());
        Wall* wall = AddWall(w);
        const Vector corners[4] = {
            Vector(w.aim.x - 10, 6, w.aim.z), Vector(w.aim.x + 10, 6, w.aim.z),
            Vector(w.aim.x + 10, 30, w.aim.z), Vector(w.aim.x - 10, 30, w.aim.z)};
        ASSERT_NE(wall->CreateHole(corners, 4), nullptr);
        w.Base().SelectAll(false);
        int px = 0, py = 0;
        ASSERT_TRUE(w.PixelOf(TypeBit::kHole, px, py));
        std::vector<std::vector<std::string>> plans{w.Plan("0.kvp")};
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            ASSERT_TRUE(w.RightClickText(px, py, command)) << "not offered";
            plans.push_back(w.Plan("Step.kvp"));
            ASSERT_NE(plans.back(), plans[plans.size() - 2]) << "the command changed nothing";
        }
        for (size_t step = commands.size(); step-- > 0;) {
            SCOPED_TRACE("Ctrl+Z of " + commands[step]);
            w.CtrlKey('Z');
            plan_stream::ExpectSame(w.Plan("Undone.kvp"), plans[step]);
        }
        for (size_t step = 1; step <= commands.size(); ++step) {
            SCOPED_TRACE("Ctrl+Y of " + commands[step - 1]);
            w.CtrlKey('Y');
            plan_stream::ExpectSame(w.Plan("Redone.kvp"), plans[step]);
        }
    }
}

// A child of a wall copied with Ctrl+D (the copy stays, the child moves aside) and then
// deleted from the wall's menu: undo puts it back where it stood among the wall's children,
// before its copy, so that the plan is the one before the delete; redo takes it again.
TEST(WallChildDeleteUndoGlTest, AChildDeletedAfterItsCopyComesBackInItsPlace) {
    struct Child {
        const char* what;
        std::function<RenderableObject*(Wall&, const Vector&)> add;
    };
    const Child children[] = {
        {"window set into the wall",
         [](Wall& wall, const Vector& aim) -> RenderableObject* {
             return SetIntoSlab(&wall, Vector(aim.x - 20, 12, aim.z), 12, 16,
                                InSlabObject::kWindow);
         }},
        {"hole in the wall",
         [](Wall& wall, const Vector& aim) -> RenderableObject* {
             const Vector corners[4] = {
                 Vector(aim.x - 26, 10, aim.z), Vector(aim.x - 14, 10, aim.z),
                 Vector(aim.x - 14, 26, aim.z), Vector(aim.x - 26, 26, aim.z)};
             return wall.CreateHole(corners, 4);
         }},
    };
    for (const Child& c : children) {
        SCOPED_TRACE(c.what);
        Walk w;
        ASSERT_TRUE(w.scene.HasOpenGL());
        Wall* wall = AddWall(w);
        RenderableObject* child = c.add(*wall, w.aim);
        ASSERT_NE(child, nullptr);
        w.Base().SelectAll(false);
        int px = 0, py = 0;
        ASSERT_TRUE(w.PixelOfObject(child, px, py)) << "no pixel picks the child";
        w.scene.Click(px, py);
        ASSERT_TRUE(child->IsSelected());
        w.CtrlKey('D');
        ASSERT_TRUE(child->IsSelected()) << "the child moved aside stays selected";
        ASSERT_EQ(wall->FirstSelectedChild(), child);
        const std::vector<std::string> before = w.Plan("Before.kvp");
        ASSERT_TRUE(w.PixelOfObject(child, px, py)) << "no pixel picks the child moved aside";
        ASSERT_TRUE(w.RightClickText(px, py, "Delete"));
        const std::vector<std::string> after = w.Plan("After.kvp");
        ASSERT_LT(after.size(), before.size()) << "the child was not deleted";
        w.CtrlKey('Z');
        plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
        w.CtrlKey('Y');
        plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        w.scene.control->deletedObjects.DeleteAll();
    }
}

// The point of the plane's face over (x, z).
Vector OnPlane(const Roof& plane, double x, double z) {
    const Outline& o = plane.GetOutline();
    const Vector& p = o.GetPrimaryPoints()[0].position;
    const Vector& n = o.normal;
    return Vector(x, p.y - (n.x * (x - p.x) + n.z * (z - p.z)) / n.y, z);
}

// The dormers in the scene's roofs, and the dormer walls in the scene.
int Dormers(BaseControl& control) {
    int count = 0;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* roof = dynamic_cast<Roof*>(node))
            for (LinkedListObject* h = roof->GetHoleList().GetHead(); h; h = h->GetNext())
                count += dynamic_cast<Dormer*>(h) ? 1 : 0;
    return count;
}
int DormerWalls(BaseControl& control) {
    int count = 0;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        count += dynamic_cast<DormerWall*>(node) ? 1 : 0;
    return count;
}

// "Delete" from the menu of a roof plane that carries a dormer: with the dormer selected it
// takes the dormer, with one of the dormer's walls selected that wall, and otherwise the
// plane with its dormer and the dormer's walls; whichever it takes, it is one undo step,
// whose undo gives back the plan whole and whose redo takes again what the delete took.
TEST(RoofDeleteUndoGlTest, DeleteTakesTheSelectedDormerOrWallElseThePlaneInOneUndoStep) {
    struct Case {
        const char* what;
        // The dormer's walls are built (it left its outline mode) before the clicks.
        bool walls;
        // Picked by the left click that selects before the menu (none: nothing clicked).
        uint64_t clicked;
        // What is left: dormers, dormer walls, planes of the roof.
        int dormers, dormerWalls, planes;
    };
    const Case cases[] = {
        {"the dormer just drawn, selected", false, 0, 0, 0, 2},
        {"a wall of the dormer clicked", true, TypeBit::kDormerWall, 1, 2, 2},
        {"the plane clicked", true, TypeBit::kRoof, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk w;
        ASSERT_TRUE(w.scene.HasOpenGL());
        RoofGroup* group = AddRoof(w);
        Roof* plane = group->GetPlane(0);
        ASSERT_NE(plane, nullptr);
        // On the front slope, its low edge along the eave.
        const Vector corners[4] = {OnPlane(*plane, w.aim.x - 12, w.aim.z + 24),
                                   OnPlane(*plane, w.aim.x + 12, w.aim.z + 24),
                                   OnPlane(*plane, w.aim.x + 12, w.aim.z + 10),
                                   OnPlane(*plane, w.aim.x - 12, w.aim.z + 10)};
        Dormer* dormer = plane->AddDormer(corners);
        ASSERT_NE(dormer, nullptr);
        ASSERT_TRUE(dormer->IsSelected());
        if (c.walls) w.Base().SelectAll(false);
        ASSERT_EQ(DormerWalls(w.Base()), c.walls ? 3 : 0);
        // Pixels where the plane is picked first and nothing of the dormer at all, and
        // where the first pick is of the kind clicked.
        w.scene.DrawFrame();
        int px = -1, py = -1, cx = -1, cy = -1;
        for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 34)) {
            const int picked = w.scene.view.ProcessSelectionBuffer(x, y);
            if (picked < 1) continue;
            PickableObject* first = w.scene.view.GetPickedObject(0);
            bool dormerPicked = false;
            for (int i = 0; i < picked; ++i) {
                PickableObject* o = w.scene.view.GetPickedObject(i);
                dormerPicked = dormerPicked || o == dormer || dynamic_cast<DormerWall*>(o);
            }
            if (px < 0 && first == plane && !dormerPicked) px = x, py = y;
            if (cx < 0 && c.clicked && first->HasType(c.clicked) &&
                (c.clicked != TypeBit::kRoof || (first == plane && !dormerPicked)))
                cx = x, cy = y;
        }
        ASSERT_GE(px, 0) << "no pixel picks the plane beside its dormer";
        if (c.clicked) {
            ASSERT_GE(cx, 0) << "no pixel to click";
            w.scene.Click(cx, cy);
            w.scene.DrawFrame();
            // The click selected what it was on.
            PickableObject* selected = nullptr;
            if (c.clicked == TypeBit::kRoof) {
                selected = plane;
                EXPECT_FALSE(dormer->IsSelected());
            } else {
                for (int i = 0; i < Dormer::kWalls; ++i)
                    if (DormerWall* wall = dormer->GetWall(i); wall && wall->IsSelected())
                        selected = wall;
            }
            ASSERT_NE(selected, nullptr) << "the click selected nothing of the kind";
        }
        ASSERT_TRUE(plane->IsSelected());
        const int groups = w.scene.UndoGroups();
        const std::vector<std::string> before = w.Plan("Before.kvp");
        ASSERT_TRUE(w.RightClickText(px, py, "Delete"));
        const std::vector<std::string> after = w.Plan("After.kvp");
        EXPECT_EQ(Dormers(w.Base()), c.dormers);
        EXPECT_EQ(DormerWalls(w.Base()), c.dormerWalls);
        EXPECT_EQ(group->CountPlanes(), c.planes);
        EXPECT_EQ(w.scene.UndoGroups(), groups + 1);
        w.CtrlKey('Z');
        {
            SCOPED_TRACE("undone");
            plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
            EXPECT_EQ(DormerWalls(w.Base()), c.walls ? 3 : 0);
        }
        w.CtrlKey('Y');
        {
            SCOPED_TRACE("redone");
            plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        }
        w.scene.control->deletedObjects.DeleteAll();
    }
}

}  // namespace
}  // namespace object_menu_undo_gl_test
