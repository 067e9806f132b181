/*
 * Builds a control with one view and drives its render loop by hand, so that a test can read
 * pixels of what was drawn. The camera setters only store values; `Draw` runs a pass and copies
 * the presented image into `frame_`. Pixel lookups and the reference comparison read that copy, so
 * a change to the scene or camera shows in them only after another `Draw`.
 */
#include "support/RenderedView.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "control/Defaults.h"
#include "render/Window.h"
#include "platform/GLContext.h"
#include "support/ReferenceImage.h"

RenderedView::RenderedView(int width, int height) : width_(width), height_(height) {
    control.contentDomain[0] = 0;
    SetFactoryDefaults(control);
    platform::WindowCreateInfo info;
    info.width = width;
    info.height = height;
    handle_ = platform::CreateWindow(info);
    view = new Window;
    view->windowHandle = handle_;
    control.GetWindowList()->Append(view);
    control.mainWindow = control.activeWindow = control.currentWindow = view;
    view->InitCameraPresets();
    // The frame as the loop draws it for a running control.
    loop_.renderScene = DrawWindowScene;
    // Leaving here keeps `started_` false: `Draw` then gives an empty frame, and the destructor
    // does not end a loop that never began.
    if (!loop_.InitOpenGL()) return;
    loop_.BeginLoop();
    control.initialised = 1;
    control.waitScreenLevel = 0.0;
    control.SetRenderEnabled(true);
    started_ = true;
}

// The scene is emptied under the render lock before the loop ends, and the window goes last
// because the loop draws into it.
RenderedView::~RenderedView() {
    control.LockRender();
    control.scene.DeleteAll();
    control.deletedObjects.DeleteAll();
    control.UnlockRender();
    if (started_) loop_.EndLoop();
    platform::DestroyWindow(handle_);
}

void RenderedView::LookFrom(const Vector& eye, double pitch, double yaw) {
    view->SetViewMode(Window::kPerspectiveView);
    // The camera holds the shift of the world, not the eye: an eye at (0, 50, 200) is stored as
    // (0, -50, -200).
    view->camera.SetVector(0, Vector(-eye.x, -eye.y, -eye.z));
    view->camera.SetVector(1, Vector(pitch, yaw, 0.0));
}

void RenderedView::Blueprint(double x, double z, double unitsPerPixel) {
    view->SetViewMode(Window::kBlueprintView);
    view->camera.SetVector(0, Vector(-x, -400.0, -z));
    view->camera.SetVector(1, Vector(90.0, -90.0, 0.0));
    // These are half extents: at 96 x 72 pixels and 2 units a pixel they are 96 and 72, so the
    // view spans 192 x 144 units.
    view->camera.SetVector(
        2, Vector(unitsPerPixel * width_ * 0.5, unitsPerPixel * height_ * 0.5, 0.0));
}

// The reference returned is to `frame_` itself, which the next call overwrites; copy it to compare
// two frames.
const std::vector<uint8_t>& RenderedView::Draw() {
    frame_.clear();
    if (!started_) return frame_;
    control.NoteViewChange();
    loop_.RunPass();
    frame_ = view->deviceContext->PresentedPixels();
    return frame_;
}

// The time is checked only between passes, so a slow pass can overrun `bound`. A control already
// running returns true without drawing, leaving `frame_` as it was.
bool RenderedView::DrawUntilOpened(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (control.loading || !control.IsRunning()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Draw();
        loop_.BetweenPasses();
    }
    return true;
}

RenderedView::Pixel RenderedView::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const size_t at = (static_cast<size_t>(y) * width_ + x) * 4;
    // Covers a frame that is still empty, before the first `Draw` or when the loop did not start.
    if (at + 3 >= frame_.size()) return {};
    return {frame_[at], frame_[at + 1], frame_[at + 2], frame_[at + 3]};
}

void RenderedView::Project(const Vector& world, int& x, int& y) const {
    double wx = 0.0, wy = 0.0, wz = 0.0;
    gluProject(world.x, world.y, world.z, view->modelViewCache.get(),
               view->projectionCache.get(), view->viewportCache.get(), &wx, &wy, &wz);
    // Rounding down keeps a point just outside the left edge outside: -0.3 becomes -1, where a
    // plain cast would give 0.
    x = static_cast<int>(std::floor(wx));
    y = static_cast<int>(std::floor(wy));
}

// Depth is not compared, so a point hidden behind something gives the colour of what covers it.
RenderedView::Pixel RenderedView::At(const Vector& world) const {
    int x = 0, y = 0;
    Project(world, x, y);
    return At(x, y);
}

RenderedView::Pixel RenderedView::Background() const {
    auto byte = [](double v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    switch (view->GetViewMode()) {
        case Window::kBlueprintView: {
            // Each scheme takes eight colours, the first being its background: scheme 2 starts at
            // entry 16. Clamping keeps an out-of-range setting inside the table.
            const int scheme = std::clamp(control.blueprintColorScheme, 0,
                                          BaseControl::kBlueprintColors / 8 - 1);
            const float* c = control.blueprintColors[scheme * 8];
            return {byte(c[0]), byte(c[1]), byte(c[2]), 0};
        }
        case Window::kElevationView:
            return {255, 255, 255, 0};
        default: {
            const Vector sky = control.globalState.GetVector(1);
            return {byte(sky.x), byte(sky.y), byte(sky.z), 0};
        }
    }
}

// Alpha is left out, so the zero alpha from `Background` does not affect the result.
bool RenderedView::Near(const Pixel& p, const Pixel& q, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(p[i]) - int(q[i])) > tolerance) return false;
    return true;
}

bool RenderedView::MatchesReference(const std::string& name) const {
    return MatchesReferenceImage(frame_, width_, height_,
                                 std::string(KIVORA_FIXTURES_DIR) + "/render/" + name);
}
