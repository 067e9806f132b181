#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "building/Fence.h"
#include "foundation/DownloadFolders.h"
#include "foundation/KeyDataList.h"
#include "model/Model.h"
#include "model/Part.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/TextureList.h"
#include "slabs/InSlabObject.h"
#include "slabs/OnSlabObject.h"
#include "support/ContentServer.h"
#include "support/GeometryFile.h"
#include "support/LiveControl.h"
#include "support/PlanStreams.h"
#include "support/PngWriter.h"
#include "support/WallFixtures.h"

// Plans name what they got from the content server by its address: opened in a later
// run, with the files that run unpacked gone, every piece comes again from the server;
// with the server out of reach the pieces stay in the plan as they were. The download
// folders of runs that ended go when the program starts.
namespace plan_content_net_test {
namespace {

namespace fs = std::filesystem;

// Ids a plan read back numbers anew, and the local files a run's downloads went to,
// which are hints of that run only.
const plan_streams::KeysAside kLocal{{"transactionObjectId", "objectId", "DecompressedFile",
                                      "TextureCachedName", "AlphaCachedName",
                                      "BumpMapCachedName"},
                                     false};

// The control's own records of its last save and load.
bool IsRecord(const std::string& line) {
    return line.rfind("/globalState/", 0) == 0;
}

std::vector<std::string> Stream(const std::string& plan) {
    std::vector<std::string> lines = plan_streams::WholePlan(plan, kLocal);
    std::erase_if(lines, IsRecord);
    return lines;
}

std::string Geometry(int parts) {
    GeometryFile g;
    for (int i = 0; i < parts; ++i) g.Triangle(i).PartEnd();
    g.End();
    return std::string(g.bytes.begin(), g.bytes.end());
}

template <class Kind>
Kind* First(LinkedList& list) {
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext())
        if (auto* found = dynamic_cast<Kind*>(node)) return found;
    return nullptr;
}

Model* FirstFurniture(LinkedList& list) {
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext())
        if (auto* found = dynamic_cast<Model*>(node); found && !dynamic_cast<LightSource*>(node))
            return found;
    return nullptr;
}

class PlanContentNetTest : public ::testing::Test {
protected:
    PlanContentNetTest() {
        content->Serve("/catalogue/door_geo.3c_", content->Cabinet("door.geo", Geometry(3)));
        content->Serve("/catalogue/window_geo.3c_", content->Cabinet("window.geo", Geometry(2)));
        content->Serve("/catalogue/chair_geo.3c_", content->Cabinet("chair.geo", Geometry(4)));
        content->Serve("/catalogue/picture_geo.3c_",
                       content->Cabinet("picture.geo", Geometry(1)));
        const std::vector<uint8_t> png = WritePng(MakePatternImage(4, 4, 2, 8));
        content->Serve("/catalogue/oak.png", std::string(png.begin(), png.end()));
        EXPECT_TRUE(content->Start());
        domain = content->Domain();
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            messages.push_back(box.text);
            return platform::MessageAnswer::Ok;
        });
    }
    ~PlanContentNetTest() override { platform::SetMessageBoxResponder(nullptr); }

    std::string Url(const std::string& path) const { return domain + path; }

    // A model's keys as a catalogue description gives them: its address, its box and one
    // textured material.
    void ModelKeys(KeyDataList& keys, const std::string& path, double w, double h) const {
        keys.AddString("URL", Url(path));
        Vector(0, 0, -2).WriteChild(keys, "BoundingBoxMin");
        Vector(w, h, 2).WriteChild(keys, "BoundingBoxMax");
        KeyDataList* material = keys.AddSublist("MaterialList")->AddSublist("Material");
        material->AddString("TextureURL", Url("catalogue/oak.png"));
        keys.AddDouble("materialCount", 1);
    }

    template <class Kind>
    Kind* SetInto(Wall* wall, const char* path, double x, double y, int type) {
        auto* object = new Kind;
        KeyDataList keys;
        ModelKeys(keys, path, 30, 40);
        object->LoadDecompressedFile(keys, true);
        if constexpr (std::is_same_v<Kind, InSlabObject>) object->SetInSlabType(type);
        wall->AttachChild(object);
        object->SetParent(wall);
        if constexpr (std::is_same_v<Kind, OnSlabObject>)
            object->SetSurface(wall->GetSurface(BaseSlab::kInsideSurface));
        object->PlaceAtPoint(Vector(x, y, 0), false);
        return object;
    }

    // A room's wall with two doors and a window set into it and a picture on it, its face
    // painted, a chair, a lamp and a fence, as a run of the editor made them: saved.
    std::string SaveFurnishedPlan() {
        WallScene s;
        s.window.ResetViewOptions();
        Wall* wall = s.Add(Vector(0, 0, 0), Vector(300, 0, 0), 100.0, 10.0);
        SetInto<InSlabObject>(wall, "catalogue/door_geo.3c_", 30, 0, InSlabObject::kDoor);
        SetInto<InSlabObject>(wall, "catalogue/door_geo.3c_", 90, 0, InSlabObject::kDoor);
        SetInto<InSlabObject>(wall, "catalogue/window_geo.3c_", 180, 40, InSlabObject::kWindow);
        SetInto<OnSlabObject>(wall, "catalogue/picture_geo.3c_", 250, 30, 0);
        wall->GetSurface(BaseSlab::kInsideSurface)
            ->material->SetTextureURL(Url("catalogue/oak.png").c_str(), true);

        auto* chair = new Model;
        KeyDataList chairKeys;
        ModelKeys(chairKeys, "catalogue/chair_geo.3c_", 20, 36);
        chair->LoadDecompressedFile(chairKeys, true);
        chair->SetPosition(Vector(100, 0, 60));
        s.control.scene.Append(chair);

        auto* lamp = new LightSource;
        KeyDataList lampKeys;
        lampKeys.AddString("URL", Url("3d/box.3c_"));
        lampKeys.AddSublist("Positional")->AddDouble("SpotAngle", 40.0);
        lamp->LoadDecompressedFile(lampKeys, true);
        lamp->SetPosition(Vector(150, 90, 50));
        s.control.PlaceLightInScene(lamp);

        auto* fence = new Fence;
        for (const Vector& p : {Vector(-50, 0, -50), Vector(350, 0, -50)})
            fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
        fence->GetOutline().SetNormal(Vector(0, 1, 0));
        auto* post = new BaseModel;
        KeyDataList postKeys;
        ModelKeys(postKeys, "catalogue/chair_geo.3c_", 4, 40);
        post->LoadDecompressedFile(postKeys, true);
        fence->SetPostModel(post);
        fence->Changed();
        s.control.scene.Append(fence);

        EXPECT_EQ(wall->GetInSlabList().GetCount(), 3u);
        EXPECT_GT(First<InSlabObject>(wall->GetInSlabList())->GetParts().GetCount(), 0u);
        return plan_streams::Save(s.control, folder.Path() + "Furnished.kvp");
    }

    // What another run finds: none of this run's unpacked files, an empty download cache.
    void AsInAnotherRun() {
        download_folders::RemoveProcessFolder();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(platform::UrlCacheFolder(), error))
            fs::remove_all(entry.path(), error);
    }

    TempFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir{"TMPDIR", temp.Path()};
    TempFolder cache;
    ScopedEnv cacheEnv{"KIVORA_URL_CACHE", cache.Path()};
    ScopedProgramFolder programFolder;
    std::unique_ptr<ContentServer> content = std::make_unique<ContentServer>();
    std::string domain;
    std::vector<std::string> messages;
};

TEST_F(PlanContentNetTest, APlanWhoseUnpackedFilesAreGoneOpensWholeFromTheServer) {
    const std::string plan = SaveFurnishedPlan();
    const std::vector<std::string> saved = Stream(plan);
    ASSERT_FALSE(saved.empty());
    AsInAnotherRun();
    const int doorRequests = content->Requests("/catalogue/door_geo.3c_");

    WallScene s;
    s.control.LoadPlanFile(plan.c_str(), false);
    auto* wall = First<Wall>(s.control.scene);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetInSlabList().GetCount(), 3u);
    std::vector<size_t> parts;
    for (LinkedListObject* node = wall->GetInSlabList().GetHead(); node; node = node->GetNext())
        parts.push_back(dynamic_cast<InSlabObject*>(node)->GetParts().GetCount());
    EXPECT_EQ(parts, (std::vector<size_t>{3, 3, 2})) << "doors and window come with their parts";
    EXPECT_EQ(First<OnSlabObject>(wall->GetOnSlabList())->GetParts().GetCount(), 1u);
    EXPECT_EQ(FirstFurniture(s.control.scene)->GetParts().GetCount(), 4u);
    EXPECT_EQ(First<LightSource>(s.control.scene)->GetParts().GetCount(), 1u);
    EXPECT_EQ(First<Fence>(s.control.scene)->GetPostModel()->GetParts().GetCount(), 4u);
    const Bitmap* paint = wall->GetSurface(BaseSlab::kInsideSurface)->material->GetTexture();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(std::string(paint->GetCacheFile()), platform::UrlCacheFileName(Url("catalogue/oak.png")));
    // Fetched from the server once, for both doors, and unpacked once.
    EXPECT_EQ(content->Requests("/catalogue/door_geo.3c_"), doorRequests + 1);
    auto* door = First<InSlabObject>(wall->GetInSlabList());
    auto* second = dynamic_cast<InSlabObject*>(door->GetNext());
    EXPECT_EQ(door->DecompressedFileNow(), second->DecompressedFileNow());
    EXPECT_TRUE(messages.empty()) << messages.front();

    const std::string again = plan_streams::Save(s.control, folder.Path() + "Again.kvp");
    plan_streams::ExpectSameValues(Stream(again), saved);
}

// With the server out of reach the pieces stay in the plan with all their keys: the
// doors and the window still cut their openings, the person hears once how many pieces
// did not come, and the plan is saved again as it was.
TEST_F(PlanContentNetTest, PiecesTheServerCannotGiveStayInThePlanAsTheyWere) {
    const std::string plan = SaveFurnishedPlan();
    const std::vector<std::string> saved = Stream(plan);
    ASSERT_FALSE(saved.empty());
    content.reset();
    AsInAnotherRun();

    WallScene s;
    s.control.LoadPlanFile(plan.c_str(), false);
    auto* wall = First<Wall>(s.control.scene);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetInSlabList().GetCount(), 3u);
    for (LinkedListObject* node = wall->GetInSlabList().GetHead(); node; node = node->GetNext()) {
        auto* opening = dynamic_cast<InSlabObject*>(node);
        EXPECT_EQ(opening->GetParts().GetCount(), 0u);
        EXPECT_EQ(opening->Opening().GetOutline().GetCount(), 4) << "its opening is cut";
    }
    EXPECT_EQ(s.control.scene.GetCount(), 4u) << "wall, chair, lamp and fence";
    // Door, window, picture, chair, lamp and the texture: six pieces, told once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("6 pieces of this plan could not be fetched", 0), 0u)
        << messages[0];
    EXPECT_FALSE(s.control.globalState.GetBoolean(0)) << "the plan has not changed";

    const std::string again = plan_streams::Save(s.control, folder.Path() + "Again.kvp");
    plan_streams::ExpectSameValues(Stream(again), saved);
}

// A plan made while the content server answered at another address (a local server
// that came up on another port, say) opens from the server the editor has now: its
// pieces are asked of it under the same paths, and keep the address they came from.
// The picture that all its materials name is one bitmap, however often the plan opens.
TEST_F(PlanContentNetTest, APlanOfAServerThatMovedOpensFromTheContentServerOfNow) {
    const std::string plan = SaveFurnishedPlan();
    const std::string before = domain;
    content = std::make_unique<ContentServer>();
    content->Serve("/catalogue/door_geo.3c_", content->Cabinet("door.geo", Geometry(3)));
    content->Serve("/catalogue/window_geo.3c_", content->Cabinet("window.geo", Geometry(2)));
    const std::vector<uint8_t> png = WritePng(MakePatternImage(4, 4, 2, 8));
    content->Serve("/catalogue/oak.png", std::string(png.begin(), png.end()));
    ASSERT_TRUE(content->Start());
    domain = content->Domain();
    AsInAnotherRun();

    WallScene s;
    std::snprintf(s.control.contentDomain, sizeof s.control.contentDomain, "%s", domain.c_str());
    s.control.LoadPlanFile(plan.c_str(), false);
    auto* wall = First<Wall>(s.control.scene);
    ASSERT_NE(wall, nullptr);
    auto* door = First<InSlabObject>(wall->GetInSlabList());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetParts().GetCount(), 3u);
    EXPECT_EQ(door->GetURL(), Url("catalogue/door_geo.3c_"));
    EXPECT_EQ(content->Requests("/catalogue/door_geo.3c_"), 1);
    // What the server of now does not hold stays as it was.
    EXPECT_EQ(FirstFurniture(s.control.scene)->GetURL(), before + "catalogue/chair_geo.3c_");
    EXPECT_EQ(FirstFurniture(s.control.scene)->GetParts().GetCount(), 0u);

    // The wall's face, the doors, the window, the picture, the chair and the fence's posts
    // all name the old address of one picture: they draw with one bitmap, fetched once
    // from the server of now; the plan opened again lists no other.
    const Bitmap* paint = wall->GetSurface(BaseSlab::kInsideSurface)->material->GetTexture();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(std::string(paint->GetURL()), Url("catalogue/oak.png"));
    const size_t listed = s.control.GetTextureList()->GetCount();
    s.control.LoadPlanFile(plan.c_str(), false);
    Wall* reopened = nullptr;
    for (LinkedListObject* node = s.control.scene.GetHead(); node; node = node->GetNext())
        if (auto* other = dynamic_cast<Wall*>(node); other && other != wall) reopened = other;
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetSurface(BaseSlab::kInsideSurface)->material->GetTexture(), paint);
    EXPECT_EQ(s.control.GetTextureList()->GetCount(), listed);
    EXPECT_EQ(content->Requests("/catalogue/oak.png"), 1);
}

// A start removes the download folders of runs that ended (their owner gone, however it
// ended) and leaves those of a run still going; it unpacks into a folder of its own.
TEST(DownloadFoldersNetTest, AStartRemovesTheFoldersOfEndedRunsAndKeepsThoseInUse) {
    LiveControl live;
    ASSERT_TRUE(live.Started());
    const std::string tmp = live.TemporaryFolder();
    std::string ended;
    {
        platform::OwnedFolder killed;
        ASSERT_TRUE(killed.Make(tmp, download_folders::kPrefix));
        ended = killed.Path();
        std::ofstream(ended + "door.geo") << "left by a run that was killed";
    }
    platform::OwnedFolder going;
    ASSERT_TRUE(going.Make(tmp, download_folders::kPrefix));
    std::ofstream(going.Path() + "door.geo") << "read by a run still going";

    ASSERT_TRUE(live.PumpUntilRunning());
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(going.Path() + "door.geo"));
    const std::string own = download_folders::ProcessFolder();
    EXPECT_EQ(own.rfind(tmp + download_folders::kPrefix, 0), 0u) << own;
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(tmp))
        folders += entry.path().filename().string().rfind(download_folders::kPrefix, 0) == 0;
    EXPECT_EQ(folders, 2) << "this run's and the other run's";
}

}  // namespace
}  // namespace plan_content_net_test
