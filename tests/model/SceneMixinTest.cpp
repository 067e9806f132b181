/*
 * Runs objects of a scene through their context-menu commands, visibility checks, resizing,
 * offsets and shadow-light flagging, and checks what each leaves behind. A fixture supplies one
 * control; the code under test finds its scene, view, state tables and render lock there, so a
 * test sets those first and calls the object afterwards. Dialogs, message boxes and popup menus
 * are answered by callbacks that a test installs and the fixture takes out again. Items made with
 * Add belong to the scene, while stack items serve tests that call the object directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "control/dialogs/LengthDialog.h"
#include "foundation/LinkedList.h"
#include "model/ShadowLight.h"
#include "model/StateObject.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "support/SceneFixtures.h"

namespace {

// Every test runs against one control with a fake view; objects are put in its scene
// so that the control's scene-wide operations reach them.
class SceneMixins : public ::testing::Test {
protected:
    // The callbacks are lambdas that capture a test's locals by reference. Left installed, they
    // would be called by a later test after those locals are gone.
    void TearDown() override {
        platform::SetMessageBoxResponder(nullptr);
        Dialog::SetModalRunner(nullptr);
        platform::SetMenuChooser(nullptr);
    }

    // The returned pointer is for looking at only: the scene holds the item, and the tests never
    // delete it directly.
    TestItem* Add(uint64_t mask = TypeMask::kModelObject) {
        auto* item = new TestItem(mask);
        control.scene.Append(item);
        return item;
    }

    // Counts entries by object identity, so a second entry for the same object shows up as 2. The
    // cast is unchecked and relies on the queue holding nothing but HiddenQueueObject nodes.
    size_t QueueEntriesFor(TopLevelObject* object) {
        size_t n = 0;
        LinkedListIterator it(control.hiddenQueue);
        for (auto* node = it.First(); !it.IsDone(); node = it.Next())
            if (static_cast<HiddenQueueObject*>(node)->object == object) ++n;
        return n;
    }

    ScopedProgramFolder programFolder;
    SceneTestControl control;
};

// Flattens a menu to one line so that order, nesting and check marks can be compared at once. A
// separator gives "|-", a checked command 204 gives "|204*", and a submenu gives its text with its
// own items in brackets, as in "|Rotate[|204*|203]". Submenus show their text because the
// recursion needs a label; commands show their id, so their texts need separate checks.
std::string Describe(const platform::Menu& menu) {
    std::string out;
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const platform::MenuItem& item = menu.GetItem(i);
        if (item.separator) {
            out += "|-";
        } else if (item.submenu) {
            out += "|" + item.text + "[" + Describe(*item.submenu) + "]";
        } else {
            out += "|" + std::to_string(item.id) + (item.checked ? "*" : "");
        }
    }
    return out;
}

TEST_F(SceneMixins, MenuHoldsHideLockDimensionsAndRotateInOrder) {
    TestItem* item = Add();
    platform::Menu& menu = SelectableObject::CreateContextMenu();
    item->BuildPropertyMenu(menu);
    EXPECT_EQ(Describe(menu), "|100|101|-|2100|Rotate[|204*|203|205|-|200|201|-|202]");
    EXPECT_EQ(menu.FindItem(2100)->text, "Set Dimensions...");
    // The bytes C2 B0 are the degree sign in UTF-8.
    EXPECT_EQ(menu.FindItem(200)->text, "Rotate 90\xC2\xB0 CW");

    // Hidden, locked and another handle active: the marks follow.
    item->ProcessPropertyMenu(100);
    // Commands 100 and 101 toggle and gain a star each. Command 203 makes another handle active,
    // so the star moves from 204 to 203 instead of a second one appearing.
    item->ProcessPropertyMenu(101);
    item->ProcessPropertyMenu(203);
    platform::Menu& again = SelectableObject::CreateContextMenu();
    item->BuildPropertyMenu(again);
    EXPECT_EQ(Describe(again), "|100*|101*|-|2100|Rotate[|204|203*|205|-|200|201|-|202]");
}

TEST_F(SceneMixins, MenuCommandsAreHandledByTheirMixin) {
    struct Case {
        uint32_t id;
        bool handled;
    };
    // Command 105 is handled although the property menu above does not list it. The last three ids
    // belong to no mixin and must come back as false, so that a caller can offer them elsewhere.
    const Case cases[] = {{100, true},  {101, true},  {105, true}, {200, true}, {201, true},
                          {202, true},  {203, true},  {204, true}, {205, true}, {2100, true},
                          {102, false}, {206, false}, {0, false}};
    // A fresh item for each id keeps one command's toggle from affecting the next. Command 2100
    // runs the dimensions dialog with no runner installed and still counts as handled.
    for (const Case& c : cases) {
        TestItem* item = Add();
        EXPECT_EQ(item->ProcessPropertyMenu(c.id), c.handled) << c.id;
    }
}

// Both items must be in the scene, since selecting one has to reach the other to clear it.
TEST_F(SceneMixins, SelectObjectLeavesOnlyThatObjectSelected) {
    TestItem* a = Add();
    TestItem* b = Add();
    a->SetSelected(true);
    EXPECT_TRUE(b->ProcessPropertyMenu(MenuCommand::kSelectObject));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
}

// Looking down onto the plan (y up, x, y and z right-handed), a clockwise quarter turn
// takes +x to +z and a counter-clockwise one takes it to -z.
TEST_F(SceneMixins, RotateCommandsTurnAboutTheVerticalAxis) {
    TestItem* item = Add();
    // Shows where the item's rotation sends the x axis. The same vector is passed as source and
    // result, so RotateVector has to cope with both being one object.
    auto turnedX = [&] {
        Vector x(1.0, 0.0, 0.0);
        item->GetRotation().RotateVector(x, x);
        return x;
    };
    // Traced through the commands, the x axis goes (1,0,0), (0,0,1), (-1,0,0) with two of 200,
    // then back through (0,0,1) to (1,0,0) with two of 201.
    item->ProcessPropertyMenu(200);
    EXPECT_NEAR(turnedX().x, 0.0, 1e-9);
    EXPECT_NEAR(turnedX().y, 0.0, 1e-9);
    EXPECT_NEAR(turnedX().z, 1.0, 1e-9);

    item->ProcessPropertyMenu(200);
    EXPECT_NEAR(turnedX().x, -1.0, 1e-9);  // two quarter turns: a half turn

    // Back a quarter: where the first clockwise turn had it; then back to the start.
    item->ProcessPropertyMenu(201);
    EXPECT_NEAR(turnedX().z, 1.0, 1e-9);
    item->ProcessPropertyMenu(201);
    // Four turns add up rounding errors, hence the tolerance.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(item->GetRotation().m[i], Matrix().m[i], 1e-9);

    item->ProcessPropertyMenu(200);
    item->ProcessPropertyMenu(202);
    // Compared exactly, unlike above: command 202 has to put the identity matrix back, not turn
    // the item back by the angle, which could leave rounding errors.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(item->GetRotation().m[i], Matrix().m[i]);
}

// With (0, 30, 45) the zero x is passed over, y is used and the 45 about z is dropped. The angle
// changes sign on the way: 30 in the vector equals -30 about axis 1. The last check is that a
// handle points back to the item it belongs to.
TEST_F(SceneMixins, RotateTakesTheFirstNonZeroAngle) {
    TestItem a;
    a.Rotate(Vector(0.0, 30.0, 45.0));
    TestItem b;
    b.RotateAboutAxis(1, -30.0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.GetRotation().m[i], b.GetRotation().m[i], 1e-12);
    EXPECT_EQ(a.GetHandle(2).owner, &a);
}

// The hide command toggles on the current visibility: it hides a visible item and shows a hidden
// one. The queue must follow, with at most one entry for an item.
TEST_F(SceneMixins, HidingQueuesOneEntryAndShowingOrDestroyingRemovesIt) {
    TestItem* item = Add();
    item->ProcessPropertyMenu(MenuCommand::kHide);
    EXPECT_FALSE(item->IsVisible());
    EXPECT_EQ(QueueEntriesFor(item), 1u);

    // Hidden again after something else showed it: still one entry.
    item->SetVisible(true);
    item->ProcessPropertyMenu(MenuCommand::kHide);
    EXPECT_EQ(QueueEntriesFor(item), 1u);
    // The item is hidden at this point, so the same command now shows it and takes its entry out.
    item->ProcessPropertyMenu(MenuCommand::kHide);
    EXPECT_TRUE(item->IsVisible());
    EXPECT_EQ(QueueEntriesFor(item), 0u);

    TestItem* other = Add();
    other->ProcessPropertyMenu(MenuCommand::kHide);
    // Counts the whole queue, so it also proves that the first item left nothing behind.
    EXPECT_EQ(control.hiddenQueue.GetCount(), 1u);
    // Deleting the item while hidden must remove its entry too, or the queue would keep a pointer
    // to a destroyed object.
    control.scene.DeleteNode(other);
    EXPECT_EQ(control.hiddenQueue.GetCount(), 0u);
}

TEST_F(SceneMixins, LockToggles) {
    TestItem* item = Add();
    EXPECT_FALSE(item->IsLocked());
    item->ProcessPropertyMenu(MenuCommand::kLock);
    EXPECT_TRUE(item->IsLocked());
    item->ProcessPropertyMenu(MenuCommand::kLock);
    EXPECT_FALSE(item->IsLocked());
}

TEST_F(SceneMixins, ShownInViewByHiddenMaskModeAndHeightBand) {
    control.floorState.SetDouble(4, 101.0);  // band from 100 ...
    control.wallState.SetDouble(5, 100.0);   // ... to 200
    struct Case {
        const char* name;
        uint64_t hidden;
        int mode;
        bool allStoreys;
        double minY, maxY;
        bool shown;
    };
    // Each row changes what is needed to isolate one reason. The hidden-type row shows every
    // storey, so the mask alone can reject it. Touching an edge is not enough: a box ending at 100
    // or starting at 200 is out, while 90 to 101 reaches into the band and is in. Showing every
    // storey lifts the band in mode 0 but not in mode 1, where the same 0 to 50 box is rejected.
    const Case cases[] = {
        {"inside the band", 0, 0, false, 120, 150, true},
        {"type hidden", TypeBit::kModel, 0, true, 120, 150, false},
        {"other type hidden", TypeBit::kWall, 0, false, 120, 150, true},
        {"below the band", 0, 0, false, 0, 100, false},
        {"above the band", 0, 0, false, 200, 250, false},
        {"straddles the low edge", 0, 0, false, 90, 101, true},
        {"every storey shown", 0, 0, true, 0, 50, true},
        {"every storey, blueprint", 0, 1, true, 0, 50, false},
    };
    for (const Case& c : cases) {
        TestItem item;
        item.SetBox(0, c.minY, 0, 10, c.maxY, 10);
        control.view->renderState.SetInt64(0, c.hidden);
        control.view->renderState.SetInteger(0, c.mode);
        control.globalState.SetBoolean(6, c.allStoreys);
        EXPECT_EQ(item.IsShownInCurrentView(), c.shown) << c.name;
        // Must come after IsShownInCurrentView: it reads back the answer of that evaluation.
        EXPECT_EQ(item.WasShownInView(), c.shown) << c.name;
    }
}

// The test never evaluates the item itself; the control's rebuild has to reach it through the
// scene and apply the hidden mask.
TEST_F(SceneMixins, RebuildDisplayDataReevaluatesEveryObject) {
    TestItem* item = Add();
    item->SetBox(0, 0, 0, 10, 10, 10);
    control.view->renderState.SetInt64(0, TypeBit::kModel);
    EXPECT_TRUE(control.RebuildDisplayData());
    EXPECT_FALSE(item->WasShownInView());
}

TEST_F(SceneMixins, ViewFlagsKeepOneBitPerView) {
    TestItem item;
    // The bit is the view id modulo 32: 33 gives bit 1, which is the flag value 0x2.
    control.view->viewId = 33;  // bit 1
    control.view->hitAnswer = true;
    item.UpdateWindowVisibility();
    EXPECT_EQ(item.GetFlags(), 0x2u);
    EXPECT_TRUE(item.IsVisibleInCurrentWindow());

    control.view->viewId = 2;
    control.view->hitAnswer = false;
    // Starting from all eight low bits shows that one bit alone is cleared. View 2 owns bit 2,
    // value 0x4, and 0xFF without 0x4 is 0xFB.
    item.SetFlags(0xFF);
    item.UpdateWindowVisibility();
    EXPECT_EQ(item.GetFlags(), 0xFBu);
    item.SaveFlags();
    item.AndFlags(0x3);
    EXPECT_EQ(item.GetFlags(), 0x3u);
    item.RestoreFlags();
    EXPECT_EQ(item.GetFlags(), 0xFBu);

    // With no current view there is no bit to look up, so the answer is false whatever the flags
    // hold.
    control.withView = false;
    EXPECT_FALSE(item.IsVisibleInCurrentWindow());
}

// ApplyOffset marks the starting point and RemoveOffset turns the movement since then into the
// offset. The pair must be called in that order; a removal without an apply before it leaves the
// offset alone.
TEST_F(SceneMixins, OffsetBecomesTheDisplacementSinceApplied) {
    TestItem item;
    item.SetBox(0, 0, 0, 10, 10, 10);
    item.RemoveOffset();  // nothing applied: nothing happens
    EXPECT_TRUE(item.GetOffset().Equals(Vector()));
    item.ApplyOffset();
    item.Translate(Vector(5, -2, 1));
    item.RemoveOffset();
    EXPECT_TRUE(item.GetOffset().Equals(Vector(5, -2, 1)));
    item.RemoveOffset();  // only once
    EXPECT_TRUE(item.GetOffset().Equals(Vector(5, -2, 1)));
}

TEST_F(SceneMixins, SectionPlaneStraddling) {
    TestItem item;
    item.SetBox(0, 0, 0, 10, 10, 10);
    // The four numbers are the plane's normal and constant. For y - 5 the box corners give -5 and
    // 5, opposite signs, so the plane cuts the box. With -20 they give -20 and -10, both on one
    // side.
    control.view->sectionPlane.Set(0, 1, 0, -5);  // y = 5
    EXPECT_TRUE(item.StraddlesSectionPlane());
    control.view->sectionPlane.Set(0, 1, 0, -20);
    EXPECT_FALSE(item.StraddlesSectionPlane());
    // Back to the plane that does cut the box, so that the exclusion alone explains the next
    // answer.
    control.view->sectionPlane.Set(0, 1, 0, -5);
    control.excludedObject = &item;
    EXPECT_FALSE(item.StraddlesSectionPlane());
    control.excludedObject = nullptr;
    // The exclusion is lifted first, leaving view id 0 as the sole reason for false.
    control.view->viewId = 0;
    EXPECT_FALSE(item.StraddlesSectionPlane());
}

// A light whose shadow value and overlap are fixed by the test, so no real geometry is needed. It
// records being flagged instead of rebuilding anything.
class FakeLight : public TestItem, public ShadowLight {
public:
    FakeLight(double shadow, bool overlaps)
        : TestItem(TypeMask::kLightSource), shadow(shadow), overlaps(overlaps) {}
    double GetShadowValue() const override { return shadow; }
    bool OverlapsObject(const RenderableObject&) const override { return overlaps; }
    void FlagForRebuild() override { flagged = true; }
    double shadow;
    bool overlaps;
    bool flagged = false;
};

// The scan covers the run of lights at the head of the scene and ends at the first object of
// another kind. Within that run a light is flagged if it overlaps the item and its shadow value is
// high enough: 1.0 passes, 0.5 does not.
TEST_F(SceneMixins, OverlappingShadowLightsAtTheSceneHeadAreFlagged) {
    auto* lit = new FakeLight(1.0, true);
    auto* elsewhere = new FakeLight(1.0, false);
    auto* noShadow = new FakeLight(0.5, true);
    control.scene.Append(lit);
    control.scene.Append(elsewhere);
    control.scene.Append(noShadow);
    TestItem* item = Add();
    // Overlaps and casts a shadow just like the first light; its place behind the item is what
    // keeps it from being flagged.
    auto* afterObjects = new FakeLight(1.0, true);
    control.scene.Append(afterObjects);

    item->FlagOverlappingLights();
    EXPECT_TRUE(lit->flagged);
    EXPECT_FALSE(elsewhere->flagged);
    EXPECT_FALSE(noShadow->flagged);
    EXPECT_FALSE(afterObjects->flagged);
    // Whatever locking the scan does must be undone by the time it returns.
    EXPECT_FALSE(control.RenderLock().IsHeldByCurrentThread());
}

TEST_F(SceneMixins, SetDimensionsSkipsEqualAndOutOfRangeValues) {
    struct Case {
        const char* name;
        double x, y, z;
        int refuse[3];
        int result;
        std::vector<std::string> calls;
    };
    // A new item measures 10 x 20 x 30. The setters run in the order z, x, y, and an axis is
    // skipped when its value is unchanged or over its limit, which is not an error: the result
    // stays 0. The refuse array gives each axis setter's answer. A refused z ends the call at once
    // with -2, while a refused y comes last, so its -3 is returned after all three calls.
    const Case cases[] = {
        {"all equal", 10, 20, 30, {0, 0, 0}, 0, {}},
        {"all new, z x y", 11, 21, 31, {0, 0, 0}, 0, {"setz", "setx", "sety"}},
        {"height 1500 ignored", 10, 1500, 30, {0, 0, 0}, 0, {}},
        {"length 3000 ignored", 10, 20, 3000, {0, 0, 0}, 0, {}},
        {"negative allowed", -5, 20, 30, {0, 0, 0}, 0, {"setx"}},
        {"refused z stops", 11, 21, 31, {0, 0, -2}, -2, {"setz"}},
        {"refused y answered", 11, 21, 31, {0, -3, 0}, -3, {"setz", "setx", "sety"}},
    };
    for (const Case& c : cases) {
        TestItem item;
        std::copy(std::begin(c.refuse), std::end(c.refuse), item.refuse);
        EXPECT_EQ(item.SetDimensions(c.x, c.y, c.z), c.result) << c.name;
        EXPECT_EQ(item.calls, c.calls) << c.name;
    }
}

TEST_F(SceneMixins, DimensionsCommandRunsTheDialogInsideAnUndoStep) {
    TestItem* item = Add();
    item->refuse[1] = -1;  // the height is refused
    double shownLength = 0, shownWidth = 0, shownHeight = 0;
    // Starts as true so that the test also fails if the runner is never called.
    bool lockHeld = true;
    // Takes the place of the user: reads the values the dialog opens with, enters new ones and
    // applies them.
    Dialog::SetModalRunner([&](Dialog& dialog) {
        auto& sizes = dynamic_cast<LenWidHgtDialog&>(dialog);
        shownLength = sizes.GetLength();
        shownWidth = sizes.GetWidth();
        shownHeight = sizes.GetHeight();
        lockHeld = control.RenderLock().IsHeldByCurrentThread();
        sizes.SetValues(40.0, 50.0, 60.0);  // length, width, height
        return sizes.Apply() == 1 ? Dialog::kOk : 0;
    });
    std::vector<platform::MessageBoxRequest> boxes;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        boxes.push_back(box);
        return platform::MessageAnswer::Ok;
    });

    // Held on purpose: the command has to let go of the lock while the dialog is open and take it
    // back before returning.
    control.LockRender();
    EXPECT_TRUE(item->ProcessPropertyMenu(MenuCommand::kSetDimensions));
    EXPECT_TRUE(control.RenderLock().IsHeldByCurrentThread());
    control.UnlockRender();

    EXPECT_FALSE(lockHeld);
    // Length is z, width is x and height is y, so a 10 x 20 x 30 item opens as 30, 10, 20. The
    // entered 40, 50, 60 go to z, x and y, but y keeps its 20 because it was refused.
    EXPECT_EQ(shownLength, 30.0);
    EXPECT_EQ(shownWidth, 10.0);
    EXPECT_EQ(shownHeight, 20.0);
    EXPECT_EQ(item->size[2], 40.0);
    EXPECT_EQ(item->size[0], 50.0);
    EXPECT_EQ(item->size[1], 20.0);
    // The undo step has to enclose every setter call, and it is closed even though one of them was
    // refused.
    EXPECT_EQ(item->calls.front(), "begin");
    EXPECT_EQ(item->calls.back(), "end");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to resize to specified dimensions.");
    EXPECT_EQ(boxes[0].caption, "Invalid Dimensions");
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Warning);
}

// No runner is installed, so the dialog ends without being applied. The undo step is still opened
// and closed, with no setter called in between.
TEST_F(SceneMixins, DismissedDimensionsDialogChangesNothing) {
    TestItem* item = Add();
    EXPECT_TRUE(item->ProcessPropertyMenu(MenuCommand::kSetDimensions));
    EXPECT_EQ(item->calls, (std::vector<std::string>{"begin", "end"}));
}

// Supplies just enough to create an instance; the test is about destruction, so the overrides do
// nothing.
class TestStateObject : public StateObject {
public:
    void ApplyState() override {}
    BaseParameterState* GetState() override { return nullptr; }
    uint64_t GetStateTypeMask() const override { return 0; }
};

TEST_F(SceneMixins, DestroyedStateObjectIsNoLongerTheCurrentOne) {
    auto* state = new TestStateObject;
    TestStateObject other;
    control.currentStateObject = state;
    delete state;
    EXPECT_EQ(control.currentStateObject, nullptr);
    // Destroying a state object may clear the pointer only if it points to that very object. The
    // unrelated one below must leave it alone.
    control.currentStateObject = &other;
    { TestStateObject unrelated; }
    EXPECT_EQ(control.currentStateObject, &other);
    control.currentStateObject = nullptr;
}

TEST_F(SceneMixins, PopupMenusAreTrackedWithoutTheRenderLock) {
    platform::Menu menu;
    menu.AppendItem(7, "Seven");
    bool lockHeld = true;
    platform::SetMenuChooser([&](const platform::Menu&) {
        lockHeld = control.RenderLock().IsHeldByCurrentThread();
        return 7u;
    });
    control.LockRender();
    // Locked twice so that the test can tell a full release from a single unlock, which would
    // leave the lock held while the menu is open.
    control.LockRender();
    EXPECT_EQ(control.TrackPopupMenu(menu), 7u);
    EXPECT_FALSE(lockHeld);
    // The answer is the depth released: 2 shows that tracking the menu restored both levels. It
    // also leaves the lock free at the end of the test.
    EXPECT_EQ(control.ReleaseRenderLockFully(), 2);
}

}  // namespace
