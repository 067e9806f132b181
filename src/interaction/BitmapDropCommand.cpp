/*
 * Carries a picture dragged in from a web page or from disk to what lies under the pointer. Begin
 * starts fetching a page's picture at once; Ready holds a drop back while that fetch runs, unless
 * it lands on a surface; Drop then picks under the render lock and hands the hits to ApplyToHits.
 * A null picture_, be it for a file or for a fetch that could not start, counts as nothing to wait
 * for.
 */
#include "interaction/BitmapDropCommand.h"

#include <cctype>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/DragDropCommand.h"
#include "interaction/DragDropHandler.h"
#include "model/Part.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/Window.h"

namespace {

constexpr uint64_t kBaseModelBit = 0x4;
constexpr uint64_t kPartBit = 0x4000;
constexpr uint64_t kLightBit = 0x400000;

// The page's scheme and host with a '/' behind them ("http://host/").
std::string SchemeAndHost(const std::string& page) {
    const size_t scheme = page.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = page.find('/', hostStart);
    return slash == std::string::npos ? page + "/" : page.substr(0, slash + 1);
}

// The page's folder with its '/' ("http://host/a/" of "http://host/a/b.htm").
std::string PageFolder(const std::string& page) {
    const size_t scheme = page.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = page.rfind('/');
    if (slash == std::string::npos || slash < hostStart) return page + "/";
    return page.substr(0, slash + 1);
}

}  // namespace

BitmapDropCommand::BitmapDropCommand(const char* pageURL, const char* image)
    : image_(image ? image : ""), pageURL_(pageURL ? pageURL : "") {
    // Without a page the base stays empty; ImageURL builds a file address instead.
    if (pageURL_.empty()) return;
    baseURL_ = !image_.empty() && image_[0] == '/' ? SchemeAndHost(pageURL_) : PageFolder(pageURL_);
}

BitmapDropCommand::~BitmapDropCommand() = default;

void BitmapDropCommand::Begin(uint32_t, platform::ScreenPoint, uint32_t*) {
    Prompt(kBeginPrompt, ActiveMouseWindow());
    if (pageURL_.empty()) return;
    const std::string url = ImageURL();
    if (url.rfind("http", 0) != 0) return;
    picture_ = std::make_unique<DragDropCommand>(platform::kNoWindow, 0, 0,
                                                 DragDropCommand::Content::kFile,
                                                 DragDropHandler::FetchLimit());
    // A fetch that cannot start is dropped, so neither Ready nor PictureCame waits for it.
    if (!picture_->Fetch(url.c_str())) picture_.reset();
}

std::unique_ptr<DragDropCommand> BitmapDropCommand::TakeFetch() {
    // The move leaves picture_ null, so the next call returns null and the drop target stops
    // asking.
    return std::move(picture_);
}

std::chrono::steady_clock::time_point BitmapDropCommand::LastProgress() {
    return picture_ ? picture_->LastProgress() : std::chrono::steady_clock::time_point();
}

bool BitmapDropCommand::Ready(platform::ScreenPoint point) {
    // An ended fetch lets the drop go on even if nothing arrived; PictureCame sorts that out
    // later.
    if (!picture_ || picture_->Ended()) return true;
    BaseControl* control = theControl();
    if (!control) return true;
    // Only a drop on a surface goes on without the picture.
    RenderLockScope hold(control);
    const std::vector<PickableObject*> hits = PickAt(point);
    const size_t n = hits.size();
    // Lights are ruled out before parts are looked for, the order in which ApplyToHits tests them.
    return n >= 2 && !hits[0]->HasType(kLightBit) && hits[n - 1]->HasType(kPartBit);
}

bool BitmapDropCommand::PictureCame() const {
    if (!picture_) return true;
    // The drop waited for its end: this wait is over at once.
    picture_->WaitForDownload();
    if (picture_->Arrived()) return true;
    theTrace().WriteFormat("Dropped picture not fetched: %.300s", picture_->GetURL());
    return false;
}

std::string BitmapDropCommand::ImageURL() const {
    if (pageURL_.empty()) {
        // A local path: "file://" and the absolute path.
        std::string path = image_;
        while (!path.empty() && path[0] == '/') path.erase(0, 1);
        return "file:///" + path;
    }
    std::string lower = image_;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("http") != std::string::npos) return lower;
    return baseURL_ + lower;
}

void BitmapDropCommand::Drop(uint32_t, platform::ScreenPoint point, uint32_t*) {
    TraceWrite("Processing drop in BitmapDropCommand");
    BaseControl* control = theControl();
    if (!control) return;
    control->SetRenderEnabled(true);
    RenderLockScope hold(control);
    ApplyToHits(PickAt(point));
}

void BitmapDropCommand::ApplyToHits(const std::vector<PickableObject*>& hits) {
    const std::string url = ImageURL();
    const size_t n = hits.size();
    if (n >= 2 && hits[0]->HasType(kLightBit)) {
        if (auto* light = dynamic_cast<LightSource*>(hits[0])) {
            if (!PictureCame()) return;
            // Kept only for the comparison after the change; it is not read through.
            const Bitmap* before = light->bitmap;
            light->BeginUndoStep();
            light->SetProjectedTexture(url.c_str());
            light->EndUndoStep();
            // A picture that cannot be had leaves the light's own.
            if (light->bitmap == before)
                theTrace().WriteFormat("Dropped picture not shown: %.300s", url.c_str());
        }
        return;
    }
    if (n >= 2 && hits[n - 1]->HasType(kPartBit)) {
        auto* part = dynamic_cast<Part*>(hits[n - 1]);
        auto* undoable = dynamic_cast<UndoableObject*>(hits[0]);
        if (!part || !part->material || !undoable) return;
        // A dropped file is read before anything changes: one that has gone, cannot be
        // read or is no picture leaves the surface as it was.
        if (pageURL_.empty() && !Material::LoadSharedTextureNow(url.c_str())) {
            theTrace().WriteFormat("Dropped picture not shown: %.300s", url.c_str());
            return;
        }
        RenderableObject* owner = part->GetOwnerObject();
        KeyDataList keys;
        keys.AddString("TextureURL", url);
        keys.AddDouble("Granularity", owner && owner->HasType(kBaseModelBit) ? 1.0 : 100.0);
        KeyDataList* color = keys.AddSublist("color");
        for (const char* channel : {"Red", "Green", "Blue", "Alpha"})
            color->AddDouble(channel, 1.0);
        // The early returns of this branch lie above this line, so a step opened here reaches its
        // EndUndoStep.
        undoable->BeginUndoStep();
        part->ApplyMaterialKeys(keys, false);
        if (owner) owner->MarkDirty();
        undoable->EndUndoStep();
        return;
    }
    // Reached with no hit, with a single hit, or when the innermost object is no part.
    if (!PictureCame()) return;
    if (Window* window = ActiveMouseWindow()) window->SetTraceImage(url.c_str());
}
