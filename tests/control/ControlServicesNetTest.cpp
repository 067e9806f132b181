// The control as a host runs it, with the content server's default content: what its
// start leaves in place, the screen figures it answers, the saved views and shadows of
// plans it opens, and the map window's navigator, double click and camera marker.

#include <gtest/gtest.h>

#include <GL/glu.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/Defaults.h"
#include "control/Duzazododiza.h"
#include "control/MapWindow.h"
#include "control/RenderLockScope.h"
#include "control/SavedViewWindow.h"
#include "foundation/DownloadCallback.h"
#include "foundation/Trace.h"
#include "interaction/Compass.h"
#include "interaction/Text.h"
#include "model/Model.h"
#include "model/SceneView.h"
#include "platform/Automation.h"
#include "platform/FileDialog.h"
#include "platform/GLContext.h"
#include "platform/Http.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/ContentServer.h"
#include "support/FloorFixtures.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"
#include "support/LocalHttpServer.h"
#include "support/TempFolder.h"

namespace {

// A 24-bit BMP of `w` x `h` grey pixels.
std::string GreyBmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    const uint32_t size = 54u + static_cast<uint32_t>(row * h);
    std::string bmp(size, '\0');
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    bmp[26] = 1;
    bmp[28] = 24;
    for (size_t i = 54; i < bmp.size(); ++i) bmp[i] = static_cast<char>(0x80);
    return bmp;
}

// A floor from (-1000, -1000) to (1000, 1000) in x and z whose top is at `top`.
Floor* WideFloor(double top) {
    return RectangularFloor(-1000, -1000, 1000, 1000, top);
}

// The eye of a view: the negated camera offset.
Vector EyeOf(const Window& view) {
    Vector eye = view.camera.GetVector(0);
    eye.Negate();
    return eye;
}

class ControlServicesNetTest : public ::testing::Test {
protected:
    ControlServicesNetTest() {
        content.Serve("/plansys/cameraMapWin.jpg", GreyBmp(100, 60));
        content.Start();
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            captions.push_back(box.caption);
            return platform::MessageAnswer::Yes;
        });
        // The process's trace log stays in the process's temporary folder, not in the
        // control's, which goes with the test.
        theTrace();
        MakeLive();
    }
    // The control in a host window of width x height (the one made before goes first).
    void MakeLive(int width = 64, int height = 48) {
        live.reset();
        live = std::make_unique<LiveControl>(width, height);
        if (live->control) {
            // The content server is the control's from the start: the defaults made when
            // its window was made name their content on it.
            live->control->LockRender();
            std::snprintf(live->control->contentDomain, sizeof live->control->contentDomain, "%s",
                          content.Domain().c_str());
            SetFactoryDefaults(*live->control);
            live->control->UnlockRender();
        }
    }
    ~ControlServicesNetTest() override {
        live.reset();
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
        platform::SetMenuChooser(nullptr);
        platform::SetScreenSizeForTesting({});
    }

    CDuzazododiza& Control() { return *live->control; }
    // Runs `f` under the render lock.
    template <class F>
    void Locked(F f) {
        Control().LockRender();
        f();
        Control().UnlockRender();
    }
    MapWindow* OpenMap() {
        Control().ToggleMap();
        Window* map = Control().FindMapWindow();
        if (!map || !map->frame) return nullptr;
        auto* window = static_cast<MapWindow*>(map->frame);
        // The navigator arrives in the background; the render thread fits the map.
        if (!LiveControl::PumpUntil([&] {
                Control().LockRender();
                const bool ready = window->navigator && window->navigator->HasPixels();
                Control().UnlockRender();
                return ready;
            }))
            return nullptr;
        return live->WaitForPasses(2) ? window : nullptr;
    }
    // A mouse message to a window of the control's thread, handled at once.
    void Mouse(platform::WindowHandle window, uint32_t message, int x, int y,
               platform::WParam buttons = 0) {
        platform::PostMessage(window, message, buttons, platform::MakeLParam(x, y));
        platform::PumpUntilIdle();
    }

    ContentServer content;
    std::vector<std::string> captions;
    std::unique_ptr<LiveControl> live;
};

TEST_F(ControlServicesNetTest, StartLoadsTheSharedContentAndAsksOnceForDropsFromPages) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    Locked([&] {
        ASSERT_NE(control.compass, nullptr);
        EXPECT_EQ(control.compass->width, Compass::kSide) << "the compass has its picture";
        for (int style = 0; style < BaseControl::kFenceStyles; ++style)
            for (int table = 0; table < 2; ++table) {
                BaseModel* model = control.fenceModels[table][style];
                ASSERT_NE(model, nullptr) << table << " " << style;
                EXPECT_TRUE(model->IsLoaded()) << table << " " << style;
            }
        for (int i = 0; i < 2; ++i) {
            auto* arrow = dynamic_cast<Model*>(control.arrowModels[i]);
            ASSERT_NE(arrow, nullptr) << i;
            EXPECT_TRUE(arrow->IsLoaded());
            EXPECT_EQ(arrow->scale.x, 10.0);
            EXPECT_EQ(arrow->scale.z, 10.0);
            EXPECT_EQ(arrow->GetFlags(), i == 0 ? 0xFFFFFFFFu : 0u) << "the first shows nowhere";
        }
        EXPECT_NE(dynamic_cast<Text*>(control.utilityText), nullptr);
        EXPECT_EQ(control.globalState.GetString(0), "Untitled");
        EXPECT_FALSE(control.globalState.GetBoolean(0));
    });
    EXPECT_GE(content.Requests("/3d/compressedfileformat/gtemp/arrow.3c_"), 1);
    EXPECT_GE(content.Requests("/3d/fences/wrghtiron/ovation/ovation60.3c_"), 1);
    // Drops from web pages were not allowed in the fresh settings: the user was asked and
    // said yes.
    EXPECT_EQ(captions, (std::vector<std::string>{"Warning", "Settings Changed"}));
    EXPECT_TRUE(BaseControl::IsDragDropAllowed());
    // The frame-rate timer and the auto-save timer run.
    EXPECT_EQ(platform::GetTimerPeriod(live->window, CDuzazododiza::kFrameRateTimer), 500u);
    EXPECT_EQ(platform::GetTimerPeriod(live->window, CDuzazododiza::kAutoSaveTimer),
              60000u * static_cast<uint32_t>(control.globalState.AutoSaveMinutes()));
}

TEST_F(ControlServicesNetTest, ScreenFiguresAndTheMainWindowsPlaceComeFromTheScreen) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    platform::SetScreenSizeForTesting({200, 150});
    platform::MoveWindow(platform::GetParent(live->window), 30, 40, 64, 48);
    const platform::Rect main = control.GetMainWindowScreenRect();
    EXPECT_EQ(main.left, 30);
    EXPECT_EQ(main.top, 40);
    EXPECT_EQ(main.right, 94);
    EXPECT_EQ(main.bottom, 88);

    struct Case {
        int32_t index;
        int32_t answer;
    };
    const platform::Rect work = platform::GetWorkArea();
    for (const Case& c : {Case{1, 150}, Case{0x10001, 150}, Case{78, 200}, Case{79, 150},
                          Case{0, 23}, Case{4, 23}, Case{80, 1}, Case{19, 1},
                          Case{16, work.right - work.left}, Case{9999, 0}, Case{-3, 0}}) {
        platform::VARIANT index;
        platform::SetVariantInt32(&index, c.index);
        platform::VARIANT value;
        ASSERT_EQ(control.get_SystemMetric(index, &value), platform::S_OK);
        EXPECT_EQ(value.type, platform::VariantType::Int32) << c.index;
        EXPECT_EQ(value.intValue, c.answer) << c.index;
    }

    // The map opens beside the main window, moved back onto the small screen.
    MapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    const platform::Rect placed = platform::GetWindowRect(map->handle);
    EXPECT_EQ(placed.right, 200);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right - placed.left, 175);
    // Moved by the user, it opens there again.
    platform::MoveWindow(map->handle, 300, 200, 175, 175);
    platform::PumpUntilIdle();
    EXPECT_EQ(control.mapRect[0], 300);
    EXPECT_EQ(control.mapRect[1], 200);
    control.ToggleMap();
    ASSERT_EQ(control.FindMapWindow(), nullptr);
    platform::SetScreenSizeForTesting({1024, 768});
    ASSERT_NE((map = OpenMap()), nullptr);
    EXPECT_EQ(platform::GetWindowRect(map->handle).left, 300);
    EXPECT_EQ(platform::GetWindowRect(map->handle).top, 200);
}

TEST_F(ControlServicesNetTest, OpeningAPlanClosesTheSavedViewsAndRefreshesTheShadows) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    const std::string path = live->TemporaryFolder() + "lit.kvp";
    char buffer[BaseControl::kPathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    ASSERT_TRUE(control.WriteSceneGraphFile(buffer, sizeof buffer, false));

    // The spot light of the plan, once it is loaded.
    auto spot = [&]() -> LightSource* {
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (auto* light = dynamic_cast<LightSource*>(node); light && light->IsPositional())
                return light;
        return nullptr;
    };
    // The render loop takes the load's end (and clears `loading`) as soon as it sees it.
    auto loadEnded = [&] {
        control.LockRender();
        const bool ended = (control.loadFinished || !control.loading) &&
                           control.loadKind == BaseControl::kLoadOpen;
        control.UnlockRender();
        return ended;
    };
    ASSERT_EQ(control.OpenNewViewWindow(), platform::S_OK);
    ASSERT_EQ(control.OpenNewViewWindow(), platform::S_OK);
    ASSERT_EQ(SavedViewWindow::OpenCount(), 2);
    ASSERT_EQ(control.GetWindowList()->GetCount(), 3u);

    control.loadFinished = false;
    platform::ScopedBstr name(path.c_str());
    ASSERT_EQ(control.LoadLocalPlan(name.Get()), platform::S_OK);
    ASSERT_TRUE(LiveControl::PumpUntil(loadEnded));
    control.CancelAndJoinWorkers();
    EXPECT_EQ(SavedViewWindow::OpenCount(), 0) << "the views of the plan before went";
    EXPECT_EQ(control.GetWindowList()->GetCount(), 1u);
    Locked([&] {
        LightSource* light = spot();
        ASSERT_NE(light, nullptr);
        // Its shadow map was made for its size once it was in the scene, behind the wait
        // screen: the first light pass of the running view makes it again, of the whole
        // plan.
        EXPECT_GT(light->depthMapWidthUsed, 0u);
        EXPECT_EQ(light->depthMapStale, 0);
        EXPECT_TRUE(light->IsDepthMapStale());
        // The next merge refreshes the lights already there too.
        light->FlagForRebuild();
    });

    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = path;
        return true;
    });
    control.loadFinished = false;
    ASSERT_EQ(control.MergePlan(), platform::S_OK);
    ASSERT_TRUE(LiveControl::PumpUntil(loadEnded));
    control.CancelAndJoinWorkers();
    Locked([&] {
        int stale = 0;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (auto* light = dynamic_cast<LightSource*>(node); light && light->IsPositional())
                stale += light->depthMapStale;
        EXPECT_EQ(stale, 0);
    });
}

TEST_F(ControlServicesNetTest, APlanOpenedWhileAnotherStillLoadsTakesTheSceneWhole) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    auto floors = [&] {
        int count = 0;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            count += dynamic_cast<Floor*>(node) ? 1 : 0;
        return count;
    };
    // A plan of one floor, and a large one that takes a while to load.
    auto write = [&](const std::string& name, int floorsMore) {
        Locked([&] {
            for (int i = 0; i < floorsMore; ++i) control.scene.Append(WideFloor(20.0 * i));
        });
        const std::string path = live->TemporaryFolder() + name;
        char buffer[BaseControl::kPathSize];
        std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
        EXPECT_TRUE(control.WriteSceneGraphFile(buffer, sizeof buffer, false));
        return path;
    };
    const std::string small = write("small.kvp", 1);
    const std::string large = write("large.kvp", 199);

    // The small plan is asked for while the large one still loads: it waits for that load
    // and then replaces the scene, and no floor of the large one stays.
    platform::ScopedBstr first(large.c_str());
    platform::ScopedBstr second(small.c_str());
    ASSERT_EQ(control.LoadLocalPlan(first.Get()), platform::S_OK);
    ASSERT_EQ(control.LoadLocalPlan(second.Get()), platform::S_OK);
    auto smallShows = [&] {
        control.LockRender();
        const bool shows = floors() == 1 && small == control.planName;
        control.UnlockRender();
        return shows;
    };
    ASSERT_TRUE(LiveControl::PumpUntil(smallShows));
    control.CancelAndJoinWorkers();
    Locked([&] {
        EXPECT_EQ(floors(), 1);
        EXPECT_EQ(small, control.planName);
    });
}

TEST_F(ControlServicesNetTest, TheMapsNavigatorMenuAndDoubleClickMoveTheMainCamera) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    Floor* floor = WideFloor(11.0);
    Locked([&] { control.scene.Append(floor); });
    MapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->view.width, 175u);
    ASSERT_EQ(map->view.height, 175u);

    // The middle button of the navigator (100 x 60, 10 from the lower right corner) opens
    // the camera marker's menu; "Move Camera Up" raises the main eye.
    std::vector<uint32_t> offered;
    platform::SetMenuChooser([&](const platform::Menu& menu) {
        for (size_t i = 0; i < menu.GetItemCount(); ++i) offered.push_back(menu.GetItem(i).id);
        return CameraIndicatorIcon::kMoveUp;
    });
    double before = 0.0;
    Locked([&] { before = EyeOf(*control.mainWindow).y; });
    Mouse(map->handle, platform::WM_LBUTTONDOWN, 65 + 40, 175 - 10 - 30, platform::MK_LBUTTON);
    Mouse(map->handle, platform::WM_LBUTTONUP, 65 + 40, 175 - 10 - 30);
    EXPECT_EQ(offered.front(), CameraIndicatorIcon::kMoveUp);
    Locked([&] { EXPECT_NEAR(EyeOf(*control.mainWindow).y, std::min(before + 54.0, 3000.0), 1e-9); });

    // A double click on the floor in the map selects it and puts the main camera there,
    // standing on the floor.
    ASSERT_TRUE(live->WaitForPasses(2));
    Mouse(map->handle, platform::WM_LBUTTONDBLCLK, 87, 80, platform::MK_LBUTTON);
    Locked([&] {
        EXPECT_TRUE(floor->IsSelected());
        const Vector eye = EyeOf(*control.mainWindow);
        EXPECT_NEAR(eye.y, 1.0 + 5.0 + 10.0 + 56.0, 1e-6) << "the floor's middle, 10 up, eye high";
        EXPECT_EQ(control.mainWindow->GetViewMode(), Window::kPerspectiveView);
    });
}

TEST_F(ControlServicesNetTest, TheCameraMarkerIsPickedAndDraggedInTheMap) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    // Looking along -z: the marker's arrow points that way, its disc lies round the eye.
    Locked([&] {
        control.mainWindow->camera.SetVector(0, Vector(-100, -60, -50));
        control.mainWindow->camera.SetVector(1, Vector(10, 0, 0));
    });
    MapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(live->WaitForPasses(2));
    // Where the marker's disc shows in the map, behind the eye (away from the arrow).
    double wx = 0.0, wy = 0.0, wz = 0.0;
    Locked([&] {
        Vector eye = EyeOf(*control.mainWindow);
        eye.z += 25.0;
        GLint viewport[4];
        for (int i = 0; i < 4; ++i) viewport[i] = map->view.viewportCache[i];
        ASSERT_EQ(gluProject(eye.x, eye.y, eye.z, map->view.modelViewCache.get(),
                             map->view.projectionCache.get(), viewport, &wx, &wy, &wz),
                  GL_TRUE);
    });
    const int x = static_cast<int>(std::lround(wx));
    const int y = static_cast<int>(map->view.height) - static_cast<int>(std::lround(wy));
    Locked([&] { EXPECT_GT(map->view.ProcessSelectionBuffer(x, y), 1); });
    Locked([&] {
        EXPECT_EQ(map->view.GetPickedObject(0), &control.cameraIcon);
        EXPECT_EQ(map->view.GetPickedObject(1), &control.cameraIcon.GetDisc());
    });

    // Dragged there, it moves the main eye along the map; the eye keeps its height. (The
    // click brings the map to the front first.)
    platform::SetActiveWindow(map->handle);
    Mouse(map->handle, platform::WM_LBUTTONDOWN, x, y, platform::MK_LBUTTON);
    Mouse(map->handle, platform::WM_MOUSEMOVE, x + 15, y, platform::MK_LBUTTON);
    Mouse(map->handle, platform::WM_MOUSEMOVE, x + 30, y, platform::MK_LBUTTON);
    Mouse(map->handle, platform::WM_LBUTTONUP, x + 30, y);
    Locked([&] {
        const Vector eye = EyeOf(*control.mainWindow);
        EXPECT_NE(eye.x, 100.0) << "the eye moved";
        EXPECT_NEAR(eye.y, 60.0, 1e-9);
    });
}

// The map shows the plan in Blueprint with types of its own hidden, and takes the input
// once it opens (a window manager activates it): the main view goes on drawing by its own
// settings, the lights' boxes with it.
TEST_F(ControlServicesNetTest, TheMainViewKeepsItsLightBoxesWhileTheMapTakesTheInput) {
    // A view large enough to show the scene between its drawn bars.
    MakeLive(160, 120);
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    // Close above the default spot light's box, looking down at it.
    Locked([&] {
        LightSource* spot = nullptr;
        for (LinkedListObject* node = control.scene.GetHead(); node && !spot;
             node = node->GetNext())
            if (auto* light = dynamic_cast<LightSource*>(node); light && light->IsPositional())
                spot = light;
        ASSERT_NE(spot, nullptr);
        const Vector at = spot->GetPosition();
        control.mainWindow->camera.SetVector(0, Vector(-at.x - 0.3, -at.y - 2.0, -at.z - 2.0));
        control.mainWindow->camera.SetVector(1, Vector(45, 0, 0));
    });
    auto picture = [&] {
        EXPECT_TRUE(live->WaitForPasses(2));
        RenderLockScope hold(control);
        return control.mainWindow->deviceContext->PresentedPixels();
    };
    // Ctrl+F through the host's accelerator road: the main view hides or shows its boxes.
    auto lightBoxesKey = [&] {
        PressCtrlKey(control, 'F', live->window);
        platform::PumpUntilIdle();
    };
    const std::vector<uint8_t> shown = picture();
    lightBoxesKey();
    const std::vector<uint8_t> hidden = picture();
    lightBoxesKey();
    ASSERT_EQ(picture(), shown);
    // The pixels of the box: those the key took away.
    std::vector<size_t> box;
    for (size_t i = 0; i + 3 < shown.size(); i += 4)
        if (shown[i] != hidden[i] || shown[i + 1] != hidden[i + 1] || shown[i + 2] != hidden[i + 2])
            box.push_back(i);
    ASSERT_GT(box.size(), 20u) << "no light box shows";

    MapWindow* map = OpenMap();
    ASSERT_NE(map, nullptr);
    platform::SetActiveWindow(map->handle);
    Locked([&] { ASSERT_EQ(control.activeWindow, &map->view); });
    const std::vector<uint8_t> withMap = picture();
    size_t gone = 0;
    for (size_t i : box)
        gone += withMap[i] != shown[i] || withMap[i + 1] != shown[i + 1] ||
                withMap[i + 2] != shown[i + 2];
    EXPECT_EQ(gone, 0u) << "of " << box.size() << " pixels of the light's box";
}

// A stand-in for the direction arrow that notes the view mode it is drawn in.
class RecordingArrow : public RenderableObject {
public:
    uint64_t GetTypeMask() const override { return TypeMask::kModelObject; }
    void Translate(const Vector&) override {}
    void Render() override {
        BaseControl* control = theControl();
        SceneView* view = control ? control->GetCurrentView() : nullptr;
        modes.push_back(view ? view->GetRenderState().GetInteger(0) : -1);
    }
    std::vector<int> modes;
};

TEST_F(ControlServicesNetTest, TheDirectionArrowIsDrawnWhileItsDisplayIsOn) {
    ASSERT_TRUE(live->PumpUntilRunning());
    CDuzazododiza& control = Control();
    auto* arrow = new RecordingArrow;
    RenderableObject* loaded = nullptr;
    Locked([&] {
        loaded = control.arrowModels[0];
        control.arrowModels[0] = arrow;
    });
    ASSERT_TRUE(live->WaitForPasses(2));
    Locked([&] { EXPECT_TRUE(arrow->modes.empty()) << "not while its display is off"; });
    int viewMode = 0;
    Locked([&] {
        viewMode = control.mainWindow->GetViewMode();
        control.arrowDisplay = 1;
    });
    ASSERT_TRUE(live->WaitForPasses(2));
    Locked([&] {
        ASSERT_FALSE(arrow->modes.empty());
        EXPECT_EQ(arrow->modes.front(), Window::kOverheadView) << "drawn as from overhead";
        EXPECT_EQ(control.mainWindow->GetViewMode(), viewMode) << "and the view's own after";
        control.arrowDisplay = 0;
        control.arrowModels[0] = loaded;
    });
    delete arrow;
}

// A failed fetch is tried once more, but not when the server said it has no such file.
TEST(DownloadRetryNetTest, AFailureOnTheWayIsTriedAgainAMissingFileIsNot) {
    TempFolder cache;
    ScopedEnv cacheEnv("KIVORA_URL_CACHE", cache.Path());
    LocalHttpServer server;
    std::atomic<int> missing{0}, busy{0};
    server.Server().Get("/missing.3c_", [&](const httplib::Request&, httplib::Response& res) {
        ++missing;
        res.status = 404;
    });
    server.Server().Get("/busy.3c_", [&](const httplib::Request&, httplib::Response& res) {
        if (++busy == 1) {
            res.status = 503;
            return;
        }
        res.set_content("box", "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
    char file[BaseControl::kPathSize];
    const std::string base = "http://" + server.Address();
    EXPECT_FALSE(BaseControl::DownloadToCacheWithRetry((base + "/missing.3c_").c_str(), file,
                                                       sizeof file, nullptr));
    EXPECT_EQ(missing.load(), 1);
    EXPECT_TRUE(BaseControl::DownloadToCacheWithRetry((base + "/busy.3c_").c_str(), file,
                                                      sizeof file, nullptr));
    EXPECT_EQ(busy.load(), 2);
}

// Nor is a server the process may not reach: its refusal is final and comes at once (a
// test reaches only its own servers, and the default content domain is none of them).
TEST(DownloadRetryNetTest, AServerOutOfTheProcesssReachIsAskedOnce) {
    TempFolder cache;
    ScopedEnv cacheEnv("KIVORA_URL_CACHE", cache.Path());
    const platform::RequestReach before =
        platform::SetRequestReach(platform::RequestReach::kLoopbackOnly);
    struct Attempts : DownloadCallback {
        platform::HRESULT OnStartBinding() override {
            ++count;
            return platform::S_OK;
        }
        platform::HRESULT OnProgress(uint64_t, uint64_t, uint32_t, const char*) override {
            return platform::S_OK;
        }
        int count = 0;
    } attempts;
    char file[BaseControl::kPathSize];
    bool answered = true;
    EXPECT_FALSE(BaseControl::DownloadToCacheWithRetry(
        "http://content.kivora.example/textures/a.3c_", file, sizeof file, &attempts, &answered));
    EXPECT_EQ(attempts.count, 1);
    EXPECT_FALSE(answered) << "no server answered";
    platform::SetRequestReach(before);
}

}  // namespace
