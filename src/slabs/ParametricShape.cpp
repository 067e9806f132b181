/*
 * Builds the cross-section outlines of moldings, as points and normals in the YZ plane sized by
 * radius0 and radius1. Make picks the class for a code, the constructor takes its radii from the
 * previous shape or the stored molding defaults, and Regenerate rewrites the points when a radius
 * changes. The irregular profile instead scales an outline fetched by a background thread. That
 * thread hands its points over under the render lock, so whoever waits for a running one must
 * first give that lock up.
 */
#include "slabs/ParametricShape.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "building/BaseMolding.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/BaseMoldingState.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/Model.h"
#include "platform/Thread.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Vector YZ(double y, double z) {
    return Vector(0.0, y, z);
}

Vector UnitYZ(double y, double z) {
    Vector v(0.0, y, z);
    v.Normalize();
    return v;
}

// Null when there is no control, so callers test the result before use.
BaseMoldingState* MoldingDefaults() {
    BaseControl* control = theControl();
    return control ? &control->baseMoldingState : nullptr;
}

// The count of points of the curved kinds: fewer for small sizes.
int CurveCount(double sum, int a, int b, int c, int d) {
    // The limits are exclusive: an oval with radii 2 and 2 has a sum of exactly 4 and gets b, 8
    // points, not 4.
    if (sum < 4.0) return a;
    if (sum < 16.0) return b;
    if (sum < 32.0) return c;
    return d;
}

}  // namespace

// ---- ParametricShape ----------------------------------------------------------------

ParametricShape::ParametricShape(int type, int capacity, const ParametricShape* previous)
    : shapeType(type) {
    // Regenerate writes by index and never grows the vectors, so the capacity must cover the
    // largest count the kind can reach, such as 32 for the tube.
    Reserve(capacity);
    // Taking the previous shape's radii keeps the size when a molding changes kind. Only a shape
    // without a predecessor looks at the stored defaults, and a default that is zero, negative or
    // not finite is passed over.
    if (previous) {
        radius0 = previous->radius0;
        radius1 = previous->radius1;
    } else if (BaseMoldingState* defaults = MoldingDefaults()) {
        const double r0 = defaults->GetDouble(0);
        const double r1 = defaults->GetDouble(1);
        if (r0 > 0.0 && std::isfinite(r0)) radius0 = r0;
        if (r1 > 0.0 && std::isfinite(r1)) radius1 = r1;
    }
}

ParametricShape::~ParametricShape() = default;

void ParametricShape::Reserve(int capacity) {
    points.assign(static_cast<size_t>(capacity), Vector());
    normals.assign(static_cast<size_t>(capacity), Vector());
}

// Goes through SetParameter, so scaling also overwrites the stored defaults that the next new
// shape starts from. A factor of zero or less changes nothing.
void ParametricShape::Scale(double factor) {
    SetParameter(0, factor * radius0);
    SetParameter(1, factor * radius1);
}

void ParametricShape::SetParameter(int i, double value) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value > 0.0) || !std::isfinite(value)) return;
    if (i == 0)
        radius0 = value;
    else if (i == 1)
        radius1 = value;
    else
        return;
    Regenerate();
    if (BaseMoldingState* defaults = MoldingDefaults()) defaults->SetDouble(i, value);
}

// The first coordinate is the outline's length up to point k plus the straight distance from there
// to p. On an 8 by 8 square, k = 2 gives 16, and a p lying 4 beyond that corner gets 20. An index
// out of range is clamped to the nearest end.
Vector ParametricShape::GetTextureCoord(const Vector& p, int k) const {
    if (count <= 0) return Vector(0.0, 0.0, 0.0);
    if (k < 0) k = 0;
    if (k >= count) k = count - 1;
    double along = 0.0;
    for (int i = 0; i < k; ++i) {
        const double dy = points[i + 1].y - points[i].y;
        const double dz = points[i + 1].z - points[i].z;
        along += std::sqrt(dy * dy + dz * dz);
    }
    const double dy = p.y - points[k].y;
    const double dz = p.z - points[k].z;
    return Vector(std::sqrt(dy * dy + dz * dz) + along, -p.x, 0.0);
}

void ParametricShape::Save(KeyDataList& list) {
    // Kept in the member so that an override can call this first and then add its own keys to the
    // same sublist.
    shapeList = list.AddSublist("shapeList");
    if (!shapeList) return;
    shapeList->AddDouble("shapeType", shapeType);
    shapeList->AddDouble("radius0", radius0);
    shapeList->AddDouble("radius1", radius1);
}

// Sets the radii directly rather than through SetParameter, so loading a saved shape leaves the
// molding defaults untouched and regenerates once. An absent or non-positive value keeps the
// current radius.
void ParametricShape::Load(const KeyDataList& list) {
    double value = 0.0;
    if (ReadFiniteDouble(list, "radius0", value) && value > 0.0) radius0 = value;
    if (ReadFiniteDouble(list, "radius1", value) && value > 0.0) radius1 = value;
    Regenerate();
}

// Shoelace sum over the closed outline; the absolute value makes the winding direction irrelevant.
// A square tube with radii 2 and 3 sums to -48 and so has area 24. A last point that repeats the
// first adds zero.
double ParametricShape::ComputeArea() const {
    double twice = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector& a = points[i];
        const Vector& b = points[(i + 1) % count];
        twice += a.y * b.z - b.y * a.z;
    }
    return std::fabs(twice) * 0.5;
}

std::unique_ptr<ParametricShape> ParametricShape::Make(int code, const ParametricShape* previous) {
    switch (code) {
        case kRect:
            return std::make_unique<ParametricRect>(previous);
        case kOval:
            return std::make_unique<ParametricOval>(previous);
        case kTriangle:
            return std::make_unique<ParametricTriangle>(previous);
        case kTube:
            return std::make_unique<ParametricTube>(previous);
        case kSquareTube:
            return std::make_unique<ParametricSquareTube>(previous);
        case kTriangularTube:
            return std::make_unique<ParametricTriangularTube>(previous);
        case kIrregular:
            return std::make_unique<ParametricIrregularShape>(previous);
        case kRoundRect:
            return std::make_unique<ParametricRoundRect>(previous);
        default:
            // An unknown code yields null, which the caller has to handle.
            return nullptr;
    }
}

// ---- Rectangles ---------------------------------------------------------------------

ParametricRect::ParametricRect(const ParametricShape* previous) : ParametricRect(kRect, previous) {}

ParametricRect::ParametricRect(int type, const ParametricShape* previous)
    : ParametricShape(type, 4, previous) {
    count = 4;
    // These normals do not depend on the radii, so they are set once here and Regenerate leaves
    // them alone.
    normals[0] = YZ(-1, 0);
    normals[1] = YZ(0, 1);
    normals[2] = YZ(1, 0);
    normals[3] = YZ(0, -1);
    // A virtual call in a constructor cannot reach a derived class, so the square tube has to
    // regenerate again in its own constructor.
    ParametricRect::Regenerate();
    isTube = 0;
}

// The base rests on z = 0: radii 3 and 2 give y from -2 to 2 and z from 0 to 3.
void ParametricRect::Regenerate() {
    points[0] = YZ(-radius1, 0);
    points[1] = YZ(-radius1, radius0);
    points[2] = YZ(radius1, radius0);
    points[3] = YZ(radius1, 0);
}

// Along a horizontal side only y varies and along a vertical one only z, so y - z advances at true
// scale on all four sides and the side index is not needed.
Vector ParametricRect::GetTextureCoord(const Vector& p, int) const {
    return Vector(p.y - p.z, p.x, 0.0);
}

ParametricSquareTube::ParametricSquareTube(const ParametricShape* previous)
    : ParametricRect(kSquareTube, previous) {
    ParametricSquareTube::Regenerate();
}

// Centred on the origin, so the full height is twice radius0, where the plain rectangle's is
// radius0 itself.
void ParametricSquareTube::Regenerate() {
    points[0] = YZ(-radius1, -radius0);
    points[1] = YZ(-radius1, radius0);
    points[2] = YZ(radius1, radius0);
    points[3] = YZ(radius1, -radius0);
}

// ---- Ellipses -----------------------------------------------------------------------

ParametricOval::ParametricOval(const ParametricShape* previous)
    : ParametricShape(kOval, 16, previous) {
    ParametricOval::Regenerate();
    isTube = 0;
}

// Traces the upper half of an ellipse, with the angle running from 90 to 270 degrees: from
// (-radius1, 0) over (0, radius0) to (radius1, 0). Dividing by count - 1 puts the last point
// exactly on the far end; 4 points mean steps of 60 degrees.
void ParametricOval::Regenerate() {
    count = CurveCount(radius0 + radius1, 4, 8, 12, 16);
    const double step = kPi / (count - 1);
    for (int i = 0; i < count; ++i) {
        const double a = kPi / 2 + i * step;
        points[i] = YZ(-radius1 * std::sin(a), -radius0 * std::cos(a));
        normals[i] = YZ(-std::sin(a), -std::cos(a));
    }
    // The last point starts the flat base that closes the outline, so its normal faces down
    // instead of following the curve.
    normals[count - 1] = YZ(0, -1);
}

ParametricTube::ParametricTube(const ParametricShape* previous)
    : ParametricShape(kTube, 32, previous) {
    ParametricTube::Regenerate();
}

// The angle covers the full turn inclusive, so the last point coincides with the first and 8
// points make 7 sides. The count follows the radii, while the vectors keep their 32 entries; read
// only the first count of them.
void ParametricTube::Regenerate() {
    count = CurveCount(radius0 + radius1, 8, 16, 24, 32);
    for (int i = 0; i < count; ++i) {
        const double a = i * 2 * kPi / (count - 1);
        points[i] = YZ(-radius1 * std::sin(a), -radius0 * std::cos(a));
        normals[i] = YZ(-std::sin(a), -std::cos(a));
    }
}

// ---- Triangles ----------------------------------------------------------------------

ParametricTriangle::ParametricTriangle(const ParametricShape* previous)
    : ParametricTriangle(kTriangle, true, previous) {
    isTube = 0;
}

ParametricTriangle::ParametricTriangle(int type, bool right, const ParametricShape* previous)
    : ParametricShape(type, 3, previous), rightTriangle(right ? 1 : 0) {
    count = 3;
    ParametricTriangle::Regenerate();
}

// normals[i] belongs to the side from points[i] to the next point. The right-angled form stands on
// z = 0 with its right angle at (-radius1, 0); the other is centred on z = 0 and has its tip at
// (radius1, 0).
void ParametricTriangle::Regenerate() {
    if (rightTriangle) {
        points[0] = YZ(-radius1, 0);
        points[1] = YZ(radius1, 0);
        points[2] = YZ(-radius1, radius0);
        normals[0] = YZ(0, -1);
        normals[1] = UnitYZ(radius0, radius1);
        normals[2] = YZ(-1, 0);
    } else {
        points[0] = YZ(-radius1, -radius0);
        points[1] = YZ(-radius1, radius0);
        points[2] = YZ(radius1, 0);
        normals[0] = YZ(-1, 0);
        normals[1] = UnitYZ(radius0, radius1);
        normals[2] = UnitYZ(radius0, -radius1);
    }
}

Vector ParametricTriangle::GetTextureCoord(const Vector& p, int k) const {
    // An index out of range falls back to side 0, unlike the base class, which clamps to the
    // nearest end.
    if (k < 0 || k >= 3) k = 0;
    Vector d = points[(k + 1) % 3];
    d.Subtract(points[k]);
    // Cleared so that d is a pure direction along side k; the coordinate is then p projected onto
    // that side, with its sign turned.
    d.w = 0.0;
    d.Normalize();
    return Vector(-(p.x * d.x + p.y * d.y + p.z * d.z), p.x, 0.0);
}

void ParametricTriangle::Save(KeyDataList& list) {
    ParametricShape::Save(list);
    // The base Save has just set shapeList, which is null if the sublist could not be added.
    if (shapeList) shapeList->AddDouble("rightTriangle", rightTriangle ? 1 : 0);
}

void ParametricTriangle::Load(const KeyDataList& list) {
    ParametricShape::Load(list);
    double value = 0.0;
    // The flag takes effect at the next regeneration.
    if (ReadFiniteDouble(list, "rightTriangle", value)) rightTriangle = value != 0.0 ? 1 : 0;
}

ParametricTriangularTube::ParametricTriangularTube(const ParametricShape* previous)
    : ParametricTriangle(kTriangularTube, false, previous) {}

// ---- Rounded rectangle --------------------------------------------------------------

ParametricRoundRect::ParametricRoundRect(const ParametricShape* previous)
    : ParametricShape(kRoundRect, 10, previous) {
    count = 10;
    ParametricRoundRect::Regenerate();
    isTube = 0;
}

// Each upper corner is a quarter ellipse spanning the outer 20 percent of both radii, cut into
// three steps of 30 degrees. With both radii 10, points[2] is about (-9.73, 9) and points[3] about
// (-9, 9.73).
void ParametricRoundRect::Regenerate() {
    auto c = [](double degrees) { return 0.8 + 0.2 * std::cos(degrees * kPi / 180.0); };
    auto s = [](double degrees) { return 0.8 + 0.2 * std::sin(degrees * kPi / 180.0); };
    const double r0 = radius0;
    const double r1 = radius1;
    points[0] = YZ(-r1, 0);
    points[1] = YZ(-r1, 0.8 * r0);
    points[2] = YZ(-s(60) * r1, c(60) * r0);
    points[3] = YZ(-s(30) * r1, c(30) * r0);
    points[4] = YZ(-0.8 * r1, r0);
    points[5] = YZ(0.8 * r1, r0);
    points[6] = YZ(s(30) * r1, c(30) * r0);
    points[7] = YZ(s(60) * r1, c(60) * r0);
    points[8] = YZ(r1, 0.8 * r0);
    points[9] = YZ(r1, 0);
    for (int i = 0; i < 10; ++i) normals[i] = UnitYZ(points[i].y, points[i].z);
    // Points 0, 4, 8 and 9 begin the left, top, right and bottom flat sides, so their normals
    // replace the radial ones from the loop above and must be set after it.
    normals[0] = YZ(-1, 0);
    normals[4] = YZ(0, 1);
    normals[8] = YZ(1, 0);
    normals[9] = YZ(0, -1);
}

// ---- Irregular profile --------------------------------------------------------------

// One loading thread: its cancel flag and the temporary model it fetches with, which the
// shape's destructor cancels.
struct ParametricIrregularShape::Loader {
    std::thread thread;
    std::atomic<bool> cancel{false};
    // Set as the thread's last step, after it has let go of the render lock, so a finished thread
    // can be joined without giving that lock up.
    std::atomic<bool> done{false};
    // Compared with newestLoad to drop the result of a load that a later request has overtaken.
    uint64_t number = 0;
    std::mutex modelMutex;
    // Owned by the loading thread and set only while that thread may be using it. modelMutex keeps
    // the destructor from cancelling a model that is already deleted.
    BaseModel* model = nullptr;
};

ParametricIrregularShape::ParametricIrregularShape(const ParametricShape* previous)
    : ParametricShape(kIrregular, 4, previous) {
    count = 4;
    points[0] = YZ(-4, -4);
    points[1] = YZ(-4, 4);
    points[2] = YZ(4, 4);
    points[3] = YZ(4, -4);
    normals[0] = YZ(-1, 0);
    normals[1] = YZ(0, 1);
    normals[2] = YZ(1, 0);
    normals[3] = YZ(0, -1);
    isTube = 0;
    // Regenerate scales baseOutline by the recorded extents, so they must be taken from this
    // starting square first. The extents are 4 by 4 here, and a radius0 of 2 then halves y.
    ComputeBase();
    ParametricIrregularShape::Regenerate();
    if (BaseMoldingState* defaults = MoldingDefaults()) {
        // The state's text may change under another thread: take a copy first.
        const std::string last = ProfileAddress(defaults->GetString(0));
        LoadShapeAsync(last.c_str());
    }
}

// An empty name, one that begins with "http", or any name while there is no content domain comes
// back unchanged. Other names are joined to the domain, and the text is copied into the returned
// string before the local buffer goes.
std::string ParametricIrregularShape::ProfileAddress(const std::string& name) {
    BaseControl* control = theControl();
    if (name.empty() || name.rfind("http", 0) == 0 || !control || !control->GetContentDomain()[0])
        return name;
    char address[BaseControl::kPathSize] = {};
    return control->AttachPathToDomain(name.c_str(), address, sizeof address);
}

// The order matters. Cancel flags are set while the caller's render lock is still held, because a
// loading thread tests its flag under that lock before touching the shape. The lock is then
// released in full, since the threads need it to finish and joining with it held would deadlock.
// It is taken back to the same depth afterwards.
ParametricIrregularShape::~ParametricIrregularShape() {
    std::vector<std::shared_ptr<Loader>> all;
    {
        std::lock_guard<std::mutex> guard(loadersMutex);
        all.swap(loaders);
    }
    for (auto& loader : all) {
        loader->cancel = true;
        std::lock_guard<std::mutex> guard(loader->modelMutex);
        if (loader->model) loader->model->Cancel();
    }
    BaseControl* control = theControl();
    const int held = control ? control->ReleaseRenderLockFully() : 0;
    for (auto& loader : all)
        if (loader->thread.joinable()) loader->thread.join();
    if (control) control->ReacquireRenderLock(held);
}

// Waits like the destructor but cancels nothing, so the newest load's outline is in place on
// return. Loads started after the list is swapped out are not waited for.
void ParametricIrregularShape::WaitForLoads() {
    std::vector<std::shared_ptr<Loader>> all;
    {
        std::lock_guard<std::mutex> guard(loadersMutex);
        all.swap(loaders);
    }
    BaseControl* control = theControl();
    const int held = control ? control->ReleaseRenderLockFully() : 0;
    for (auto& loader : all)
        if (loader->thread.joinable()) loader->thread.join();
    if (control) control->ReacquireRenderLock(held);
}

void ParametricIrregularShape::Save(KeyDataList& list) {
    ParametricShape::Save(list);
    if (shapeList) shapeList->AddString("url", url);
}

void ParametricIrregularShape::Load(const KeyDataList& list) {
    ParametricShape::Load(list);
    // Set before the thread starts, so that the saved radii survive the arrival of the outline
    // instead of being replaced by its extents.
    keepRadii = 1;
    const char* name = list.GetString("url");
    if (name) LoadShapeAsync(name);
}

// Scales from baseOutline, not from the current points, so repeated changes do not build up. Here
// radius0 goes with y and radius1 with z, the reverse of the rectangles. An outline owned by a
// molding that is not stand-alone keeps its points.
void ParametricIrregularShape::Regenerate() {
    BaseMolding* molding = owner.load();
    if (molding && !molding->IsStandAlone()) return;
    if (count <= 0 || baseOutline.size() != static_cast<size_t>(count)) return;
    const double sy = radius0 / extent.y;
    const double sz = radius1 / extent.z;
    for (int i = 0; i < count; ++i) {
        points[i] = baseOutline[i];
        points[i].y *= sy;
        points[i].z *= sz;
    }
}

// Records the present points as the unscaled outline. The extents are the largest distances from
// the origin, not widths: y from -1 to 3 gives 3. The floor of 0.001 keeps Regenerate from
// dividing by zero on a flat outline.
void ParametricIrregularShape::ComputeBase() {
    baseOutline.assign(points.begin(), points.begin() + count);
    if (count <= 0) return;
    double maxY = 0.0;
    double maxZ = 0.0;
    for (const Vector& p : baseOutline) {
        maxY = std::max(maxY, std::fabs(p.y));
        maxZ = std::max(maxZ, std::fabs(p.z));
    }
    extent.y = std::max(0.001, maxY);
    extent.z = std::max(0.001, maxZ);
}

// The name is stored in url before the load runs, so asking again for the same one, whatever its
// case, starts nothing. A name that is too long is logged and leaves the current outline and url
// alone.
void ParametricIrregularShape::LoadShapeAsync(const char* name) {
    if (!name || !*name || strcasecmp(name, url) == 0) return;
    if (std::strlen(name) >= kUrlSize) {
        theTrace().WriteFormat("Profile file name too long: %.200s", name);
        return;
    }
    std::strncpy(url, name, kUrlSize - 1);
    url[kUrlSize - 1] = '\0';
    auto loader = std::make_shared<Loader>();
    // Held until the thread object is assigned, so that neither the destructor nor WaitForLoads
    // can pick up a loader whose thread is not yet joinable.
    std::lock_guard<std::mutex> guard(loadersMutex);
    // Threads that ended are joined here, so the list stays short.
    for (auto it = loaders.begin(); it != loaders.end();) {
        if ((*it)->done) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = loaders.erase(it);
        } else {
            ++it;
        }
    }
    // Earlier loads keep running but no longer count: if load 1 ends after load 2 was requested,
    // its number differs from newestLoad and its points are dropped.
    loader->number = ++newestLoad;
    loaders.push_back(loader);
    // Each thread has its own copy of the name.
    loader->thread = std::thread(&ParametricIrregularShape::LoadThread, this, std::string(name),
                                 loader);
}

void ParametricIrregularShape::LoadThread(std::string name, std::shared_ptr<Loader> loader) {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
    std::vector<Vector> loaded;
    {
        auto* model = new Model;
        model->SetCompressed(true);
        {
            std::lock_guard<std::mutex> guard(loader->modelMutex);
            loader->model = model;
        }
        // Tested only after the model is published. The destructor sets the flag and then looks
        // for the model, so either this test sees the flag or the destructor finds a model to
        // cancel.
        if (!loader->cancel) {
            if (name.find(".3c_") != std::string::npos)
                model->LoadDescription(name.c_str());
            else
                model->DownloadNow(name.c_str());
            // A description may have started the geometry on the model's own thread.
            model->WaitForDownload();
        }
        loaded = model->GetOutlinePoints();
        {
            // The pointer is withdrawn before the model is deleted, so the destructor can no
            // longer reach it.
            std::lock_guard<std::mutex> guard(loader->modelMutex);
            loader->model = nullptr;
        }
        RenderLockScope hold;
        delete model;
    }
    // A first look without the lock spares a cancelled load from waiting for it.
    if (!loader->cancel) {
        RenderLockScope hold;
        // The shape's destructor sets the flag before it gives the render lock up to wait
        // for this thread: checked under the lock, a live flag means a live shape.
        if (!loader->cancel && loader->number == newestLoad.load())
            TakeLoadedPoints(std::move(loaded));
    }
    loader->done = true;
}

// Runs on the loading thread with the render lock held. It turns the outline into the YZ plane,
// fixes its winding, derives normals and extents, settles the radii, and only then tells the owner
// to rebuild.
void ParametricIrregularShape::TakeLoadedPoints(std::vector<Vector> loaded) {
    points = std::move(loaded);
    count = static_cast<int32_t>(points.size());
    Vector n;
    n.PolygonNormal(points.data(), count);
    // An outline lying in the XZ or XY plane has its coordinates permuted so that the constant one
    // becomes x. For XZ, (2, 0, 5) becomes (0, 5, 2).
    if (std::fabs(n.y) > 0.9) {
        for (Vector& p : points) p.Set(p.y, p.z, p.x, 1.0);
    } else if (std::fabs(n.z) > 0.9) {
        for (Vector& p : points) p.Set(p.z, p.y, p.x, 1.0);
    }
    if (count > 0) bounds.ExtendByPoints(points.data(), count);
    normals.assign(points.size(), Vector());
    // Computed again because the permutation may have changed which way the outline faces.
    // Reversing those that face +x gives the winding the side normals below rely on: a side from
    // (-4, -4) to (-4, 4) yields (-1, 0), pointing outwards.
    n.PolygonNormal(points.data(), count);
    if (n.x > 0.0)
        for (int i = 0; i < count / 2; ++i) std::swap(points[i], points[count - 1 - i]);
    for (int i = 0; i < count; ++i) {
        const Vector& a = points[i];
        const Vector& b = points[(i + 1) % count];
        normals[i] = UnitYZ(a.z - b.z, b.y - a.y);
    }
    if (count > 0) {
        ComputeBase();
    } else {
        baseOutline.clear();
    }
    // Without saved radii the outline keeps its natural size: the radii become the extents, so
    // Regenerate scales by 1. This needs the extents ComputeBase has just set.
    if (!keepRadii) {
        radius0 = extent.y;
        radius1 = extent.z;
        if (BaseMoldingState* defaults = MoldingDefaults()) {
            defaults->SetDouble(0, radius0);
            defaults->SetDouble(1, radius1);
        }
    }
    // The request to keep the radii holds for one load only.
    keepRadii = 0;
    Regenerate();
    if (BaseMolding* molding = owner.load()) molding->RebuildLinked();
}

void ParametricIrregularShape::SetOutline(const ParametricIrregularShape& source) {
    // Assigning a vector from its own iterators is undefined, so copying from itself must stop
    // here.
    if (&source == this) return;
    count = source.count;
    points.assign(source.points.begin(), source.points.begin() + source.count);
    normals.assign(source.normals.begin(), source.normals.begin() + source.count);
    radius0 = source.radius0;
    radius1 = source.radius1;
    std::memcpy(url, source.url, sizeof url);
    // The copied points, already scaled in the source, become this shape's base. Where they match
    // the radii, as extents 3 and 2 with radii 3 and 2, Regenerate leaves them unchanged.
    ComputeBase();
    Regenerate();
}
