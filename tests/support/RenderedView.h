#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "control/RenderLoop.h"
#include "geometry/Vector.h"
#include "platform/Window.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

class Window;

// The control's main view drawn the way the running editor draws it: a control with the
// factory defaults, its main view over a headless window of the test thread, and the
// render loop started on it (OpenGL, the renderer's shading level, the off-screen
// buffer). `Draw` runs one pass of the loop, whose frame is the view's own (projection,
// per-frame state, model view, then the scene's passes), and keeps the image the view
// presented. Nothing of the frame's OpenGL state is set here.
//
//   RenderedView view;
//   ASSERT_TRUE(view.Started());
//   view.control.scene.Append(MakeWall(...));
//   view.LookFrom(Vector(0, 50, 200), 0.0, 0.0);
//   view.Draw();
//   EXPECT_EQ(view.At(Vector(0, 40, 0)), ...);
class RenderedView {
public:
    using Pixel = std::array<uint8_t, 4>;

    explicit RenderedView(int width = 96, int height = 72);
    ~RenderedView();
    RenderedView(const RenderedView&) = delete;
    RenderedView& operator=(const RenderedView&) = delete;

    bool Started() const { return started_; }

    // Perspective from `eye`, pitched down by `pitch` and turned by `yaw` degrees (yaw 0
    // looks along -z).
    void LookFrom(const Vector& eye, double pitch, double yaw);
    // Blueprint from above, centred on (x, z), `unitsPerPixel` plan units a pixel; the
    // top of the view lies toward -x.
    void Blueprint(double x, double z, double unitsPerPixel);

    // One pass of the render loop after a change (the test changes the scene as it
    // likes between passes); the frame the view presented (RGBA, rows from the bottom).
    const std::vector<uint8_t>& Draw();
    const std::vector<uint8_t>& Frame() const { return frame_; }
    // Passes of the render loop, as its thread runs them, until the plan being opened is
    // in and the control runs: between passes the threads filling the scene get the lock,
    // as the loop lets them in. False when that takes longer than `bound`.
    bool DrawUntilOpened(std::chrono::seconds bound = std::chrono::seconds(60));
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A pixel of the last frame, (0, 0) the lower left; zeros outside.
    Pixel At(int x, int y) const;
    // The pixel a world point fell on in the last frame (through its cached matrices).
    Pixel At(const Vector& world) const;
    // Where a world point fell (x, y in pixels from the lower left).
    void Project(const Vector& world, int& x, int& y) const;
    // The colour the view clears to in its current mode.
    Pixel Background() const;
    // Whether `p` is within `tolerance` of `q` in every colour component.
    static bool Near(const Pixel& p, const Pixel& q, int tolerance = 12);
    bool IsBackground(const Pixel& p) const { return Near(p, Background()); }

    // The last frame against the reference picture tests/fixtures/render/<name>.png.
    bool MatchesReference(const std::string& name) const;

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    TestControl control;
    Window* view = nullptr;

private:
    int width_;
    int height_;
    platform::WindowHandle handle_ = platform::kNoWindow;
    RenderLoop loop_{control};
    bool started_ = false;
    std::vector<uint8_t> frame_;
};
