#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "building/BaseMolding.h"
#include "building/Column.h"
#include "building/Fence.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "building/Wall.h"
#include "control/dialogs/Dialog.h"
#include "foundation/KeyDataList.h"
#include "interaction/Dimension.h"
#include "interaction/Text.h"
#include "interaction/TextEditor.h"
#include "platform/Clock.h"
#include "model/Model.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/TextureList.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/InSlabObject.h"
#include "slabs/SlabHole.h"
#include "slabs/SlabMolding.h"
#include "support/DialogPlayer.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/LocalHttpServer.h"
#include "support/PngWriter.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"
#include "support/TraceLogTail.h"
#include "support/WallFixtures.h"

namespace frame_gl_test {
namespace {

using Pixel = RenderedView::Pixel;

// An upright panel facing +z in a material of one colour, picked as itself.
class Panel : public RenderableObject {
public:
    Panel(double x0, double y0, double x1, double y1, double z, double r, double g, double b)
        : x0(x0), y0(y0), x1(x1), y1(y1), z(z) {
        box.min = Vector(x0, y0, z - 1.0);
        box.max = Vector(x1, y1, z + 1.0);
        material.SetColor(r, g, b, 1.0);
    }
    uint64_t GetTypeMask() const override { return TypeMask::kModelObject; }
    void Render() override {
        if (IsVisibleInCurrentWindow()) return;
        glLoadName(GetPickName());
        material.Apply(false, false, MaterialView{});
        glNormal3d(0.0, 0.0, 1.0);
        glBegin(GL_QUADS);
        glVertex3d(x0, y0, z);
        glVertex3d(x1, y0, z);
        glVertex3d(x1, y1, z);
        glVertex3d(x0, y1, z);
        glEnd();
    }
    void Translate(const Vector&) override {}

    double x0, y0, x1, y1, z;
    Material material;
};

// A picture of one colour, written as a PNG file.
std::string WritePicture(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
    PngImage image;
    image.width = image.height = 16;
    image.colourType = 2;
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        image.rows.push_back(r);
        image.rows.push_back(g);
        image.rows.push_back(b);
    }
    const std::vector<uint8_t> png = WritePng(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "";
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    return path;
}

bool IsColour(const Pixel& p, uint8_t r, uint8_t g, uint8_t b) {
    return RenderedView::Near(p, {r, g, b, 0}, 40);
}

// A level rectangle from `corner` (the geometry file's x, y and height) spanning `size`,
// loaded from a file written under `folder` into a new model of kind M in one colour;
// null when its geometry does not load.
template <class M>
M* LevelRectangleModel(const TempFolder& folder, const std::string& name,
                       const GeometryFile::Triple& corner, const GeometryFile::Triple& size,
                       double r, double g, double b) {
    GeometryFile file;
    file.Vertices(corner, size, {0, 0, 0}, {{32767, 0, 0}, {32767, 32767, 0}, {0, 32767, 0}});
    file.Faces({{0, 1, 2, 0, 0}, {0, 2, 3, 0, 0}}).PartEnd().End();
    const std::string geometry = folder.Path() + name + ".geo";
    file.Save(geometry);
    auto* model = new M;
    model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
    if (!model->StartDownload(("http://content.test/" + name + ".3c_").c_str(), geometry.c_str(),
                              true)) {
        delete model;
        return nullptr;
    }
    model->materials[0].SetColor(r, g, b, 1.0);
    return model;
}

// The control's own frame of a small scene: plain blue behind it, the grid and the
// drawn bars hidden as the view's commands hide them.
class FrameGlTest : public ::testing::Test {
protected:
    FrameGlTest() {
        view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
    }
    Wall* AddWall(const Vector& from, const Vector& to, double height = 60.0) {
        Wall* wall = MakeWall(from, to, height, 10.0);
        view.control.scene.Append(wall);
        return wall;
    }
    SlabHole* Cut(Wall* wall, double x0, double y0, double x1, double y1) {
        // In the hole creator's order: first along the wall's upright u direction.
        const Vector corners[4] = {Vector(x0, y0, 0), Vector(x0, y1, 0), Vector(x1, y1, 0),
                                   Vector(x1, y0, 0)};
        SlabHole* hole = wall->CreateHole(corners, 4);
        wall->SetSelected(false);
        return hole;
    }

    RenderedView view{128, 128};
};

TEST_F(FrameGlTest, WhatLiesBehindADoorIsDrawnAndPickedThroughItWhatLiesBehindTheWallIsNot) {
    ASSERT_TRUE(view.Started());
    Wall* wall = AddWall(Vector(-40, 0, 0), Vector(40, 0, 0));
    Cut(wall, -10, 1, 10, 45);
    auto* through = new Panel(-15, 5, 15, 40, -30, 1.0, 0.9, 0.1);
    auto* hidden = new Panel(20, 10, 30, 40, -30, 0.1, 1.0, 0.1);
    view.control.scene.Append(through);
    view.control.scene.Append(hidden);
    // Face on and looking up a little: the view's centre passes over the wall, which
    // would be cut away otherwise.
    view.LookFrom(Vector(0, 35, 150), -11.0, 0.0);
    view.Draw();
    // The panel in the frame's ambient light.
    EXPECT_TRUE(IsColour(view.At(Vector(0, 25, -30)), 115, 103, 11));
    EXPECT_FALSE(through->IsVisibleInCurrentWindow());
    EXPECT_TRUE(hidden->IsVisibleInCurrentWindow()) << "culled behind the wall";
    EXPECT_TRUE(view.MatchesReference("frame_through_door"));

    // A click in the doorway takes the panel behind it, not the wall.
    int x = 0, y = 0;
    view.Project(Vector(0, 25, -30), x, y);
    ASSERT_GT(view.view->ProcessSelectionBuffer(x, view.Height() - 1 - y), 0);
    EXPECT_EQ(view.view->GetPickedObject(0), static_cast<PickableObject*>(through));
    view.Project(Vector(-25, 25, 0), x, y);
    ASSERT_GT(view.view->ProcessSelectionBuffer(x, view.Height() - 1 - y), 0);
    EXPECT_EQ(view.view->GetPickedObject(0), static_cast<PickableObject*>(wall));
}

// A selected model that a wall hid in one frame (an orbit down past the wall) is drawn
// in the next frame that sees it, in 3D and in the Blueprint, while it stays selected.
TEST_F(FrameGlTest, ASelectedModelAWallHidShowsAgainOnceTheViewSeesIt) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    AddWall(Vector(-40, 0, 0), Vector(40, 0, 0));
    // A chair's seat: level, 30 by 30, at the height of 20, behind the wall.
    auto* chair =
        LevelRectangleModel<Model>(folder, "seat", {-15, -15, 0}, {30, 30, 1}, 1.0, 0.9, 0.1);
    ASSERT_NE(chair, nullptr);
    BoundingBox box;
    box.min = Vector(-15, 0, -15);
    box.max = Vector(15, 1, 15);
    chair->SetBoundingBox(box);
    chair->SetPosition(Vector(0, 20, -30));
    view.control.scene.Append(chair);
    chair->SetSelected(true);
    // Low in front, the view's centre passing over the wall, which is not cut away.
    view.LookFrom(Vector(0, 35, 150), -11.0, 0.0);
    view.Draw();
    ASSERT_TRUE(chair->IsVisibleInCurrentWindow()) << "the wall hides the chair";

    // Where the seat shows: lit yellow in 3D, the model's fill in the Blueprint.
    struct Look {
        const char* name;
        std::function<void()> place;
        std::function<bool(const Pixel&)> shows;
    };
    const Look looks[] = {
        {"from above", [&] { view.LookFrom(Vector(0, 300, 100), 65.0, 0.0); },
         [](const Pixel& p) { return p[0] > 2 * p[2]; }},
        {"Blueprint", [&] { view.Blueprint(0, -30, 1.0); },
         [&](const Pixel& p) { return !view.IsBackground(p); }},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        look.place();
        view.Draw();
        EXPECT_FALSE(chair->IsVisibleInCurrentWindow());
        const Pixel seen = view.At(Vector(-5, 20, -25));
        EXPECT_TRUE(look.shows(seen)) << "the chair does not show: " << int(seen[0]) << ", "
                                      << int(seen[1]) << ", " << int(seen[2]);
    }
}

TEST_F(FrameGlTest, ACutAwayTakesTheWallInFrontAndLeavesTheFloorUnderTheViewCentre) {
    ASSERT_TRUE(view.Started());
    Floor* floor = RectangularFloor(-100, -100, 100, 100, 0.0);
    view.control.scene.Append(floor);
    Wall* wall = AddWall(Vector(-60, 0, 40), Vector(60, 0, 40));
    // From the front and above, the view's centre on the floor behind the wall.
    view.LookFrom(Vector(0, 120, 160), 40.0, 0.0);
    view.Draw();
    EXPECT_TRUE(wall->IsVisibleInCurrentWindow()) << "the wall across the line of sight goes";
    EXPECT_FALSE(floor->IsVisibleInCurrentWindow());
    EXPECT_FALSE(view.IsBackground(view.At(view.Width() / 2, view.Height() / 2)));
    EXPECT_TRUE(view.MatchesReference("frame_cut_away"));

    // A click takes what the frame drew under the pointer: the floor behind the wall it
    // left out. The wall still takes a click where it shows in plan.
    ASSERT_GT(view.view->ProcessSelectionBuffer(view.Width() / 2, view.Height() / 2), 0);
    EXPECT_EQ(view.view->GetPickedObject(0), static_cast<PickableObject*>(floor));
    view.Blueprint(0, 40, 2.0);
    view.Draw();
    int x = 0, y = 0;
    view.Project(Vector(0, 60, 40), x, y);
    ASSERT_GT(view.view->ProcessSelectionBuffer(x, view.Height() - 1 - y), 0);
    EXPECT_EQ(view.view->GetPickedObject(0), static_cast<PickableObject*>(wall));
}

// A molding on a wall goes with the wall: where the frame cuts the wall away, the
// molding on its face is neither drawn nor taken by a click, and it is back as soon as
// the wall stands again.
TEST_F(FrameGlTest, AMoldingGoesWithItsCutAwayWall) {
    ASSERT_TRUE(view.Started());
    Wall* wall = AddWall(Vector(-60, 0, 40), Vector(60, 0, 40));
    // A red rail across the face toward the eye.
    auto* rail = new SlabMolding(true);
    for (int face : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface}) {
        rail->AttachToSlab(wall, wall->GetSurface(face), nullptr);
        if (rail->GetParentPlane().z > 0.5) break;
        wall->GetMoldingList().Remove(rail);
    }
    ASSERT_GT(rail->GetParentPlane().z, 0.5) << "no face of the wall looks at the eye";
    rail->SetShapeType(1);
    rail->SetProfileParameter(12.0, 0);
    rail->SetProfileParameter(6.0, 1);
    rail->SetColor(1.0, 0.0, 0.0, 1.0);
    rail->SetEndPoint(BaseMolding::kBegin, Vector(-50, 30, 45));
    rail->SetEndPoint(BaseMolding::kEnd, Vector(50, 30, 45));
    rail->SetSelected(false);
    auto red = [](const Pixel& p) { return p[0] > 50 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; };
    auto redPixels = [&](int& x, int& y) {
        int count = 0;
        for (int j = 0; j < view.Height(); ++j)
            for (int i = 0; i < view.Width(); ++i)
                if (red(view.At(i, j))) {
                    x = i;
                    y = j;
                    ++count;
                }
        return count;
    };

    // Alone, the wall stands, and its rail shows on it.
    view.LookFrom(Vector(0, 120, 160), 40.0, 0.0);
    view.Draw();
    ASSERT_FALSE(wall->IsVisibleInCurrentWindow());
    int x = 0, y = 0;
    ASSERT_GT(redPixels(x, y), 20) << "the rail does not show on its wall";
    const int railX = x, railY = y;

    // With a floor behind it the wall is cut away: the rail goes with it.
    Floor* floor = RectangularFloor(-100, -100, 100, 100, 0.0);
    view.control.scene.Append(floor);
    view.Draw();
    ASSERT_TRUE(wall->IsVisibleInCurrentWindow()) << "the wall was not cut away";
    EXPECT_EQ(redPixels(x, y), 0) << "the rail hangs in the air where its wall is cut away";
    ASSERT_GT(view.view->ProcessSelectionBuffer(railX, view.Height() - 1 - railY), 0);
    for (int i = 0; PickableObject* picked = view.view->GetPickedObject(i); ++i)
        EXPECT_NE(picked, static_cast<PickableObject*>(rail)) << "a click takes the unseen rail";

    // Hiding the floor brings the wall back, and the rail with it.
    floor->SetVisible(false);
    view.Draw();
    EXPECT_FALSE(wall->IsVisibleInCurrentWindow());
    EXPECT_GT(redPixels(x, y), 20);
}

// A wall across the line of sight with more of the plan behind it is cut away at any
// height of the eye, so that what lies behind it shows: faced from inside its room at
// standing height (where stepping into the view puts the eye), and from outside the
// house at standing height. A click at the view's centre then takes the wall behind.
// Alone, at the same height, the wall hides nothing and stays.
TEST_F(FrameGlTest, AWallAcrossTheLineOfSightIsCutAwayAtAnyEyeHeightWhenThePlanLiesBehindIt) {
    ASSERT_TRUE(view.Started());
    struct Look {
        const char* name;
        double wallZ;     // the wall faced, across the view
        double behindZ;   // the next wall behind it (none when 0)
        double eyeZ;      // the eye, at standing height, looking level along -z
        bool floor;       // a floor under both rooms
        bool cut;
    };
    const Look looks[] = {
        {"faced from inside its room", 40, -60, 120, true, true},
        {"a low view from outside the house", 100, -100, 260, true, true},
        {"a lone wall at standing height", 40, 0, 120, false, false},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        view.control.ClearScene();
        if (look.floor)
            view.control.scene.Append(RectangularFloor(-100, -120, 100, look.wallZ + 20, 0.0));
        Wall* wall = AddWall(Vector(-60, 0, look.wallZ), Vector(60, 0, look.wallZ));
        Wall* behind = look.behindZ != 0
                           ? AddWall(Vector(-60, 0, look.behindZ), Vector(60, 0, look.behindZ))
                           : nullptr;
        view.LookFrom(Vector(0, 45, look.eyeZ), 0.0, 0.0);
        view.Draw();
        EXPECT_EQ(wall->IsVisibleInCurrentWindow(), look.cut) << "the wall was flagged wrongly";
        ASSERT_GT(view.view->ProcessSelectionBuffer(view.Width() / 2, view.Height() / 2), 0);
        EXPECT_EQ(view.view->GetPickedObject(0),
                  static_cast<PickableObject*>(look.cut ? behind : wall));
    }
}

// A wall with nothing of the plan behind it hides nothing, and is not cut away: the
// first wall of a plan shows where it stands, across the middle of the view.
TEST_F(FrameGlTest, ALoneWallAcrossTheViewCentreShows) {
    ASSERT_TRUE(view.Started());
    view.LookFrom(Vector(0, 120, 160), 40.0, 0.0);
    const std::vector<uint8_t> empty = view.Draw();
    Wall* wall = AddWall(Vector(-60, 0, 40), Vector(60, 0, 40));
    view.Draw();
    EXPECT_FALSE(wall->IsVisibleInCurrentWindow()) << "the lone wall was cut away";
    int changed = 0;
    for (size_t i = 0; i + 3 < empty.size(); i += 4)
        changed += empty[i] != view.Frame()[i] || empty[i + 1] != view.Frame()[i + 1];
    EXPECT_GT(changed, view.Width() * view.Height() / 10) << "the wall does not show";
    ASSERT_GT(view.view->ProcessSelectionBuffer(view.Width() / 2, view.Height() / 2), 0);
    EXPECT_EQ(view.view->GetPickedObject(0), static_cast<PickableObject*>(wall));
}

TEST_F(FrameGlTest, AHiddenWallDrawsNeitherItselfNorItsDimensionsNorItsOpenings) {
    ASSERT_TRUE(view.Started());
    view.control.globalState.SetBoolean(4, true);
    view.Blueprint(0, 0, 1.5);
    const std::vector<uint8_t> empty = view.Draw();
    Wall* wall = AddWall(Vector(-30, 0, 0), Vector(30, 0, 0));
    Cut(wall, -10, 1, 10, 45)->ShowDoorOrWindow(false);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("frame_wall_dimension_blueprint"));
    ASSERT_NE(view.Frame(), empty);

    // "Hide" from the wall's menu.
    wall->ProcessPropertyMenu(100);
    ASSERT_FALSE(wall->IsVisible());
    EXPECT_EQ(view.Draw(), empty);
    // A view that hides walls.
    wall->ProcessPropertyMenu(100);
    ASSERT_TRUE(wall->IsVisible());
    view.view->viewFlags.SetInt64(0, view.view->viewFlags.GetInt64(0) | TypeBit::kWall);
    EXPECT_EQ(view.Draw(), empty);
}

// Words in the blueprint lie in the plan and face the eye above it: a text of the plan
// covers as many pixels down as its letters are tall, not a line seen edge on.
TEST_F(FrameGlTest, WordsInTheBlueprintLieInThePlanFacingTheEye) {
    ASSERT_TRUE(view.Started());
    view.Blueprint(0, 0, 1.0);
    const std::vector<uint8_t> empty = view.Draw();
    auto* text = new Text(true);
    text->SetVisibleIn3D(false);
    text->SetText("Kitchen");
    text->SetPosition(Vector(-6, 50, -20));
    view.control.scene.Append(text);
    const std::vector<uint8_t>& frame = view.Draw();
    ASSERT_GT(text->GetHeight(), 8.0);
    // The extent, in pixels across and down, of what differs from the empty plan.
    int left = view.Width(), right = -1, bottom = view.Height(), top = -1;
    for (int y = 0; y < view.Height(); ++y)
        for (int x = 0; x < view.Width(); ++x) {
            const size_t at = (static_cast<size_t>(y) * view.Width() + x) * 4;
            if (std::equal(frame.begin() + at, frame.begin() + at + 3, empty.begin() + at))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    const int across = right - left + 1, down = top - bottom + 1;
    EXPECT_GE(std::min(across, down), static_cast<int>(text->GetHeight() / 2))
        << across << " x " << down << " pixels";
    EXPECT_GE(std::max(across, down), static_cast<int>(text->GetWidth() * 0.8));
}

// A text the text tool places in the 3D view shows its letters there, frame after frame,
// without a failed check: its surface, which only lends the letters their material, is
// drawn as any part is.
TEST_F(FrameGlTest, ATextPlacedIn3DDrawsWithoutAFailedCheck) {
    ASSERT_TRUE(view.Started());
    view.view->SetViewMode(Window::kPerspectiveView);
    view.view->ApplyCameraPreset(5);
    const std::vector<uint8_t> bare = view.Draw();
    AnswerTextEntriesWith("Kitchen");
    ASSERT_TRUE(view.view->SetMouseMode(9));
    Dialog::SetModalRunner(nullptr);
    Text* text = nullptr;
    for (LinkedListObject* n = view.control.scene.GetHead(); n; n = n->GetNext())
        if (auto* t = dynamic_cast<Text*>(n)) text = t;
    ASSERT_NE(text, nullptr) << "no text placed";
    text->SetSelected(false);
    TraceLogTail trace;
    view.Draw();
    const std::vector<uint8_t>& frame = view.Draw();
    EXPECT_FALSE(trace.Contains("Invalid call list ID"));
    int changed = 0;
    for (size_t at = 0; at + 3 < frame.size(); at += 4)
        changed +=
            std::equal(frame.begin() + at, frame.begin() + at + 3, bare.begin() + at) ? 0 : 1;
    // Far off on the ground from the start view, the letters are small.
    EXPECT_GT(changed, 0) << "the text does not show";
}

// A text the text tool places in the blueprint on an upper storey lies above that
// storey's floor, and shows there.
TEST_F(FrameGlTest, ATextPlacedInTheBlueprintOnAnUpperStoreyShowsAboveItsFloor) {
    ASSERT_TRUE(view.Started());
    const double storey = view.control.wallState.GetDouble(5);
    ASSERT_GT(storey, 0.0);
    const double upper = view.control.floorState.GetDouble(4) + storey;
    view.control.floorState.SetDouble(4, upper);
    // Its outline a unit below the storey's level.
    view.control.scene.Append(RectangularFloor(-200, -200, 200, 200, upper + 4.0));
    view.Blueprint(0, 0, 1.0);
    const std::vector<uint8_t> bare = view.Draw();

    AnswerTextEntriesWith("Kitchen");
    ASSERT_TRUE(view.view->SetMouseMode(9));
    auto* editor = dynamic_cast<TextEditor*>(view.view->GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    Text* text = editor->PlaceNewText(view.Width() / 2, view.Height() / 2);
    Dialog::SetModalRunner(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->GetPosition().y, upper);
    const std::vector<uint8_t>& frame = view.Draw();
    int changed = 0;
    for (size_t at = 0; at + 3 < frame.size(); at += 4)
        changed +=
            std::equal(frame.begin() + at, frame.begin() + at + 3, bare.begin() + at) ? 0 : 1;
    EXPECT_GT(changed, 20) << "the text is hidden under the floor";
}

// A text the text tool places reads left to right along the screen: in the 3D view
// from the start view (placed at once when the tool starts) and in the blueprint
// (placed where the pointer clicks), whose plan lies turned on the screen.
TEST_F(FrameGlTest, APlacedTextReadsLeftToRight) {
    ASSERT_TRUE(view.Started());
    AnswerTextEntriesWith("Kitchen");
    struct Case {
        const char* name;
        bool blueprint;
    };
    for (const Case& c : {Case{"3D", false}, Case{"Blueprint", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(view.view->SetMouseMode(0));
        if (c.blueprint) {
            view.Blueprint(0, 0, 1.0);
        } else {
            view.view->SetViewMode(Window::kPerspectiveView);
            view.view->ApplyCameraPreset(5);
        }
        const std::vector<uint8_t> bare = view.Draw();
        ASSERT_TRUE(view.view->SetMouseMode(9));
        auto* editor = dynamic_cast<TextEditor*>(view.view->GetCurrentMode());
        ASSERT_NE(editor, nullptr);
        if (c.blueprint) editor->PlaceNewText(view.Width() / 2, view.Height() / 2);
        Text* text = nullptr;
        for (LinkedListObject* n = view.control.scene.GetHead(); n; n = n->GetNext())
            if (auto* t = dynamic_cast<Text*>(n); t && t->IsVisible())
                text = t;
        ASSERT_NE(text, nullptr) << "no text placed";
        // The letters alone, without the selection's frame and handles.
        text->SetSelected(false);
        const std::vector<uint8_t>& frame = view.Draw();
        int x0 = view.Width(), y0 = view.Height(), x1 = -1, y1 = -1;
        for (int y = 0; y < view.Height(); ++y)
            for (int x = 0; x < view.Width(); ++x) {
                const size_t at = (static_cast<size_t>(y) * view.Width() + x) * 4;
                if (std::equal(frame.begin() + at, frame.begin() + at + 3, bare.begin() + at))
                    continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        ASSERT_GE(x1, 0) << "the text does not show";
        int px = 0, py = 0;
        view.Project(text->GetPosition(), px, py);
        if (!c.blueprint) {
            // Far off on the ground, the letters are small: the text's own line runs
            // to the right along the screen (the start view looks past the plan's axes,
            // so the line slants a little), its up stands up on the screen.
            const Matrix& turn = text->GetRotation();
            const Vector& at = text->GetPosition();
            int ax = 0, ay = 0, ux = 0, uy = 0;
            view.Project(Vector(at.x + 50 * turn.m[0], at.y + 50 * turn.m[1], at.z + 50 * turn.m[2]),
                         ax, ay);
            view.Project(Vector(at.x + 50 * turn.m[4], at.y + 50 * turn.m[5], at.z + 50 * turn.m[6]),
                         ux, uy);
            EXPECT_GT(ax - px, std::abs(ay - py)) << "the line runs " << ax - px << ", " << ay - py;
            EXPECT_GT(uy - py, 2 * std::abs(ux - px)) << "up runs " << ux - px << ", " << uy - py;
            text->SetVisible(false);
            continue;
        }
        // Wider than high, starting at the text's place and running to the right, its
        // letters standing above it.
        EXPECT_GT(x1 - x0, 2 * (y1 - y0)) << "the text runs up or down the screen";
        EXPECT_GE(x0, px - 3) << "the text runs to the left";
        EXPECT_GT(x1, px + 20);
        EXPECT_GE(y0, py - 4) << "the text hangs below its place";
        // Out of the next case's picture.
        text->SetVisible(false);
    }
    Dialog::SetModalRunner(nullptr);
}

// A dimension a person draws in the blueprint shows there on the storey it was drawn on,
// and not while the work grid stands a storey higher.
TEST_F(FrameGlTest, ADimensionDrawnInTheBlueprintShowsOnItsStorey) {
    ASSERT_TRUE(view.Started());
    view.Blueprint(0, 0, 1.0);
    const std::vector<uint8_t> empty = view.Draw();
    const double storey = view.control.wallState.GetDouble(5);
    ASSERT_GT(storey, 0.0);
    auto* dimension = new Dimension(true);
    dimension->SetEndPoints(Vector(-30, 400, 10), Vector(30, 400, 10));
    view.control.scene.Append(dimension);
    EXPECT_NE(view.Draw(), empty) << "not drawn on its own storey";
    const double level = view.control.floorState.GetDouble(4);
    view.control.floorState.SetDouble(4, level + storey);
    EXPECT_EQ(view.Draw(), empty) << "drawn on the storey above";
    view.control.floorState.SetDouble(4, level);
}

TEST_F(FrameGlTest, AModelWithABlueprintIconShowsTheIconInBlueprintOnly) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    const std::string path = WritePicture(folder.Path() + "icon.png", 220, 30, 200);
    ASSERT_FALSE(path.empty());
    // The picture is in the texture cache, as one fetched before is.
    const char* url = "http://content.test/icons/sofa.png";
    auto* picture = new Bitmap;
    ASSERT_TRUE(picture->LoadFromCache(path.c_str(), url, false));
    view.control.GetTextureList()->Append(picture);

    KeyDataList keys;
    keys.AddString("iconURL", url);
    Vector(-20, 0, -15).WriteChild(keys, "BoundingBoxMin");
    Vector(20, 30, 15).WriteChild(keys, "BoundingBoxMax");
    Vector(0, 0, 0).WriteChild(keys, "Position");
    auto* model = new Model;
    model->ReadKeyData(keys);
    view.control.scene.Append(model);

    view.Blueprint(0, 0, 1.0);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("frame_blueprint_icon"));
    EXPECT_TRUE(IsColour(view.At(Vector(0, 15, 0)), 220, 30, 200));
    // Hidden with the view's "Blueprint Icons" the model shows nothing.
    view.view->viewFlags.SetInt64(0, view.view->viewFlags.GetInt64(0) | TypeBit::kBlueprintIcon);
    view.Draw();
    EXPECT_FALSE(IsColour(view.At(Vector(0, 15, 0)), 220, 30, 200));
}

// A spot light straight above the ground with a picture to project, over a model (a
// level square), a stair and the terrain.
TEST_F(FrameGlTest, ALightsProjectedTextureLandsOnAModelAStairAndTheTerrain) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    Terrain terrain;
    view.control.terrain = &terrain;

    auto* model =
        LevelRectangleModel<Model>(folder, "square", {-20, -20, 0}, {40, 40, 1}, 0.8, 0.8, 0.8);
    ASSERT_NE(model, nullptr);
    model->SetPosition(Vector(-60, 15, 0));
    view.control.scene.Append(model);

    auto* stairs = new Stairs;
    KeyDataList keys;
    Outline corners;
    for (const Vector& p : {Vector(30, 0, -18), Vector(30, 0, 18), Vector(90, 0, 18),
                            Vector(90, 0, -18)})
        corners.InsertPoint(p, corners.GetPrimaryCount(), false);
    corners.Save(keys, "outline");
    Vector(1, 0, 0).WriteChild(keys, "StairDirection");
    keys.AddDouble("stepDepth", 10.0);
    keys.AddDouble("creationDone", 1.0);
    stairs->ReadKeyData(keys);
    for (int i = 0; i < 4; ++i) stairs->GetMaterial(i).SetColor(0.8, 0.8, 0.8, 1.0);
    view.control.scene.Append(stairs);

    auto* light = new LightSource;
    light->position4[3] = 1.0f;
    light->state.SetDouble(0, 45.0);
    light->state.SetBoolean(0, true);
    light->SetPosition(Vector(0, 220, 0));
    // Lights lead the scene.
    view.control.scene.Prepend(light);
    // Shadows on: the light draws in its own pass.
    view.control.globalState.SetBoolean(10, true);
    view.control.globalState.SetBoolean(12, false);
    view.LookFrom(Vector(0, 260, 260), 42.0, 0.0);

    const Vector onModel(-60, 15.5, 0), onStairs(60, 15, 0), onGround(0, 0, 40);
    // The light's picture comes from the content server, as a picture dropped on it does.
    LocalHttpServer server;
    for (const char* name : {"red", "green"}) {
        const bool red = name[0] == 'r';
        const std::string file = WritePicture(folder.Path() + name + ".png", red ? 255 : 40,
                                              red ? 40 : 255, 40);
        server.Server().set_mount_point("/pictures", folder.Path());
        ASSERT_FALSE(file.empty());
    }
    ASSERT_TRUE(server.Start());
    const std::string site = "http://" + server.Address() + "/pictures/";
    light->SetProjectedTexture((site + "red.png").c_str());
    ASSERT_TRUE(light->hasProjectedTexture);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("frame_light_red"));
    const Pixel red[3] = {view.At(onModel), view.At(onStairs), view.At(onGround)};
    light->SetProjectedTexture((site + "green.png").c_str());
    view.Draw();
    const Pixel green[3] = {view.At(onModel), view.At(onStairs), view.At(onGround)};
    const char* what[3] = {"model", "stairs", "terrain"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(what[i]);
        EXPECT_GT(red[i][0], green[i][0] + 20);
        EXPECT_GT(green[i][1], red[i][1] + 20);
    }
    view.control.scene.DeleteAll();
    view.control.terrain = nullptr;
}

// A new fence takes the control's default style, as the fence editor makes it; its rails
// run from post to post: whole pieces from the first post, then the last piece cut where
// the segment ends, in the perspective and in the blueprint.
TEST_F(FrameGlTest, ANewFencesRailsRunFromPostToPostWithTheLastPieceCut) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    // The style's rail: a piece 48 long and 6 wide, level at the height of 10, with the
    // box the catalogue gives with it.
    auto* rail =
        LevelRectangleModel<BaseModel>(folder, "rail", {0, -3, 10}, {48, 6, 1}, 0.9, 0.1, 0.1);
    ASSERT_NE(rail, nullptr);
    BoundingBox box;
    box.min = Vector(0, 10, -3);
    box.max = Vector(48, 11, 3);
    rail->SetBoundingBox(box);
    const int style = view.control.fenceState.GetInteger(0);
    ASSERT_EQ(view.control.fenceModels[1][style], nullptr);
    view.control.fenceModels[1][style] = rail;

    auto* fence = new Fence;
    for (const Vector& p : {Vector(-50, 0, 0), Vector(50, 0, 0)})
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->Changed();
    view.control.scene.Append(fence);
    // The fence's own rail loads the style's geometry on a thread of its own.
    ASSERT_NE(fence->GetBetweenPostModel(), rail);
    fence->GetBetweenPostModel()->WaitForDownload();

    // 100 long: two whole pieces, then 4 of a third.
    for (const bool blueprint : {false, true}) {
        SCOPED_TRACE(blueprint ? "blueprint" : "perspective");
        if (blueprint)
            view.Blueprint(0, 0, 1.0);
        else
            view.LookFrom(Vector(0, 160, 1), 89.0, 0.0);
        view.Draw();
        for (const double x : {-46.0, 0.0, 40.0, 47.0}) {
            SCOPED_TRACE(x);
            EXPECT_FALSE(view.IsBackground(view.At(Vector(x, 10, 0))));
        }
        // Nothing of the cut piece lies beyond the last post.
        EXPECT_TRUE(view.IsBackground(view.At(Vector(58, 10, 0))));
    }
    view.control.scene.DeleteAll();
    view.control.fenceModels[1][style] = nullptr;
    delete rail;
}

// A column, as the column mode makes one, stands at each of its nodes.
TEST_F(FrameGlTest, AColumnStandsAtEachOfItsNodes) {
    ASSERT_TRUE(view.Started());
    auto* column = new Column(true);
    for (const Vector& p : {Vector(-40, 0, 0), Vector(40, 0, 0)})
        column->GetOutline().InsertPoint(p, column->GetOutline().GetPrimaryCount(), false);
    column->Changed();
    view.control.scene.Append(column);
    view.LookFrom(Vector(0, 50, 200), 0.0, 0.0);
    view.Draw();
    for (const double x : {-40.0, 40.0}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(view.IsBackground(view.At(Vector(x, 40, 0))));
    }
    // Nothing stands between them.
    EXPECT_TRUE(view.IsBackground(view.At(Vector(0, 40, 0))));
    view.control.scene.DeleteAll();
}

// A spot light straight above a column projects its picture onto the top of the
// column's post and onto the base laid round its foot, as onto the ground; the column
// stands away from the plan's origin.
TEST_F(FrameGlTest, ALightsProjectedTextureLandsOnAColumnsPostAndBase) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    auto* column = new Column(true);
    column->GetOutline().InsertPoint(Vector(40, 0, 10), 0, false);
    column->SetHeight(60.0);
    column->GetPostMolding()->GetMaterial().SetColor(0.8, 0.8, 0.8, 1.0);
    // A level base of 30 by 30 round the post's foot.
    auto* base =
        LevelRectangleModel<BaseModel>(folder, "base", {-15, -15, 2}, {30, 30, 1}, 0.8, 0.8, 0.8);
    ASSERT_NE(base, nullptr);
    column->SetBaseModel(base);
    column->Changed();
    view.control.scene.Append(column);

    auto* light = new LightSource;
    light->position4[3] = 1.0f;
    light->state.SetDouble(0, 60.0);
    light->state.SetBoolean(0, true);
    light->SetPosition(Vector(40, 220, 10));
    view.control.scene.Prepend(light);
    view.control.globalState.SetBoolean(10, true);
    view.control.globalState.SetBoolean(12, false);
    view.LookFrom(Vector(40, 140, 130), 40.0, 0.0);

    LocalHttpServer server;
    for (const char* name : {"red", "green"}) {
        const bool red = name[0] == 'r';
        ASSERT_FALSE(WritePicture(folder.Path() + name + ".png", red ? 255 : 40, red ? 40 : 255, 40)
                         .empty());
    }
    server.Server().set_mount_point("/pictures", folder.Path());
    ASSERT_TRUE(server.Start());
    const std::string site = "http://" + server.Address() + "/pictures/";
    // The most the picture's colour shows over a patch round a point: its red above its
    // green, and its green above its red.
    struct Tint {
        int red = -255, green = -255;
    };
    auto tint = [&](const Vector& at, int reach) {
        Tint t;
        int cx = 0, cy = 0;
        view.Project(at, cx, cy);
        for (int y = cy - reach; y <= cy + reach; ++y)
            for (int x = cx - reach; x <= cx + reach; ++x) {
                const Pixel p = view.At(x, y);
                t.red = std::max(t.red, p[0] - p[1]);
                t.green = std::max(t.green, p[1] - p[0]);
            }
        return t;
    };
    // The post's top (a rim round its hollow), and the base in front of the post.
    const Vector onTop(40, 60, 10), onBase(40, 2, 22);
    auto seen = [&](const char* picture) {
        light->SetProjectedTexture((site + picture).c_str());
        EXPECT_TRUE(light->hasProjectedTexture);
        view.Draw();
        return std::vector<Tint>{tint(onTop, 6), tint(onBase, 1)};
    };
    const std::vector<Tint> red = seen("red.png");
    const std::vector<Tint> green = seen("green.png");
    const char* what[2] = {"post", "base"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(what[i]);
        EXPECT_GT(red[i].red, 20);
        EXPECT_GT(green[i].green, 20);
    }
    view.control.scene.DeleteAll();
}

// A spot light in front of a wall projects its picture onto the sill of a window set into
// the wall: the window's model takes the light on its own, not as the wall's face.
TEST_F(FrameGlTest, ALightsProjectedTextureLandsOnAWindowInAWall) {
    ASSERT_TRUE(view.Started());
    TempFolder folder;
    Wall* wall = AddWall(Vector(-60, 0, 0), Vector(60, 0, 0), 80.0);
    wall->SetSurfaceColor(0.8, 0.8, 0.8, 1.0);
    // The window's model: a sill plate 30 wide standing 12 out of the wall on either
    // side, level at the height of 20 over the window's foot.
    auto* window = LevelRectangleModel<InSlabObject>(folder, "sill", {0, -17, 20}, {30, 34, 1},
                                                     0.8, 0.8, 0.8);
    ASSERT_NE(window, nullptr);
    BoundingBox box;
    box.min.Set(0, 0, -17, 1);
    box.max.Set(30, 40, 17, 1);
    window->SetBoundingBox(box);
    window->SetInSlabType(InSlabObject::kWindow);
    wall->AttachChild(window);
    window->SetParent(wall);
    window->PlaceAtPoint(Vector(-15, 20, 0), false);
    wall->SetSelected(false);
    ASSERT_GT(window->Opening().GetOutline().GetCount(), 0);

    auto* light = new LightSource;
    light->position4[3] = 1.0f;
    light->state.SetDouble(0, 60.0);
    light->state.SetBoolean(0, true);
    light->SetPosition(Vector(0, 200, 40));
    view.control.scene.Prepend(light);
    view.control.globalState.SetBoolean(10, true);
    view.control.globalState.SetBoolean(12, false);
    // Looking down at the ground in front of the wall, which then stands whole.
    view.LookFrom(Vector(0, 180, 200), 45.0, 0.0);

    LocalHttpServer server;
    for (const char* name : {"red", "green"}) {
        const bool red = name[0] == 'r';
        ASSERT_FALSE(WritePicture(folder.Path() + name + ".png", red ? 255 : 40, red ? 40 : 255, 40)
                         .empty());
    }
    server.Server().set_mount_point("/pictures", folder.Path());
    ASSERT_TRUE(server.Start());
    const std::string site = "http://" + server.Address() + "/pictures/";
    const Vector onSill(0, 41, 10);
    std::vector<Pixel> seen;
    for (const char* picture : {"red.png", "green.png"}) {
        light->SetProjectedTexture((site + picture).c_str());
        ASSERT_TRUE(light->hasProjectedTexture);
        view.Draw();
        seen.push_back(view.At(onSill));
    }
    EXPECT_GT(seen[0][0], seen[1][0] + 20);
    EXPECT_GT(seen[1][1], seen[0][1] + 20);
    view.control.scene.DeleteAll();
}

// The lit ground keeps its brightness where it stays level when a hill is raised beside
// it: the ground's normals point up out of it.
TEST_F(FrameGlTest, RaisingTheGroundLeavesTheLevelGroundAsBrightAsItWas) {
    ASSERT_TRUE(view.Started());
    Terrain terrain;
    view.control.terrain = &terrain;
    // A sun high above, as a new plan has.
    auto* sun = new LightSource;
    const float toSun[4] = {0.0f, 1.0f, 0.5f, 0.0f};
    std::copy(toSun, toSun + 4, sun->position4);
    for (int c = 1; c <= 3; ++c) sun->state.SetDouble(c, 0.6);
    view.control.scene.Prepend(sun);
    view.LookFrom(Vector(0, 200, 400), 30.0, 0.0);
    // Level ground beside the hill's foot (nodes stand 58 apart).
    const Vector level[] = {Vector(-145, 0, 29), Vector(145, 0, 29), Vector(-29, 0, 145)};
    view.Draw();
    std::vector<Pixel> before;
    for (const Vector& p : level) before.push_back(view.At(p));
    terrain.RaiseNode(25 * Terrain::kNodesPerRow + 25, 120.0);
    view.Draw();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(view.IsBackground(before[i]));
        const Pixel after = view.At(level[i]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[i][c], 6) << c;
    }
    view.control.scene.DeleteAll();
    view.control.terrain = nullptr;
}

// A picture of a red half and a green half, served on 127.0.0.1, for a material of a
// surface: one repeat every 48 units.
class HalvesPicture {
public:
    HalvesPicture() {
        PngImage image;
        image.width = image.height = 16;
        image.colourType = 2;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const bool red = x < 8;
                image.rows.insert(image.rows.end(),
                                  {uint8_t(red ? 250 : 20), uint8_t(red ? 20 : 250), uint8_t(20)});
            }
        const std::vector<uint8_t> png = WritePng(image);
        if (FILE* file = std::fopen((folder_.Path() + "halves.png").c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
        server_.Server().set_mount_point("/pictures", folder_.Path());
        started_ = server_.Start();
    }
    bool Started() const { return started_; }
    void PutOn(Material& m) {
        m.SetColor(1, 1, 1, 1);
        m.granularity.x = m.granularity.y = 48.0;
        m.SetTextureURL(("http://" + server_.Address() + "/pictures/halves.png").c_str(), true);
    }
    // Which half shows at a point of the view: 'r', 'g', or '?' for neither.
    static char HalfAt(RenderedView& view, const Vector& at) {
        const Pixel p = view.At(at);
        return p[0] > p[1] + 60 ? 'r' : p[1] > p[0] + 60 ? 'g' : '?';
    }

private:
    TempFolder folder_;
    LocalHttpServer server_;
    bool started_ = false;
};

// A picture on a wall repeats along it at its material's scale: half red, half green,
// 48 units a repeat, the wall shows red and green in turn every 24 units (the surface's
// texture coordinates come from the wall, not one corner's for the whole face).
TEST_F(FrameGlTest, AWallsTextureRepeatsAlongItAtItsMaterialsScale) {
    ASSERT_TRUE(view.Started());
    HalvesPicture halves;
    ASSERT_TRUE(halves.Started());
    Wall* wall = AddWall(Vector(-60, 0, 0), Vector(60, 0, 0));
    for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface})
        halves.PutOn(*wall->GetSurface(id)->material);
    view.LookFrom(Vector(0, 35, 150), -11.0, 0.0);
    // The first frame makes the texture of the picture; the next draws with it.
    view.Draw();
    view.Draw();
    // Along the face every half repeat the other half shows.
    std::string seen;
    for (int x = -48; x <= 48; x += 24) seen += HalvesPicture::HalfAt(view, Vector(x, 30, 5));
    EXPECT_TRUE(seen == "rgrgr" || seen == "grgrg") << seen;
}

// The ground's picture lies on it at its material's scale too (the grass of a new plan):
// red and green in turn every 24 units across the ground, not the two mixed into one
// colour by a picture that repeats every unit.
TEST_F(FrameGlTest, TheGroundsTextureRepeatsAcrossItAtItsMaterialsScale) {
    ASSERT_TRUE(view.Started());
    HalvesPicture halves;
    ASSERT_TRUE(halves.Started());
    Terrain terrain;
    view.control.terrain = &terrain;
    halves.PutOn(terrain.GetGroundMaterial());
    view.LookFrom(Vector(0, 150, 150), 45.0, 0.0);
    view.Draw();
    view.Draw();
    std::string seen;
    for (int x = -60; x <= 36; x += 24) seen += HalvesPicture::HalfAt(view, Vector(x, 0, 12));
    EXPECT_TRUE(seen == "rgrgr" || seen == "grgrg") << seen;
    view.control.terrain = nullptr;
}

// Blueprint draws walls and floors in its scheme's colours for the frame only: their own
// colours, which the plan keeps, stay, and the next 3D frame shows them again.
TEST_F(FrameGlTest, BlueprintColoursAreTheViewsNotTheWallsOrTheFloors) {
    ASSERT_TRUE(view.Started());
    Wall* wall = AddWall(Vector(-40, 0, 0), Vector(40, 0, 0));
    wall->SetColor(0.9, 0.1, 0.1, 1.0);
    // Its outline on the working level.
    Floor* floor = RectangularFloor(-30, 10, 30, 50, view.control.floorState.GetDouble(4) + 5.0);
    floor->SetColor(0.1, 0.1, 0.9, 1.0);
    view.control.scene.Append(floor);
    auto colourOf = [](BaseSlab& slab) {
        const Material& m = *slab.GetSurface(BaseSlab::kInsideSurface)->material;
        return std::vector<double>{m.red, m.green, m.blue, m.alpha};
    };
    const std::vector<double> wallColour = colourOf(*wall), floorColour = colourOf(*floor);

    view.Blueprint(0, 20, 1.0);
    view.Draw();
    const Pixel top = view.At(Vector(0, 60, 0));
    EXPECT_FALSE(top[0] > top[1] + 40) << "the wall in its own red, not the scheme's colour";
    EXPECT_EQ(colourOf(*wall), wallColour);
    EXPECT_EQ(colourOf(*floor), floorColour);

    view.LookFrom(Vector(0, 35, 150), -11.0, 0.0);
    view.Draw();
    const Pixel shown = view.At(Vector(20, 30, 5));
    EXPECT_GT(shown[0], shown[1] + 40) << "the wall shows its own red again";
}

// A view of a furnished plan, once drawn, leaves nothing for a further frame: neither the
// pond's water nor the dimensions a wall draws piece by piece between its door and its
// window (in the blueprint) or up its selected door (in the elevation).
TEST_F(FrameGlTest, AFurnishedViewOnceDrawnLeavesNothingForAnotherFrame) {
    ASSERT_TRUE(view.Started());
    Terrain terrain;
    view.control.terrain = &terrain;
    // The pond: a node of the grid sunk below the water's level.
    terrain.RaiseNode(25 * Terrain::kNodesPerRow + 25, -40.0);
    Wall* wall = AddWall(Vector(-60, 0, 0), Vector(60, 0, 0), 80.0);
    InSlabObject* door = SetIntoSlab(wall, Vector(-40, 0, 0), 30, 70, InSlabObject::kDoor);
    SetIntoSlab(wall, Vector(10, 30, 0), 30, 30);
    wall->SetSelected(false);
    view.control.globalState.SetBoolean(4, true);

    const struct {
        const char* name;
        std::function<void()> look;
    } cases[] = {
        {"pond", [&] { view.LookFrom(Vector(0, 150, 250), 30.0, 0.0); }},
        {"blueprint", [&] { view.Blueprint(0, 0, 2.0); }},
        {"elevation",
         [&] {
             wall->SetSelected(true);
             door->SetSelected(true);
             view.view->SetViewMode(Window::kElevationView);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.look();
        // What was made new is made again by the frame after its first.
        for (int frame = 0; frame < 3; ++frame) view.Draw();
        EXPECT_EQ(view.control.ViewChanges(), view.control.shownViewChanges);
    }
    view.control.scene.DeleteAll();
    view.control.terrain = nullptr;
}

// The pond's water turns its picture at one pace whatever the rate of the machine's
// counter: a quarter of a second on a counter of a billion ticks a second turns it by a
// quarter of a second's turn.
TEST_F(FrameGlTest, ThePondsWaterTurnsAtItsOwnPaceWhateverTheCounter) {
    ASSERT_TRUE(view.Started());
    platform::ManualCounter clock(1000000000);
    Terrain terrain;
    view.control.terrain = &terrain;
    terrain.RaiseNode(25 * Terrain::kNodesPerRow + 25, -40.0);
    view.LookFrom(Vector(0, 150, 250), 30.0, 0.0);
    view.Draw();
    const double before = terrain.WaterAngle();
    clock.Advance(250000000);
    view.Draw();
    const double turned = std::remainder(terrain.WaterAngle() - before, 2 * M_PI);
    EXPECT_NEAR(turned, 0.25 * Terrain::kWaterTurnPerSecond, 0.01);
    view.control.terrain = nullptr;
}

// A lamp under the ceiling of a room whose front wall the view cuts away. The wall still
// stands for the light: the grass in front of it stays in its shadow. For the eye it is
// gone in every pass, the lamp's own too: the room shows through its place as it does
// in a room built without that wall.
TEST_F(FrameGlTest, ALampInARoomLightsNeitherTheCutAwayWallNorTheGrassBeyondIt) {
    ASSERT_TRUE(view.Started());
    Terrain terrain;
    view.control.terrain = &terrain;
    // Lights and shadows on; the light boxes hidden, as Ctrl+F hides them.
    view.control.globalState.SetBoolean(10, true);
    view.control.globalState.SetBoolean(12, false);
    view.view->viewFlags.SetInt64(0, view.view->viewFlags.GetInt64(0) | TypeBit::kLight);
    const Vector grass(0, 0, 80), floorMiddle(0, 1, 0);
    // Inside faces of the back and the left wall, seen where the front wall stands.
    const Vector through[2] = {Vector(0, 30, -44), Vector(-44, 40, 0)};
    struct Seen {
        bool frontCut = false;
        Pixel grass, floor, through[2];
    };
    // The room drawn from the front and above, where a front wall stands across the line
    // of sight.
    auto look = [&](bool withFront, bool withLamp) {
        view.control.scene.Append(RectangularFloor(-50, -50, 50, 50, 6.0));
        Wall* front = withFront ? AddWall(Vector(-50, 0, 50), Vector(50, 0, 50), 100.0) : nullptr;
        AddWall(Vector(50, 0, 50), Vector(50, 0, -50), 100.0);
        AddWall(Vector(50, 0, -50), Vector(-50, 0, -50), 100.0);
        AddWall(Vector(-50, 0, -50), Vector(-50, 0, 50), 100.0);
        if (withLamp) {
            auto* lamp = new LightSource;
            lamp->position4[3] = 1.0f;
            lamp->state.SetDouble(0, 60.0);
            lamp->state.SetBoolean(0, true);
            lamp->SetPosition(Vector(0, 90, 0));
            view.control.scene.Prepend(lamp);
        }
        view.LookFrom(Vector(0, 200, 260), 35.0, 0.0);
        view.Draw();
        Seen seen;
        seen.frontCut = front && front->IsVisibleInCurrentWindow();
        seen.grass = view.At(grass);
        seen.floor = view.At(floorMiddle);
        for (int i = 0; i < 2; ++i) seen.through[i] = view.At(through[i]);
        view.control.scene.DeleteAll();
        return seen;
    };

    const Seen dark = look(true, false);
    const Seen lit = look(true, true);
    const Seen open = look(false, true);
    ASSERT_TRUE(dark.frontCut && lit.frontCut) << "the front wall was not cut away";
    ASSERT_FALSE(RenderedView::Near(lit.floor, dark.floor, 20)) << "the lamp lights nothing";
    ASSERT_FALSE(RenderedView::Near(open.grass, dark.grass, 20))
        << "the lamp does not reach the grass";
    EXPECT_TRUE(RenderedView::Near(lit.grass, dark.grass, 6))
        << "the lamp lights the grass through the front wall";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RenderedView::Near(lit.through[i], open.through[i], 6))
            << "the lamp draws the cut-away wall";
    }
    view.control.terrain = nullptr;
}

}  // namespace
}  // namespace frame_gl_test
