#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "control/Defaults.h"
#include "foundation/KeyDataList.h"
#include "model/ObjectTypes.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "support/EditorScene.h"
#include "support/GeometryFile.h"
#include "support/GlTestContext.h"
#include "support/PlanStreamCompare.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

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
        LoadCube(*sun);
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

private:
    // A closed cube with its corner at the model's origin, both windings of every face,
    // as catalogue geometry from the walk's folder.
    void LoadCube(BaseModel& model) {
        GeometryFile g;
        std::vector<std::array<int16_t, 3>> corners;
        for (int i = 1; i < 8; ++i)
            corners.push_back({int16_t(i & 1 ? 32767 : 0), int16_t(i & 2 ? 32767 : 0),
                               int16_t(i & 4 ? 32767 : 0)});
        std::vector<GeometryFile::Face> faces;
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            faces.push_back({q[0], q[1], q[2], 7, 0});
            faces.push_back({q[0], q[2], q[3], 7, 0});
            faces.push_back({q[0], q[2], q[1], 7, 0});
            faces.push_back({q[0], q[3], q[2], 7, 0});
        }
        g.Vertices({0, 0, 0}, {20, 20, 20}, {0, 0, 0}, corners).Faces(faces).PartEnd().End();
        const std::string path = folder.Path() + "sun.geo";
        ASSERT_TRUE(g.Save(path));
        model.LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        ASSERT_TRUE(model.StartDownload("http://127.0.0.1:1/sun.3c_", path.c_str(), true));
    }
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

}  // namespace
