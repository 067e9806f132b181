/*
 * Exercises the control's scene-wide operations, from saved views, deletion with undo and hiding
 * by type to the choice of a light and one-time messages. The fixture installs two hooks, an
 * object that answers questions about object kinds and a responder that records each message box
 * and returns the current answer, and takes both out again at its end. A test fills the control's
 * scene, calls an operation and compares the scene, the recorded boxes or the counters behind the
 * hooks. The polygon test stands apart: it calls a static function and needs no fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "control/SceneObjectKinds.h"
#include "foundation/Transaction.h"
#include "model/Group.h"
#include "model/Model.h"
#include "platform/MessageBox.h"
#include "render/EditorObjectKinds.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "support/SceneFixtures.h"

namespace {

// The editor's own answers, with a record of what the building elements (stairs, roof
// groups, walls, slabs) were asked, which the editor does not have yet, and a dimmer for
// stand-ins of lights that are not fully on.
struct BuildingKinds : EditorObjectKinds {
    // Only a light entered in onValues gets a made-up value; the others fall through to the
    // editor's own answer.
    double LightOnValue(const RenderableObject& light) const override {
        auto found = onValues.find(&light);
        return found == onValues.end() ? EditorObjectKinds::LightOnValue(light) : found->second;
    }
    void RebuildStairs(RenderableObject&) const override { ++stairsRebuilt; }
    void UpdateRoofGroupPeak(RenderableObject&) const override { ++peaksUpdated; }
    void RefreshDimensions(RenderableObject&) const override { ++wallsRefreshed; }
    void PassBlueprintScheme(RenderableObject&, int scheme) const override {
        schemes.push_back(scheme);
    }
    // Falls back to the editor's count, so real groups are counted by their members while a plain
    // TestItem can be given children it does not have.
    int CountChildren(const RenderableObject& object) const override {
        auto found = children.find(&object);
        return found == children.end() ? EditorObjectKinds::CountChildren(object)
                                       : found->second;
    }

    std::map<const RenderableObject*, double> onValues;
    std::map<const RenderableObject*, int> children;
    // The counters are mutable because the overrides that raise them are const.
    mutable int stairsRebuilt = 0;
    mutable int peaksUpdated = 0;
    mutable int wallsRefreshed = 0;
    mutable std::vector<int> schemes;
};

class SceneOpsTest : public ::testing::Test {
protected:
    SceneOpsTest() {
        SetSceneObjectKinds(&kinds);
        // The responder reads answer when a box is asked for, not when it is installed, so a test
        // can change the reply between two boxes.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            boxes.push_back(box);
            return answer;
        });
    }
    // The hooks point at members of this fixture, and kinds is destroyed before control because it
    // is declared after it. Taking them out here keeps the control's own destruction from reaching
    // a dead object.
    ~SceneOpsTest() override {
        platform::SetMessageBoxResponder(nullptr);
        SetSceneObjectKinds(nullptr);
        control.scene.DeleteAll();
        // Objects a test deleted wait in this second list for an undo, so emptying the scene alone
        // would leave them.
        control.deletedObjects.DeleteAll();
        control.undoList.Clear();
    }

    // The scene holds the new item from here on; the pointer is returned for inspection, and the
    // fixture's destructor empties the scene.
    TestItem* Add(uint64_t mask) {
        auto* item = new TestItem(mask);
        control.scene.Append(item);
        return item;
    }
    // The mask of hidden types, one bit for each type, as the current view keeps it.
    uint64_t Hidden() { return control.view->renderState.GetInt64(0); }

    ScopedProgramFolder programFolder;
    SceneTestControl control;
    BuildingKinds kinds;
    std::vector<platform::MessageBoxRequest> boxes;
    platform::MessageAnswer answer = platform::MessageAnswer::Ok;
};

TEST_F(SceneOpsTest, SavedViewsAreStoredRestoredAndWrittenWithThePlan) {
    Window main;
    control.mainWindow = &main;
    main.camera.SetVector(0, Vector(1, 2, 3));
    main.fieldOfView = 35.0;
    main.viewFlags.SetInteger(0, Window::kBlueprintView);

    EXPECT_FALSE(control.GoToSceneState(4));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "No Data Saved");
    EXPECT_NE(boxes[0].text.find("No view has been saved"), std::string::npos);
    EXPECT_EQ(main.viewFlags.GetInteger(0), Window::kBlueprintView) << "nothing changed";

    control.SaveSceneStateAs(4);
    EXPECT_EQ(boxes.size(), 1u) << "an empty entry is stored without asking";
    // All three values now differ from the stored ones, so the restore below shows both that the
    // entry is put back and that Cancel left it alone: an overwritten entry would give an x of 9
    // and a field of view of 60.
    main.camera.SetVector(0, Vector(9, 9, 9));
    main.fieldOfView = 60.0;
    main.viewFlags.SetInteger(0, Window::kPerspectiveView);

    // Overwriting asks; Cancel keeps the stored view.
    answer = platform::MessageAnswer::Cancel;
    control.SaveSceneStateAs(4);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Overwrite Existing");
    EXPECT_NE(boxes[1].text.find("already saved"), std::string::npos);
    EXPECT_EQ(boxes[1].buttons, platform::MessageButtons::OkCancel);

    EXPECT_TRUE(control.GoToSceneState(4));
    EXPECT_EQ(main.camera.GetVector(0).x, 1.0);
    EXPECT_EQ(main.fieldOfView, 35.0);
    EXPECT_EQ(main.viewFlags.GetInteger(0), Window::kBlueprintView);

    // Through a plan element into an entry of another control's stack.
    SceneState& stored = control.sceneStates[4];
    // The number becomes part of the element's name, here SceneState4. TakeElement hands the
    // element over to the caller, hence the unique_ptr.
    stored.number = 4;
    stored.WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(stored.TakeElement());
    ASSERT_TRUE(element);
    EXPECT_STREQ(element->GetName(), "SceneState4");
    SceneState loaded;
    loaded.ReadKeyData(*element->GetChildren());
    EXPECT_EQ(loaded.initialised, 1);
    // The eye was stored as (1, 2, 3), so its z comes back as 3; the field of view travels as
    // double 0 of the same state.
    EXPECT_EQ(loaded.viewState.GetVector(0).z, 3.0);
    EXPECT_EQ(loaded.viewState.GetDouble(0), 35.0);
    EXPECT_EQ(loaded.renderState.GetInteger(0), Window::kBlueprintView);

    // Out of range: refused without a box or an element.
    EXPECT_FALSE(control.GoToSceneState(10));
    control.SaveSceneStateAs(-1);
    EXPECT_EQ(boxes.size(), 2u);
    loaded.number = 10;
    loaded.WriteKeyData();
    EXPECT_EQ(loaded.TakeElement(), nullptr);
    // The window is a local of this test while the control lives on in the fixture, so the pointer
    // is cleared before the window goes.
    control.mainWindow = nullptr;
}

TEST_F(SceneOpsTest, DeletingTheSelectionIsOneUndoGroup) {
    auto* first = new Model;
    control.scene.Append(first);
    TestItem* kept = Add(TypeMask::kWall);
    auto* second = new Group;
    // The group is one entry of the scene whatever it holds, so the scene counts 3 before the
    // deletion: the model, the wall and the group.
    second->AddMember(new Model);
    second->AddMember(new Model);
    control.scene.Append(second);
    first->SetSelected(true);
    second->SetSelected(true);
    // Set beforehand so that the check below can show that the deletion clears it.
    control.globalState.SetBoolean(18, true);

    control.DeleteSelectedObjects();
    EXPECT_EQ(control.scene.GetCount(), 1u);
    EXPECT_TRUE(control.scene.Contains(kept));
    EXPECT_TRUE(control.deletedObjects.Contains(first));
    EXPECT_TRUE(control.deletedObjects.Contains(second));
    EXPECT_FALSE(first->IsSelected());
    EXPECT_FALSE(control.globalState.GetBoolean(18));
    // Depth 0 means that the undo group opened for the deletion was closed again. One Undo then
    // takes the scene from 1 object to 3, and one Redo takes it back to 1.
    EXPECT_EQ(control.undoList.GroupDepth(), 0);

    control.Undo();
    EXPECT_EQ(control.scene.GetCount(), 3u) << "both come back in one step";
    control.Redo();
    EXPECT_EQ(control.scene.GetCount(), 1u);
}

TEST_F(SceneOpsTest, HiddenTypesAreQueuedAndShownAgain) {
    TestItem* wall = Add(TypeMask::kWall);
    TestItem* model = Add(TypeMask::kModelObject);

    control.SetVisibilityByTypeMask(TypeBit::kWall, false, true);
    // The second hiding changes nothing in the mask, where a bit is either set or not, yet it adds
    // an entry to the queue.
    control.SetVisibilityByTypeMask(TypeBit::kWall, false, true);
    EXPECT_FALSE(wall->IsVisible());
    EXPECT_TRUE(model->IsVisible());
    EXPECT_EQ(Hidden(), TypeBit::kWall);
    EXPECT_EQ(control.hiddenQueue.GetCount(), 2u) << "each hiding is queued";

    // The second mask is 64-bit integer 1 of the view's render state. Applying it shows the wall,
    // drops both queue entries and takes the wall's bit out; the floor's bit stays, as no floor
    // was hidden.
    control.AddToSecondTypeMask(TypeBit::kWall | TypeBit::kFloor);
    control.ApplyPendingVisibility();
    EXPECT_TRUE(wall->IsVisible());
    EXPECT_EQ(Hidden(), 0u);
    EXPECT_EQ(control.hiddenQueue.GetCount(), 0u) << "showing the type takes all its entries";
    EXPECT_EQ(control.view->renderState.GetInt64(1), TypeBit::kFloor);
    control.ApplyPendingVisibility();  // an empty queue: nothing

    // A hidden object entry shows just that object.
    model->SetVisible(false);
    control.QueueHiddenObject(model);
    control.ApplyPendingVisibility();
    EXPECT_TRUE(model->IsVisible());

    control.ToggleVisibilityByTypeMask(TypeBit::kModel);
    EXPECT_FALSE(model->IsVisible());
    control.ToggleVisibilityByTypeMask(TypeBit::kModel);
    EXPECT_TRUE(model->IsVisible());
}

TEST_F(SceneOpsTest, ShowingEveryTypeEmptiesTheQueueAndRebuildsStairsAndRoofs) {
    Add(TypeMask::kStairs);
    Add(TypeMask::kRoofGroup);
    TestItem* wall = Add(TypeMask::kWall);
    control.SetVisibilityByTypeMask(TypeBit::kWall, false, false);
    control.QueueHiddenObject(wall);
    // The scene has no text object, so this entry matches nothing in it; showing every type must
    // drop it all the same, along with the entry for the wall.
    control.QueueHiddenTypes(TypeBit::kText);

    control.SetVisibilityByTypeMask(TypeMask::kAllTypes, true, false);
    EXPECT_EQ(control.hiddenQueue.GetCount(), 0u);
    EXPECT_TRUE(wall->IsVisible());
    EXPECT_EQ(Hidden(), 0u);
    // One stairs item and one roof group are in the scene, so each hook is called exactly once.
    EXPECT_EQ(kinds.stairsRebuilt, 1);
    EXPECT_EQ(kinds.peaksUpdated, 1);
}

TEST_F(SceneOpsTest, OnlyLightsFullyOnAndUnlockedBecomeActive) {
    // Spot lights (positional) are on; the sun (directional) is not one to make active.
    auto light = [this](bool positional = true) {
        auto* made = new LightSource;
        made->position4[3] = positional ? 1.0f : 0.0f;
        control.scene.Append(made);
        return made;
    };
    LightSource* sun = light(false);
    LightSource* dimmed = light();
    LightSource* locked = light();
    LightSource* on = light();
    kinds.onValues[dimmed] = 0.5;
    locked->SetLocked(true);

    EXPECT_FALSE(control.SetActiveLight(sun));
    EXPECT_FALSE(control.SetActiveLight(dimmed));
    EXPECT_FALSE(control.SetActiveLight(locked));
    // The search passes over the directional, the dimmed and the locked light, leaving the fourth,
    // and makes it the active one as well as returning it.
    EXPECT_EQ(control.FindActiveLight(), on);
    EXPECT_EQ(control.activeLight, on);
    // Null is accepted and means no active light.
    EXPECT_TRUE(control.SetActiveLight(nullptr));
    EXPECT_EQ(control.activeLight, nullptr);
    EXPECT_TRUE(control.HasSwitchedLight());
    kinds.onValues[dimmed] = 1.0;
    kinds.onValues[sun] = 1.0;
    // It was true while the dimmed light answered 0.5, and turns false once that light and the sun
    // answer 1.0. The locked light does not make it true.
    EXPECT_FALSE(control.HasSwitchedLight());

    // Depth maps: made at once, or flagged for later.
    control.globalState.SetBoolean(12, true);
    control.RebuildDisplayData();
    // Whether a light may become active plays no part here: the directional, dimmed and locked
    // ones are treated like the rest.
    for (LightSource* each : {sun, dimmed, locked, on}) EXPECT_TRUE(each->IsDepthMapStale());
    control.globalState.SetBoolean(12, false);
    control.RebuildDisplayData();
    for (LightSource* each : {sun, dimmed, locked, on}) EXPECT_FALSE(each->IsDepthMapStale());
}

TEST_F(SceneOpsTest, CountsRefreshesAndSchemesFollowTheTypes) {
    TestItem* wall = Add(TypeMask::kWall);
    // A group of a model and a nested group of two counts its three models.
    auto* inner = new Group;
    inner->AddMember(new Model);
    inner->AddMember(new Model);
    auto* group = new Group;
    group->AddMember(new Model);
    group->AddMember(inner);
    control.scene.Append(group);
    control.scene.Append(new LightSource);
    TestItem* dimension = Add(TypeMask::kDimensionObject);
    Add(TypeMask::kRoofGroup);
    control.scene.Append(new Model);
    kinds.children[wall] = 3;
    // The wall gives 1 and its 3 children, the group 1 and 2, the last model 1, which makes 8. The
    // light, the dimension and the roof group add nothing.
    EXPECT_EQ(control.CountItems(), 1 + 3 + 1 + 2 + 1);

    control.RefreshTypedObjects();
    EXPECT_TRUE(dimension->NeedsRebuild());
    EXPECT_EQ(kinds.wallsRefreshed, 1);

    control.SetBlueprintColorScheme(3);
    EXPECT_EQ(control.blueprintColorScheme, 3);
    EXPECT_EQ(kinds.schemes, std::vector<int>{3}) << "the slab passes it on";
    // A scheme of 6 is refused and the 3 set before stays.
    control.SetBlueprintColorScheme(6);
    EXPECT_EQ(control.blueprintColorScheme, 3);
}

TEST(ScenePolygon, EvenOddTestInThePlan) {
    // The corners carry the plan's second coordinate in y, and the point's z is compared with it.
    // A line from (5, 5) to the right crosses one side, an odd number, so the point is inside;
    // from (15, 5) it crosses none.
    const Vector square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    struct Case {
        double x, z;
        bool inside;
    };
    for (const Case& c : {Case{5, 5, true}, Case{15, 5, false}, Case{5, -1, false}}) {
        EXPECT_EQ(BaseControl::PointInPolygon(c.x, c.z, square, 4), c.inside) << c.x << "," << c.z;
    }
    // No corners or no array counts as outside.
    EXPECT_FALSE(BaseControl::PointInPolygon(5, 5, square, 0));
    EXPECT_FALSE(BaseControl::PointInPolygon(5, 5, nullptr, 4));
}

TEST_F(SceneOpsTest, OnceMessagesShowOnlyWhileTheirFlagIsSet) {
    control.globalState.SetBoolean(30, true);
    // Showing the message clears flag 30, so the second call finds it unset and returns false
    // without a box.
    EXPECT_TRUE(control.ShowOnceMessage(273, "Hint", 30));
    EXPECT_FALSE(control.ShowOnceMessage(273, "Hint", 30));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(control.globalState.GetBoolean(30));
}

}  // namespace
