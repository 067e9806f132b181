#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "building/Column.h"
#include "building/Fence.h"
#include "building/Stairs.h"
#include "control/LengthFormat.h"
#include "control/dialogs/Dialog.h"
#include "control/dialogs/StairsPropertyDialog.h"
#include "interaction/ColumnEditor.h"
#include "interaction/FenceEditor.h"
#include "interaction/StairEditor.h"
#include "interaction/TapeMeasure.h"
#include "support/EditorScene.h"
#include "support/HostKeys.h"
#include "support/PlanStreamCompare.h"
#include "support/PlanStreams.h"
#include "support/TempFolder.h"

namespace {

using platform::VK_CONTROL;
using platform::VK_RIGHT;
using platform::VK_SHIFT;

// The editor scene seen from straight above, the eye 400 over the ground plane y = 0, a
// pixel `inches` across.
class TopDownScene : public EditorScene {
public:
    explicit TopDownScene(double inches = 1.0) {
        // A storey as high as a wall, so that the blueprint view shows what stands on it.
        control->wallState.SetDouble(5, 108.0);
        view.camera.SetVector(0, Vector(0, -400, 0));
        view.camera.SetVector(1, Vector(90, -90, 0));
        view.camera.SetVector(2, Vector(32 * inches, 24 * inches, 0));
        DrawFrame();
        origin = view.ScreenToHeightPlane(32, 24, 0.0);
        const Vector right = view.ScreenToHeightPlane(42, 24, 0.0);
        const Vector down = view.ScreenToHeightPlane(32, 34, 0.0);
        ux = Vector((right.x - origin.x) / 10, 0, (right.z - origin.z) / 10);
        uy = Vector((down.x - origin.x) / 10, 0, (down.z - origin.z) / 10);
    }
    // The window pixel over ground point (x, z).
    std::pair<int, int> Pixel(double x, double z) const {
        const double det = ux.x * uy.z - ux.z * uy.x;
        const double dx = x - origin.x, dz = z - origin.z;
        const double a = (dx * uy.z - dz * uy.x) / det;
        const double b = (ux.x * dz - ux.z * dx) / det;
        return {static_cast<int>(std::lround(32 + a)), static_cast<int>(std::lround(24 + b))};
    }
    template <class T>
    std::vector<T*> All() {
        std::vector<T*> out;
        for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext())
            if (auto* object = dynamic_cast<T*>(node)) out.push_back(object);
        return out;
    }
    // A double click as the display delivers it: a click, then the second press, the
    // double click and its release.
    void DoubleClick(std::pair<int, int> at) {
        Click(at.first, at.second);
        platform::SetKeyState(platform::VK_LBUTTON, true);
        Mouse(platform::WM_LBUTTONDOWN, at.first, at.second);
        Mouse(platform::WM_LBUTTONDBLCLK, at.first, at.second);
        platform::SetKeyState(platform::VK_LBUTTON, false);
        Mouse(platform::WM_LBUTTONUP, at.first, at.second);
    }
    // Properties from the menu of what lies under `at`, the dialog played by `play`.
    void Properties(std::pair<int, int> at, const std::function<void(platform::DialogBox&)>& play) {
        platform::SetMenuChooser(
            [](const platform::Menu&) { return MouseHandler::kPropertiesCommand; });
        Dialog::SetModalRunner([&](Dialog& d) {
            play(*d.Window());
            return 0;
        });
        Mouse(platform::WM_RBUTTONDOWN, at.first, at.second);
        Mouse(platform::WM_RBUTTONUP, at.first, at.second);
        platform::SetMenuChooser(nullptr);
        Dialog::SetModalRunner(nullptr);
    }

    Vector origin, ux, uy;
};

class StairEditorGlTest : public ::testing::Test {
protected:
    TopDownScene scene;
};

double BoxHeight(const Stairs& s) {
    return s.GetBoundingBox().max.y - s.GetBoundingBox().min.y;
}

// Build > Draw Stairs and one stroke: the stair, selected, shows its flat outline, its
// steps already counted (its box is as high as they come to, and its Properties take a
// height); a double click completes it, as an undo step of its own. A corner dragged
// shows the outline again, and letting go of the stair completes it.
TEST_F(StairEditorGlTest, ADrawnStairShowsItsOutlineUntilADoubleClickOrItsDeselectionCompletesIt) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_GT(std::fabs(scene.ux.x) + std::fabs(scene.ux.z), 0.5) << "the view sees the ground";
    scene.control->HandleCommand(441);
    auto* editor = dynamic_cast<StairEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsEditLocked());

    // From (-24, 0) towards (24, 3): the direction snaps onto the x axis.
    scene.Drag({scene.Pixel(-24, 0), scene.Pixel(-8, 1), scene.Pixel(24, 3)});
    auto stairs = scene.All<Stairs>();
    ASSERT_EQ(stairs.size(), 1u);
    Stairs* s = stairs[0];
    EXPECT_FALSE(editor->IsEditLocked()) << "the release ends the drawing";
    EXPECT_NEAR(std::fabs(s->GetDirection().x), 1.0, 1e-9);
    const OutlinePoint* c = s->GetOutline().GetPrimaryPoints();
    EXPECT_NEAR(std::fabs(c[0].position.z - c[1].position.z), 36.0, 1e-6);
    const double run = std::fabs(c[2].position.x - c[1].position.x);
    EXPECT_NEAR(run, std::hypot(48.0, 3.0), 1.5);
    EXPECT_TRUE(s->IsSelected());
    EXPECT_FALSE(s->IsCreationDone()) << "the stair just drawn shows its steps, not its outline";
    EXPECT_EQ(s->GetStepCount(), static_cast<int>(std::floor(run / 12.0)));
    EXPECT_NEAR(BoxHeight(*s), run * 0.5 + 0.5, 1e-6);
    EXPECT_EQ(scene.UndoGroups(), 1);
    const std::string drawn = plan_streams::Keys(*s);

    // Its Properties take 30 as its height; it keeps showing its outline.
    scene.Properties(scene.Pixel(0, 0), [](platform::DialogBox& box) {
        box.Type(StairsPropertyDialog::kStairHeight, "30");
        box.PressEnter();
    });
    EXPECT_NEAR(BoxHeight(*s), 30.0, 1e-6);
    EXPECT_FALSE(s->IsCreationDone());
    EXPECT_EQ(scene.UndoGroups(), 2);
    const std::string typed = plan_streams::Keys(*s);

    // A double click on it completes it, as one undo step. Undone, the outline again;
    // undone once more, the height it was drawn with, still an outline (undo letting go
    // of the stair does not complete it); redone twice, the steps of height 30.
    scene.DoubleClick(scene.Pixel(0, 0));
    EXPECT_TRUE(s->IsCreationDone());
    EXPECT_TRUE(s->IsSelected());
    EXPECT_EQ(scene.UndoGroups(), 3);
    const std::string complete = plan_streams::Keys(*s);
    BaseControl& control = *scene.control;
    ASSERT_TRUE(control.Undo());
    EXPECT_FALSE(s->IsCreationDone());
    EXPECT_EQ(plan_streams::Keys(*s), typed);
    ASSERT_TRUE(control.Undo());
    EXPECT_EQ(plan_streams::Keys(*s), drawn);
    ASSERT_TRUE(control.Redo());
    EXPECT_EQ(plan_streams::Keys(*s), typed);
    ASSERT_TRUE(control.Redo());
    EXPECT_EQ(plan_streams::Keys(*s), complete);

    // Its bottom side dragged 12 up the stair (the first 6 pixels are the drag's
    // threshold): the outline shows again, its steps counted anew at the release; a click
    // on the ground lets go of it and completes it.
    ASSERT_TRUE(s->IsSelected()) << "redo selects what it brings back";
    const double depth = s->GetStepDepth();
    const Vector side = s->GetOutline().GetPrimaryPoints()[0].position.Midpoint(
        s->GetOutline().GetPrimaryPoints()[1].position);
    scene.Drag({scene.Pixel(side.x, side.z), scene.Pixel(side.x + 6, side.z),
                scene.Pixel(side.x + 12, side.z), scene.Pixel(side.x + 18, side.z)});
    EXPECT_FALSE(s->IsCreationDone()) << "a reshaped stair shows its outline";
    EXPECT_EQ(scene.UndoGroups(), 4);
    const double shorter = s->GetEnd().Distance(s->GetStart());
    EXPECT_NEAR(shorter, run - 12.0, 1.5);
    EXPECT_EQ(s->GetStepCount(), static_cast<int>(std::floor(shorter / depth)));
    EXPECT_NEAR(BoxHeight(*s), s->GetStepCount() * s->GetStepHeight() + 0.5, 1e-9);
    scene.Click(scene.Pixel(-28, 20).first, scene.Pixel(-28, 20).second);
    EXPECT_FALSE(s->IsSelected());
    EXPECT_TRUE(s->IsCreationDone());
}

// A stair drawn, completed with a double click and given a height of 96 in its
// Properties: its element in the saved plan stays the same through two undos and two
// redos, and through two saves and reopenings, with the steps the height came to.
TEST(StairKeysGlTest, AStairGivenAHeightOf96KeepsItsKeysThroughUndoRedoSaveAndReopen) {
    TopDownScene scene(3.0);
    ASSERT_TRUE(scene.HasOpenGL());
    TempFolder folder;
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kStairs));
    // 117.3 along x from (-60, 5): 9 steps of 13.03, 6.52 high.
    scene.Drag({scene.Pixel(-60, 5), scene.Pixel(-30, 5), scene.Pixel(57.3, 5)});
    auto stairs = scene.All<Stairs>();
    ASSERT_EQ(stairs.size(), 1u);
    scene.DoubleClick(scene.Pixel(0, 5));
    ASSERT_TRUE(stairs[0]->IsCreationDone());
    const int drawn = stairs[0]->GetStepCount();
    ASSERT_GE(drawn, 8);

    scene.Properties(scene.Pixel(0, 5), [](platform::DialogBox& box) {
        box.Type(StairsPropertyDialog::kStairHeight, "96");
        box.PressEnter();
    });
    Stairs* s = stairs[0];
    EXPECT_NEAR(BoxHeight(*s), 96.0, 1e-6);
    // Risers within 4 to 10 high: the depth took the rest.
    EXPECT_GE(s->GetStepCount(), 10);
    EXPECT_LE(s->GetStepHeight(), 10.0);
    EXPECT_NEAR(s->GetStepDepth() * s->GetStepCount(), s->GetEnd().Distance(s->GetStart()), 1e-6);
    const int steps = s->GetStepCount();

    auto saved = [&](const char* name) {
        return plan_stream::Save(*scene.control, folder.Path() + name);
    };
    const std::vector<std::string> expected = plan_stream::Elements(saved("Ok.kvp"), {"Stairs"});
    ASSERT_FALSE(expected.empty());
    BaseControl& control = *scene.control;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(control.Undo());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(control.Redo());
    std::string file = saved("Redone.kvp");
    {
        SCOPED_TRACE("undone and redone");
        plan_stream::ExpectSame(plan_stream::Elements(file, {"Stairs"}), expected);
    }
    for (const char* name : {"First.kvp", "Second.kvp"}) {
        SCOPED_TRACE(name);
        control.scene.DeleteAll();
        control.LoadPlanFile(file.c_str(), false);
        stairs = scene.All<Stairs>();
        ASSERT_EQ(stairs.size(), 1u);
        EXPECT_EQ(stairs[0]->GetStepCount(), steps);
        file = saved(name);
        plan_stream::ExpectSame(plan_stream::Elements(file, {"Stairs"}), expected);
    }
}

// What the plan holds (the whole plan as saved, ids and the control's records of the
// save aside) and what its stairs show: the heights of the treads of each complete stair,
// none for a stair that shows its flat outline.
struct PlanAndTreads {
    std::vector<std::string> plan;
    std::vector<double> treads;
};

PlanAndTreads Seen(TopDownScene& scene, const TempFolder& folder) {
    PlanAndTreads seen;
    seen.plan = plan_streams::WholePlan(
        plan_stream::Save(*scene.control, folder.Path() + "/seen.kvp"), plan_stream::kIdsAside);
    std::erase_if(seen.plan, [](const std::string& line) {
        for (const char* record :
             {"/globalState/strings0=", "/globalState/strings2=", "/globalState/booleans0="})
            if (line.rfind(record, 0) == 0) return true;
        return false;
    });
    for (Stairs* s : scene.All<Stairs>()) {
        if (!s->IsCreationDone()) continue;
        for (LinkedListObject* node = s->GetSteps().GetHead(); node; node = node->GetNext())
            if (const auto* step = static_cast<const Step*>(node); step->HasTread())
                seen.treads.push_back(step->GetTreadOutline().GetPrimaryPoints()[0].position.y);
    }
    return seen;
}

void ExpectSeen(const PlanAndTreads& now, const PlanAndTreads& then) {
    plan_stream::ExpectSame(now.plan, then.plan);
    ASSERT_EQ(now.treads.size(), then.treads.size()) << "treads shown";
    for (size_t i = 0; i < now.treads.size(); ++i) EXPECT_NEAR(now.treads[i], then.treads[i], 1e-6);
}

// A stair drawn, let go of by a click beside it (which completes it) and given a height
// of 96 in its Properties, on the ground floor and a storey up: three edits, which Ctrl+Z
// takes back one at a time and Ctrl+Y makes again, the plan and the treads shown at each
// step as they were after that edit.
TEST(StairUndoGlTest, DrawingLettingGoAndAHeightAreUndoneAndRedoneStepForStep) {
    for (const bool upstairs : {false, true}) {
        SCOPED_TRACE(upstairs ? "a storey up" : "on the ground floor");
        TopDownScene scene(3.0);
        ASSERT_TRUE(scene.HasOpenGL());
        TempFolder folder;
        CDuzazododiza& control = *scene.control;
        // The ground floor's level as a new plan has it; Page Up goes a storey up.
        control.floorState.SetDouble(4, 1.0);
        if (upstairs) PressHostKey(control, platform::VK_PRIOR);
        std::vector<PlanAndTreads> after{Seen(scene, folder)};

        control.HandleCommand(441);
        scene.Drag({scene.Pixel(-60, 5), scene.Pixel(-30, 5), scene.Pixel(57.3, 5)});
        const auto stairs = scene.All<Stairs>();
        ASSERT_EQ(stairs.size(), 1u);
        EXPECT_EQ(stairs[0]->GetBoundingBox().min.y > 100.0, upstairs) << "the storey drawn on";
        after.push_back(Seen(scene, folder));
        EXPECT_TRUE(after.back().treads.empty()) << "the stair just drawn shows its outline";

        scene.Click(scene.Pixel(-60, 60).first, scene.Pixel(-60, 60).second);
        ASSERT_TRUE(stairs[0]->IsCreationDone());
        after.push_back(Seen(scene, folder));

        scene.Properties(scene.Pixel(0, 5), [](platform::DialogBox& box) {
            box.Type(StairsPropertyDialog::kStairHeight, "96");
            box.PressEnter();
        });
        ASSERT_NEAR(BoxHeight(*stairs[0]), 96.0, 1e-6);
        after.push_back(Seen(scene, folder));
        ASSERT_GE(after.back().treads.size(), 9u);

        for (size_t i = after.size() - 1; i-- > 0;) {
            SCOPED_TRACE("Ctrl+Z back to edit " + std::to_string(i));
            PressCtrlKey(control, 'Z');
            ExpectSeen(Seen(scene, folder), after[i]);
        }
        for (size_t i = 1; i < after.size(); ++i) {
            SCOPED_TRACE("Ctrl+Y to edit " + std::to_string(i));
            PressCtrlKey(control, 'Y');
            ExpectSeen(Seen(scene, folder), after[i]);
        }
    }
}

// A busy program gets a quick drag's motions merged into one: the move that starts the
// stair or the fence is the only one before the release, and what is drawn still reaches
// the release.
TEST_F(StairEditorGlTest, AQuickDragWithItsMovesMergedDrawsTheWholeStairOrFence) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kStairs));
    scene.Drag({scene.Pixel(-20, 0), scene.Pixel(10, 4)});
    const auto stairs = scene.All<Stairs>();
    ASSERT_EQ(stairs.size(), 1u);
    const OutlinePoint* c = stairs[0]->GetOutline().GetPrimaryPoints();
    EXPECT_NEAR(std::fabs(c[2].position.x - c[1].position.x), std::hypot(30.0, 4.0), 1.5);
    EXPECT_EQ(scene.UndoGroups(), 1);

    // The fence's press lets go of the stair, which completes it: a step of its own.
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kFence));
    scene.Drag({scene.Pixel(-20, 20), scene.Pixel(4, 20)});
    const auto fences = scene.All<Fence>();
    ASSERT_EQ(fences.size(), 1u) << "the fence was dropped as too short";
    const OutlinePoint* p = fences[0]->GetOutline().GetPrimaryPoints();
    EXPECT_NEAR(p[0].position.Distance(p[1].position), 24.0, 1.5);
    EXPECT_EQ(scene.UndoGroups(), 3);
}

TEST_F(StairEditorGlTest, ANudgeClosesItsStepWhenCtrlGoesUpFirst) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kStairs));
    auto* stairs = new Stairs(Vector(0, 0, 0));
    KeyDataList keys;
    Outline corners;
    for (const Vector& p : {Vector(0, 0, -18), Vector(0, 0, 18), Vector(24, 0, 18),
                            Vector(24, 0, -18)})
        corners.InsertPoint(p, corners.GetPrimaryCount(), false);
    corners.Save(keys, "outline");
    keys.AddDouble("creationDone", 1.0);
    stairs->ReadKeyData(keys);
    scene.control->scene.Append(stairs);
    stairs->SetSelected(true);
    auto* editor = dynamic_cast<StairEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    editor->SetEditLock(false);
    const Vector before = stairs->GetBoundingBox().min;

    // The key repeats while held; Ctrl goes up before it.
    scene.Key(VK_CONTROL, true);
    scene.Key(VK_RIGHT, true);
    scene.Key(VK_RIGHT, true);
    scene.Key(VK_CONTROL, false);
    scene.Key(VK_RIGHT, false);
    const Vector after = stairs->GetBoundingBox().min;
    EXPECT_NEAR(before.Distance(after), 4.0, 1e-9) << "two nudges of 2";
    EXPECT_EQ(scene.UndoGroups(), 1) << "the whole nudge is one undo step";
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(stairs->GetBoundingBox().min.Distance(before), 0.0, 1e-9);
}

TEST_F(StairEditorGlTest, DraggingATreadMovesTheStairAndUndoPutsItBack) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kStairs));
    auto* stairs = new Stairs;
    KeyDataList keys;
    Outline corners;
    for (const Vector& p : {Vector(-20, 0, -18), Vector(-20, 0, 18), Vector(20, 0, 18),
                            Vector(20, 0, -18)})
        corners.InsertPoint(p, corners.GetPrimaryCount(), false);
    corners.Save(keys, "outline");
    keys.AddDouble("creationDone", 1.0);
    stairs->ReadKeyData(keys);
    scene.control->scene.Append(stairs);
    auto* editor = dynamic_cast<StairEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    editor->SetEditLock(false);
    const BoundingBox before = stairs->GetBoundingBox();

    // A press on a tread, dragged along x: the first 6 pixels are within the drag
    // threshold, the next 6 move the stair.
    const auto press = scene.Pixel(0, 0);
    scene.Drag({press, scene.Pixel(6, 0), scene.Pixel(12, 0)});
    EXPECT_EQ(editor->GetStairs(), stairs);
    EXPECT_NEAR(stairs->GetBoundingBox().min.x - before.min.x, 6.0, 1.5);
    EXPECT_NEAR(stairs->GetBoundingBox().min.z, before.min.z, 1e-4);
    EXPECT_NEAR(stairs->GetBoundingBox().min.y, before.min.y, 1e-9);
    EXPECT_EQ(scene.UndoGroups(), 1);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(stairs->GetBoundingBox().min.x, before.min.x, 1e-9);
}

class TapeMeasureEditorGlTest : public ::testing::Test {
protected:
    TopDownScene scene;
};

TEST_F(TapeMeasureEditorGlTest, ADragStretchesTheTapeInFortyFiveDegreeSteps) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(24));
    TapeMeasure& tape = scene.control->tapeMeasure;
    // 30 degrees off the x axis, 20 long: the tape lies at 45 degrees, 20 long.
    const double a = 30.0 * M_PI / 180.0;
    scene.Drag({scene.Pixel(-10, 0), scene.Pixel(2, 0),
                scene.Pixel(-10 + 20 * std::cos(a), 20 * std::sin(a))});
    EXPECT_EQ(tape.window, &scene.view);
    Vector d = tape.end;
    d.Subtract(tape.start);
    EXPECT_NEAR(std::hypot(d.x, d.z), 20.0, 1.0);
    EXPECT_NEAR(std::fabs(std::atan2(d.z, d.x)) * 180.0 / M_PI, 45.0, 1e-6);
    // Ctrl+K leaves a chalk line; leaving the mode hides the tape.
    scene.Key(platform::VK_CONTROL, true);
    scene.Key('K', true);
    scene.Key('K', false);
    scene.Key(platform::VK_CONTROL, false);
    EXPECT_EQ(scene.control->extraList.GetCount(), 1);
    ASSERT_TRUE(scene.view.SetMouseMode(0));
    EXPECT_EQ(tape.window, nullptr);
    scene.control->extraList.DeleteAll();
}

class FenceEditorGlTest : public ::testing::Test {
protected:
    TopDownScene scene;
};

TEST_F(FenceEditorGlTest, DrawingSnapsEndsDropsShortFencesAndExtendsEnds) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kFence));
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });

    // 30 degrees off the x axis snaps to 22.5 at the same length.
    const double length = 24.0;
    const double a = 30.0 * M_PI / 180.0;
    scene.Drag({scene.Pixel(-20, 0), scene.Pixel(-8, 0),
                scene.Pixel(-20 + length * std::cos(a), length * std::sin(a))});
    auto fences = scene.All<Fence>();
    ASSERT_EQ(fences.size(), 1u);
    const Outline& o = fences[0]->GetOutline();
    ASSERT_EQ(o.GetPrimaryCount(), 2);
    Vector d = o.GetPrimaryPoints()[1].position;
    d.Subtract(o.GetPrimaryPoints()[0].position);
    const double angle = std::atan2(std::fabs(d.z), d.x) * 180.0 / M_PI;
    EXPECT_NEAR(angle, 22.5, 1e-6);
    EXPECT_NEAR(std::hypot(d.x, d.z), length, 1.5);
    EXPECT_EQ(scene.UndoGroups(), 1);

    // A drag that ends near its start leaves no fence, and nothing to redo.
    scene.Drag({scene.Pixel(20, -15), scene.Pixel(20, -3), scene.Pixel(22, -14)});
    EXPECT_EQ(scene.All<Fence>().size(), 1u);
    EXPECT_EQ(scene.UndoGroups(), 1);

    // A drag from near the last post extends that fence.
    const Vector last = o.GetPrimaryPoints()[1].position;
    scene.Drag({scene.Pixel(last.x + 2, last.z), scene.Pixel(last.x + 14, last.z),
                scene.Pixel(last.x + 16, last.z + 2)});
    ASSERT_EQ(scene.All<Fence>().size(), 1u);
    EXPECT_EQ(fences[0]->GetOutline().GetPrimaryCount(), 3);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_EQ(fences[0]->GetOutline().GetPrimaryCount(), 2);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 0);

    // A right button released in the middle of a drag closes the editor's group.
    const auto start = scene.Pixel(10, 15);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    scene.Mouse(platform::WM_LBUTTONDOWN, start.first, start.second);
    scene.Mouse(platform::WM_MOUSEMOVE, start.first + 12, start.second);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 1);
    platform::SetKeyState(platform::VK_RBUTTON, true);
    scene.Mouse(platform::WM_RBUTTONDOWN, start.first + 12, start.second);
    platform::SetKeyState(platform::VK_RBUTTON, false);
    scene.Mouse(platform::WM_RBUTTONUP, start.first + 12, start.second);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    scene.Mouse(platform::WM_LBUTTONUP, start.first + 12, start.second);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 0);
}

TEST_F(FenceEditorGlTest, AColumnClickPlacesOneColumnInOneClosedGroup) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kColumn));
    ASSERT_NE(dynamic_cast<ColumnEditor*>(scene.view.GetCurrentMode()), nullptr);
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });

    const auto at = scene.Pixel(-10, 5);
    scene.Click(at.first, at.second);
    scene.Timer(MouseHandler::kSingleClickTimer);
    auto columns = scene.All<Column>();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0]->GetOutline().GetPrimaryCount(), 1);
    EXPECT_TRUE(scene.All<Fence>().size() == 1u);
    EXPECT_EQ(scene.UndoGroups(), 1);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 0);

    // A click on the column stands on its post: it takes the column to edit and leaves it
    // as it was.
    const std::string before = plan_streams::Keys(*columns[0]);
    scene.Click(at.first, at.second);
    scene.Timer(MouseHandler::kSingleClickTimer);
    ASSERT_EQ(scene.All<Column>().size(), 1u);
    EXPECT_EQ(plan_streams::Keys(*columns[0]), before);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 0);

    // With the column mode chosen again, a drag draws a run of two; undo takes the run
    // away again.
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kColumn));
    scene.Drag({scene.Pixel(20, -15), scene.Pixel(20, -3), scene.Pixel(22, 10)});
    ASSERT_EQ(scene.All<Column>().size(), 2u);
    EXPECT_EQ(scene.All<Column>()[1]->GetOutline().GetPrimaryCount(), 2);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_EQ(scene.All<Column>().size(), 1u);
    EXPECT_EQ(scene.control->GetUndoList().GroupDepth(), 0);
}

// The drawing tools stay armed after each post or fence; Esc puts them away (the
// selection mode comes back, and a further click places nothing). Editing a fence or a
// post by its handles is no drawing: Esc leaves that mode alone.
TEST_F(FenceEditorGlTest, EscPutsTheDrawingToolsAway) {
    ASSERT_TRUE(scene.HasOpenGL());
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
    const auto at = scene.Pixel(-10, 5);
    for (const int mode : {KindCode::kFence, KindCode::kColumn}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(scene.view.SetMouseMode(mode));
        ASSERT_TRUE(scene.view.GetCurrentMode()->IsOperationInProgress());
        PressHostKey(*scene.control, platform::VK_ESCAPE);
        EXPECT_EQ(scene.Mode(), 0);
    }
    scene.Click(at.first, at.second);
    scene.Timer(MouseHandler::kSingleClickTimer);
    EXPECT_TRUE(scene.All<Fence>().empty()) << "a click after Esc placed a post";

    // A post placed, then clicked in the selection mode: its editor takes it to edit.
    ASSERT_TRUE(scene.view.SetMouseMode(KindCode::kColumn));
    scene.Click(at.first, at.second);
    scene.Timer(MouseHandler::kSingleClickTimer);
    ASSERT_EQ(scene.All<Column>().size(), 1u);
    PressHostKey(*scene.control, platform::VK_ESCAPE);
    ASSERT_EQ(scene.Mode(), 0);
    scene.Click(at.first, at.second);
    scene.Timer(MouseHandler::kSingleClickTimer);
    ASSERT_EQ(scene.Mode(), KindCode::kColumn);
    EXPECT_FALSE(scene.view.GetCurrentMode()->IsOperationInProgress());
    PressHostKey(*scene.control, platform::VK_ESCAPE);
    EXPECT_EQ(scene.Mode(), KindCode::kColumn);
    EXPECT_EQ(scene.All<Column>().size(), 1u);
}

}  // namespace
