// The editor left alone, and a change made while it waits, on the real control: made
// through its class factory in a headless host window of 640 x 480 (the software
// renderer), run through post-create until its scene shows. Everything is measured in one
// run, against the same editor kept busy: a thread that takes and releases the render
// lock a thousand times a second, as a thread changing the scene does, so that the render
// loop has something to draw on every pass.
//
// IdleEditor: an empty plan with one wall.
// FurnishedPlan: a plan of two storeys (linked walls with a door, a window and a molding,
// a floor between them, a gable roof with a roof window and a dormer, stairs, a fence,
// columns, a text, a dimension, the sun, the default spot light and a ceiling lamp of the
// catalogue, terrain with a pond), saved by one control and opened by the name it starts
// with in a fresh control with every setting at its default, as a person opens a plan
// file; the project's own content server serves its starter catalogue. Then, through the
// control's own commands: the view (0 Blueprint, 1 3D), the lights (0 off, 1 on), the map
// window (0 closed, 1 open) and the idle sleep of a pass (0 "Full CPU Throttle" ticked:
// passes back to back; 1 unticked: 100 ms a pass).
//
//   idle_cores        CPU time of the whole process (every thread) over 10 s of wall time
//                     while nothing happens, in cores (CPU seconds per second); goal: at
//                     most 0.05
//   busy_cores        the same while the editor is kept busy
//   idle_frames_per_s frames the main view presented per second while nothing happened
//                     (it is shown at least once a second)
//   ratio             idle_cores / busy_cores
//   latency_ms        a message to the control's window moves the scene (each time the
//                     other way): the time from posting it to the first presented frame
//                     that shows the move (median)
//   busy_latency_ms   the same while the editor is kept busy
//   frame_ms          the busy editor's time for one pass (median of its frame rate)
//   excess_frames     (latency - busy latency) / frame time; goal: at most 1
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContentServer.h"
#include "building/Column.h"
#include "building/Fence.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "interaction/Dimension.h"
#include "interaction/Text.h"
#include "platform/Component.h"
#include "platform/GLContext.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "slabs/ParametricShape.h"
#include "slabs/Skylight.h"
#include "slabs/SlabMolding.h"
#include "support/ControlLife.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kBusyMeasured = std::chrono::seconds(5);
constexpr int kMoves = 15;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Serves the control's messages, as a host's loop does, for `length`.
void Serve(std::chrono::milliseconds length) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
        platform::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// CPU seconds per wall second of the whole process over `length`.
double CoresOver(std::chrono::seconds length) {
    const double cpu = ProcessCpuSeconds();
    const auto began = Clock::now();
    Serve(length);
    const double wall = std::chrono::duration<double>(Clock::now() - began).count();
    return (ProcessCpuSeconds() - cpu) / wall;
}

// Takes and releases the control's render lock every millisecond while it lives.
class Busy {
public:
    explicit Busy(BaseControl& control)
        : thread_([this, &control] {
              while (!stop_) {
                  { RenderLockScope hold(control); }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Busy() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs `call` on the control's window thread, as a message the control handles, and
// waits until it has.
void OnWindowThread(platform::WindowHandle window, std::function<void()> call) {
    platform::PostMessage(window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                          reinterpret_cast<platform::LParam>(&call));
    platform::PumpUntilIdle();
}

struct Editor {
    ControlLife<> life;
    std::vector<uint8_t> Presented() const {
        return life.control->mainWindow->deviceContext->PresentedPixels();
    }
    // Milliseconds from posting a message that moves the scene by `dx` to the first
    // presented frame that shows it; negative when none did within 10 s.
    double MoveShows(double dx) {
        const std::vector<uint8_t> before = Presented();
        std::function<void()> move = [&] { life.control->MoveAllObjects(Vector(dx, 0, 0)); };
        const auto posted = Clock::now();
        platform::PostMessage(life.window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                              reinterpret_cast<platform::LParam>(&move));
        while (Presented() == before) {
            platform::PumpUntilIdle();
            if (Clock::now() - posted > std::chrono::seconds(10)) return -1.0;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
        // The move has been handled once it shows: the function is no longer needed.
        platform::PumpUntilIdle();
        return ms;
    }
    std::vector<double> Moves() {
        std::vector<double> ms;
        for (int i = 0; i < kMoves; ++i) {
            Serve(std::chrono::milliseconds(200));
            const double one = MoveShows(i % 2 == 0 ? 20.0 : -20.0);
            if (one >= 0.0) ms.push_back(one);
        }
        return ms;
    }
};

// The measurements of one editor: idle, then kept busy.
void Measure(benchmark::State& state, Editor& editor) {
    CDuzazododiza& control = *editor.life.control;
    for (auto _ : state) {
        // What the start left to do is done first.
        Serve(std::chrono::seconds(2));
        const uint64_t framesBefore = control.mainFramesPresented;
        const auto idleBegan = Clock::now();
        const double idle = CoresOver(kMeasured);
        const double idleFrames =
            static_cast<double>(control.mainFramesPresented - framesBefore) /
            std::chrono::duration<double>(Clock::now() - idleBegan).count();
        const std::vector<double> idleMoves = editor.Moves();

        double busy = 0.0;
        std::vector<double> busyMoves, frames;
        {
            Busy keeper(control);
            Serve(std::chrono::seconds(1));
            busy = CoresOver(kBusyMeasured);
            busyMoves = editor.Moves();
            for (int i = 0; i < 20; ++i) {
                Serve(std::chrono::milliseconds(50));
                RenderLockScope hold(control);
                if (control.frameRate > 0.0) frames.push_back(1000.0 / control.frameRate);
            }
        }
        const double latency = Median(idleMoves);
        const double busyLatency = Median(busyMoves);
        const double frame = Median(frames);
        state.counters["idle_cores"] = idle;
        state.counters["busy_cores"] = busy;
        state.counters["idle_frames_per_s"] = idleFrames;
        state.counters["ratio"] = busy > 0.0 ? idle / busy : 0.0;
        state.counters["latency_ms"] = latency;
        state.counters["busy_latency_ms"] = busyLatency;
        state.counters["frame_ms"] = frame;
        state.counters["excess_frames"] = frame > 0.0 ? (latency - busyLatency) / frame : 0.0;
        state.counters["moves_shown"] = static_cast<double>(idleMoves.size() + busyMoves.size());
    }
}

void IdleEditor(benchmark::State& state) {
    Editor editor;
    if (!editor.life.Start("UnTitled", kWidth, kHeight) || !editor.life.PumpUntilRunning()) {
        state.SkipWithError("the control did not start");
        return;
    }
    {
        RenderLockScope hold(*editor.life.control);
        // Beyond the point the start view looks at, where no line of sight cuts it away.
        editor.life.control->scene.Append(
            MakeWall(Vector(-160, 0, 150), Vector(160, 0, 150), 108.0));
    }
    Measure(state, editor);
}
BENCHMARK(IdleEditor)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The furnished plan ----

// The project's own content server with the starter catalogue it serves.
struct Site {
    TempFolder uploads;
    ContentServer server{KIVORA_CONTENT_SITE, uploads.Path()};
    bool Start() { return server.Start(); }
    // Before the control's post-create step runs, which fetches the default content.
    void Serve(BaseControl& control) {
        std::snprintf(control.contentDomain, sizeof control.contentDomain, "http://%s/",
                      server.Address().c_str());
    }
};

// Four walls from `c` round a loop, each linked at its end to the next one's begin.
std::vector<Wall*> AddRoom(BaseControl& control, const Vector c[4], double height) {
    std::vector<Wall*> walls;
    for (int i = 0; i < 4; ++i) {
        walls.push_back(MakeWall(c[i], c[(i + 1) % 4], height, 10.0));
        control.scene.Append(walls.back());
    }
    for (int i = 0; i < 4; ++i) walls[i]->LinkWith(walls[(i + 1) % 4], 2, 1);
    return walls;
}

Floor* MakeFloor(double x0, double z0, double x1, double z1, double top) {
    auto* floor = new Floor(Vector(x0, top - 5.0, z0), false);
    floor->BaseSlab::SetThickness(10.0);
    OutlinePoint* nodes = floor->GetOutline().GetPrimaryPoints();
    const double corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    for (int i = 0; i < 4; ++i) nodes[i].position.Set(corners[i][0], top - 5.0, corners[i][1], 1.0);
    floor->GetOutline().Refresh();
    floor->GetOutline().ComputeNormal();
    floor->AllocateOutlineArrays();
    floor->RecomputeBounds();
    return floor;
}

Stairs* MakeStairs(const Vector at[4], double stepDepth) {
    auto* stairs = new Stairs;
    KeyDataList keys;
    Outline corners;
    for (int i = 0; i < 4; ++i) corners.InsertPoint(at[i], i, false);
    corners.SetNormal(Vector(0, 1, 0));
    corners.Save(keys, "outline");
    Vector(1, 0, 0).WriteChild(keys, "StairDirection");
    keys.AddDouble("stepDepth", stepDepth);
    keys.AddDouble("creationDone", 1.0);
    stairs->ReadKeyData(keys);
    return stairs;
}

// The house, built into the running control's scene: a ground storey of linked walls with
// a door, a window and a molding under a gable roof with a roof window and a dormer, a
// floor with an upper room, stairs, a fence, two columns, a text, a dimension, a ceiling
// lamp beside the default lights, and a pond dug into the terrain beside the house.
bool FurnishHouse(BaseControl& control) {
    // The lamp's description is fetched before the scene is taken.
    std::unique_ptr<LightSource> lamp(
        LightSource::LoadFromDomain("catalogue/lights/ceilinglamp.3c_"));
    if (!lamp) return false;
    RenderLockScope hold(control);
    const Vector ground[4] = {Vector(0, 0, 0), Vector(300, 0, 0), Vector(300, 0, 200),
                              Vector(0, 0, 200)};
    std::vector<Wall*> walls = AddRoom(control, ground, 200.0);
    SetIntoSlab(walls[0], Vector(60, 0, 0), 36, 80, InSlabObject::kDoor);
    SetIntoSlab(walls[0], Vector(180, 40, 0), 40, 40);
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
    if (!south || !north) return false;
    auto onPlane = [](Roof* plane, double x, double z) {
        const Outline& o = plane->GetOutline();
        const Vector& p = o.GetPrimaryPoints()[0].position;
        const Vector& n = o.normal;
        return Vector(x, p.y - (n.x * (x - p.x) + n.z * (z - p.z)) / n.y, z);
    };
    const Vector dormer[4] = {onPlane(north, 180, 10), onPlane(north, 240, 10),
                              onPlane(north, 240, 60), onPlane(north, 180, 60)};
    SetIntoSlab<Skylight>(south, onPlane(south, 100, 160), 20, 30);
    Dormer* made = north->AddDormer(dormer);
    if (!made) return false;
    made->SetSelected(false);

    control.scene.Append(MakeFloor(0, 0, 300, 200, 100.0));
    const Vector upper[4] = {Vector(20, 100, 20), Vector(140, 100, 20), Vector(140, 100, 120),
                             Vector(20, 100, 120)};
    AddRoom(control, upper, 100.0);
    const Vector flight[4] = {Vector(200, 0, 150), Vector(200, 0, 186), Vector(290, 0, 186),
                              Vector(290, 0, 150)};
    control.scene.Append(MakeStairs(flight, 10.0));

    auto* fence = new Fence;
    for (const Vector& p : {Vector(-100, 0, -100), Vector(400, 0, -100), Vector(400, 0, 300)})
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->GetOutline().SetNormal(Vector(0, 1, 0));
    fence->Changed();
    control.scene.Append(fence);
    for (const Vector& p : {Vector(-60, 0, -60), Vector(360, 0, -60)}) {
        auto* column = new Column(true);
        column->GetOutline().InsertPoint(p, 0, false);
        column->Changed();
        control.scene.Append(column);
    }

    auto* text = new Text(true);
    text->SetPosition(Vector(150, 2, 100));
    text->SetText("Kitchen");
    control.scene.Append(text);
    auto* dimension = new Dimension(true);
    dimension->SetEndPoints(Vector(0, 0, -20), Vector(300, 0, -20));
    dimension->SetOffsetDirection(Vector(0, 0, -1));
    control.scene.Append(dimension);

    lamp->SetPosition(Vector(150, 180, 100));
    control.PlaceLightInScene(lamp.release());

    // The pond: nodes of the grid sunk below the water's level, beside the house.
    if (!control.terrain) return false;
    for (int row = 30; row < 33; ++row)
        for (int column = 18; column < 21; ++column)
            control.terrain->RaiseNode(row * Terrain::kNodesPerRow + column, -40.0);
    control.SelectAll(false);
    return true;
}

// The plan file the first control saved, in a folder that lives for the run.
const std::string& FurnishedPlanFile(const std::string& folder) {
    static std::string saved;
    if (!saved.empty()) return saved;
    ScopedRegistry registry;
    Site site;
    Editor maker;
    if (!site.Start() || !maker.life.Start("UnTitled", kWidth, kHeight)) return saved;
    site.Serve(*maker.life.control);
    if (!maker.life.PumpUntilRunning() || !FurnishHouse(*maker.life.control)) return saved;
    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%sFurnished.kvp", folder.c_str());
    bool written = false;
    OnWindowThread(maker.life.window, [&] {
        written = maker.life.control->WriteSceneGraphFile(path, sizeof path, false);
    });
    if (written) saved = path;
    return saved;
}

// The furnished plan opened in a fresh control, with the view, lights, map window and
// idle sleep of the benchmark's arguments chosen through the control's commands.
void FurnishedPlan(benchmark::State& state) {
    static TempFolder folder;
    const std::string& plan = FurnishedPlanFile(folder.Path());
    if (plan.empty()) {
        state.SkipWithError("the furnished plan could not be made");
        return;
    }
    const bool threeD = state.range(0) != 0;
    const bool lightsOn = state.range(1) != 0;
    const bool map = state.range(2) != 0;
    const bool slowed = state.range(3) != 0;
    state.SetLabel(std::string(threeD ? "3D" : "Blueprint") + (lightsOn ? ", lights on" : "") +
                   (map ? ", map" : "") + (slowed ? ", 100 ms a pass" : ", full CPU"));

    ScopedRegistry registry;
    Site site;
    Editor editor;
    if (!site.Start() || !editor.life.Start(plan.c_str(), kWidth, kHeight)) {
        state.SkipWithError("the control did not start");
        return;
    }
    CDuzazododiza& control = *editor.life.control;
    site.Serve(control);
    if (!editor.life.PumpUntilRunning()) {
        state.SkipWithError("the control did not start");
        return;
    }
    // Until the plan has been read and the wait screen is gone again.
    const auto limit = Clock::now() + std::chrono::seconds(60);
    bool opened = false;
    while (!opened && Clock::now() < limit) {
        Serve(std::chrono::milliseconds(100));
        RenderLockScope hold(control);
        opened = control.scene.GetCount() > 10 && !control.loading && control.IsRunning();
    }
    if (!opened) {
        state.SkipWithError("the furnished plan did not open");
        return;
    }
    OnWindowThread(editor.life.window, [&] {
        control.HandleCommand(threeD ? 301 : 302);
        // Command 226 turns the lights and shadows off and on; 379 ticks and unticks
        // "Full CPU Throttle".
        if (control.globalState.GetBoolean(12) == lightsOn) control.HandleCommand(226);
        if (control.globalState.GetBoolean(30) != slowed) control.HandleCommand(379);
        if (map) control.HandleCommand(370);
    });
    Measure(state, editor);
}
BENCHMARK(FurnishedPlan)
    ->ArgNames({"3d", "lights", "map", "slowed"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
