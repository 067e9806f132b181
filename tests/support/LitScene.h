#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "building/Terrain.h"
#include "foundation/KeyDataList.h"
#include "interaction/MouseHandler.h"
#include "model/BaseModel.h"
#include "platform/Input.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "support/GeometryFile.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// Lit scenes drawn through the render loop's own frame: lamps read as catalogue lamps are,
// a room of walls on the ground, and the main view with the lights and their shadows on.

// A closed cube with its corner at the model's origin, both windings of every face, as
// catalogue geometry from `folder`.
inline void LoadCube(BaseModel& model, const TempFolder& folder) {
    GeometryFile g;
    g.ClosedBox({0, 0, 0}, {20, 20, 20}).PartEnd().End();
    const std::string path = folder.Path() + "cube.geo";
    ASSERT_TRUE(g.Save(path));
    model.LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(model.StartDownload("http://127.0.0.1:1/cube.3c_", path.c_str(), true));
}

// A spot light read from keys as a catalogue lamp is, shining straight down with its
// shadows and a falloff of `focus` over a bitmap of 64; its box the cube from `folder`,
// or none without one.
inline LightSource* Lamp(const TempFolder* folder, const Vector& at, double angle, int focus,
                         const Vector& colour) {
    auto* lamp = new LightSource;
    if (folder) LoadCube(*lamp, *folder);
    KeyDataList keys;
    KeyDataList* rgb = keys.AddSublist("Color");
    rgb->AddDouble("Red", colour.x);
    rgb->AddDouble("Green", colour.y);
    rgb->AddDouble("Blue", colour.z);
    KeyDataList* positional = keys.AddSublist("Positional");
    positional->AddDouble("SpotAngle", angle);
    positional->AddDouble("DepthMapWidth", 256);
    positional->AddDouble("DepthMapHeight", 256);
    positional->AddDouble("LightBitmapFalloff", focus);
    positional->AddDouble("BitmapSize", 64);
    lamp->ReadKeyData(keys);
    lamp->SetPosition(at);
    return lamp;
}

// The main view as the render loop draws it, with the lights and their shadows on (L) and
// a blue sky; a person's clicks and drags go to the view's current mode, as the control's
// window hands them on.
class LitView {
public:
    LitView() {
        view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        // The drawn bars hide until the pointer enters them.
        view.control.globalState.SetBoolean(1, true);
        view.control.globalState.SetBoolean(10, true);
        view.control.globalState.SetBoolean(12, false);
    }
    ~LitView() {
        platform::SetKeyState(platform::VK_LBUTTON, false);
        view.control.LockRender();
        view.control.terrain = nullptr;
        view.control.UnlockRender();
    }
    // A press and a release of the left or the right button at window point (x, y).
    void Click(int x, int y, bool right = false) {
        const intptr_t at = MousePoint{x, y}.Pack();
        const int button = right ? platform::VK_RBUTTON : platform::VK_LBUTTON;
        platform::SetKeyState(button, true);
        // The press may change the mode that takes the release.
        if (MouseHandler* mode = view.view->GetCurrentMode())
            right ? mode->OnRButtonDown(at) : mode->OnLButtonDown(at);
        platform::SetKeyState(button, false);
        if (MouseHandler* mode = view.view->GetCurrentMode())
            right ? mode->OnRButtonUp(at) : mode->OnLButtonUp(at);
    }
    // A press of the left button at the first window point, a move to each further point
    // with the button held, and a release at the last.
    void Drag(const std::vector<std::pair<int, int>>& points) {
        auto packed = [](const std::pair<int, int>& p) {
            return MousePoint{p.first, p.second}.Pack();
        };
        platform::SetKeyState(platform::VK_LBUTTON, true);
        if (MouseHandler* mode = view.view->GetCurrentMode())
            mode->OnLButtonDown(packed(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            if (MouseHandler* mode = view.view->GetCurrentMode())
                mode->OnMouseMove(packed(points[i]));
        platform::SetKeyState(platform::VK_LBUTTON, false);
        if (MouseHandler* mode = view.view->GetCurrentMode())
            mode->OnLButtonUp(packed(points.back()));
    }
    // The window point (y from the top) where a point of the scene showed in the last frame.
    std::pair<int, int> WindowPoint(const Vector& world) const {
        int x = 0, y = 0;
        view.Project(world, x, y);
        return {x, view.Height() - 1 - y};
    }
    // The frame with the lights on or off.
    const std::vector<uint8_t>& Draw(bool lightsOn) {
        view.control.globalState.SetBoolean(12, !lightsOn);
        return view.Draw();
    }

    TempFolder folder;
    RenderedView view{128, 128};
    Terrain ground;
};

// Pixels of two frames of one size whose colours differ by more than a frame comparison
// allows (ReferenceImage's tolerance).
inline int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int differing = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 12) {
                ++differing;
                break;
            }
    return differing;
}

// Four walls of a room on the ground of `lit`, the ground as the control's terrain.
inline void BuildRoom(LitView& lit) {
    lit.view.control.terrain = &lit.ground;
    const Vector corners[4] = {Vector(-100, 0, -80), Vector(100, 0, -80), Vector(100, 0, 80),
                               Vector(-100, 0, 80)};
    for (int i = 0; i < 4; ++i)
        lit.view.control.scene.Append(MakeWall(corners[i], corners[(i + 1) % 4], 108.0, 8.0));
}

// The plan at `plan` opened in the started view of `lit` on its ground, drawn until the
// control runs.
inline void OpenOnGround(LitView& lit, const std::string& plan) {
    RenderedView& view = lit.view;
    view.control.terrain = &lit.ground;
    ASSERT_TRUE(view.control.ReplaceSceneWithPlan(plan.c_str()));
    ASSERT_TRUE(view.DrawUntilOpened()) << "the plan did not open";
}
