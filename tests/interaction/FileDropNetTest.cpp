#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "interaction/DragDropHandler.h"
#include "model/Model.h"
#include "model/Part.h"
#include "platform/Automation.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/ContentServer.h"
#include "support/EditorScene.h"
#include "support/FetchedDrag.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/LiveControl.h"
#include "support/PlanStreamCompare.h"
#include "support/PngWriter.h"
#include "support/TraceLogTail.h"
#include "support/WallFixtures.h"

// A picture file dragged from the desktop onto a surface or a light, through the view's
// drop target with the file list the display hands over: it shows, is one undo step, and
// comes back with the plan while the file is there.
namespace file_drop_net_test {
namespace {

namespace fs = std::filesystem;

// The test's content server ("http://127.0.0.1:<port>/"), where the boxes of models and
// lights come from.
std::string contentDomain;

// The picture dropped: 24 by 16, so that what shows is told from any square falloff.
constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 16;

// A pixel of the view where a pick finds an object of the type bits first and, innermost,
// what a picture goes on: a part with a material, or the light's own box. Nothing is
// selected (a selected object offers its handles there), as after a click into empty
// space. Under the render lock.
bool PixelOf(BaseControl& control, Window& view, uint64_t mask, platform::ScreenPoint& at) {
    RenderLockScope hold(control);
    control.SelectAll(false);
    for (const auto& [x, y] : EditorScene::PixelsNearestFirst(32, 30)) {
        const int picked = view.ProcessSelectionBuffer(x, y);
        if (picked < 2 || !view.GetPickedObject(0)->HasType(mask)) continue;
        auto* part = dynamic_cast<Part*>(view.GetPickedObject(picked - 1));
        if (mask != TypeBit::kLight && !(part && part->material)) continue;
        at = {x, y};
        return true;
    }
    return false;
}

// The bitmap the pixel's surface, or the light, draws with; null where none. Nothing is
// selected then (undo and redo leave the object selected, with its handles).
const Bitmap* Shown(BaseControl& control, Window& view, uint64_t mask, platform::ScreenPoint at) {
    RenderLockScope hold(control);
    control.SelectAll(false);
    const int picked = view.ProcessSelectionBuffer(at.x, at.y);
    if (picked < 2) return nullptr;
    if (mask == TypeBit::kLight) {
        auto* light = dynamic_cast<LightSource*>(view.GetPickedObject(0));
        return light && light->hasProjectedTexture ? light->bitmap : nullptr;
    }
    auto* part = dynamic_cast<Part*>(view.GetPickedObject(picked - 1));
    return part && part->material ? part->material->GetTexture() : nullptr;
}

// A file list as the display hands over a file manager's drag.
platform::RefPtr<platform::DataObject> Files(const std::string& path) {
    auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    data->SetFiles({path});
    return data;
}

// Records the message boxes the control shows while it lives, answering No (to the
// question whether the plan before is to be saved, say).
class MessageRecorder {
public:
    MessageRecorder() {
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            texts.push_back(box.text);
            return platform::MessageAnswer::No;
        });
    }
    ~MessageRecorder() { platform::SetMessageBoxResponder(nullptr); }
    std::vector<std::string> texts;
};

// The editor scene in perspective, as a person's first look at a room has it: the camera
// 100 above the ground and 200 back, looking along -z.
class Scene {
public:
    Scene() : scene(true) {
        scene.LookInPerspective();
        aim = scene.view.ScreenToHeightPlane(32, 38, 0.0);
    }
    // The textures of a running control's materials load on threads of their own, which
    // end before it goes.
    ~Scene() { EXPECT_TRUE(DownloadsEnded()); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    bool PixelOf(uint64_t mask, platform::ScreenPoint& at) {
        scene.DrawFrame();
        return file_drop_net_test::PixelOf(Base(), scene.view, mask, at);
    }
    const Bitmap* Shown(uint64_t mask, platform::ScreenPoint at) {
        scene.DrawFrame();
        return file_drop_net_test::Shown(Base(), scene.view, mask, at);
    }
    // The file dragged in from the desktop and dropped at the pixel, through the view's
    // drop target.
    void DropFile(const std::string& path, platform::ScreenPoint at) { Drop(Files(path), at); }
    // What a drag brings in, dropped at the pixel through the view's drop target.
    void Drop(const platform::RefPtr<platform::DataObject>& data, platform::ScreenPoint at) {
        scene.view.ClientToScreen(at.x, at.y);
        DragDropHandler& target = *scene.view.dropTarget;
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        target.DragEnter(data.Get(), platform::MK_LBUTTON, at, &effect);
        WaitForDragFetch(target);
        target.DragOver(platform::MK_LBUTTON, at, &effect);
        target.Drop(data.Get(), platform::MK_LBUTTON, at, &effect);
        platform::SetKeyState(platform::VK_LBUTTON, false);
    }
    // The whole plan, ids aside, without the control's own global state.
    std::vector<std::string> Plan(const std::string& name) {
        std::vector<std::string> plan = plan_streams::WholePlan(
            plan_stream::Save(*scene.control, folder.Path() + name), plan_stream::kIdsAside);
        std::erase_if(plan,
                      [](const std::string& line) { return line.rfind("/globalState/", 0) == 0; });
        return plan;
    }
    BaseControl& Base() { return *scene.control; }

    TempFolder folder;
    EditorScene scene;
    Vector aim;
};

// A plan opened as a person opens one, in a control of its own: the component's
// LoadLocalPlan, which reads it on the plan-load thread behind the wait screen.
class Opened {
public:
    explicit Opened(const std::string& plan) {
        if (!live.PumpUntilRunning()) return;
        CDuzazododiza& control = *live.control;
        control.loadFinished = false;
        platform::ScopedBstr name(plan.c_str());
        // Only what the open shows counts (not the questions of a first start).
        messages.texts.clear();
        if (control.LoadLocalPlan(name.Get()) != platform::S_OK) return;
        // The load has ended once its end is noted (the render loop takes the note).
        opened = LiveControl::PumpUntil([&] {
            RenderLockScope hold(control);
            return (control.loadFinished || !control.loading) &&
                   control.loadKind == BaseControl::kLoadOpen;
        });
    }
    ~Opened() {
        live.control->CancelAndJoinWorkers();
        EXPECT_TRUE(DownloadsEnded());
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    bool PixelOf(uint64_t mask, platform::ScreenPoint& at) {
        return file_drop_net_test::PixelOf(*live.control, *live.control->mainWindow, mask, at);
    }
    const Bitmap* Shown(uint64_t mask, platform::ScreenPoint at) {
        return file_drop_net_test::Shown(*live.control, *live.control->mainWindow, mask, at);
    }
    // The file dragged in from the desktop and dropped at the pixel, as the display plays
    // a drag over the view's window.
    void DropFile(const std::string& path, platform::ScreenPoint at) {
        live.control->mainWindow->ClientToScreen(at.x, at.y);
        PlayFetchedDrag(live.window, Files(path).Get(), {at});
    }
    // The elements of one kind in the plan saved now, ids aside.
    std::vector<std::string> Saved(const std::string& element) {
        return plan_stream::Elements(plan_stream::Save(*live.control, folder.Path() + "Saved.kvp"),
                                     {element});
    }

    bool opened = false;
    MessageRecorder messages;
    TempFolder folder;
    LiveControl live;
};

// A closed box of catalogue geometry, 20 across (both windings of every face, so that it
// shows from any side).
std::string BoxGeometry() {
    GeometryFile g;
    g.ClosedBox({0, 0, 0}, {20, 20, 20}).PartEnd().End();
    return std::string(g.bytes.begin(), g.bytes.end());
}

// The keys of the catalogue box at the server's "box.3c_", with one grey material.
void BoxKeys(KeyDataList& keys) {
    keys.AddString("URL", contentDomain + "box.3c_");
    Vector(0, 0, 0).WriteChild(keys, "BoundingBoxMin");
    Vector(20, 20, 20).WriteChild(keys, "BoundingBoxMax");
    KeyDataList* colour =
        keys.AddSublist("MaterialList")->AddSublist("Material")->AddSublist("Color");
    for (const char* channel : {"Red", "Green", "Blue"}) colour->AddDouble(channel, 0.5);
    keys.AddDouble("materialCount", 1);
}

struct Kind {
    const char* name;
    uint64_t mask;
    // The name of its element in a plan.
    const char* element;
    std::function<void(Scene&)> add;
};

const Kind kKinds[] = {
    {"wall", TypeBit::kWall, "Wall",
     [](Scene& s) {
         s.Base().scene.Append(MakeWall(Vector(s.aim.x - 40, 0, s.aim.z),
                                        Vector(s.aim.x + 40, 0, s.aim.z), 40.0, 8.0));
     }},
    // 80 by 80 around the aimed point, its top on the ground, as the floor editor leaves it.
    {"floor", TypeBit::kFloor, "Floor",
     [](Scene& s) {
         s.Base().scene.Append(RectangularFloorWithDefaults(s.aim.x - 40, s.aim.z - 40,
                                                            s.aim.x + 40, s.aim.z + 40, 0.0));
     }},
    {"model", TypeBit::kCatalogueModel, "Model",
     [](Scene& s) {
         auto* model = new Model;
         KeyDataList keys;
         BoxKeys(keys);
         model->LoadDecompressedFile(keys, true);
         model->SetPosition(Vector(s.aim.x - 10, 0, s.aim.z - 10));
         s.Base().scene.Append(model);
     }},
    // A spot light just over the ground, as a plan or the catalogue gives one.
    {"light", TypeBit::kLight, "LightSource",
     [](Scene& s) {
         auto* light = new LightSource;
         KeyDataList keys;
         BoxKeys(keys);
         keys.AddSublist("Positional")->AddDouble("SpotAngle", 40.0);
         light->LoadDecompressedFile(keys, true);
         light->SetPosition(Vector(s.aim.x, 10, s.aim.z));
         s.Base().PlaceLightInScene(light);
     }},
};

void WritePicture(const std::string& path) {
    const std::vector<uint8_t> png = WritePng(MakePatternImage(kWidth, kHeight, 2, 8));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A picture file that could not be read is said in the trace, and its path was not asked
// of the content server.
void ExpectNotReadTraced(const TraceLogTail& trace) {
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Picture file not read"), std::string::npos) << text;
    EXPECT_EQ(text.find("Not at file:"), std::string::npos) << text;
}

// The picture shows: a texture of the file's size.
void ExpectPicture(const Bitmap* shown) {
    ASSERT_NE(shown, nullptr) << "no picture";
    EXPECT_NE(shown->GetTextureId(), 0u) << "the picture did not load";
    EXPECT_EQ(shown->cols, kWidth);
    EXPECT_EQ(shown->rows, kHeight);
}

class FileDropNetTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        content.Serve("/box.3c_", content.Cabinet("box.geo", BoxGeometry()));
        ASSERT_TRUE(content.Start());
        contentDomain = content.Domain();
    }

    ContentServer content;
    TempFolder files;
};

// Files that are no picture to be had leave everything as it was, with a trace line; the
// picture shows as one undo step; a new control opens the saved plan with it; with the
// file gone the plan still opens whole and the picture does not show; put back and
// dropped again, it shows.
TEST_P(FileDropNetTest, APictureFileShowsWhereDroppedAsOneUndoStepAndComesBackWithItsPlan) {
    const Kind& kind = GetParam();
    const std::string picture = files.Path() + "Garden View.png";
    WritePicture(picture);
    std::ofstream(files.Path() + "notes.png") << "not a picture";
    fs::create_directory(files.Path() + "folder.png");
    const std::string plan = files.Path() + "Dropped.kvp";
    std::vector<std::string> saved;
    {
        Scene s;
        ASSERT_TRUE(s.scene.HasOpenGL());
        kind.add(s);
        platform::ScreenPoint at;
        ASSERT_TRUE(s.PixelOf(kind.mask, at)) << "no pixel picks the " << kind.name;
        const std::vector<std::string> before = s.Plan("Before.kvp");
        const int groups = s.scene.UndoGroups();
        const Bitmap* shownBefore = s.Shown(kind.mask, at);
        for (const char* name : {"missing.png", "notes.png", "folder.png"}) {
            SCOPED_TRACE(name);
            TraceLogTail trace;
            s.DropFile(files.Path() + name, at);
            EXPECT_EQ(s.Shown(kind.mask, at), shownBefore);
            EXPECT_EQ(s.scene.UndoGroups(), groups);
            plan_stream::ExpectSame(s.Plan("Refused.kvp"), before);
            ExpectNotReadTraced(trace);
        }

        s.DropFile(picture, at);
        {
            SCOPED_TRACE("dropped");
            ExpectPicture(s.Shown(kind.mask, at));
        }
        EXPECT_EQ(s.scene.UndoGroups(), groups + 1);
        const std::vector<std::string> after = s.Plan("After.kvp");
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const std::string& line) {
            return line.find("=file://" + picture) != std::string::npos;
        })) << "the plan does not name the file";
        ASSERT_TRUE(s.Base().Undo());
        plan_stream::ExpectSame(s.Plan("Undone.kvp"), before);
        ASSERT_TRUE(s.Base().Redo());
        plan_stream::ExpectSame(s.Plan("Redone.kvp"), after);
        {
            SCOPED_TRACE("redone");
            ExpectPicture(s.Shown(kind.mask, at));
        }
        plan_stream::Save(s.Base(), plan);
        saved = plan_stream::Elements(plan, {kind.element});
    }
    {
        SCOPED_TRACE("opened in a new control");
        Opened o(plan);
        ASSERT_TRUE(o.opened);
        platform::ScreenPoint at;
        ASSERT_TRUE(o.PixelOf(kind.mask, at));
        ExpectPicture(o.Shown(kind.mask, at));
    }
    ASSERT_TRUE(fs::remove(picture));
    {
        SCOPED_TRACE("opened with the file gone");
        TraceLogTail trace;
        Opened o(plan);
        ASSERT_TRUE(o.opened);
        platform::ScreenPoint at;
        ASSERT_TRUE(o.PixelOf(kind.mask, at));
        const Bitmap* shown = o.Shown(kind.mask, at);
        EXPECT_TRUE(!shown || shown->GetTextureId() == 0) << "a picture shows without its file";
        ExpectNotReadTraced(trace);
        // A file of the person's is no piece of the content server's.
        for (const std::string& text : o.messages.texts)
            EXPECT_EQ(text.find("could not be fetched"), std::string::npos) << text;
        // Saved again, the plan still names the picture: the object as it was saved but
        // the file its texture was read from.
        std::vector<std::string> again = o.Saved(kind.element);
        std::vector<std::string> kept = saved;
        for (auto* lines : {&again, &kept})
            std::erase_if(*lines, [](const std::string& line) {
                return line.find("/TextureCachedName=") != std::string::npos;
            });
        plan_stream::ExpectSame(again, kept);

        // Back in its place, the file dropped again shows.
        WritePicture(picture);
        o.DropFile(picture, at);
        ExpectPicture(o.Shown(kind.mask, at));
    }
}

// A catalogue material at "porch.3c_" whose picture is a file of the person's.
class PictureAgainNetTest : public FileDropNetTest {
protected:
    void SetUp() override {
        KeyDataList item;
        item.AddSublist("Material")->AddString("TextureURL", "file://" + Picture());
        content.ServeTree("/porch.3c_", item);
        FileDropNetTest::SetUp();
    }
    std::string Picture() const { return files.Path() + "Porch.png"; }
};

// A catalogue material whose picture is a file of the person's, dropped while the file is
// not there: the picture's load, on a thread of its own, fails, and the model draws
// untextured. Put in place and dropped again from the desktop, the picture shows; the
// second load waits for nothing while it holds a list (a test process ends at such a wait
// with "Lock order fault").
TEST_P(PictureAgainNetTest, APictureWhoseLoadFailedShowsWhenDroppedAgain) {
    const Kind& kind = GetParam();
    const std::string picture = Picture();
    Scene s;
    ASSERT_TRUE(s.scene.HasOpenGL());
    kind.add(s);
    platform::ScreenPoint at;
    ASSERT_TRUE(s.PixelOf(kind.mask, at)) << "no pixel picks the " << kind.name;
    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    link->SetText("x?" + contentDomain + "porch.3c_?");
    s.Drop(link, at);
    EXPECT_TRUE(DownloadsEnded());
    const Bitmap* failed = s.Shown(kind.mask, at);
    ASSERT_NE(failed, nullptr) << "the material names no picture";
    ASSERT_EQ(failed->GetTextureId(), 0u) << "a picture shows without its file";

    const int faults = BaseControl::LockFaultsFound();
    WritePicture(picture);
    s.DropFile(picture, at);
    const Bitmap* shown = s.Shown(kind.mask, at);
    ExpectPicture(shown);
    EXPECT_EQ(shown, failed) << "the address has two bitmaps";
    EXPECT_EQ(BaseControl::LockFaultsFound(), faults);
}

INSTANTIATE_TEST_SUITE_P(Model, PictureAgainNetTest, ::testing::Values(kKinds[2]),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(WallFloorModelAndLight, FileDropNetTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace file_drop_net_test
