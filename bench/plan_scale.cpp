// Plans of growing size: rooms of linked walls with a partition running into them, a floor
// in each room and catalogue models, written as plan files of 1,000, 10,000 and 50,000
// objects. Each size is opened, rebuilt (every wall's linked points updated, as an edit
// does), saved and closed; the times are reported per object, and each larger size as a
// ratio to the smallest size measured in the same run ("open_ratio", "close_ratio",
// "rebuild_ratio": 1.0 is linear). "close_vs_open" is closing over opening at the same size.
//
// Memory: "peak_mb" is how far the open raised the peak resident memory, "kept_mb" what
// the process still holds after the plan is closed, "tree_pool_mb" how much the element
// tree's node pool grew during the open (it keeps what it took), and "tree_arena_mb" what
// the tree reader's chunks still hold once the open is done. PerObjectMemory opens plans of one kind of object
// at a time and reports the heap each object takes ("wall_bytes" and so on).
//
// PlanScaleWalk does the same with the scene's index turned off, as walls and floors asked
// about their neighbours before there was one (a walk of the whole scene per question);
// "index_speedup_open" and "index_speedup_close" are its times over the indexed run's at
// the same size.
//
// A size can be left out with --benchmark_filter; the ratios then refer to the smallest
// size run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/Defaults.h"
#include "control/PlanFiles.h"
#include "control/SceneIndex.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "foundation/NodePool.h"
#include "model/Model.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/GeometryFile.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

class BenchControl : public BaseControl {
public:
    void ShowMainProgress(bool, intptr_t) override {}
    void SetStatusText(const char*) override {}
    void SetProgressDetail(double, intptr_t) override {}
    void PostHostMessage(uint32_t) override {}
    void QueryUserStatus() override {}
};

// Resident memory of the process in kB: the peak (after resetting it when `reset`) or
// the current figure.
long ResidentKb(const char* field, bool reset = false) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

// Bytes the general allocator and the tree's pool hand out at present.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// A wall from `from` to `to`, made as the wall editor makes one.
Wall* MakeWall(const Vector& from, const Vector& to) {
    auto* wall = new Wall(from);
    wall->MoveEndTo(to, wall->GetWallEndIndex());
    wall->SetThickness(8.0);
    wall->UpdateLinkedPoints();
    wall->SetSizeY(100.0);
    wall->SetSelected(false);
    return wall;
}

Floor* MakeFloor(double x0, double z0, double x1, double z1) {
    const double top = 11.0, thickness = 10.0;
    auto* floor = new Floor(Vector(x0, top - thickness / 2.0, z0), false);
    floor->BaseSlab::SetThickness(thickness);
    Outline& outline = floor->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const double y = top - thickness / 2.0;
    nodes[0].position.Set(x0, y, z0, 1.0);
    nodes[1].position.Set(x0, y, z1, 1.0);
    nodes[2].position.Set(x1, y, z1, 1.0);
    nodes[3].position.Set(x1, y, z0, 1.0);
    outline.Refresh();
    outline.ComputeNormal();
    floor->AllocateOutlineArrays();
    floor->RecomputeBounds();
    return floor;
}

enum Kinds : unsigned { kWalls = 1, kFloors = 2, kModels = 4, kAll = 7 };

// One room: four walls linked in a loop and a partition whose ends run into two of them,
// a floor, and two models. Eight objects.
constexpr double kRoomWidth = 240.0, kRoomDepth = 180.0, kRoomSpacing = 400.0;

// Builds plan files of rooms on a square grid. The room is made once by the editor's own
// code; each copy is that room moved into place, its elements written, and its list ids
// renumbered so that every copy's links point at its own walls.
class PlanMaker {
public:
    explicit PlanMaker(const std::string& folder) : folder_(folder) {
        control_.contentDomain[0] = 0;
        SetFactoryDefaults(control_);
        control_.mainWindow = control_.activeWindow = control_.currentWindow = &window_;
        GeometryFile geometry;
        geometry.Triangle(0).PartEnd();
        geometry.Triangle(5).PartEnd();
        geometry.End();
        geometryPath_ = folder + "chair.geo";
        geometry.Save(geometryPath_);

        Wall* w[4] = {MakeWall(Vector(0, 0, 0), Vector(kRoomWidth, 0, 0)),
                      MakeWall(Vector(kRoomWidth, 0, 0), Vector(kRoomWidth, 0, kRoomDepth)),
                      MakeWall(Vector(kRoomWidth, 0, kRoomDepth), Vector(0, 0, kRoomDepth)),
                      MakeWall(Vector(0, 0, kRoomDepth), Vector(0, 0, 0))};
        for (Wall* wall : w) control_.scene.Append(wall);
        for (int i = 0; i < 4; ++i) w[i]->LinkWith(w[(i + 1) % 4], 2, 1);
        Wall* partition =
            MakeWall(Vector(kRoomWidth * 0.6, 0, 0.5), Vector(kRoomWidth * 0.6, 0, kRoomDepth - 0.5));
        control_.scene.Append(partition);
        partition->ComputeBevels();
        partition->RecomputeBounds();
        walls_.assign(w, w + 4);
        walls_.push_back(partition);
        floor_ = MakeFloor(4, 4, kRoomWidth - 4, kRoomDepth - 4);
        control_.scene.Append(floor_);
        for (int m = 0; m < 2; ++m) {
            auto* model = new Model;
            BoundingBox box;
            box.min.Set(0, 0, 0, 1);
            box.max.Set(20, 30, 20, 1);
            model->SetBoundingBox(box);
            model->SetPosition(Vector(40.0 + m * 90.0, 11.0, 60.0));
            model->StartDownload("http://content.example/catalog/chair.3c_", geometryPath_.c_str(),
                                 true);
            models_.push_back(model);
            control_.scene.Append(model);
        }
    }

    ~PlanMaker() {
        control_.scene.DeleteAll();
        control_.mainWindow = control_.activeWindow = control_.currentWindow = nullptr;
    }

    // A plan file of about `objects` objects of the given kinds; its path.
    std::string Make(int objects, unsigned kinds) {
        int perRoom = 0;
        if (kinds & kWalls) perRoom += 5;
        if (kinds & kFloors) perRoom += 1;
        if (kinds & kModels) perRoom += 2;
        const int rooms = (objects + perRoom - 1) / perRoom;
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(rooms))));
        KeyDataList plan;
        // Ids of the template's objects, renumbered per copy above every id in use.
        std::vector<uint32_t> ids;
        for (LinkedListObject* n = control_.scene.GetHead(); n; n = n->GetNext())
            ids.push_back(n->GetID());
        const uint32_t stride = *std::max_element(ids.begin(), ids.end()) + 1;
        for (int r = 0; r < rooms; ++r) {
            const Vector offset((r % side) * kRoomSpacing, 0.0, (r / side) * kRoomSpacing);
            Move(offset);
            const uint32_t base = stride * static_cast<uint32_t>(r + 1);
            if (kinds & kWalls)
                for (Wall* w : walls_) Write(*w, plan, base);
            if (kinds & kFloors) Write(*floor_, plan, base);
            if (kinds & kModels)
                for (Model* m : models_) Write(*m, plan, base);
            Move(Vector(-offset.x, 0.0, -offset.z));
        }
        const std::string path =
            folder_ + "plan" + std::to_string(objects) + "_" + std::to_string(kinds) + ".kvp";
        const std::string stream = path.substr(0, path.size() - 1) + "u";
        FILE* file = std::fopen(stream.c_str(), "wb");
        if (!file || !plan.WriteBinary(file) || std::fputc(kPlanStreamEnd, file) == EOF) std::abort();
        streamBytes_ = std::ftell(file);
        std::fclose(file);
        const char* members[] = {stream.c_str()};
        if (!CreateCabinet(1, members, path.c_str())) std::abort();
        std::remove(stream.c_str());
        return path;
    }

    const std::string& GeometryPath() const { return geometryPath_; }
    // Size of the last plan's stream.
    long StreamBytes() const { return streamBytes_; }

private:
    void Move(const Vector& by) {
        for (Wall* w : walls_) w->Translate(by);
        for (Wall* w : walls_) w->RecomputeBounds();
        floor_->Translate(by);
        floor_->RecomputeBounds();
        for (Model* m : models_) {
            Vector p = m->GetPosition();
            p.Offset(by.x, by.y, by.z);
            m->SetPosition(p);
        }
    }

    // The object's element with its list ids moved up by `base`.
    static void Write(UndoableObject& object, KeyDataList& plan, uint32_t base) {
        object.WriteKeyData();
        KeyDataSublist* element = object.TakeWrittenElement();
        if (!element) std::abort();
        Renumber(*element->GetChildren(), base);
        plan.Add(element);
    }

    static void Renumber(KeyDataList& keys, uint32_t base) {
        static const char* const kIdKeys[] = {"id", "linkedBeginId", "linkedEndId"};
        for (BaseKeyDataElement* m = keys.GetFirstMember(); m; m = m->GetNextMember()) {
            if (!m->IsElement()) continue;
            for (const char* key : kIdKeys) {
                if (std::strcmp(m->GetName(), key) != 0) continue;
                const double id = ParseKeyDataNumber(static_cast<KeyDataElement*>(m)->GetValue());
                if (id <= 0.0) continue;
                char text[32];
                std::snprintf(text, sizeof text, "%.6f", id + base);
                auto* replacement = new KeyDataElement(m->GetName(), text);
                keys.InsertAfter(m, replacement);
                keys.DeleteNode(m);
                m = replacement;
                break;
            }
        }
    }

    std::string folder_;
    std::string geometryPath_;
    long streamBytes_ = 0;
    ScopedRegistry registry_;
    BenchControl control_;
    Window window_;
    std::vector<Wall*> walls_;
    Floor* floor_ = nullptr;
    std::vector<Model*> models_;
};

// Per-object times of the sizes measured, for the ratios of the larger ones, with the
// index (true) and without.
struct PerObject {
    double open = 0, close = 0, rebuild = 0, save = 0;
};
std::map<int, PerObject>& Measured(bool indexed) {
    static std::map<int, PerObject> measured[2];
    return measured[indexed ? 1 : 0];
}

TempFolder& Scratch() {
    static TempFolder folder;
    return folder;
}

void RunPlanScale(benchmark::State& state, bool indexed) {
    const int objects = static_cast<int>(state.range(0));
    const bool wasEnabled = SceneIndex::Enabled();
    std::string path;
    long streamBytes = 0;
    {
        PlanMaker maker(Scratch().Path());
        path = maker.Make(objects, kAll);
        streamBytes = maker.StreamBytes();
    }
    ScopedRegistry registry;
    BenchControl control;
    Window window;
    control.contentDomain[0] = 0;
    SetFactoryDefaults(control);
    control.mainWindow = control.activeWindow = control.currentWindow = &window;
    const std::string savedPath = Scratch().Path() + "saved.kvp";
    SceneIndex::SetEnabled(indexed);

    double open = 0, close = 0, rebuild = 0, save = 0;
    long peakRiseKb = 0, keptKb = 0;
    double poolMb = 0, arenaMb = 0;
    size_t loaded = 0;
    for (auto _ : state) {
        const long before = ResidentKb("VmHWM:", true);
        const long residentBefore = ResidentKb("VmRSS:");
        const size_t poolBefore = nodepool::ReservedBytes();
        auto t0 = Clock::now();
        control.LoadPlanFile(path.c_str(), false);
        auto t1 = Clock::now();
        peakRiseKb = ResidentKb("VmHWM:") - before;
        poolMb = static_cast<double>(nodepool::ReservedBytes() - poolBefore) / 1e6;
        arenaMb = static_cast<double>(nodepool::ArenaBytes()) / 1e6;
        loaded = control.scene.GetCount();
        std::vector<Wall*> walls;
        for (LinkedListObject* n = control.scene.GetHead(); n; n = n->GetNext())
            if (auto* wall = dynamic_cast<Wall*>(n)) walls.push_back(wall);
        auto t2 = Clock::now();
        control.LockRender();
        for (Wall* wall : walls) wall->UpdateLinkedPoints();
        control.UnlockRender();
        auto t3 = Clock::now();
        char buffer[BaseControl::kPathSize];
        std::snprintf(buffer, sizeof buffer, "%s", savedPath.c_str());
        control.WriteSceneGraphFile(buffer, sizeof buffer, true);
        auto t4 = Clock::now();
        control.ClearScene();
        auto t5 = Clock::now();
        malloc_trim(0);
        keptKb = ResidentKb("VmRSS:") - residentBefore;
        open = Seconds(t0, t1);
        rebuild = Seconds(t2, t3);
        save = Seconds(t3, t4);
        close = Seconds(t4, t5);
    }
    control.mainWindow = control.activeWindow = control.currentWindow = nullptr;
    SceneIndex::SetEnabled(wasEnabled);
    if (loaded < static_cast<size_t>(objects)) {
        std::fprintf(stderr, "%zu objects of %d opened\n", loaded, objects);
        state.SkipWithError("the plan did not open whole");
        return;
    }
    const double n = static_cast<double>(loaded);
    const PerObject mine{open / n, close / n, rebuild / n, save / n};
    state.counters["objects"] = n;
    state.counters["stream_mb"] = static_cast<double>(streamBytes) / 1e6;
    state.counters["open_ms"] = open * 1e3;
    state.counters["close_ms"] = close * 1e3;
    state.counters["rebuild_ms"] = rebuild * 1e3;
    state.counters["save_ms"] = save * 1e3;
    state.counters["open_us_per_object"] = mine.open * 1e6;
    state.counters["close_us_per_object"] = mine.close * 1e6;
    state.counters["rebuild_us_per_object"] = mine.rebuild * 1e6;
    state.counters["close_vs_open"] = close / open;
    state.counters["peak_mb"] = static_cast<double>(peakRiseKb) / 1024.0;
    state.counters["kept_mb"] = static_cast<double>(keptKb) / 1024.0;
    state.counters["tree_pool_mb"] = poolMb;
    state.counters["tree_arena_mb"] = arenaMb;
    // Differences between the scene index and a walk of the scene, when checked
    // (KIVORA_CHECK_SCENE_INDEX=1; the times are then not meaningful).
    if (SceneIndex::Checking())
        state.counters["index_mismatches"] = static_cast<double>(SceneIndex::Mismatches());
    auto& measured = Measured(indexed);
    if (!measured.empty()) {
        const PerObject& base = measured.begin()->second;
        state.counters["open_ratio"] = mine.open / base.open;
        state.counters["close_ratio"] = mine.close / base.close;
        state.counters["rebuild_ratio"] = mine.rebuild / base.rebuild;
        state.counters["save_ratio"] = mine.save / base.save;
    }
    measured.emplace(objects, mine);
    if (!indexed) {
        const auto& withIndex = Measured(true);
        const auto same = withIndex.find(objects);
        if (same != withIndex.end()) {
            state.counters["index_speedup_open"] = mine.open / same->second.open;
            state.counters["index_speedup_close"] = mine.close / same->second.close;
        }
    }
}

void PlanScale(benchmark::State& state) {
    RunPlanScale(state, true);
}
BENCHMARK(PlanScale)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PlanScaleWalk(benchmark::State& state) {
    RunPlanScale(state, false);
}
BENCHMARK(PlanScaleWalk)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heap each object of a kind takes once its plan is open: a plan of 2,000 objects of
// one kind, the heap in use before and after the open.
void PerObjectMemory(benchmark::State& state) {
    std::map<unsigned, std::string> plans;
    {
        PlanMaker maker(Scratch().Path());
        for (unsigned kind : {kWalls, kFloors, kModels}) plans[kind] = maker.Make(2000, kind);
    }
    ScopedRegistry registry;
    BenchControl control;
    Window window;
    control.contentDomain[0] = 0;
    SetFactoryDefaults(control);
    control.mainWindow = control.activeWindow = control.currentWindow = &window;
    std::map<unsigned, double> bytes;
    for (auto _ : state) {
        for (const auto& [kind, path] : plans) {
            malloc_trim(0);
            const double before = HeapBytes();
            control.LoadPlanFile(path.c_str(), false);
            const double after = HeapBytes();
            bytes[kind] = (after - before) / static_cast<double>(control.scene.GetCount());
            control.ClearScene();
        }
    }
    control.mainWindow = control.activeWindow = control.currentWindow = nullptr;
    state.counters["wall_bytes"] = bytes[kWalls];
    state.counters["floor_bytes"] = bytes[kFloors];
    state.counters["model_bytes"] = bytes[kModels];
    state.counters["wall_object_size"] = static_cast<double>(sizeof(Wall));
    state.counters["floor_object_size"] = static_cast<double>(sizeof(Floor));
    state.counters["model_object_size"] = static_cast<double>(sizeof(Model));
}
BENCHMARK(PerObjectMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
