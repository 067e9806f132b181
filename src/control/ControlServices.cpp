// Smaller services of the control: floors, the map window's place, the browser's
// drag-and-drop setting, text and registry utilities.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/BaseControl.h"
#include "control/MapWindow.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "model/RenderableObject.h"
#include "model/SceneView.h"
#include "platform/RegistryStore.h"
#include "platform/Screen.h"
#include "render/Window.h"

namespace {

constexpr char kInternetZoneKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3";
constexpr char kDragDropAction[] = "1802";
constexpr char kMapImagePath[] = "plansys/cameraMapWin.jpg";
constexpr int kMapGap = 5;

}  // namespace

// ---- Floors ----

void BaseControl::SetCurrentFloor(double level) {
    // The old level is read before it is replaced, because the undo step records only the
    // difference: going from 1 to 251 records 250.
    const double current = floorState.GetDouble(4);
    if (!floorState.SetDouble(4, level)) {
        TraceWrite("Floor level refused");
        return;
    }
    // One undo step, but no change to the plan: the level is where the person works, as
    // the view is where they look.
    const bool changed = globalState.GetBoolean(0);
    BeginUndoGroup();
    (new SpecialTransaction(SpecialTransaction::kChangeFloorLevelDelta))->Record(level - current);
    EndUndoGroup();
    // Flag 0 goes back to its earlier value only after the undo group has ended, so nothing done
    // while recording can leave it altered.
    globalState.SetBoolean(0, changed);
    if (!globalState.GetBoolean(6)) {
        LockRender();
        RebuildDisplayData();
        UnlockRender();
    }
}

// Gives the level of the next storey above or below an elevation, 1.0 above that storey's floor,
// or the top of a nearer kFloor object. With base 0 and storeys of 250, elevation 300 gives 501
// going up and 251 going down. The result is at least 1.0.
double BaseControl::ElevationToFloor(double elevation, bool up) {
    const double base = floorState.GetDouble(9);
    const double storey = wallState.GetDouble(5);
    if (!PRECONDITION(storey > 0.0, "No storey height")) return std::max(elevation, 1.0);
    const double f = (elevation - base) / storey;
    double floor;
    // An elevation exactly on a floor must still move a whole storey, where ceil and floor would
    // both stay put: 250 gives f = 1, then 2 going up or 0 going down.
    if (f == std::floor(f))
        floor = up ? f + 1.0 : f - 1.0;
    else
        floor = up ? std::ceil(f) : std::floor(f);
    double candidate = floor * storey + base + 1.0;

    // A slab standing between stops the step there.
    const double from = elevation + 1.0;
    LinkedListIterator it(scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* slab = dynamic_cast<RenderableObject*>(node);
        if (!slab || !slab->HasType(TypeBit::kFloor)) continue;
        const double top = slab->GetBoundingBox().max.y;
        // Each nearer top narrows the range, so the order of the list does not matter: going up
        // from 300, tops of 450 and 400 bring the candidate from 501 to 450, then 400.
        if (up ? (top > from && top < candidate) : (top < from && top > candidate)) candidate = top;
    }
    it.UnlockList();
    return std::max(candidate, 1.0);
}

double BaseControl::GetCurrentFloorElevation() const {
    // A floor's level stands 1.0 above the elevation of its floor.
    const double elevation = floorState.GetDouble(4) - 1.0;
    if (!mainWindow) return elevation;
    const double eye = -mainWindow->camera.GetVector(0).y;
    // A NaN eye would fail the comparison and go on to ElevationToFloor, so it is tested first.
    // With base 0, storeys of 250, no slab between, an eye at 400 and a level of 501, elevation
    // 500 is too high; the step down gives 251, and 250 is returned.
    if (!std::isfinite(eye) || elevation < eye) return elevation;
    // A working level at or above the eye would put new things out of sight: the level
    // of the floor below the eye serves instead.
    return const_cast<BaseControl*>(this)->ElevationToFloor(eye, false) - 1.0;
}

// ---- Map window ----

Window* BaseControl::FindMapWindow() const {
    // The stored pointer counts only while the window list still holds it; a window that left the
    // list some other way reads as no map.
    return mapWindow && windowList && windowList->Contains(mapWindow) ? mapWindow : nullptr;
}

void BaseControl::ToggleMapWindow() {
    if (Window* window = FindMapWindow()) {
        LockRender();
        DestroyMapWindow(window);
        mapWindow = nullptr;
        UnlockRender();
        return;
    }
    OpenMapWindow();
}

// Keeps its result in mapRect and the main window's rectangle in mapAnchor, so each later call
// moves the map by as much as the main window has moved since the last one.
platform::Rect BaseControl::PlaceMapWindow() {
    const platform::Rect main = GetMainWindowScreenRect();
    platform::Rect map;
    if (!mapPlaced) {
        const int width = main.right - main.left;
        const int height = main.bottom - main.top;
        // Counted from the main window's own corner at first, then moved to screen coordinates
        // below. A main window of 1200 by 800 gives left 1205, right 1505 and top 600, as long as
        // kSmallestSide is no more than 200.
        map.left = width + kMapGap;
        map.bottom = height;
        map.right = map.left + std::max(width / 4, MapWindow::kSmallestSide);
        map.top = std::min(height * 3 / 4, map.bottom - MapWindow::kSmallestSide);
        map.left += main.left;
        map.right += main.left;
        map.top += main.top;
        map.bottom += main.top;
        mapPlaced = 1;
    } else {
        // The map follows the main window.
        const int dx = main.left - mapAnchor.left;
        const int dy = main.top - mapAnchor.top;
        map = {mapRect[0] + dx, mapRect[1] + dy, mapRect[2] + dx, mapRect[3] + dy};
    }
    mapAnchor = main;

    const platform::Size screen = GetScreenSize();
    auto shift = [&map](int dx, int dy) {
        map.left += dx;
        map.right += dx;
        map.top += dy;
        map.bottom += dy;
    };
    // Each shift moves both edges, so the size stays. The right edge comes after the left and wins
    // if the map is wider than the screen. On a screen 1600 wide, a right edge at 1650 moves the
    // map 50 to the left.
    if (map.left < 0) shift(-map.left, 0);
    if (map.right > screen.width) shift(screen.width - map.right, 0);
    if (map.top < 0) shift(0, -map.top);
    mapRect[0] = map.left;
    mapRect[1] = map.top;
    mapRect[2] = map.right;
    mapRect[3] = map.bottom;
    return map;
}

// Expects no map to be open, as ToggleMapWindow has checked: mapWindow is overwritten without a
// look at its old value.
void BaseControl::OpenMapWindow() {
    const platform::Rect rect = PlaceMapWindow();
    char imageUrl[kPathSize];
    AttachPathToDomain(kMapImagePath, imageUrl, sizeof imageUrl);
    // Under the render lock only: making the window starts the download of its picture,
    // and the window joins the window list under that list's lock once it is made.
    LockRender();
    mapWindow = CreateMapWindow(rect, imageUrl);
    UnlockRender();
}

// Keeps the right and bottom edges and sets the recorded size to x - x0 by y - y0: with right
// 1500, x0 10 and x 310, left becomes 1200. Only mapRect changes here.
void BaseControl::SetMapOffset(int x0, int y0, int x, int y) {
    mapRect[0] = mapRect[2] - x + x0;
    mapRect[1] = mapRect[3] - y + y0;
}

platform::Rect BaseControl::GetMainWindowScreenRect() const {
    if (!mainWindow) return {};
    int left = 0;
    int top = 0;
    mainWindow->ClientToScreen(left, top);
    return {left, top, left + static_cast<int>(mainWindow->width),
            top + static_cast<int>(mainWindow->height)};
}

platform::Size BaseControl::GetScreenSize() const {
    return platform::GetScreenSize();
}

Window* BaseControl::CreateMapWindow(const platform::Rect&, const char*) {
    TraceWrite("No map window can be made without a display");
    return nullptr;
}

void BaseControl::DestroyMapWindow(Window* window) {
    if (windowList && window) windowList->DeleteNode(window);
}

// ---- Drag and drop from web pages ----

bool BaseControl::IsDragDropAllowed() {
    const auto store = platform::RegistryStore::ForCurrentUser();
    if (!store || !store->IsOpen()) return false;
    const auto value =
        store->GetNumber32(platform::RegistryRoot::CurrentUser, kInternetZoneKey, kDragDropAction);
    // A missing value counts as not allowed, as does a number other than 0.
    return value && *value == 0;
}

// The key belongs to the current user's Windows Internet settings, so the change reaches beyond
// this program.
bool BaseControl::AllowDragDrop() {
    const auto store = platform::RegistryStore::ForCurrentUser();
    return store && store->IsOpen() &&
           store->SetNumber32(platform::RegistryRoot::CurrentUser, kInternetZoneKey,
                              kDragDropAction, 0);
}

// ---- Text utilities ----

char BaseControl::ToLowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void BaseControl::LowerCaseInPlace(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = ToLowerChar(*text);
}

// Changes a, which must be writable and is left in lower case. b is read as it stands, so a match
// needs b in lower case. Null sorts before text, and two nulls are equal.
int BaseControl::CompareNoCase(char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    LowerCaseInPlace(a);
    return std::strcmp(a, b);
}

char* BaseControl::FileTitle(const char* path, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    // Cleared before path is read, so a null path gives an empty title, and path must not point
    // into buffer.
    buffer[0] = 0;
    if (!path) return buffer;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    std::string title(name);
    // The extension goes first, because a bracketed part counts only at the end of what is left:
    // house.final[2].pln becomes house.final[2], then house.final.
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.erase(dot);
    const size_t bracket = title.rfind('[');
    if (!title.empty() && title.back() == ']' && bracket != std::string::npos) title.erase(bracket);
    std::snprintf(buffer, size, "%s", title.c_str());
    return buffer;
}

// ---- Registry values under the product key ----

bool BaseControl::RegistryWriteDouble(const char* folder, const char* name, double value) {
    return RegistrySetDouble(folder ? folder : "", name, value);
}

bool BaseControl::RegistryReadDouble(const char* folder, const char* name, double* value) {
    return RegistryGetDouble(folder ? folder : "", name, value);
}

bool BaseControl::RegistryWriteString(const char* folder, const char* name, const char* text) {
    return RegistrySetString(folder ? folder : "", name, text);
}

bool BaseControl::RegistryReadString(const char* folder, const char* name, char* buffer,
                                     size_t size) {
    return RegistryGetString(folder ? folder : "", name, buffer, size);
}

bool BaseControl::RegistryRemoveKey(const char* folder) {
    return RegistryDeleteKey(folder ? folder : "");
}

// The numbers lie under the name with 0, 1 and 2 added, so Eye reads Eye0, Eye1 and Eye2. out
// changes only once all three are read; w is not stored and comes back as 1.0.
bool BaseControl::RegistryReadVector(const char* folder, const char* name, Vector& out) {
    if (!PRECONDITION(name != nullptr, "RegistryReadVector without a name")) return false;
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        const std::string key = std::string(name) + static_cast<char>('0' + i);
        if (!RegistryReadDouble(folder, key.c_str(), &xyz[i])) return false;
    }
    out.Set(xyz[0], xyz[1], xyz[2], 1.0);
    return true;
}

bool BaseControl::RegistryWriteVector(const char* folder, const char* name, const Vector& v) {
    if (!PRECONDITION(name != nullptr, "RegistryWriteVector without a name")) return false;
    const double xyz[3] = {v.x, v.y, v.z};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        const std::string key = std::string(name) + static_cast<char>('0' + i);
        // The write stands before the && so that one failure does not stop the remaining writes;
        // false can therefore mean a partly written vector.
        ok = RegistryWriteDouble(folder, key.c_str(), xyz[i]) && ok;
    }
    return ok;
}

// ---- Loading and drawing helpers ----

void BaseControl::DrawDirectionArrow() {
    RenderableObject* arrow = arrowModels[0];
    if (!arrowDisplay || !arrow) return;
    arrow->SetSelected(false);
    SceneView* view = GetCurrentView();
    if (!view) {
        arrow->Render();
        return;
    }
    RenderState& state = view->GetRenderState();
    // The mode must be read before the change and put back after Render, or the view would stay in
    // overhead mode.
    const int32_t mode = state.GetInteger(0);
    state.SetInteger(0, Window::kOverheadView);
    arrow->Render();
    state.SetInteger(0, mode);
}
