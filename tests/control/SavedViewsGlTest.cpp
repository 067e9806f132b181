#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/MapWindow.h"
#include "control/SavedViewWindow.h"
#include "foundation/Registry.h"
#include "platform/GLContext.h"
#include "render/Bitmap.h"
#include "support/WallFixtures.h"
#include "support/ControlLife.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace saved_views_gl_test {
namespace {

constexpr uint8_t kNavigatorColour[3] = {30, 160, 90};
constexpr int kNavigatorWidth = 40;
constexpr int kNavigatorHeight = 30;

// The navigator picture the content server hands out: one colour.
std::string NavigatorPng() {
    PngImage image;
    image.width = kNavigatorWidth;
    image.height = kNavigatorHeight;
    image.colourType = 2;
    for (int p = 0; p < kNavigatorWidth * kNavigatorHeight; ++p)
        image.rows.insert(image.rows.end(), kNavigatorColour, kNavigatorColour + 3);
    const std::vector<uint8_t> file = WritePng(image);
    return std::string(file.begin(), file.end());
}

// The presented picture of a window's buffer at (x, y), y from the bottom.
std::vector<uint8_t> PresentedAt(const platform::GLDrawable& buffer, int x, int y) {
    const std::vector<uint8_t> pixels = buffer.PresentedPixels();
    const size_t at = (static_cast<size_t>(y) * buffer.Width() + x) * 4;
    if (at + 3 > pixels.size()) return {};
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

class SavedViewsGlTest : public ::testing::Test {
protected:
    SavedViewsGlTest() {
        // No tip pop-up at the start.
        RegistrySetDouble("webKeys", "TipStartup", 1.0);
        const std::string png = NavigatorPng();
        life.server.Server().Get("/plansys/cameraMapWin.jpg",
                                 [png](const httplib::Request&, httplib::Response& response) {
                                     response.set_content(png, "image/png");
                                 });
    }

    ScopedRegistry registry;
    ScopedProgramFolder folder;
    ControlLife<> life;
};

TEST_F(SavedViewsGlTest, SavedViewOpensDrawsSwapsCamerasAndClosesWithTheControl) {
    ASSERT_TRUE(life.Start("", 200, 150));
    ASSERT_TRUE(life.PumpUntilRunning());
    CDuzazododiza& control = *life.control;

    SavedViewWindow* saved = control.OpenSavedViewWindow();
    ASSERT_NE(saved, nullptr);
    const platform::WindowHandle handle = saved->handle;
    EXPECT_EQ(platform::GetWindowText(handle), "View 1");
    EXPECT_TRUE(platform::IsWindowTopmost(handle));
    EXPECT_EQ(saved->view.width, 400u);
    EXPECT_EQ(saved->view.GetViewMode(), control.mainWindow->GetViewMode());
    ASSERT_TRUE(saved->contextCreated);
    // The render loop draws it: the gradient sky fills its buffer.
    ASSERT_TRUE(PumpUntil([&] { return !PresentedAt(*saved->drawable, 200, 300).empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<uint8_t> sky = PresentedAt(*saved->drawable, 200, 300);
        return sky[0] + sky[1] + sky[2] > 0;
    }));

    // A double click trades cameras with the main view.
    control.LockRender();
    saved->view.camera.SetVector(0, Vector(-11, -22, -33));
    const Vector mainEye = control.mainWindow->camera.GetVector(0);
    control.UnlockRender();
    platform::SendMessage(handle, platform::WM_LBUTTONDBLCLK, 0, platform::MakeLParam(5, 5));
    control.LockRender();
    EXPECT_EQ(control.mainWindow->camera.GetVector(0).y, -22.0);
    EXPECT_EQ(saved->view.camera.GetVector(0).y, mainEye.y);
    control.UnlockRender();

    // Activated, it takes the input; closing the control takes it along.
    platform::SendMessage(handle, platform::WM_ACTIVATE, platform::WA_ACTIVE);
    EXPECT_EQ(control.activeWindow, &saved->view);
    EXPECT_TRUE(platform::DestroyWindow(life.window));
    EXPECT_FALSE(platform::IsWindow(handle));
    EXPECT_EQ(SavedViewWindow::OpenCount(), 0);
}

TEST_F(SavedViewsGlTest, MapShowsItsNavigatorWhoseButtonsMoveTheMainCamera) {
    ASSERT_TRUE(life.Start("", 200, 150));
    ASSERT_TRUE(life.PumpUntilRunning());
    CDuzazododiza& control = *life.control;

    EXPECT_EQ(control.ToggleMap(), platform::S_OK);
    Window* view = control.FindMapWindow();
    ASSERT_NE(view, nullptr);
    auto* map = dynamic_cast<MapWindow*>(view->frame);
    ASSERT_NE(map, nullptr);
    const platform::WindowHandle handle = map->handle;
    EXPECT_EQ(platform::GetWindowText(handle), "     Map Window");
    EXPECT_EQ(view->viewFlags.GetInt64(0) & MapWindow::kHiddenTypes, MapWindow::kHiddenTypes);
    // The picture arrives from the content server and is drawn in the lower right corner.
    ASSERT_TRUE(PumpUntil([&] {
        control.LockRender();
        const bool arrived = map->navigator && map->navigator->HasPixels();
        control.UnlockRender();
        return arrived;
    }));
    const int left = static_cast<int>(view->width) - 10 - kNavigatorWidth;
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<uint8_t> pixel = PresentedAt(*map->drawable, left + 5, 10 + 5);
        return pixel.size() == 3 && pixel[0] == kNavigatorColour[0] &&
               pixel[1] == kNavigatorColour[1] && pixel[2] == kNavigatorColour[2];
    }));

    // Button 3 (upper middle) raises the main eye by 54; button 1 (upper left) turns the
    // look by -10 degrees; each is one view change of the main view.
    control.LockRender();
    Window& main = *control.mainWindow;
    const Vector eye = main.camera.GetVector(0);
    const Vector look = main.camera.GetVector(1);
    const uint32_t changes = main.viewUndoStack.GetCount();
    control.UnlockRender();
    const int top = static_cast<int>(view->height) - 10 - kNavigatorHeight;  // from the top
    auto click = [&](int px, int py) {  // on the picture, py from its bottom
        platform::SendMessage(handle, platform::WM_LBUTTONDOWN, 0,
                              platform::MakeLParam(left + px, top + kNavigatorHeight - 1 - py));
        platform::SendMessage(handle, platform::WM_LBUTTONUP, 0,
                              platform::MakeLParam(left + px, top + kNavigatorHeight - 1 - py));
    };
    EXPECT_EQ(map->NavigatorButtonAt(left + 20, top + 2), 3);
    click(20, 27);
    click(2, 27);
    control.LockRender();
    EXPECT_DOUBLE_EQ(main.camera.GetVector(0).y, std::max(eye.y - 54.0, -3000.0));
    EXPECT_DOUBLE_EQ(main.camera.GetVector(1).x, look.x - 10.0);
    EXPECT_EQ(main.viewUndoStack.GetCount(), changes + 2);
    control.UnlockRender();

    // Toggled off, the map goes; toggled on again, it comes back at the same place.
    const platform::Rect place = platform::GetWindowRect(handle);
    control.ToggleMap();
    EXPECT_EQ(control.FindMapWindow(), nullptr);
    EXPECT_FALSE(platform::IsWindow(handle));
    control.ToggleMap();
    ASSERT_NE(control.FindMapWindow(), nullptr);
    const platform::Rect again = platform::GetWindowRect(control.FindMapWindow()->frame->handle);
    EXPECT_EQ(again.left, place.left);
    EXPECT_EQ(again.top, place.top);
    EXPECT_TRUE(platform::DestroyWindow(life.window));
    EXPECT_EQ(SavedViewWindow::OpenCount(), 0);
}

// The camera's marker is drawn over the whole plan in the map and over its navigator, and
// a press on it takes it wherever it shows: pressed where its disc lies over the wall
// beside the eye (whose top stands higher than the eye, nearer the map's camera), or where
// it lies over the navigator's buttons (as the map shows an eye far out toward that
// corner), and dragged, it takes the main view's eye along. The press took the wall, or
// the button under the marker, and the marker stayed.
TEST_F(SavedViewsGlTest, TheMapsCameraMarkerIsDraggedWhereverItShows) {
    ASSERT_TRUE(life.Start("", 200, 150));
    ASSERT_TRUE(life.PumpUntilRunning());
    CDuzazododiza& control = *life.control;
    control.LockRender();
    control.scene.Append(MakeWall(Vector(-200, 0, 0), Vector(200, 0, 0), 108.0, 10.0));
    control.UnlockRender();
    EXPECT_EQ(control.ToggleMap(), platform::S_OK);
    Window* view = control.FindMapWindow();
    ASSERT_NE(view, nullptr);
    auto* map = dynamic_cast<MapWindow*>(view->frame);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        control.LockRender();
        const bool arrived = map->navigator && map->navigator->HasPixels();
        control.UnlockRender();
        return arrived;
    }));
    // Where the map shows a point of the plan (y from the top), as it last drew.
    auto shown = [&](const Vector& point, int& x, int& y) {
        control.LockRender();
        double wx = 0.0, wy = 0.0, wz = 0.0;
        const bool projected =
            gluProject(point.x, point.y, point.z, view->modelViewCache.get(),
                       view->projectionCache.get(), view->viewportCache.get(), &wx, &wy, &wz) == GL_TRUE;
        control.UnlockRender();
        x = static_cast<int>(std::lround(wx));
        y = static_cast<int>(view->height) - 1 - static_cast<int>(std::lround(wy));
        return projected;
    };
    // The main camera's eye and look, and the map drawn with them.
    auto placeEye = [&](const Vector& eye, double yaw) {
        control.LockRender();
        control.mainWindow->camera.SetVector(0, Vector(-eye.x, -eye.y, -eye.z));
        Vector turn = control.mainWindow->camera.GetVector(1);
        turn.y = yaw;
        control.mainWindow->camera.SetVector(1, turn);
        control.UnlockRender();
        const uint64_t noted = control.ViewChanges();
        return PumpUntil([&] { return control.drawnViewChanges.load() >= noted; });
    };
    const double kDegrees = 57.29577951308;

    for (const bool overNavigator : {false, true}) {
        SCOPED_TRACE(overNavigator ? "over the navigator" : "over a wall");
        int x = 0, y = 0;
        if (!overNavigator) {
            // The disc reaches over the wall's middle, 20 from the eye.
            ASSERT_TRUE(placeEye(Vector(0.0, 60.0, 20.0), 0.0));
            ASSERT_TRUE(shown(Vector(0.0, 60.0, 0.0), x, y));
            ASSERT_EQ(map->NavigatorButtonAt(x, y), 0) << "the marker lies under the navigator";
        } else {
            // Far out along a diagonal the eye shows at the navigator's corner (the map
            // keeps it a fifth of its half width from the edges); a point of its disc
            // beyond it, away from its arrow, lies over the buttons.
            bool found = false;
            for (int sx = -1; sx <= 1 && !found; sx += 2)
                for (int sz = -1; sz <= 1 && !found; sz += 2) {
                    const Vector eye(1500.0 * sx, 60.0, 1500.0 * sz);
                    ASSERT_TRUE(placeEye(eye, std::atan2(-sx, sz) * kDegrees));
                    const double reach = 0.035 * view->camera.GetVector(2).x;
                    found = shown(Vector(eye.x + reach * sx, 60.0, eye.z + reach * sz), x, y) &&
                            map->NavigatorButtonAt(x, y) != 0;
                }
            ASSERT_TRUE(found) << "the marker never lies over the navigator";
            // It shows there, over the picture.
            const std::vector<uint8_t> seen =
                PresentedAt(*map->drawable, x, static_cast<int>(view->height) - 1 - y);
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_TRUE(seen[0] > 200 && seen[1] < 60 && seen[2] < 60)
                << "the marker is hidden under the navigator: " << int(seen[0]) << ","
                << int(seen[1]) << "," << int(seen[2]);
        }
        const Vector before = control.cameraIcon.GetEyePosition();
        // Toward the map's middle.
        const double dx = static_cast<int>(view->width) / 2 - x;
        const double dy = static_cast<int>(view->height) / 2 - y;
        const double length = std::hypot(dx, dy);
        auto along = [&](int pixels) {
            return platform::MakeLParam(x + static_cast<int>(dx / length * pixels),
                                        y + static_cast<int>(dy / length * pixels));
        };
        // The main view is the active one, as after a click in it: the press itself takes
        // the map (the window system's activation may come later, or not at all).
        control.LockRender();
        control.activeWindow = control.mainWindow;
        control.UnlockRender();
        platform::SetKeyState(platform::VK_LBUTTON, true);
        platform::SendMessage(map->handle, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                              platform::MakeLParam(x, y));
        for (int step = 1; step <= 6; ++step)
            platform::SendMessage(map->handle, platform::WM_MOUSEMOVE, platform::MK_LBUTTON,
                                  along(4 * step));
        platform::SetKeyState(platform::VK_LBUTTON, false);
        platform::SendMessage(map->handle, platform::WM_LBUTTONUP, 0, along(24));
        // The eye went along on the ground (a button moves it up or turns it, no more).
        const Vector after = control.cameraIcon.GetEyePosition();
        EXPECT_GT(std::hypot(after.x - before.x, after.z - before.z), 20.0)
            << "the marker stayed at " << before.x << ", " << before.z;
    }
    EXPECT_TRUE(platform::DestroyWindow(life.window));
}

TEST(MapNavigator, ZonesOfThePictureAndTheEyeLimits) {
    struct Case {
        double px, py;  // on a 100 x 100 picture, py from its bottom
        int button;
    };
    for (const Case& c :
         {Case{10, 60, 1}, Case{10, 50, 2}, Case{19.9, 0, 2}, Case{20, 70, 3}, Case{50, 50, 4},
          Case{74, 33.3, 5}, Case{75, 40, 6}, Case{80, 45, 7}, Case{80, 65, 8}, Case{99, 80, 9},
          Case{99, 99, 10}, Case{100, 50, 0}, Case{50, -1, 0}})
        EXPECT_EQ(MapWindow::NavigatorButton(c.px, c.py, 100, 100), c.button)
            << c.px << "," << c.py;

    // The eye stays between 10 and 3000 however often it is moved.
    Window main([](int) { return nullptr; });
    main.camera.SetVector(0, Vector(0, -2990, 0));
    MapWindow::RaiseEye(main, -54.0);
    EXPECT_EQ(main.camera.GetVector(0).y, -3000.0);
    main.camera.SetVector(0, Vector(0, -40, 0));
    MapWindow::RaiseEye(main, 54.0);
    EXPECT_EQ(main.camera.GetVector(0).y, -10.0);
}

}  // namespace
}  // namespace saved_views_gl_test
