#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "building/RoofGroup.h"
#include "building/Terrain.h"
#include "control/Defaults.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/Dialog.h"
#include "control/dialogs/LightPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "interaction/MouseHandler.h"
#include "model/ObjectTypes.h"
#include "model/SelectableObject.h"
#include "platform/DialogBox.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/EditorScene.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/GlTestContext.h"
#include "support/LightDialog.h"
#include "support/LitScene.h"
#include "support/PlanStreamCompare.h"
#include "support/PlanStreams.h"
#include "support/ReferenceImage.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

namespace {

float LightFloat(GLenum light, GLenum name, int index = 0) {
    GLfloat values[4] = {};
    glGetLightfv(light, name, values);
    return values[index];
}

TEST(LightSourceGlTest, SpotAndMainLightsSetUpTheirOpenGLLight) {
    GlTestContext gl;
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    TestControl control;
    control.globalState.SetBoolean(12, false);
    // As on the render thread: the context stays current while objects come and go.
    control.LockRender();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    struct Case {
        bool positional;
        double angle;
        float quadratic;
        float cutoff;
    };
    // A size typed past 90 (which OpenGL refuses, keeping the old cone) lights the
    // widest cone.
    const Case cases[] = {{true, 45.0, 0.000009f, 45.0f},
                          {true, 180.0, 0.0f, 180.0f},
                          {true, 120.0, 0.000009f, 90.0f}};
    uint32_t next = GL_LIGHT0;
    for (const Case& c : cases) {
        LightSource light;
        light.position4[3] = 1.0f;
        light.state.SetDouble(0, c.angle);
        light.SetupGLLight(next);
        const GLenum id = light.glLight;
        ASSERT_NE(id, 0u) << next;
        EXPECT_TRUE(glIsEnabled(id));
        EXPECT_FLOAT_EQ(LightFloat(id, GL_QUADRATIC_ATTENUATION), c.quadratic);
        EXPECT_FLOAT_EQ(LightFloat(id, GL_SPOT_CUTOFF), c.cutoff);
        EXPECT_FLOAT_EQ(LightFloat(id, GL_SPOT_EXPONENT), 10.0f);
        EXPECT_FLOAT_EQ(LightFloat(id, GL_POSITION, 3), 1.0f);
        EXPECT_FLOAT_EQ(LightFloat(id, GL_DIFFUSE), 0.8f);
        light.DisableGLLight();
        EXPECT_FALSE(glIsEnabled(id));
    }
    EXPECT_EQ(next, GL_LIGHT0 + 3u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The main light is lit by its colour also as ambient; a spot light goes grey while
    // lights are turned off.
    control.globalState.SetBoolean(12, true);
    LightSource sun;
    sun.state.SetDouble(1, 0.3);
    sun.SetupGLLight(next);
    EXPECT_FLOAT_EQ(LightFloat(sun.glLight, GL_AMBIENT), 0.3f);
    EXPECT_FLOAT_EQ(LightFloat(sun.glLight, GL_POSITION, 3), 0.0f);
    EXPECT_FLOAT_EQ(LightFloat(sun.glLight, GL_SPOT_CUTOFF), 180.0f);
    LightSource spot;
    spot.position4[3] = 1.0f;
    spot.SetupGLLight(next);
    EXPECT_FLOAT_EQ(LightFloat(spot.glLight, GL_DIFFUSE), 0.7f);

    // Past the lights OpenGL has, a light stays off.
    next = GL_LIGHT0 + 8;
    LightSource extra;
    extra.SetupGLLight(next);
    EXPECT_EQ(extra.glLight, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    control.UnlockRender();
}

// The sun of a plan as the editor shows it in perspective, with the product's own modes:
// its box a loaded cube, selected with a click and dragged by its handles.
class SunWalk {
public:
    SunWalk() : scene(true) {
        scene.LookInPerspective();
        const Vector aim = scene.view.ScreenToHeightPlane(32, 30, 0.0);

        sun = new LightSource;
        LoadCube(*sun, folder);
        // Read from its keys, as the sun of every plan is: a directional light.
        sun->directionVector = Vector(0.4, 1.0, 0.3);
        sun->WriteKeyData();
        KeyDataSublist* element = sun->TakeWrittenElement();
        sun->ReadKeyData(*element->GetChildren());
        delete element;
        sun->SetPosition(Vector(aim.x, 0, aim.z));
        scene.control->scene.Append(sun);
        scene.DrawFrame();
    }

    // The whole plan, ids aside, without the control's global state.
    std::vector<std::string> Plan(const std::string& name) {
        std::vector<std::string> plan = plan_streams::WholePlan(
            plan_stream::Save(*scene.control, folder.Path() + name), plan_stream::kIdsAside);
        std::erase_if(plan, [](const std::string& line) {
            return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/int64s", 0) == 0;
        });
        return plan;
    }
    // GL_POSITION of the OpenGL light the sun sets up for a frame, in eye space from an
    // identity model view.
    std::array<float, 4> GLPosition() {
        scene.control->LockRender();
        scene.view.Activate();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        uint32_t next = GL_LIGHT0;
        sun->SetupGLLight(next);
        std::array<float, 4> where{};
        glGetLightfv(GL_LIGHT0, GL_POSITION, where.data());
        sun->DisableGLLight();
        glPopMatrix();
        scene.control->UnlockRender();
        return where;
    }
    // A pixel nearest the view's middle where a pick finds `mask` among its hits; for the
    // box, one where no turning handle is hit as well.
    bool PixelOf(uint64_t mask, int& px, int& py) {
        scene.DrawFrame();
        for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 24)) {
            const int picked = scene.view.ProcessSelectionBuffer(x, y);
            bool found = false, handle = false;
            for (int i = 0; i < picked; ++i) {
                PickableObject* object = scene.view.GetPickedObject(i);
                if (!object) continue;
                found = found || object->GetTypeMask() == mask;
                handle = handle || object->GetTypeMask() == TypeMask::kRotationHandleObject;
            }
            // The box itself only where no turning handle lies in front of it or behind it.
            if (found && (mask == TypeMask::kRotationHandleObject || !handle)) {
                px = x;
                py = y;
                return true;
            }
        }
        return false;
    }

    // The control as the editor's own code sees it.
    BaseControl& Base() { return *scene.control; }

    TempFolder folder;
    EditorScene scene;
    LightSource* sun = nullptr;
};

// Turning the sun by its handle turns the light it shines with; moving its box leaves the
// light alone. Either drag is one undo step that takes back the plan and the light.
TEST(LightSourceGlTest, DraggingTheSunIsOneUndoStepForThePlanAndItsLight) {
    struct Case {
        const char* name;
        // What the press picks: the turning handle, or the box itself.
        uint64_t grabbed;
        bool turnsTheLight;
    };
    const Case cases[] = {{"turn", TypeMask::kRotationHandleObject, true},
                          {"move", TypeMask::kLightSource, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SunWalk w;
        ASSERT_TRUE(w.scene.HasOpenGL());
        int bx = 0, by = 0;
        ASSERT_TRUE(w.PixelOf(TypeMask::kLightSource, bx, by));
        w.scene.Click(bx, by);
        ASSERT_TRUE(w.sun->IsSelected());
        int px = 0, py = 0;
        ASSERT_TRUE(w.PixelOf(c.grabbed, px, py));
        const std::vector<std::string> before = w.Plan("Before.kvp");
        const std::array<float, 4> lit = w.GLPosition();

        std::vector<std::pair<int, int>> path;
        for (int step = 0; step <= 6; ++step) path.emplace_back(px + 4 * step, py);
        w.scene.Drag(path);
        const std::vector<std::string> after = w.Plan("After.kvp");
        ASSERT_NE(after, before);
        const std::array<float, 4> dragged = w.GLPosition();
        EXPECT_EQ(dragged[3], 0.0f);
        if (c.turnsTheLight) {
            EXPECT_NE(dragged, lit);
            // A turn about the vertical keeps the sun's height.
            EXPECT_NEAR(dragged[1], lit[1], 1e-5);
        } else {
            EXPECT_EQ(dragged, lit);
        }

        ASSERT_TRUE(w.Base().Undo());
        plan_stream::ExpectSame(w.Plan("Undone.kvp"), before);
        const std::array<float, 4> undone = w.GLPosition();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(undone[i], lit[i], 1e-5) << i;
        ASSERT_TRUE(w.Base().Redo());
        plan_stream::ExpectSame(w.Plan("Redone.kvp"), after);
        const std::array<float, 4> redone = w.GLPosition();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(redone[i], dragged[i], 1e-5) << i;
    }
}

// A spot light's Properties, opened with a right click on its box while the roof above the
// house is selected: a new focus and OK. The light's depth map, which OK makes again, culls
// the scene for the light's view; the roof, outside the light's beam, stays drawn in the
// main view, stays in the plan as it was, and one undo takes back the light's change alone,
// its size and colour as they were (the dialog shows them rounded).
TEST(LightSourceGlTest, ALightsPropertiesLeaveTheSelectedRoofDrawnAndAreOneUndoStepOfTheLight) {
    LitView lit;
    RenderedView& view = lit.view;
    ASSERT_TRUE(view.Started());
    const Vector corners[4] = {Vector(-100, 100, 100), Vector(100, 100, 100),
                               Vector(100, 100, -100), Vector(-100, 100, -100)};
    auto* roof = new RoofGroup(corners, 40.0, 0.0, 0.0, 0.0, false, false, 0.0);
    view.control.scene.Append(roof);
    LightSource* lamp = Lamp(&lit.folder, Vector(130, 60, 40), 30.5, 1, Vector(0.123, 0.8, 0.8));
    view.control.PlaceLightInScene(lamp);
    view.LookFrom(Vector(0, 260, 420), 25.0, 0.0);
    view.Draw();
    const Vector onRoof(0, 130, 40);
    ASSERT_FALSE(view.IsBackground(view.At(onRoof))) << "the roof does not show";
    const auto [rx, ry] = lit.WindowPoint(onRoof);
    const auto [lx, ly] = lit.WindowPoint(Vector(140, 70, 50));
    lit.Click(rx, ry);
    ASSERT_TRUE(roof->IsSelected());
    view.Draw();
    const RenderedView::Pixel roofShown = view.At(onRoof);
    const std::string roofKeys = plan_streams::Keys(roof);
    const std::string lampKeys = plan_streams::Keys(lamp);
    const int groups = CountUndoGroups(view.control);

    platform::SetMenuChooser([](const platform::Menu&) { return LightCommand::kProperties; });
    bool opened = false;
    Dialog::SetModalRunner([&opened](Dialog& d) {
        opened = true;
        d.Window()->SetText(LightPropertyDialog::kFocus, "34");
        d.Window()->PressEnter();
        return 0;
    });
    lit.Click(lx, ly, true);
    Dialog::SetModalRunner(nullptr);
    platform::SetMenuChooser(nullptr);
    ASSERT_TRUE(opened) << "no light's Properties on a right click on its box";
    EXPECT_EQ(lamp->state.GetInteger(1), 34);
    EXPECT_EQ(lamp->state.GetDouble(0), 30.5);
    EXPECT_NEAR(lamp->state.GetDouble(1), 0.123, 1e-6);

    view.Draw();
    EXPECT_TRUE(RenderedView::Near(view.At(onRoof), roofShown)) << "the roof is no longer drawn";
    EXPECT_TRUE(roof->IsSelected());
    EXPECT_EQ(roof->GetOwner(), &view.control.scene);
    EXPECT_EQ(plan_streams::Keys(roof), roofKeys);
    EXPECT_EQ(CountUndoGroups(view.control), groups + 1);

    ASSERT_TRUE(view.control.Undo());
    EXPECT_EQ(plan_streams::Keys(lamp), lampKeys);
    EXPECT_EQ(plan_streams::Keys(roof), roofKeys);
    EXPECT_EQ(CountUndoGroups(view.control), groups);
}

// The sun deleted from its menu no longer lights the view: the frame after is the frame of
// the room before the sun came, with the lights on and with them off (the light OpenGL was
// given for it went on shining).
TEST(LightSourceGlTest, TheSunDeletedNoLongerLightsTheView) {
    LitView lit;
    RenderedView& view = lit.view;
    ASSERT_TRUE(view.Started());
    BuildRoom(lit);
    const std::vector<uint8_t> unlit[2] = {lit.Draw(true), lit.Draw(false)};
    auto* sun = new LightSource;
    LoadCube(*sun, lit.folder);
    // Read from its keys, as the sun of every plan is: a directional light.
    sun->directionVector = Vector(0.4, 1.0, 0.3);
    sun->WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(sun->TakeWrittenElement());
    sun->ReadKeyData(*element->GetChildren());
    sun->SetPosition(Vector(0, 40, 0));
    view.control.PlaceLightInScene(sun);
    for (const bool on : {true, false})
        ASSERT_GT(DifferingPixels(lit.Draw(on), unlit[on ? 0 : 1]), 1000)
            << "the sun lights nothing with the lights " << (on ? "on" : "off");

    std::function<uint32_t(const platform::Menu&)> deleteItem = [&](const platform::Menu& menu) {
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const platform::MenuItem& item = menu.GetItem(i);
            if (item.submenu) {
                if (const uint32_t id = deleteItem(*item.submenu)) return id;
            } else if (item.IsCommand() && item.text.rfind("Delete", 0) == 0) {
                return item.id;
            }
        }
        return 0u;
    };
    // A pixel where a pick finds the sun's box.
    int x = -1, y = -1;
    for (int py = 0; py < view.Height() && x < 0; py += 2)
        for (int px = 0; px < view.Width() && x < 0; px += 2) {
            RenderLockScope hold(view.control);
            const int picked = view.view->ProcessSelectionBuffer(px, py);
            for (int i = 0; i < picked; ++i)
                if (view.view->GetPickedObject(i) == sun) x = px, y = py;
        }
    ASSERT_GE(x, 0) << "no pixel shows the sun's box";
    platform::SetMenuChooser(deleteItem);
    lit.Click(x, y, true);
    platform::SetMenuChooser(nullptr);
    int lights = 0;
    for (LinkedListObject* node = view.control.scene.GetHead(); node; node = node->GetNext())
        if (dynamic_cast<LightSource*>(node)) ++lights;
    ASSERT_EQ(lights, 0) << "the sun's menu did not delete it";
    for (const bool on : {true, false})
        EXPECT_EQ(DifferingPixels(lit.Draw(on), unlit[on ? 0 : 1]), 0)
            << "with the lights " << (on ? "on" : "off");
}

// A room of four walls on the ground, a yellow lamp of a sharp falloff under its ceiling
// by one wall, the lights on; saved, and opened in a new start of the editor. The frame,
// with the lights on and with them off, is the frame drawn before the save: the lamp's
// falloff is as bright, and the wall beside it still keeps its light from the ground
// outside.
TEST(LightSourceGlTest, APlanReopenedInANewStartIsLitAsItWasSaved) {
    TempFolder folder;
    const std::string plan = folder.Path() + "lit.kvp";
    std::vector<uint8_t> saved[2];
    {
        LitView lit;
        ASSERT_TRUE(lit.view.Started());
        BuildRoom(lit);
        lit.view.control.PlaceLightInScene(
            Lamp(nullptr, Vector(60, 94, 0), 60.0, 34, Vector(1.0, 1.0, 0.0)));
        saved[1] = lit.Draw(false);
        saved[0] = lit.Draw(true);
        plan_streams::Save(lit.view.control, plan);
    }
    LitView lit;
    RenderedView& view = lit.view;
    ASSERT_TRUE(view.Started());
    ASSERT_NO_FATAL_FAILURE(OpenOnGround(lit, plan));
    const std::string pictures = std::string(KIVORA_FIXTURES_DIR) + "/render/reopened_lights_";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "lights on" : "lights off");
        int differing = 0;
        EXPECT_TRUE(MatchesImage(lit.Draw(on), saved[on ? 0 : 1], view.Width(), view.Height(),
                                 pictures + (on ? "on" : "off"), &differing))
            << differing << " pixels differ";
    }
}

// How much brighter the floor under a lamp shows than the floor beside its pool, in the
// last frame of `view`.
int PoolBrightness(const RenderedView& view, const Vector& under, const Vector& beside) {
    const auto sum = [](const RenderedView::Pixel& p) { return int(p[0]) + p[1] + p[2]; };
    return sum(view.At(under)) - sum(view.At(beside));
}

// A narrow lamp high over the ground, its box above the top of the view, turned a quarter
// round from its menu: its round pool stays on the ground under it, and the plan saved
// after the turn and opened in a new start draws the same frame. (The lamp sees only flat
// ground, all of it at one distance along its axis.)
TEST(LightSourceGlTest, ASpotLightTurnedFromItsMenuShinesWhereItDidAndSoOnceOpenedAgain) {
    TempFolder folder;
    const std::string plan = folder.Path() + "turned.kvp";
    const std::string pictures = std::string(KIVORA_FIXTURES_DIR) + "/render/turned_light_";
    const Vector eye(0, 40, 200);
    const Vector under(0, 0, 0);
    const Vector beside(0, 0, 40);
    std::vector<uint8_t> turned;
    {
        LitView lit;
        ASSERT_TRUE(lit.view.Started());
        lit.view.control.terrain = &lit.ground;
        LightSource* lamp = Lamp(nullptr, Vector(0, 120, 0), 8.0, 32, Vector(1.0, 1.0, 1.0));
        lit.view.control.PlaceLightInScene(lamp);
        // The turned handles of a selected light would differ; the pool alone is compared.
        lit.view.control.SelectAll(false);
        lit.view.LookFrom(eye, 20.0, 0.0);
        const std::vector<uint8_t> before = lit.Draw(true);
        EXPECT_GT(PoolBrightness(lit.view, under, beside), 60) << "no pool before the turn";
        lamp->ProcessPropertyMenu(MenuCommand::kRotate90Clockwise);
        turned = lit.Draw(true);
        EXPECT_GT(PoolBrightness(lit.view, under, beside), 60) << "no pool after the turn";
        int differing = 0;
        EXPECT_TRUE(MatchesImage(turned, before, lit.view.Width(), lit.view.Height(),
                                 pictures + "before", &differing))
            << differing << " pixels differ from the frame before the turn";
        plan_streams::Save(lit.view.control, plan);
    }
    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    ASSERT_NO_FATAL_FAILURE(OpenOnGround(lit, plan));
    lit.view.LookFrom(eye, 20.0, 0.0);
    int differing = 0;
    EXPECT_TRUE(MatchesImage(lit.Draw(true), turned, lit.view.Width(), lit.view.Height(),
                             pictures + "reopened", &differing))
        << differing << " pixels differ once the plan is opened again";
    EXPECT_GT(PoolBrightness(lit.view, under, beside), 60) << "no pool once opened again";
}

// Where a view from `eye`, looking down by `pitch` degrees, shows the ground of a pool round
// `centre` brightened by the lights: of a grid of points of the ground within `radius` of
// the centre, those that the lights leave as they were.
int UnlitInPool(LitView& lit, const Vector& eye, double pitch, const Vector& centre,
                double radius) {
    lit.view.LookFrom(eye, pitch, 0.0);
    const std::vector<uint8_t> off = lit.Draw(false);
    const std::vector<uint8_t> on = lit.Draw(true);
    const auto sum = [&](const std::vector<uint8_t>& frame, int x, int y) {
        const size_t i = (size_t(y) * lit.view.Width() + x) * 4;
        return int(frame[i]) + frame[i + 1] + frame[i + 2];
    };
    int unlit = 0;
    for (double dx = -radius; dx <= radius; dx += radius / 3)
        for (double dz = -radius; dz <= radius; dz += radius / 3) {
            if (dx * dx + dz * dz > radius * radius) continue;
            int x = 0, y = 0;
            lit.view.Project(Vector(centre.x + dx, 0.0, centre.z + dz), x, y);
            if (x < 0 || y < 0 || x >= lit.view.Width() || y >= lit.view.Height()) continue;
            if (sum(on, x, y) < sum(off, x, y) + 30) ++unlit;
        }
    return unlit;
}

// A lamp high over flat ground, made narrow and soft from the presets of its Properties
// (size 16, focus 90): its depth data spans the little depth of the ground it sees. Its
// pool shows whole from near and far and from either side, and so once the plan is saved
// and opened again. (The comparison of each point's depth with that data went either way
// along a straight line across the pool, as the camera's coordinates rounded it: a view
// drawn nearer showed most of the pool shadowed.)
TEST(LightSourceGlTest, ANarrowLampsPoolShowsWholeFromEveryViewAndOnceOpenedAgain) {
    TempFolder folder;
    const std::string plan = folder.Path() + "pool.kvp";
    const Vector centre(-11.5, 0.0, -106.5);
    struct View {
        Vector eye;
        double pitch;
    };
    const View views[] = {{Vector(-11.5, 300, 250), 40.0},
                          {Vector(-11.5, 160, 30), 50.0},
                          {Vector(-11.5, 90, -30), 45.0},
                          {Vector(-11.5, 60, -50), 45.0}};
    std::vector<std::vector<uint8_t>> frames;
    {
        LitView lit;
        ASSERT_TRUE(lit.view.Started());
        lit.view.control.terrain = &lit.ground;
        LightSource* lamp =
            Lamp(nullptr, Vector(centre.x, 93.6, centre.z), 36.0, 1, Vector(1.0, 0.95, 0.85));
        lit.view.control.PlaceLightInScene(lamp);
        lit.view.LookFrom(views[0].eye, views[0].pitch, 0.0);
        lit.Draw(true);
        using D = LightPropertyDialog;
        ChangeInLightDialog(*lamp, [](platform::DialogBox& box) {
            ClickPicture(box, D::kSizePresets, 77, 50);
            ClickPicture(box, D::kFocusPresets, 240, 20);
        });
        ASSERT_EQ(lamp->state.GetDouble(0), 16.0);
        ASSERT_EQ(lamp->state.GetInteger(1), 90);
        lit.view.control.SelectAll(false);
        for (const View& v : views) {
            SCOPED_TRACE(v.eye.z);
            EXPECT_EQ(UnlitInPool(lit, v.eye, v.pitch, centre, 12.0), 0);
            frames.push_back(lit.view.Frame());
        }
        plan_streams::Save(lit.view.control, plan);
    }
    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    ASSERT_NO_FATAL_FAILURE(OpenOnGround(lit, plan));
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(views[i].eye.z);
        EXPECT_EQ(UnlitInPool(lit, views[i].eye, views[i].pitch, centre, 12.0), 0);
        EXPECT_LT(DifferingPixels(lit.view.Frame(), frames[i]), 20);
    }
}

// A spot light over a room, tilted as the new plan's spot light is so that it shines down
// past the room, turned a quarter round from its menu (a right click on its box, Rotate
// 90° CW): it lights the frame that its undo and redo give back before and after the turn,
// and the plan saved after the turn is the same plan and draws the same frame once opened
// in a new start. (A turn from the menu used to leave the light shining, and its shadow
// data made, the way it pointed before.)
TEST(LightSourceGlTest, ATiltedSpotLightTurnedFromItsMenuShinesAsItsPlanAndItsUndoAndRedoDo) {
    TempFolder folder;
    const std::string plan = folder.Path() + "turned.kvp";
    // The frames are drawn from where the light's box does not show: a light opened from a
    // plan fetches its box from its address, which here gives nothing.
    const Vector eye(0, 160, 500);
    auto wholePlan = [&](BaseControl& control, const std::string& name) {
        std::vector<std::string> lines = plan_streams::WholePlan(
            plan_stream::Save(control, folder.Path() + name), plan_stream::kIdsAside);
        // Without the settings of the control and its view, which a new start has as its
        // own (the plan's name, the progress bar, the view's switches).
        std::erase_if(lines, [](const std::string& line) {
            return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/", 0) == 0;
        });
        return lines;
    };
    std::vector<uint8_t> turned;
    std::vector<std::string> saved;
    {
        LitView lit;
        ASSERT_TRUE(lit.view.Started());
        BaseControl& control = lit.view.control;
        BuildRoom(lit);
        LightSource* lamp = Lamp(&lit.folder, Vector(0, 240, 60), 30.0, 20, Vector(1, 1, 1));
        lamp->RotateAboutAxis(0, 35.0);
        control.PlaceLightInScene(lamp);
        lit.view.LookFrom(eye, 20.0, 0.0);
        const std::vector<uint8_t> before = lit.Draw(true);

        // Looking up at the box to click it.
        lit.view.LookFrom(eye, 0.0, 0.0);
        lit.Draw(true);
        const auto [x, y] = lit.WindowPoint(lamp->GetPosition());
        platform::SetMenuChooser(
            [](const platform::Menu&) { return MenuCommand::kRotate90Clockwise; });
        lit.Click(x, y, true);
        platform::SetMenuChooser(nullptr);
        lit.view.LookFrom(eye, 20.0, 0.0);
        // The pool alone is compared: a selected light shows its handles and frustum.
        control.SelectAll(false);
        turned = lit.Draw(true);
        ASSERT_GT(DifferingPixels(turned, before), 100) << "the turn did not move the light";
        saved = wholePlan(control, "turned.kvp");

        int differing = 0;
        const std::string pictures = std::string(KIVORA_FIXTURES_DIR) + "/render/turned_tilted_";
        ASSERT_TRUE(control.Undo());
        control.SelectAll(false);
        EXPECT_TRUE(MatchesImage(lit.Draw(true), before, lit.view.Width(), lit.view.Height(),
                                 pictures + "undone", &differing))
            << differing << " pixels differ from the frame before the turn";
        ASSERT_TRUE(control.Redo());
        control.SelectAll(false);
        EXPECT_TRUE(MatchesImage(lit.Draw(true), turned, lit.view.Width(), lit.view.Height(),
                                 pictures + "redone", &differing))
            << differing << " pixels differ from the frame after the turn";
    }
    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    ASSERT_NO_FATAL_FAILURE(OpenOnGround(lit, plan));
    lit.view.LookFrom(eye, 20.0, 0.0);
    int differing = 0;
    EXPECT_TRUE(MatchesImage(lit.Draw(true), turned, lit.view.Width(), lit.view.Height(),
                             std::string(KIVORA_FIXTURES_DIR) + "/render/turned_tilted_reopened",
                             &differing))
        << differing << " pixels differ once the plan is opened again";
    plan_stream::ExpectSame(wholePlan(lit.view.control, "again.kvp"), saved);
}

// A floor of 180 x 180 round (x, z), its top at 0.5, as the floor tool leaves one.
Floor* AddFloorAt(BaseControl& control, double x, double z) {
    Floor* floor = RectangularFloor(x - 90, z - 90, x + 90, z + 90, 0.5);
    control.scene.Append(floor);
    return floor;
}

// A spot light over a floor, and a wall far from it. In the blueprint the wall is hidden
// from its menu (a right click on it, "Hide"), which makes the lights' shadow data again;
// back in perspective the light's pool lies on the floor as before. (The data made while
// the view showed the blueprint, which draws the plan as a drawing and leaves out what
// lies below the storey shown, held nothing: the light lit nothing until it was moved.)
TEST(LightSourceGlTest, ShadowDataMadeAgainWhileTheBlueprintShowsLeavesThePoolWhereItWas) {
    const Vector eye(0, 108, 203);
    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    BaseControl& control = lit.view.control;
    // No ground: the floor is all the light reaches.
    AddFloorAt(control, 0, 0);
    // The storey shown starts at the level a plan opens at, over the floor's top: the
    // blueprint leaves the floor out, as it leaves out a storey below the one shown.
    control.SetFloorLevel(1.0);
    Wall* wall = MakeWall(Vector(400, 0, -60), Vector(400, 0, 60), 96, 8);
    control.scene.Append(wall);
    control.PlaceLightInScene(Lamp(nullptr, Vector(0, 120, 0), 45.0, 32, Vector(1, 1, 1)));
    control.SelectAll(false);
    lit.view.LookFrom(eye, 28.0, 0.0);
    const std::vector<uint8_t> before = lit.Draw(true);

    lit.view.Blueprint(400, 0, 1.0);
    lit.Draw(true);
    platform::SetMenuChooser([](const platform::Menu&) { return MenuCommand::kHide; });
    lit.Click(lit.view.Width() / 2, lit.view.Height() / 2, true);
    platform::SetMenuChooser(nullptr);
    lit.Draw(true);
    ASSERT_FALSE(wall->IsVisible()) << "the click did not hide the wall";

    lit.view.LookFrom(eye, 28.0, 0.0);
    int differing = 0;
    EXPECT_TRUE(MatchesImage(lit.Draw(true), before, lit.view.Width(), lit.view.Height(),
                             std::string(KIVORA_FIXTURES_DIR) + "/render/pool_after_blueprint",
                             &differing))
        << differing << " pixels differ from the frame before";
}

}  // namespace
