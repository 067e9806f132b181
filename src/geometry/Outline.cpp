/*
 * Keeps an outline's editable ring of nodes, the edge data each node carries, and their stored
 * form. Edits go to the primary array and end in Refresh, which rebuilds the tessellated nodes,
 * while Translate shifts both arrays directly. Members that change nodes or hand them out for
 * writing call Touch first, so the watcher hears of it while the old state still stands. Since
 * nodes hold a pointer to their own edge, RepointEdges follows each insertion, deletion or resize.
 */
#include "geometry/Outline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "platform/Menu.h"

// --- OutlineEdge ---

const char* const OutlineEdge::kRoundedLabel = "Make Edge Rounded";

int OutlineEdge::LabelCount() const {
    int count = 0;
    while (count < kFlagCount && labels[count] != nullptr) ++count;
    return count;
}

// The range test guards the array access, because arcIndex is a public field that an owner may set
// to anything.
bool OutlineEdge::IsArc() const {
    return arcAllowed && arcIndex >= 0 && arcIndex < kFlagCount && booleanParameter[arcIndex];
}

// The base is default-constructed instead of copied, so a copy starts outside whatever list the
// original is linked into.
OutlineEdge::OutlineEdge(const OutlineEdge& other) : SelectableObject() {
    CopyValues(other);
}

OutlineEdge& OutlineEdge::operator=(const OutlineEdge& other) {
    if (this != &other) CopyValues(other);
    return *this;
}

// Shared by the copy constructor and the assignment, so a new field has to be added here or both
// will drop it. The label pointers are copied, not their texts, which must outlive the copies too.
void OutlineEdge::CopyValues(const OutlineEdge& other) {
    selected = other.selected;
    std::copy(std::begin(other.booleanParameter), std::end(other.booleanParameter),
              booleanParameter);
    std::copy(std::begin(other.labels), std::end(other.labels), labels);
    arcAllowed = other.arcAllowed;
    edgeR = other.edgeR;
    direction = other.direction;
    arcIndex = other.arcIndex;
}

void OutlineEdge::BuildPropertyMenu(platform::Menu& menu) {
    auto isRounded = [](const char* label) {
        return label != nullptr && std::strcmp(label, kRoundedLabel) == 0;
    };
    auto append = [&](int index) {
        menu.AppendItem(kFirstCommand + index, labels[index], booleanParameter[index]);
        if (isRounded(labels[index])) menu.AppendSeparator();
    };

    // The first build with two labels finds count = 2, sets arcIndex to 2 and adds the item with
    // command 902. On the next build count is 3 and the last label is the rounded one, so the loop
    // shows it and nothing is added twice.
    const int count = LabelCount();
    for (int i = 0; i < count; ++i) append(i);
    // Compared by text, not by pointer, so an owner that supplies this label itself as the last
    // one gets no second copy.
    if (!arcAllowed || (count > 0 && isRounded(labels[count - 1]))) return;
    if (!PRECONDITION(count < kFlagCount, "no flag left for rounded edges")) return;
    arcIndex = count;
    labels[count] = kRoundedLabel;
    // count is at most 5 here, so the terminator lands at index 6 at the latest, the extra slot of
    // the array.
    labels[count + 1] = nullptr;
    append(count);
}

bool OutlineEdge::ProcessPropertyMenu(uint32_t id) {
    if (id >= kFirstCommand && id < kFirstCommand + kFlagCount) {
        bool& flag = booleanParameter[id - kFirstCommand];
        flag = !flag;
    }
    return false;
}

// --- OutlinePoint ---

OutlinePoint::OutlinePoint(const OutlinePoint& other)
    : SelectableObject(),
      position(other.position),
      constrainFollowing(other.constrainFollowing),
      edge(other.OwnsEdge() ? &ownEdge : other.edge),
      ownEdge(other.ownEdge) {
    // The base was default-constructed, so the selection flag has to be carried over by hand.
    selected = other.selected;
}

OutlinePoint& OutlinePoint::operator=(const OutlinePoint& other) {
    if (this == &other) return *this;
    selected = other.selected;
    position = other.position;
    constrainFollowing = other.constrainFollowing;
    ownEdge = other.ownEdge;
    // Copying the pointer as it is would leave it aimed at the other node's edge, which may be
    // gone once a vector has shifted or reallocated its nodes.
    edge = other.OwnsEdge() ? &ownEdge : other.edge;
    return *this;
}

void OutlinePoint::Save(KeyDataList& list, const char* name) const {
    KeyDataList* node = list.AddSublist(name);
    node->AddDouble("constrainFollowing", constrainFollowing ? 1.0 : 0.0);
    // Reads through edge, so a generated node would write the values of the primary edge it
    // belongs to.
    node->AddDouble("edgeR", edge->edgeR);
    for (int i = 0; i < OutlineEdge::kFlagCount; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "booleanParameter%d", i);
        node->AddDouble(key, edge->booleanParameter[i] ? 1.0 : 0.0);
    }
    position.WriteChild(*node, "v");
}

// --- Outline: nodes ---

Outline::Outline() = default;
Outline::~Outline() {
    // The exchange clears the pointer before the call, so the watcher is told once and Touch finds
    // nobody from then on.
    if (OutlineWatcher* w = watcher_.exchange(nullptr)) w->OnOutlineDestroyed();
}

int Outline::GetCount() const {
    return ViewIsCurved() ? curvedCount_ : GetPrimaryCount();
}

OutlinePoint* Outline::GetPoints() {
    Touch();
    if (GetCount() == 0) return nullptr;
    return ViewIsCurved() ? curved_.data() : primary_.data();
}

const OutlinePoint* Outline::GetPoints() const {
    if (GetCount() == 0) return nullptr;
    return ViewIsCurved() ? curved_.data() : primary_.data();
}

// Nodes are matched by address, not by value: two nodes at the same position stay distinct, and a
// copy of a node is not found.
int Outline::IndexOfPrimary(const OutlinePoint* node) const {
    for (int i = 0; i < GetPrimaryCount(); ++i)
        if (&primary_[i] == node) return i;
    return -1;
}

// Also passes edgesRoundable on to freshly made nodes, whose arcAllowed starts out false.
void Outline::RepointEdges() {
    for (OutlinePoint& node : primary_) {
        node.edge = &node.ownEdge;
        node.ownEdge.arcAllowed = edgesRoundable;
    }
}

OutlinePoint* Outline::InsertPoint(const Vector& position, int index, bool constrainFollowing) {
    Touch();
    // An index equal to the count is valid and appends.
    if (!PRECONDITION(index >= 0 && index <= GetPrimaryCount(), "insertion index out of range"))
        return nullptr;
    try {
        primary_.insert(primary_.begin() + index, OutlinePoint(position, constrainFollowing));
    } catch (const std::bad_alloc&) {
        PRECONDITION(false, "realloc failed");
        Refresh();
        return nullptr;
    }
    RepointEdges();
    // Runs when the count reaches exactly 3; a fourth or later node leaves the plane as it is.
    if (GetPrimaryCount() == 3) ComputeNormal();
    Refresh();
    // Looked up by index after the insertion, since the array may have moved; pointers obtained
    // earlier must not be used any more.
    return &primary_[index];
}

bool Outline::DeletePoint(const OutlinePoint* node) {
    Touch();
    const int index = IndexOfPrimary(node);
    if (!PRECONDITION(index >= 0, "attempt to delete a non-node")) return false;
    // From here on the caller's pointer no longer names the deleted node: the following nodes have
    // moved down one slot.
    primary_.erase(primary_.begin() + index);
    if (primary_.empty()) primary_.shrink_to_fit();
    RepointEdges();
    Refresh();
    return true;
}

void Outline::Clear() {
    Touch();
    primary_.clear();
    Refresh();
}

OutlinePoint* Outline::GetNextPoint(const OutlinePoint* node, bool wrap) {
    Touch();
    // A node that owns its edge is sought among the primary nodes, even while the curved view is
    // chosen. If that fails, or the node borrows its edge, the current view is searched instead.
    int index = node != nullptr && node->OwnsEdge() ? IndexOfPrimary(node) : -1;
    OutlinePoint* array = primary_.data();
    int count = GetPrimaryCount();
    if (index < 0) {
        array = GetPoints();
        count = GetCount();
        for (int i = 0; i < count; ++i)
            if (&array[i] == node) index = i;
        if (index < 0) return nullptr;
    }
    if (index + 1 < count) return &array[index + 1];
    // With wrap, the last of five nodes (index 4) leads to index 0, and a lone node is its own
    // neighbour.
    return wrap ? &array[0] : nullptr;
}

OutlinePoint* Outline::GetPreviousPoint(const OutlinePoint* node, bool wrap) {
    Touch();
    int index = node != nullptr && node->OwnsEdge() ? IndexOfPrimary(node) : -1;
    OutlinePoint* array = primary_.data();
    int count = GetPrimaryCount();
    if (index < 0) {
        array = GetPoints();
        count = GetCount();
        for (int i = 0; i < count; ++i)
            if (&array[i] == node) index = i;
        if (index < 0) return nullptr;
    }
    if (index > 0) return &array[index - 1];
    return wrap ? &array[count - 1] : nullptr;
}

void Outline::SetNormal(const Vector& v) {
    normal = v;
    normalFixed = true;
}

// Does nothing below three nodes or once SetNormal has fixed the normal. When every triple is
// collinear the normal ends up zero, no corner can vote, and it stays zero.
void Outline::ComputeNormal() {
    const int n = GetPrimaryCount();
    if (n <= 2 || normalFixed) return;
    for (int i = 0; i + 2 < n; ++i) {
        const Vector triple[3] = {primary_[i].position, primary_[i + 1].position,
                                  primary_[i + 2].position};
        normal.PlaneNormalFromPoints(triple);
        if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0) break;
    }

    // Each corner votes on which way the ring turns about the normal.
    int vote = 0;
    // For four nodes k runs from 3 to 5 and takes the corners at nodes 2, 3 and 0; the modulo
    // closes the ring.
    for (int k = 3; k <= n + 1; ++k) {
        const Vector& a = primary_[k - 2].position;
        const Vector& b = primary_[(k - 1) % n].position;
        const Vector& c = primary_[k % n].position;
        Vector turn;
        turn.Cross(Vector(a.x - b.x, a.y - b.y, a.z - b.z),
                   Vector(b.x - c.x, b.y - c.y, b.z - c.z));
        double product;
        // In a planar ring turn is parallel to the normal, so the sign of one component tells
        // whether they agree. Components of 0.01 or less are passed over, as their sign may be
        // mere rounding.
        if (std::fabs(normal.x) > 0.01)
            product = turn.x * normal.x;
        else if (std::fabs(normal.y) > 0.01)
            product = turn.y * normal.y;
        else if (std::fabs(normal.z) > 0.01)
            product = turn.z * normal.z;
        else
            continue;
        // With the normal along +Z, the counter-clockwise corner (1,0), (1,1), (0,1) has turn.z =
        // 1 and votes -1. A straight corner gives 0 and votes the same way.
        vote += product >= 0.0 ? -1 : 1;
    }
    // Counting a majority tolerates concave corners: an L of six nodes with its normal the wrong
    // way round scores 3 or 5 and is turned over. A tie leaves the normal alone.
    if (vote > 0) normal.Negate();
}

void Outline::Translate(double dx, double dy, double dz) {
    Touch();
    for (OutlinePoint& node : primary_) node.position.Offset(dx, dy, dz);
    // Moving the rounded nodes by the same offset keeps the curves' shape, so no new tessellation
    // is needed.
    if (hasCurves_)
        for (int i = 0; i < curvedCount_; ++i) curved_[i].position.Offset(dx, dy, dz);
}

std::vector<Vector> Outline::GetPositions() const {
    return CurrentPositions();
}

std::vector<Vector> Outline::CurrentPositions() const {
    std::vector<Vector> positions;
    // The const overload is chosen here, so reading positions does not alert the watcher. It
    // answers null for an empty view, where the loop below does not run.
    const OutlinePoint* points = GetPoints();
    const int n = GetCount();
    positions.reserve(n);
    for (int i = 0; i < n; ++i) positions.push_back(points[i].position);
    return positions;
}

void Outline::UsePrimaryPoints() {
    primaryView_ = true;
}

void Outline::UseAlternatePoints() {
    primaryView_ = false;
}

void Outline::Refresh() {
    // The current view follows primaryView_ and hasCurves_, so re-tessellating is all
    // there is to do.
    Tessellate();
}

// --- Outline: persistence ---

void Outline::Save(KeyDataList& list, const char* name) const {
    // Just the primary nodes are written; the curved ones are derived again when Load ends in
    // Refresh.
    KeyDataList* outline = list.AddSublist(name);
    normal.WriteChild(*outline, "normal");
    outline->AddDouble("nodeCount", GetPrimaryCount());
    KeyDataList* points = outline->AddSublist("outlinePoints");
    for (int i = 0; i < GetPrimaryCount(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Point%d", i);
        primary_[i].Save(*points, key);
    }
}

namespace {

// A stored node count as a count of nodes: rounded and kept within 0 .. limit; false
// when it is not a number at all.
bool SafeNodeCount(double stored, int limit, int& count) {
    // NaN fails both comparisons below and would reach the rounding, so it is sorted out first.
    // The limits are applied before the conversion because a huge double does not fit an int: with
    // a limit of 65536, 1e300 gives 65536, -4 gives 0 and 2.6 gives 3.
    if (std::isnan(stored)) return false;
    if (stored <= 0.0) {
        count = 0;
    } else if (stored >= limit) {
        count = limit;
    } else {
        count = static_cast<int>(std::lround(stored));
    }
    return true;
}

}  // namespace

void Outline::Load(const KeyDataList& list, const char* name) {
    Touch();
    const KeyDataList* outline = list.GetSublist(name);
    if (outline->IsEmpty()) return;

    const int before = GetPrimaryCount();
    // Stays at the old count when the stored one is absent, not a number or too large to allocate,
    // so the loop over the points never passes the end of the array.
    int nodeCount = before;
    double stored;
    if (outline->GetDouble("nodeCount", stored)) {
        int wanted;
        if (SafeNodeCount(stored, kMaxStoredNodes, wanted)) {
            if (stored != wanted) TraceWrite("Outline: stored node count adjusted");
            try {
                // Shrinking drops nodes from the end, and growing adds default nodes that keep
                // their defaults if no entry follows. Surviving nodes keep the values the list
                // does not mention.
                primary_.resize(wanted);
                nodeCount = wanted;
            } catch (const std::bad_alloc&) {
                PRECONDITION(false, "realloc failed");
            }
            RepointEdges();
        } else {
            TraceWrite("Outline: stored node count is not a number");
        }
    }

    const KeyDataList* points = outline->GetSublist("outlinePoints");
    if (!points->IsEmpty()) {
        for (int i = 0; i < nodeCount; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Point%d", i);
            const KeyDataList* entry = points->GetSublist(key);
            if (entry->IsEmpty()) continue;
            OutlinePoint& node = primary_[i];
            node.position.ReadChild(*entry, "v");
            entry->GetBool("constrainFollowing", node.constrainFollowing);
            ReadFiniteDouble(*entry, "edgeR", node.ownEdge.edgeR);
            for (int f = 0; f < OutlineEdge::kFlagCount; ++f) {
                // The buffer that held the point's key can be reused, as entry has already been
                // looked up.
                std::snprintf(key, sizeof key, "booleanParameter%d", f);
                entry->GetBool(key, node.ownEdge.booleanParameter[f]);
            }
        }
    }
    // Nodes that arrived here take their plane from their own positions; a stored normal
    // still has the last word.
    if (before < 3 && GetPrimaryCount() >= 3) ComputeNormal();
    // Has to follow ComputeNormal, which would otherwise overwrite the stored normal for nodes
    // that have just arrived.
    normal.ReadChild(*outline, "normal");
    Refresh();
    // Asked after Refresh, so that the answer fits the loaded nodes. Without curves the chosen
    // view is left as it was.
    if (hasCurves_) UseAlternatePoints();
}

// Goes through Save and Load, so what Save leaves out, such as labels, selection and the watcher,
// is not taken from the other outline. Copying onto itself changes nothing, though the watcher is
// still told.
void Outline::CopyFrom(const Outline& other) {
    Touch();
    if (&other == this) return;
    KeyDataList temporary;
    other.Save(temporary, "Temp");
    Load(temporary, "Temp");
}
