#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Wall.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/Dialog.h"
#include "foundation/KeyDataList.h"
#include "interaction/MouseHandler.h"
#include "interaction/SlabChildModelCommand.h"
#include "platform/Input.h"
#include "render/Window.h"
#include "slabs/InSlabObject.h"
#include "slabs/SlabEditor.h"
#include "support/LitScene.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// A door or window dragged over a wall in the control's own view: where the pointer puts
// it, in the Blueprint and in 3D, and what the status bar says of a drop that is refused.
namespace slab_child_model_command_gl_test {
namespace {

class SlabChildModelCommandGlTest : public ::testing::Test {
protected:
    SlabChildModelCommandGlTest() {
        wall = MakeWall(Vector(0, 0, 0), Vector(240, 0, 0), 100.0, 8.0);
        view.control.scene.Append(wall);
    }

    // The command for a catalogue item of this kind ("door", "window"), begun, its model
    // a `width` x `height` piece.
    std::unique_ptr<SlabChildModelCommand> Begun(const char* type, double width, double height,
                                                 uint64_t kind = SlabChildModelCommand::kInSlabKind) {
        auto command = std::make_unique<SlabChildModelCommand>(new KeyDataList, "host", kind);
        command->Begin(0, platform::ScreenPoint{}, nullptr);
        SlabChildModel* model = command->GetModel();
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(width, height, 4, 1);
        model->SetBoundingBox(box);
        model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        // What the item's description gives once it has come.
        if (auto* inSlab = dynamic_cast<InSlabObject*>(model)) {
            inSlab->SetFootprint(inSlab->Footprint());
            inSlab->SetInSlabType(std::string(type) == "door" ? InSlabObject::kDoor
                                                              : InSlabObject::kWindow);
        }
        return command;
    }

    // The client point where a world point shows in the last frame.
    void ClientOf(const Vector& world, int& x, int& y) {
        view.Project(world, x, y);
        y = view.Height() - 1 - y;
    }

    // The command dragged over the wall's face at the client point of `world`.
    void OverWall(SlabChildModelCommand& command, const Vector& world) {
        int x = 0, y = 0;
        ClientOf(world, x, y);
        Part* face = wall->GetSurface(BaseSlab::kOutsideSurface);
        command.DragOverHits({wall, face, face}, x, y, true, nullptr);
    }

    // The command dragged to where `world` shows, over whatever the view picks there.
    void DragOverAt(SlabChildModelCommand& command, const Vector& world) {
        int x = 0, y = 0;
        ClientOf(world, x, y);
        view.view->ClientToScreen(x, y);
        uint32_t effect = platform::DROPEFFECT_COPY;
        command.DragOver(0, platform::ScreenPoint{x, y}, &effect);
    }

    // A gable roof over the wall (15 by 11 feet, its ridge along x at z 0, 140 high, the
    // rise two thirds of the half span), seen from above its front: the slope facing the
    // eye, its eave at z 66.
    Roof* FrontSlope() {
        const Vector corners[4] = {Vector(30, 96, 66), Vector(210, 96, 66), Vector(210, 96, -66),
                                   Vector(30, 96, -66)};
        auto* roof = new RoofGroup(corners, 44.0, 0.0, 0.0, 0.0, false, false, 0.0);
        view.control.scene.Append(roof);
        view.LookFrom(Vector(120, 260, 260), 35.0, 0.0);
        view.Draw();
        for (int i = 0; i < 2; ++i)
            if (roof->GetPlane(i) && roof->GetPlane(i)->GetBoundingBox().max.z > 1.0)
                return roof->GetPlane(i);
        return nullptr;
    }
    // A point of the front slope's face at `x`, `down` of the way from the ridge to the eave.
    static Vector OnSlope(double x, double down) { return Vector(x, 140 - 44 * down, 66 * down); }

    static const BoundingBox& Cut(SlabChildModel* model) {
        return static_cast<InSlabObject*>(model)->Opening().GetBoundingBox();
    }
    static Vector Middle(const BoundingBox& box) { return box.min.Midpoint(box.max); }

    RenderedView view{128, 128};
    Wall* wall = nullptr;
};

// In the Blueprint a door or window goes into the wall where it is dropped, wherever across
// the drawn wall the pointer is: the middle of its opening beside the pointer, on the wall's
// line, a door just below the storey's floor level, a window at the height windows are
// dragged in at.
TEST_F(SlabChildModelCommandGlTest, InTheBlueprintTheModelGoesIntoTheWallWhereItIsDropped) {
    ASSERT_TRUE(view.Started());
    view.Blueprint(120, 0, 1.0);
    view.Draw();
    // The storey's floor level, and the height windows are dragged in at above it.
    const double level = view.control.floorState.GetDouble(4);
    const double windowHeight = view.control.globalState.GetDouble(0);
    struct Case {
        const char* type;
        double height;
        double bottom;  // where the opening starts
        double across;  // where the pointer is across the wall (its faces at -4 and 4)
    };
    const Case cases[] = {{"door", 80.0, level - 0.1, 0.0},
                          {"window", 40.0, windowHeight + level, -3.0},
                          {"window", 40.0, windowHeight + level, 0.0},
                          {"window", 40.0, windowHeight + level, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.across));
        auto command = Begun(c.type, 30.0, c.height);
        // In from the middle of the wall's run, over the wall to the drop.
        DragOverAt(*command, Vector(120, 0, c.across));
        DragOverAt(*command, Vector(100, 0, c.across));
        ASSERT_EQ(command->GetTarget(), wall);
        SlabChildModel* model = command->GetModel();
        EXPECT_NEAR(Middle(Cut(model)).x, 100.0, 1.5);
        EXPECT_NEAR(model->GetStartPoint().z, 0.0, 1e-6) << "off the wall's line";
        EXPECT_NEAR(model->GetStartPoint().y, c.bottom, 1e-6);
        EXPECT_EQ(command->RefusalText(), "");
        command->DropOn(nullptr);
        ASSERT_TRUE(wall->GetInSlabList().Contains(model));
        wall->RemoveChild(model, true);
        delete model;
    }
}

// In 3D the pointer holds the middle of the model's opening: where the model would reach
// over the wall's top or past its end it slides back into the wall, and stays valid.
TEST_F(SlabChildModelCommandGlTest, In3DAModelReachingOutOfItsWallSlidesBackIn) {
    ASSERT_TRUE(view.Started());
    view.LookFrom(Vector(120, 50, 260), 0.0, 0.0);
    view.Draw();
    struct Case {
        const char* where;
        Vector pointer;
    };
    const Case cases[] = {{"near the top", Vector(60, 90, 4)},
                          {"near the end", Vector(225, 30, 4)},
                          {"in the middle", Vector(100, 30, 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto command = Begun("window", 36.0, 48.0);
        OverWall(*command, c.pointer);
        ASSERT_EQ(command->GetTarget(), wall);
        SlabChildModel* model = command->GetModel();
        EXPECT_TRUE(model->IsPositionValid());
        const BoundingBox& cut = Cut(model);
        EXPECT_LE(cut.max.y, 100.0);
        EXPECT_LE(std::fmax(cut.max.x, cut.min.x), 240.0);
        // It stays under the pointer where it fits.
        EXPECT_NEAR(Middle(cut).x, std::fmin(c.pointer.x, 240.0 - 18.0 - 0.5), 3.0);
        if (c.pointer.y < 60.0) EXPECT_NEAR(Middle(cut).y, c.pointer.y, 3.0);
        command->Cancel();
    }
}

// A window dropped on a gable roof's slope (15 by 11 feet, the rise two thirds of the half
// span) goes in: the slope's run of 79 inches holds its 48. Dropped on the middle of the
// slope it has its middle there; dropped near the ridge or the eave, where half of it would
// reach over, it slides down or up onto the slope.
TEST_F(SlabChildModelCommandGlTest, AWindowDroppedOnASlopeThatHoldsItGoesIn) {
    ASSERT_TRUE(view.Started());
    Roof* slope = FrontSlope();
    ASSERT_NE(slope, nullptr);
    auto on = [](double down) { return OnSlope(120, down); };
    struct Case {
        const char* where;
        double down;
        bool held;  // its middle where it was dropped
    };
    const Case cases[] = {{"in the middle", 0.5, true},
                          {"near the ridge", 0.15, false},
                          {"near the eave", 0.85, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto command = Begun("window", 36.0, 48.0);
        DragOverAt(*command, on(c.down));
        // The pointer now lies over the window's own opening: the slope keeps it.
        view.Draw();
        DragOverAt(*command, on(c.down));
        ASSERT_EQ(command->GetTarget(), slope);
        SlabChildModel* model = command->GetModel();
        EXPECT_EQ(command->RefusalText(), "");
        const BoundingBox& cut = Cut(model);
        EXPECT_LE(cut.max.y, slope->GetBoundingBox().max.y) << "over the ridge";
        EXPECT_GE(cut.min.y, slope->GetBoundingBox().min.y) << "over the eave";
        if (c.held) EXPECT_LT(Middle(cut).Distance(on(c.down)), 6.0);
        command->DropOn(nullptr);
        ASSERT_TRUE(slope->GetInSlabList().Contains(model)) << "refused";
        slope->RemoveChild(model, true);
        delete model;
    }
}

// Only what fits its slope goes into a roof, frame and all: a window taller than the
// slope, or one that would stand in a wall rising up through the roof (a storey built on
// it), is refused and says so; near the roof's gable end a window whose frame reaches
// past its opening slides in until the frame lies on the slope too.
TEST_F(SlabChildModelCommandGlTest, AWindowThatDoesNotFitItsSlopeIsRefused) {
    ASSERT_TRUE(view.Started());
    Roof* slope = FrontSlope();
    ASSERT_NE(slope, nullptr);
    // From below the slope to far above it, across the slope beside the middle.
    view.control.scene.Append(MakeWall(Vector(150, 80, -5), Vector(150, 80, 70), 150.0, 8.0));
    view.Draw();
    struct Case {
        const char* where;
        Vector at;
        double height;
        double frame;  // how far the frame reaches past the opening on each side
        bool placed;
    };
    const Case cases[] = {
        {"in the middle", OnSlope(90, 0.5), 48.0, 0.0, true},
        {"taller than the slope", OnSlope(90, 0.5), 90.0, 0.0, false},
        {"against the wall through the roof", OnSlope(136, 0.5), 48.0, 0.0, false},
        {"at the gable end, its frame wider", OnSlope(42, 0.5), 48.0, 4.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto command = Begun("window", 36.0, c.height);
        auto* window = static_cast<InSlabObject*>(command->GetModel());
        if (c.frame > 0.0) {
            const double f = c.frame;
            window->SetFootprint({Vector(f, f, 0), Vector(36 - f, f, 0), Vector(36 - f, c.height - f, 0),
                                  Vector(f, c.height - f, 0)});
        }
        DragOverAt(*command, c.at);
        view.Draw();
        DragOverAt(*command, c.at);
        command->DropOn(nullptr);
        // A refused window is gone with its command; it was refused over the slope.
        ASSERT_EQ(slope->GetInSlabList().GetCount(), c.placed ? 1u : 0u);
        if (!c.placed) {
            EXPECT_EQ(command->GetModel(), nullptr) << "kept";
            EXPECT_EQ(std::string(view.view->statusBar1.caption),
                      "Invalid Position: no room for it in the roof there.");
            continue;
        }
        for (const Vector& corner : window->FrameOnParent()) {
            EXPECT_GE(corner.x, 30.0) << "the frame reaches past the gable end";
            EXPECT_LE(corner.y, 140.0) << "the frame reaches over the ridge";
        }
        slope->RemoveChild(window, true);
        delete window;
    }
}

// A window dropped on a wall that a roof runs through (a storey built up through the
// roof, seen in the roof's open gable end) goes in under the roof or over it, but not
// across it: there it would stand half in the attic and half over the roof.
TEST_F(SlabChildModelCommandGlTest, AWindowOnAWallThatARoofRunsThroughStaysClearOfTheRoof) {
    ASSERT_TRUE(view.Started());
    ASSERT_NE(FrontSlope(), nullptr);
    // Across the roof, x = 150, from z -60 to 60 and from below the eaves to far above
    // the ridge (140 high at z 0, 96 at the eaves).
    Wall* storey = MakeWall(Vector(150, 80, -60), Vector(150, 80, 60), 150.0, 8.0);
    view.control.scene.Append(storey);
    view.LookFrom(Vector(420, 140, 0), 0.0, -90.0);
    view.Draw();
    struct Case {
        const char* where;
        Vector middle;
        bool placed;
    };
    const Case cases[] = {{"under the roof", Vector(150, 108, 0), true},
                          {"across the ridge", Vector(150, 138, 0), false},
                          {"across a slope", Vector(150, 118, 36), false},
                          {"over the roof", Vector(150, 190, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto command = Begun("window", 20.0, 20.0);
        int x = 0, y = 0;
        ClientOf(c.middle, x, y);
        Part* face = storey->GetSurface(BaseSlab::kOutsideSurface);
        command->DragOverHits({storey, face, face}, x, y, true, nullptr);
        ASSERT_EQ(command->GetTarget(), storey);
        SlabChildModel* window = command->GetModel();
        ASSERT_NEAR(Middle(Cut(window)).y, c.middle.y, 3.0) << "not where it was dropped";
        command->DropOn(nullptr);
        ASSERT_EQ(storey->GetInSlabList().GetCount(), c.placed ? 1u : 0u);
        if (!c.placed) {
            EXPECT_EQ(std::string(view.view->statusBar1.caption),
                      "Invalid Position: no room for it in the wall there.");
            continue;
        }
        storey->RemoveChild(window, true);
        delete window;
    }
}

// A window set into a slope stays as it was put when a wall is later raised through its
// place: a drag of the roof's ridge and the redo of the roof's thickness leave it drawn
// whole (its model, not only its lined opening), and a plain click on it moves nothing and
// asks nothing. Moved, it must keep clear of the wall, as a drop must.
TEST_F(SlabChildModelCommandGlTest, AWindowInASlopeStaysAsItWasPutWhenAWallRisesThroughItLater) {
    ASSERT_TRUE(view.Started());
    Roof* slope = FrontSlope();
    ASSERT_NE(slope, nullptr);
    auto command = std::make_unique<SlabChildModelCommand>(new KeyDataList, "host",
                                                           SlabChildModelCommand::kInSlabKind);
    command->Begin(0, platform::ScreenPoint{}, nullptr);
    auto* window = static_cast<InSlabObject*>(command->GetModel());
    TempFolder folder;
    // A cube of 20 as its model, come from the catalogue with the box its description
    // gives.
    BoundingBox box;
    box.min.Set(0, 0, 0, 1);
    box.max.Set(20, 20, 20, 1);
    window->SetBoundingBox(box);
    ASSERT_NO_FATAL_FAILURE(LoadCube(*window, folder));
    ASSERT_FALSE(window->Footprint().empty()) << "the cube did not come";
    window->SetInSlabType(InSlabObject::kWindow);
    const Vector at = OnSlope(120, 0.5);
    DragOverAt(*command, at);
    view.Draw();
    DragOverAt(*command, at);
    command->DropOn(nullptr);
    ASSERT_TRUE(slope->GetInSlabList().Contains(window)) << "refused";

    // Whether the model shows left of the middle of its opening (clear of the wall raised
    // below): the frame differs there from one with doors and windows hidden (which leaves
    // their openings), over more than a line's width (an object out of place shows only
    // the lines of its box).
    auto modelShows = [&] {
        Vector at = Middle(Cut(window));
        at.x -= 4.0;
        int x = 0, y = 0;
        view.Project(at, x, y);
        RenderState& flags = view.view->viewFlags;
        const int64_t hidden = flags.GetInt64(0);
        flags.SetInt64(0, hidden | static_cast<int64_t>(TypeBit::kInSlab));
        view.Draw();
        std::vector<RenderedView::Pixel> without;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) without.push_back(view.At(x + dx, y + dy));
        flags.SetInt64(0, hidden);
        view.Draw();
        int differing = 0, k = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                differing += RenderedView::Near(view.At(x + dx, y + dy), without[k++]) ? 0 : 1;
        return differing >= 7;
    };
    ASSERT_TRUE(modelShows());

    // A wall up through the right of the window's place (its frame reaches x 110 to 130).
    view.control.scene.Append(MakeWall(Vector(128, 60, -5), Vector(128, 60, 70), 170.0, 8.0));
    RoofGroup* group = slope->GetGroup();
    ASSERT_NE(group, nullptr);
    // The ridge raised, as a drag of the roof's middle handle raises it.
    {
        RenderLockScope hold(view.control);
        group->TranslatePeaks(0.0, 4.0, 0.0, true);
    }
    EXPECT_TRUE(modelShows()) << "after the ridge's drag";
    // The roof made thicker, undone and redone.
    view.control.BeginUndoGroup();
    slope->BeginUndoStep();
    slope->SetSizeY(8.0);
    slope->EndUndoStep();
    view.control.EndUndoGroup();
    ASSERT_TRUE(view.control.Undo());
    ASSERT_TRUE(view.control.Redo());
    ASSERT_EQ(slope->GetSizeY(), 8.0);
    ASSERT_TRUE(slope->GetInSlabList().Contains(window));
    EXPECT_TRUE(modelShows()) << "after the redo of the roof's thickness";

    // A press and a release on the window, in the roof's editor the drop left the view in.
    ASSERT_NE(dynamic_cast<SlabEditor*>(view.view->GetCurrentMode()), nullptr);
    int asked = 0;
    bool inTheWall = false, onTheSlope = false;
    Dialog::SetModalRunner([&](Dialog& dialog) {
        ++asked;
        EXPECT_EQ(dialog.GetTemplateId(), SlabEditor::kInvalidMoveDialog);
        inTheWall = window->CrossesMeeting();
        onTheSlope = window->IsPositionValid();
        return SlabEditor::kUndoAnswer;
    });
    const int groups = static_cast<int>(view.control.GetUndoList().ClosedGroups());
    const Vector start = window->GetStartPoint();
    int x = 0, y = 0;
    ClientOf(Middle(Cut(window)), x, y);
    auto press = [&](std::vector<std::pair<int, int>> points) {
        auto packed = [](const std::pair<int, int>& p) { return MousePoint{p.first, p.second}.Pack(); };
        platform::SetKeyState(platform::VK_LBUTTON, true);
        view.view->GetCurrentMode()->OnLButtonDown(packed(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            view.view->GetCurrentMode()->OnMouseMove(packed(points[i]));
        platform::SetKeyState(platform::VK_LBUTTON, false);
        view.view->GetCurrentMode()->OnLButtonUp(packed(points.back()));
    };
    press({{x, y}});
    EXPECT_EQ(asked, 0) << "a click asked";
    EXPECT_TRUE(window->GetStartPoint().Equals(start));
    EXPECT_EQ(static_cast<int>(view.control.GetUndoList().ClosedGroups()), groups);
    EXPECT_TRUE(modelShows()) << "after the click";

    // Dragged a little down the slope, still in the wall, it is asked about; Undo puts it
    // back.
    press({{x, y}, {x, y + 6}, {x, y + 11}});
    Dialog::SetModalRunner(nullptr);
    EXPECT_EQ(asked, 1) << "the move was not asked about";
    EXPECT_TRUE(inTheWall && onTheSlope) << "asked about another fault";
    // The plan's numbers keep six places.
    EXPECT_LT(window->GetStartPoint().Distance(start), 1e-5) << "not put back";
    MouseHandler::ClearModifierFlags();
    MouseHandler::ClearButtonFlags();
}

// A drop that places nothing says why in the status bar.
TEST_F(SlabChildModelCommandGlTest, ARefusedDropSaysWhyInTheStatusBar) {
    ASSERT_TRUE(view.Started());
    view.LookFrom(Vector(120, 50, 260), 0.0, 0.0);
    view.Draw();
    auto first = Begun("window", 36.0, 48.0);
    OverWall(*first, Vector(100, 30, 4));
    first->DropOn(nullptr);
    ASSERT_EQ(wall->GetInSlabList().GetCount(), 1u);

    struct Case {
        const char* what;
        uint64_t kind;
        bool overWall;
        std::string says;
    };
    const Case cases[] = {
        {"onto the window there", SlabChildModelCommand::kInSlabKind, true,
         "Invalid Position: no room for it in the wall there."},
        {"beside the walls", SlabChildModelCommand::kInSlabKind, false,
         view.control.LoadResourceString(SlabChildModelCommand::kInSlabPrompt)},
        {"a skylight onto a wall", SlabChildModelCommand::kSkylightKind, true,
         "A skylight goes into a roof: drop it on a roof."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = Begun("window", 36.0, 48.0, c.kind);
        if (c.overWall)
            OverWall(*command, Vector(105, 35, 4));
        else
            command->DragOverHits({}, 5, 5, true, nullptr);
        EXPECT_EQ(command->RefusalText(), c.says);
        command->DropOn(nullptr);
        EXPECT_EQ(command->GetModel(), nullptr) << "placed";
        EXPECT_EQ(std::string(view.view->statusBar1.caption), c.says);
        EXPECT_EQ(wall->GetInSlabList().GetCount(), 1u);
    }
}

}  // namespace
}  // namespace slab_child_model_command_gl_test
