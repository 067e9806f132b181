/*
 * Finds the walls and floors near a rectangle in plan without going through the whole scene.
 * OnLinked and OnUnlinked keep one entry per indexed object, filed under the grid cells its
 * rectangle covers; entries that do not suit the grid go in a separate list that queries also look
 * through. An entry watches its object's outline, and a change merely queues it in dirty_.
 * WallsNear and FloorsNear first refile the queued entries, then collect the matches. One mutex
 * guards the entries, the grid and the queue, and the methods ending in Locked expect it to be
 * held.
 */
#include "control/SceneIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "building/Wall.h"
#include "foundation/Trace.h"
#include "model/ObjectTypes.h"
#include "slabs/Floor.h"

namespace {

// Side of a grid cell in plan units (inches): a room's walls fall in one or two cells.
constexpr double kCellSize = 512.0;
// An entry that would cover more cells than this is asked always instead.
constexpr int64_t kMostCells = 64;
// A question about a larger region than this many cells looks at every entry.
constexpr int64_t kMostQueryCells = 4096;
// Coordinates beyond this are not put on the grid.
constexpr double kLargestCoordinate = 1e12;

std::atomic<bool> g_enabled{true};
// -1 means the environment has not been asked yet; Checking then stores 0 or 1.
std::atomic<int> g_checking{-1};
std::atomic<uint64_t> g_mismatches{0};

// Rounds down rather than towards zero, so -1 falls in cell -1 and 600 in cell 1; truncation would
// make cell 0 twice as wide. The value must be bounded first, since converting a double that does
// not fit the integer is undefined.
int64_t Cell(double v) {
    return static_cast<int64_t>(std::floor(v / kCellSize));
}

// Packs both cell numbers into one key, 32 bits each. Within kLargestCoordinate a cell number
// stays below 1,953,125,000 in size, which fits, so different cells get different keys. The inner
// casts keep a negative cz from spreading its sign bits over cx.
uint64_t KeyOf(int64_t cx, int64_t cz) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) |
           static_cast<uint32_t>(cz);
}

// Height is left out, since the index works on x and z.
bool Finite(const Vector& p) {
    return std::isfinite(p.x) && std::isfinite(p.z);
}

}  // namespace

// Belongs to entries_ while its object is in the scene and to retired_ afterwards, for as long as
// the outline still points at it. It is deleted when both the object's link and the outline are
// gone, in whichever order that happens, or with the index.
struct SceneIndex::Entry final : OutlineWatcher {
    SceneIndex* index = nullptr;
    const LinkedListObject* node = nullptr;
    Wall* wall = nullptr;
    Floor* floor = nullptr;
    // The watched outline; null once it is destroyed.
    Outline* outline = nullptr;
    Kind kind = Kind::kWall;
    // In the scene (else kept only for its outline, which still points here).
    bool active = false;
    // Set while the entry is queued, so a burst of outline changes queues it once. Atomic because
    // Touch tests it before taking the mutex.
    std::atomic<bool> dirty{false};
    bool hasBox = false;
    // At most one of everywhere and onGrid is set; a wall without a usable rectangle has neither
    // and is not found by queries.
    bool everywhere = false;
    bool onGrid = false;
    PlanBox box;
    // The cells the entry was filed under. Removal relies on them, so they must not change while
    // onGrid is set.
    int64_t cx0 = 0, cz0 = 0, cx1 = 0, cz1 = 0;
    // Scene order among walls, used to sort the results; floors do not use it.
    int64_t order = 0;
    // Number of the last query that met this entry.
    uint64_t mark = 0;

    void OnOutlineTouched() override { index->Touch(this); }
    void OnOutlineDestroyed() override;
};

void SceneIndex::Entry::OnOutlineDestroyed() {
    // Kept in a local because the entry may delete itself below while the lock on the index's
    // mutex still has to be released.
    SceneIndex* owner = index;
    std::lock_guard<std::mutex> hold(owner->mutex_);
    outline = nullptr;
    owner->UnplaceLocked(this);
    // A queued pointer left behind would be followed by the next RefreshLocked.
    if (dirty.exchange(false)) {
        auto& d = owner->dirty_;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    // An entry still active stays, without an outline, until OnUnlinked deletes it.
    if (!active) {
        owner->retired_.erase(this);
        delete this;
    }
}

SceneIndex::SceneIndex() = default;

SceneIndex::~SceneIndex() {
    std::lock_guard<std::mutex> hold(mutex_);
    auto release = [](Entry* e) {
        // The outline may outlive the index and would otherwise call a deleted entry.
        if (e->outline) e->outline->SetWatcher(nullptr);
        delete e;
    };
    for (auto& [node, entry] : entries_) release(entry);
    for (Entry* entry : retired_) release(entry);
}

// The switch does not touch the index itself: linking, outline changes and queries work the same
// either way.
bool SceneIndex::Enabled() {
    return g_enabled.load(std::memory_order_relaxed);
}

void SceneIndex::SetEnabled(bool enabled) {
    g_enabled.store(enabled, std::memory_order_relaxed);
}

bool SceneIndex::Checking() {
    // The environment is read on the first call unless SetChecking came earlier; unset, empty or
    // "0" means off. Threads that race here work out the same value.
    int checking = g_checking.load(std::memory_order_relaxed);
    if (checking < 0) {
        const char* env = std::getenv("KIVORA_CHECK_SCENE_INDEX");
        checking = env && *env && std::strcmp(env, "0") != 0 ? 1 : 0;
        g_checking.store(checking, std::memory_order_relaxed);
    }
    return checking == 1;
}

void SceneIndex::SetChecking(bool checking) {
    g_checking.store(checking ? 1 : 0, std::memory_order_relaxed);
}

uint64_t SceneIndex::Mismatches() {
    return g_mismatches.load(std::memory_order_relaxed);
}

void SceneIndex::CountMismatch() {
    g_mismatches.fetch_add(1, std::memory_order_relaxed);
}

// Covers the base line between the two end points, not the wall's thickness. A wall from (300, 40)
// to (100, 40) gives x from 100 to 300 and z from 40 to 40.
bool SceneIndex::WallBox(const Wall& wall, PlanBox& box) {
    if (!wall.HasWallShape()) return false;
    const OutlinePoint* nodes = wall.GetOutline().GetPrimaryPoints();
    const Vector& a = nodes[0].position;
    const Vector& b = nodes[wall.GetWallEndIndex()].position;
    if (!Finite(a) || !Finite(b)) return false;
    box.minX = std::min(a.x, b.x);
    box.maxX = std::max(a.x, b.x);
    box.minZ = std::min(a.z, b.z);
    box.maxZ = std::max(a.z, b.z);
    return true;
}

bool SceneIndex::FloorBox(const Floor& floor, PlanBox& box) {
    const Outline& outline = floor.GetOutline();
    const int count = outline.GetPrimaryCount();
    // PlaceLocked treats a floor without corners like one with corners that are not finite:
    // queries for floors get it whatever their rectangle.
    if (count == 0) return false;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    box.minX = box.maxX = nodes[0].position.x;
    box.minZ = box.maxZ = nodes[0].position.z;
    for (int i = 0; i < count; ++i) {
        const Vector& p = nodes[i].position;
        if (!Finite(p)) return false;
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minZ = std::min(box.minZ, p.z);
        box.maxZ = std::max(box.maxZ, p.z);
    }
    return true;
}

// The node must already be in its list, because its neighbours decide the wall's order.
void SceneIndex::OnLinked(LinkedListObject* node) {
    Wall* wall = dynamic_cast<Wall*>(node);
    Floor* floor = wall ? nullptr : dynamic_cast<Floor*>(node);
    if (floor && !(floor->GetTypeMask() & TypeBit::kFloor)) floor = nullptr;
    if (!wall && !floor) return;
    Outline& outline = wall ? wall->GetOutline() : floor->GetOutline();

    std::lock_guard<std::mutex> hold(mutex_);
    if (entries_.count(node)) return;
    // An object that comes back keeps the entry its outline still points at.
    Entry* entry = FindRetiredLocked(outline);
    if (entry) {
        retired_.erase(entry);
    } else {
        entry = new Entry;
        entry->index = this;
        entry->outline = &outline;
    }
    entry->node = node;
    entry->wall = wall;
    entry->floor = floor;
    entry->kind = wall ? Kind::kWall : Kind::kFloor;
    entry->active = true;
    // Entered before the numbering below, which looks walls up here and must find the new one too.
    entries_[node] = entry;
    if (wall) {
        // Adding at either end costs one step: after a fresh numbering of three walls as 1, 2, 3,
        // one appended gets 4 and one put in front gets -1.
        if (!node->GetNext()) {
            entry->order = ++lastOrder_;
        } else if (!node->GetPrev()) {
            entry->order = --firstOrder_;
        } else {
            // Put between two others: the walls are numbered afresh in scene order.
            int64_t order = 0;
            for (const LinkedListObject* n = node->GetOwner()->GetHead(); n; n = n->GetNext()) {
                auto it = entries_.find(n);
                if (it != entries_.end() && it->second->kind == Kind::kWall)
                    it->second->order = ++order;
            }
            firstOrder_ = 0;
            lastOrder_ = order;
        }
    }
    entry->dirty.store(false);
    PlaceLocked(entry);
    outline.SetWatcher(entry);
}

SceneIndex::Entry* SceneIndex::FindRetiredLocked(const Outline& outline) {
    auto* watcher = static_cast<Entry*>(outline.GetWatcher());
    // The pointer is looked up in retired_ without being followed, so a watcher that is not a
    // retired entry gives null.
    return watcher && retired_.count(watcher) ? watcher : nullptr;
}

void SceneIndex::OnUnlinked(LinkedListObject* node) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(node);
    if (it == entries_.end()) return;
    Entry* entry = it->second;
    entries_.erase(it);
    UnplaceLocked(entry);
    if (entry->dirty.exchange(false))
        dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), entry), dirty_.end());
    entry->active = false;
    entry->node = nullptr;
    entry->wall = nullptr;
    entry->floor = nullptr;
    // The outline still holds a pointer to this entry, so deleting it now would leave that pointer
    // dangling.
    if (entry->outline)
        retired_.insert(entry);
    else
        delete entry;
}

void SceneIndex::Touch(Entry* entry) {
    // Whoever set the flag first does the queuing, so repeated changes return without the mutex.
    if (entry->dirty.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> hold(mutex_);
    if (entry->active && entry->outline)
        dirty_.push_back(entry);
    else
        entry->dirty.store(false);
}

void SceneIndex::PlaceLocked(Entry* entry) {
    UnplaceLocked(entry);
    entry->hasBox = entry->wall ? WallBox(*entry->wall, entry->box)
                                : FloorBox(*entry->floor, entry->box);
    if (!entry->hasBox) {
        // A wall without a base line of finite points crosses nothing; a floor with
        // corners that are not finite is asked always.
        if (entry->kind == Kind::kFloor) {
            entry->everywhere = true;
            everywhere_.push_back(entry);
        }
        return;
    }
    const PlanBox& b = entry->box;
    const bool huge = std::fabs(b.minX) > kLargestCoordinate ||
                      std::fabs(b.maxX) > kLargestCoordinate ||
                      std::fabs(b.minZ) > kLargestCoordinate || std::fabs(b.maxZ) > kLargestCoordinate;
    if (!huge) {
        entry->cx0 = Cell(b.minX);
        entry->cx1 = Cell(b.maxX);
        entry->cz0 = Cell(b.minZ);
        entry->cz1 = Cell(b.maxZ);
    }
    // For example, 10 by 6 cells make 60 and go on the grid, while 9 by 8 make 72 and go in the
    // list instead.
    if (huge || (entry->cx1 - entry->cx0 + 1) * (entry->cz1 - entry->cz0 + 1) > kMostCells) {
        entry->everywhere = true;
        everywhere_.push_back(entry);
        return;
    }
    for (int64_t cx = entry->cx0; cx <= entry->cx1; ++cx)
        for (int64_t cz = entry->cz0; cz <= entry->cz1; ++cz) cells_[KeyOf(cx, cz)].push_back(entry);
    entry->onGrid = true;
}

void SceneIndex::UnplaceLocked(Entry* entry) {
    if (entry->everywhere) {
        everywhere_.erase(std::remove(everywhere_.begin(), everywhere_.end(), entry),
                          everywhere_.end());
        entry->everywhere = false;
    }
    if (entry->onGrid) {
        for (int64_t cx = entry->cx0; cx <= entry->cx1; ++cx) {
            for (int64_t cz = entry->cz0; cz <= entry->cz1; ++cz) {
                auto it = cells_.find(KeyOf(cx, cz));
                if (it == cells_.end()) continue;
                // The last entry fills the gap, so a cell keeps no order; WallsNear sorts its
                // results for that reason.
                std::vector<Entry*>& cell = it->second;
                auto at = std::find(cell.begin(), cell.end(), entry);
                if (at != cell.end()) {
                    *at = cell.back();
                    cell.pop_back();
                }
                // Dropping empty cells keeps cells_.size() equal to the number of filled cells,
                // which CollectLocked weighs against the size of a query.
                if (cell.empty()) cells_.erase(it);
            }
        }
        entry->onGrid = false;
    }
    entry->hasBox = false;
}

void SceneIndex::RefreshLocked() {
    for (Entry* entry : dirty_) {
        // Cleared before the outline is read: a change that comes during the reading sets it again
        // and, once the mutex is free, queues the entry for the next query.
        entry->dirty.store(false, std::memory_order_release);
        if (!entry->active || !entry->outline) continue;
        const bool had = entry->hasBox && entry->onGrid;
        PlanBox now;
        const bool has = entry->wall ? WallBox(*entry->wall, now) : FloorBox(*entry->floor, now);
        if (had && has && Cell(now.minX) == entry->cx0 && Cell(now.maxX) == entry->cx1 &&
            Cell(now.minZ) == entry->cz0 && Cell(now.maxZ) == entry->cz1 &&
            std::fabs(now.minX) <= kLargestCoordinate && std::fabs(now.maxX) <= kLargestCoordinate &&
            std::fabs(now.minZ) <= kLargestCoordinate && std::fabs(now.maxZ) <= kLargestCoordinate) {
            // Still in the same cells: only the rectangle moves.
            entry->box = now;
            continue;
        }
        PlaceLocked(entry);
    }
    dirty_.clear();
}

void SceneIndex::CollectLocked(Kind kind, const PlanBox& box, std::vector<Entry*>& out) {
    // A new number makes the marks of earlier queries stale without resetting them. An entry filed
    // in several cells is thus taken once.
    ++query_;
    auto take = [&](Entry* e) {
        if (e->kind != kind || e->mark == query_) return;
        e->mark = query_;
        // Entries in the separate list may have no valid rectangle, so theirs is not tested.
        if (e->everywhere || box.Overlaps(e->box)) out.push_back(e);
    };
    // Entries on the grid lie within these limits, so clamping loses none and lets a query reach
    // to infinity.
    const int64_t cx0 = Cell(std::max(box.minX, -kLargestCoordinate));
    const int64_t cx1 = Cell(std::min(box.maxX, kLargestCoordinate));
    const int64_t cz0 = Cell(std::max(box.minZ, -kLargestCoordinate));
    const int64_t cz1 = Cell(std::min(box.maxZ, kLargestCoordinate));
    if (cx1 < cx0 || cz1 < cz0) {
        // Nothing on the grid lies there.
    } else if ((cx1 - cx0 + 1) > kMostQueryCells || (cz1 - cz0 + 1) > kMostQueryCells ||
               (cx1 - cx0 + 1) * (cz1 - cz0 + 1) > kMostQueryCells ||
               static_cast<size_t>((cx1 - cx0 + 1) * (cz1 - cz0 + 1)) > cells_.size()) {
        // Going through the filled cells is cheaper here: a query of 40 by 40 cells would need
        // 1600 lookups even with only 300 cells filled.
        for (auto& [key, cell] : cells_)
            for (Entry* e : cell) take(e);
    } else {
        for (int64_t cx = cx0; cx <= cx1; ++cx) {
            for (int64_t cz = cz0; cz <= cz1; ++cz) {
                auto it = cells_.find(KeyOf(cx, cz));
                if (it == cells_.end()) continue;
                for (Entry* e : it->second) take(e);
            }
        }
    }
    for (Entry* e : everywhere_) take(e);
}

// Gives candidates in scene order, replacing what out held. Their rectangles overlap the box or
// were too large for the grid, so a caller needing a true crossing must still test for it.
void SceneIndex::WallsNear(const PlanBox& box, const Wall* self, std::vector<Wall*>& out) {
    out.clear();
    std::vector<Entry*> found;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        RefreshLocked();
        CollectLocked(Kind::kWall, box, found);
    }
    std::sort(found.begin(), found.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (Entry* e : found)
        if (e->wall != self) out.push_back(e->wall);
}

// Works like WallsNear but without sorting, so callers cannot count on the order of the floors.
void SceneIndex::FloorsNear(const PlanBox& box, const Floor* self, std::vector<Floor*>& out) {
    out.clear();
    std::vector<Entry*> found;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        RefreshLocked();
        CollectLocked(Kind::kFloor, box, found);
    }
    for (Entry* e : found)
        if (e->floor != self) out.push_back(e->floor);
}
