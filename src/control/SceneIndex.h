#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/LinkedList.h"

class Floor;
class Outline;
class Wall;

// A rectangle of the plan (the x-z plane), bounds included.
struct PlanBox {
    double minX = 0.0, minZ = 0.0, maxX = 0.0, maxZ = 0.0;

    bool Overlaps(const PlanBox& other) const {
        return minX <= other.maxX && other.minX <= maxX && minZ <= other.maxZ &&
               other.minZ <= maxZ;
    }
};

// Where the scene's walls and floors stand in plan, so that the questions a wall or a
// floor asks about its neighbours (which walls cross my base line, which floors overlap
// me) look at the objects nearby instead of the whole scene.
//
// The index watches the scene list: objects are entered as they join the scene and leave
// with it. It keeps each object's plan rectangle (a wall's base segment, a floor's
// corners) on a uniform grid. An object's outline tells the index whenever its nodes may
// change (OutlineWatcher); the object is then re-measured before the next question, so
// that every answer sees the nodes as they are. The answers are candidates: each asker
// still runs its own exact test on them, in scene order, as it would over the whole scene.
//
// All members may be called from any thread; the index has a lock of its own, which is
// innermost (nothing else is locked while it is held).
class SceneIndex : public ListObserver {
public:
    SceneIndex();
    ~SceneIndex() override;
    SceneIndex(const SceneIndex&) = delete;
    SceneIndex& operator=(const SceneIndex&) = delete;

    void OnLinked(LinkedListObject* node) override;
    void OnUnlinked(LinkedListObject* node) override;

    // The walls of the scene, `self` aside, whose base segment may reach the box: every
    // wall whose base segment has a point in it is among them. In scene order.
    void WallsNear(const PlanBox& box, const Wall* self, std::vector<Wall*>& out);
    // The floors of the scene (objects with the floor bit), `self` aside, whose corners'
    // rectangle meets the box.
    void FloorsNear(const PlanBox& box, const Floor* self, std::vector<Floor*>& out);

    // The plan rectangle of a wall's base segment or a floor's corners; false when it has
    // none (too few nodes, or a coordinate that is not finite).
    static bool WallBox(const Wall& wall, PlanBox& box);
    static bool FloorBox(const Floor& floor, PlanBox& box);

    // How the walls and floors ask: through the index (the default), or by a walk of the
    // whole scene as before there was one. Checking asks both ways and traces every
    // difference (KIVORA_CHECK_SCENE_INDEX=1 turns it on at start).
    static bool Enabled();
    static void SetEnabled(bool enabled);
    static bool Checking();
    static void SetChecking(bool checking);
    // Differences found while checking, since the process began.
    static uint64_t Mismatches();
    static void CountMismatch();

private:
    enum class Kind : uint8_t { kWall, kFloor };
    struct Entry;
    using CellKey = uint64_t;

    void Touch(Entry* entry);
    // The entry of this index that the outline still points at after its object left the
    // scene, or null.
    Entry* FindRetiredLocked(const Outline& outline);
    // Re-measures every entry whose nodes may have changed; the lock is held.
    void RefreshLocked();
    void PlaceLocked(Entry* entry);
    void UnplaceLocked(Entry* entry);
    // Entries of the kind whose stored rectangle meets the box; the lock is held.
    void CollectLocked(Kind kind, const PlanBox& box, std::vector<Entry*>& out);

    std::mutex mutex_;
    std::unordered_map<const LinkedListObject*, Entry*> entries_;
    std::unordered_map<CellKey, std::vector<Entry*>> cells_;
    // Entries too large for the grid, or without a rectangle of their own: asked always.
    std::vector<Entry*> everywhere_;
    std::vector<Entry*> dirty_;
    // Entries of objects that left the scene, kept while their outline points at them.
    std::unordered_set<Entry*> retired_;
    // Scene order of the walls: appended walls count up, prepended ones down.
    int64_t firstOrder_ = 0;
    int64_t lastOrder_ = 0;
    uint64_t query_ = 0;
};
