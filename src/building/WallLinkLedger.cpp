/*
 * Keeps a list of wall ends that wait for a neighbour during a load and counts those still free
 * when the load is over. Begin empties the list and ties it to the calling thread; Wait and End
 * have no effect from another thread or before Begin. One mutex guards the shared list, and End
 * takes the list out under it, then searches the scene and traces with the mutex released.
 */
#include "building/WallLinkLedger.h"

#include <mutex>
#include <thread>
#include <vector>

#include "building/Wall.h"
#include "foundation/LinkedList.h"
#include "foundation/Trace.h"

namespace wall_link_ledger {
namespace {

struct Waiting {
    uint32_t wall;
    int end;
    uint32_t wanted;
};

struct Ledger {
    std::mutex mutex;
    std::thread::id loader;
    bool open = false;
    std::vector<Waiting> waiting;
};

Ledger& TheLedger() {
    static Ledger ledger;
    return ledger;
}

}  // namespace

void Begin() {
    Ledger& l = TheLedger();
    std::lock_guard<std::mutex> hold(l.mutex);
    l.loader = std::this_thread::get_id();
    l.open = true;
    l.waiting.clear();
}

bool Wait(uint32_t wallId, int end, uint32_t wanted) {
    Ledger& l = TheLedger();
    std::lock_guard<std::mutex> hold(l.mutex);
    if (!l.open || l.loader != std::this_thread::get_id()) return false;
    l.waiting.push_back({wallId, end, wanted});
    return true;
}

int End(const LinkedList& scene) {
    std::vector<Waiting> waiting;
    {
        Ledger& l = TheLedger();
        std::lock_guard<std::mutex> hold(l.mutex);
        if (!l.open || l.loader != std::this_thread::get_id()) return 0;
        l.open = false;
        waiting.swap(l.waiting);
    }
    int free = 0;
    for (const Waiting& w : waiting) {
        const auto* wall = dynamic_cast<const Wall*>(scene.FindByID(w.wall));
        if (!wall) continue;
        // An end that got its link after it was noted needs no report. Walls no longer found in
        // the scene are skipped above and not counted.
        if ((w.end == 1 ? wall->GetLinkedBegin() : wall->GetLinkedEnd()) != nullptr) continue;
        if (dynamic_cast<const Wall*>(scene.FindByID(w.wanted)))
            theTrace().WriteFormat("Wall: linked wall %u does not link back; end left free",
                                   w.wanted);
        else
            theTrace().WriteFormat("Wall: linked wall %u not found; end left free", w.wanted);
        ++free;
    }
    return free;
}

}  // namespace wall_link_ledger
