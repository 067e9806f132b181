#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "building/Column.h"
#include "building/DormerWall.h"
#include "building/Fence.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "control/PlanFiles.h"
#include "foundation/KeyDataList.h"
#include "interaction/Dimension.h"
#include "interaction/Text.h"
#include "platform/MessageBox.h"
#include "render/LightSource.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "slabs/ParametricShape.h"
#include "slabs/InSlabObject.h"
#include "slabs/Skylight.h"
#include "slabs/SlabMolding.h"
#include "support/BuildingFixtures.h"
#include "support/FloorFixtures.h"
#include "support/LightDialog.h"
#include "support/PlanStreams.h"
#include "support/TraceLogTail.h"
#include "support/WallFixtures.h"

// A house of every kind the plan writer writes, saved, opened by the loader of a new
// control and saved again: the two plan streams are the same, wall links included.
namespace plan_round_trip_test {
namespace {

// Ids a plan read back numbers anew, and the local copies downloads were unpacked to.
// Wall ids and the links that name them stay in: a wall reads its id back.
const plan_streams::KeysAside kRenumbered{
    {"transactionObjectId", "objectId", "DecompressedFile"}, false};

// The control's own records of the last save and load, which a save writes as they are.
bool IsRecord(const std::string& line) {
    for (const char* key : {"/globalState/strings0=", "/globalState/strings2=",
                            "/globalState/booleans0=", "/globalState/integers10=",
                            "/globalState/integers11=", "/globalState/doubles16="})
        if (line.rfind(key, 0) == 0) return true;
    return false;
}

std::vector<std::string> WholeStream(const std::string& planFile) {
    std::vector<std::string> lines = plan_streams::WholePlan(planFile, kRenumbered);
    std::erase_if(lines, IsRecord);
    return lines;
}

// The same values at the same paths, in the same order. Numbers may differ where they
// are worked out again from values read back at six decimals.
void ExpectSameStream(const std::vector<std::string>& actual,
                      const std::vector<std::string>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    int shown = 0;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()) && shown < 20; ++i) {
        const size_t a = actual[i].find('='), e = expected[i].find('=');
        const std::string x = actual[i].substr(a + 1), y = expected[i].substr(e + 1);
        char* endX = nullptr;
        char* endY = nullptr;
        const double nx = std::strtod(x.c_str(), &endX), ny = std::strtod(y.c_str(), &endY);
        const bool same = actual[i].substr(0, a) == expected[i].substr(0, e) &&
                          (x == y || (!x.empty() && *endX == 0 && *endY == 0 &&
                                      std::fabs(nx - ny) <= 1e-5 * std::max(1.0, std::fabs(ny))));
        if (!same) {
            ADD_FAILURE() << "saved: " << expected[i] << "\nreopened: " << actual[i];
            ++shown;
        }
    }
}

// Four walls from `c` round a loop, each linked at its end to the next one's begin.
std::vector<Wall*> AddRoom(WallScene& s, const Vector c[4], double height) {
    std::vector<Wall*> walls;
    for (int i = 0; i < 4; ++i) walls.push_back(s.Add(c[i], c[(i + 1) % 4], height, 10.0));
    for (int i = 0; i < 4; ++i) walls[i]->LinkWith(walls[(i + 1) % 4], 2, 1);
    return walls;
}

// The index of a drop-down list's entry, -1 when it has none of that text.
int EntryOf(platform::DialogBox& box, uint32_t list, const std::string& text) {
    const std::vector<std::string>& items = box.Find(list)->items;
    const auto found = std::find(items.begin(), items.end(), text);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

// The lights changed as a person changes them, each through its own dialog and menu: the
// sun made brighter (and with it the scene's ambient light) and turned by its handle; the
// catalogue lamp given a wider cone, a sharper focus and a yellow light from the
// dialog's pictures, a finer shadow from its list, and its shadows hidden from its menu;
// the inserted spot light's size and focus typed in.
void ChangeLights(LightSource& sun, LightSource& lamp, LightSource& spot) {
    using D = LightPropertyDialog;
    ChangeInLightDialog(sun, [](platform::DialogBox& box) {
        for (uint32_t field : {D::kRed, D::kGreen, D::kBlue}) box.Type(field, "0.9");
    });
    sun.RotateAboutAxis(1, 30.0);
    ChangeInLightDialog(lamp, [](platform::DialogBox& box) {
        ClickPicture(box, D::kSizePresets, 290, 50);
        ClickPicture(box, D::kFocusPresets, 130, 20);
        ClickPicture(box, D::kPalette, 190, 40);
        box.Choose(D::kShadowSize, EntryOf(box, D::kShadowSize, "2048"));
    });
    lamp.ProcessPropertyMenu(LightCommand::kToggleShadows);
    ChangeInLightDialog(spot, [](platform::DialogBox& box) {
        box.Type(D::kSize, "75");
        box.Type(D::kFocus, "90");
    });
}

// What a person can change of each light, in scene order: whether it shows shadows, its
// focus, shadow size, spot angle and colour, where it shines from and which way.
std::vector<std::string> LightSettings(BaseControl& control) {
    std::vector<std::string> settings;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        const auto* l = dynamic_cast<const LightSource*>(node);
        if (!l) continue;
        const LightState& state = l->state;
        char line[400];
        std::snprintf(line, sizeof line,
                      "shadows %d focus %d map %dx%d angle %.3f colour %.3f %.3f %.3f "
                      "from %.3f %.3f %.3f %.0f aim %.3f %.3f %.3f",
                      state.GetBoolean(0), state.GetInteger(1), state.GetInteger(2),
                      state.GetInteger(3), state.GetDouble(0), state.GetDouble(1),
                      state.GetDouble(2), state.GetDouble(3), l->position4[0], l->position4[1],
                      l->position4[2], l->position4[3], l->spotDirection[0], l->spotDirection[1],
                      l->spotDirection[2]);
        settings.push_back(line);
    }
    return settings;
}

// The house: a ground storey of four linked walls with gable ends, a door and a window,
// a molding, a gable roof with a skylight and a dormer, an upper floor with a room of
// its own, stairs, a fence, a post, the terrain, a text, a dimension, a saved view and
// three lights besides the sun, one standing inside the walls, each changed through its
// dialog.
void BuildHouse(WallScene& s) {
    BaseControl& control = s.control;
    s.window.ResetViewOptions();
    const Vector ground[4] = {Vector(0, 0, 0), Vector(300, 0, 0), Vector(300, 0, 200),
                              Vector(0, 0, 200)};
    std::vector<Wall*> walls = AddRoom(s, ground, 200.0);
    // The gable ends rise to the ridge over the middle of the short walls.
    for (Wall* end : {walls[1], walls[3]}) {
        const OutlinePoint* nodes = end->GetOutline().GetPrimaryPoints();
        Vector peak = nodes[2].position;
        peak.Add(nodes[3].position);
        peak.Scale(0.5);
        peak.y += 80.0;
        end->InsertPointAt(peak);
        ASSERT_EQ(end->GetOutline().GetPrimaryCount(), 5);
    }
    SetIntoSlab<InSlabObject>(walls[0], Vector(60, 0, 0), 36, 80, InSlabObject::kDoor);
    SetIntoSlab<InSlabObject>(walls[0], Vector(180, 40, 0), 40, 40, InSlabObject::kWindow);
    auto* molding = new SlabMolding(true);
    molding->SetShapeType(ParametricShape::kRect);
    molding->AttachToSlab(walls[2], walls[2]->GetSurface(BaseSlab::kInsideSurface), nullptr);
    molding->SetEndPoint(BaseMolding::kBegin, Vector(280, 10, 195));
    molding->SetEndPoint(BaseMolding::kEnd, Vector(20, 10, 195));

    const Vector eaves[4] = {Vector(0, 200, 200), Vector(300, 200, 200), Vector(300, 200, 0),
                             Vector(0, 200, 0)};
    auto* roof = new RoofGroup(eaves, 80.0, 10.0, 10.0, 10.0, false, false, 0.0);
    control.scene.Append(roof);
    Roof* south = roof->GetPlane(0);
    Roof* north = roof->GetPlane(1);
    ASSERT_TRUE(south && north);
    auto onPlane = [](Roof* plane, double x, double z) {
        const Outline& o = plane->GetOutline();
        const Vector& p = o.GetPrimaryPoints()[0].position;
        const Vector& n = o.normal;
        return Vector(x, p.y - (n.x * (x - p.x) + n.z * (z - p.z)) / n.y, z);
    };
    SetIntoSlab<Skylight>(south, onPlane(south, 100, 160), 20, 30);
    const Vector dormer[4] = {onPlane(north, 180, 10), onPlane(north, 240, 10),
                              onPlane(north, 240, 60), onPlane(north, 180, 60)};
    Dormer* made = north->AddDormer(dormer);
    ASSERT_NE(made, nullptr);
    made->SetSelected(false);

    control.scene.Append(RectangularFloor(0, 0, 300, 200, 100.0));
    const Vector upper[4] = {Vector(20, 100, 20), Vector(140, 100, 20), Vector(140, 100, 120),
                             Vector(20, 100, 120)};
    AddRoom(s, upper, 100.0);

    Stairs* stairs = StraightStairs(200, 150, 290, 186);
    control.scene.Append(stairs);

    auto* fence = new Fence;
    for (const Vector& p : {Vector(-100, 0, -100), Vector(400, 0, -100), Vector(400, 0, 300)})
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->GetOutline().SetNormal(Vector(0, 1, 0));
    fence->Changed();
    control.scene.Append(fence);
    auto* post = new Column(true);
    post->GetOutline().InsertPoint(Vector(-60, 0, -60), 0, false);
    post->Changed();
    control.scene.Append(post);

    control.terrain->RaiseNode(Terrain::kNodeCount / 2 + 7, 30.0);

    auto* text = new Text(true);
    text->SetPosition(Vector(150, 2, 100));
    text->SetText("Kitchen");
    control.scene.Append(text);
    auto* dimension = new Dimension(true);
    dimension->SetEndPoints(Vector(0, 0, -20), Vector(300, 0, -20));
    dimension->SetOffsetDirection(Vector(0, 0, -1));
    control.scene.Append(dimension);

    auto* lamp = new LightSource;
    {
        KeyDataList keys;
        Vector(150, 180, 100).WriteChild(keys, "Position");
        KeyDataList* colour = keys.AddSublist("Color");
        colour->AddDouble("Red", 1.0);
        colour->AddDouble("Green", 0.9);
        colour->AddDouble("Blue", 0.7);
        KeyDataList* spot = keys.AddSublist("Positional");
        spot->AddDouble("SpotAngle", 50.0);
        spot->AddDouble("SpotIntensity", 0.5);
        lamp->ReadKeyData(keys);
    }
    control.PlaceLightInScene(lamp);
    // The sun as the catalogue gives it, and a spot light made from the default spot
    // light's description, as Build > Insert New Light makes one.
    auto* sun = new LightSource;
    {
        KeyDataList keys;
        KeyDataList* colour = keys.AddSublist("Color");
        colour->AddDouble("Red", 1.0);
        colour->AddDouble("Green", 1.0);
        colour->AddDouble("Blue", 0.95);
        Vector(0.4, 1.0, 0.3).WriteChild(*keys.AddSublist("Directional"), "Direction");
        sun->ReadKeyData(keys);
        sun->StartAsCatalogueLight();
    }
    control.PlaceLightInScene(sun);
    auto* spot = new LightSource;
    {
        KeyDataList keys;
        KeyDataList* positional = keys.AddSublist("Positional");
        positional->AddDouble("SpotAngle", 60.0);
        positional->AddDouble("DepthMapWidth", 512);
        positional->AddDouble("DepthMapHeight", 512);
        positional->AddDouble("LightBitmapFalloff", 1);
        spot->ReadKeyData(keys);
        spot->SetPosition(Vector(250, 150, 50));
        spot->RotateAboutAxis(0, 30.0);
    }
    control.PlaceLightInScene(spot);
    ChangeLights(*sun, *lamp, *spot);

    s.window.camera.SetVector(0, Vector(500, 400, 600));
    control.SaveSceneStateAs(2);
    control.SelectAll(false);
}

class PlanRoundTripTest : public ::testing::Test {
protected:
    PlanRoundTripTest() {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
    }
    ~PlanRoundTripTest() override { platform::SetMessageBoxResponder(nullptr); }

    TempFolder folder;
};

TEST_F(PlanRoundTripTest, AHouseOfEveryKindComesBackAsItWasSaved) {
    std::string saved;
    std::vector<std::string> lights;
    {
        WallScene s;
        Terrain terrain;
        s.control.terrain = &terrain;
        BuildHouse(s);
        if (HasFatalFailure()) return;
        lights = LightSettings(s.control);
        saved = plan_streams::Save(s.control, folder.Path() + "House.kvp");
        s.control.scene.DeleteAll();
        s.control.terrain = nullptr;
    }
    const std::vector<std::string> first = WholeStream(saved);
    ASSERT_FALSE(first.empty());

    TempFolder later;
    WallScene s;
    Terrain terrain;
    s.control.terrain = &terrain;
    s.control.LoadPlanFile(saved.c_str(), false);
    EXPECT_EQ(LightSettings(s.control), lights);
    const std::string again = plan_streams::Save(s.control, later.Path() + "House.kvp");
    s.control.scene.DeleteAll();
    s.control.terrain = nullptr;
    const std::vector<std::string> second = WholeStream(again);
    ExpectSameStream(second, first);
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Walls name their neighbours by id, and the first of two linked walls is read before
// its neighbour: that link is made when the neighbour is read. Only an end whose
// neighbour the plan lacks is told of as left free.
TEST_F(PlanRoundTripTest, OnlyEndsWhoseNeighbourIsMissingAreToldOfAsLeftFree) {
    std::string whole;
    {
        WallScene s;
        const Vector corners[4] = {Vector(0, 0, 0), Vector(200, 0, 0), Vector(200, 0, 150),
                                   Vector(0, 0, 150)};
        AddRoom(s, corners, 100.0);
        whole = plan_streams::Save(s.control, folder.Path() + "Room.kvp");
    }
    // The same room, its last wall's end naming a wall that is not in the plan.
    KeyDataList plan;
    ASSERT_TRUE(plan_streams::ReadPlan(whole, plan));
    KeyDataList* last = nullptr;
    for (BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember())
        if (!m->IsElement() && m->Name() == "Wall") last = static_cast<KeyDataSublist*>(m)->GetChildren();
    ASSERT_NE(last, nullptr);
    last->DeleteNode(last->FindByName("linkedEndId"));
    last->AddDouble("linkedEndId", 424242);
    const std::string broken = folder.Path() + "Broken.kvp";
    ASSERT_TRUE(plan_streams::WritePlan(plan, broken));

    struct Case {
        const std::string& plan;
        int linkedEnds;
        int notFound;
    };
    for (const Case& c : {Case{whole, 8, 0}, Case{broken, 6, 1}}) {
        SCOPED_TRACE(c.plan);
        WallScene s;
        TraceLogTail trace;
        s.control.LoadPlanFile(c.plan.c_str(), false);
        int linked = 0;
        for (LinkedListObject* node = s.control.scene.GetHead(); node; node = node->GetNext())
            if (auto* wall = dynamic_cast<Wall*>(node))
                linked += (wall->GetLinkedBegin() != nullptr) + (wall->GetLinkedEnd() != nullptr);
        EXPECT_EQ(linked, c.linkedEnds);
        EXPECT_EQ(CountOf(trace.Text(), "not found; end left free"), c.notFound) << trace.Text();
        if (c.notFound) EXPECT_TRUE(trace.Contains("linked wall 424242 not found"));
    }
}

}  // namespace
}  // namespace plan_round_trip_test
