/*
 * Carries one dragged catalogue model from its entry into a view until it is placed, attached to
 * another model or taken away. Begin puts a new model into the scene and hands it the keys to load
 * from, DragOver moves and snaps it, and Drop or Cancel settles it. They share model_: the later
 * steps first check, under the render lock, that the scene holding it was not emptied meanwhile,
 * and leave it alone once it is null. Begin also changes the render thread's priority, which Drop,
 * Cancel and the destructor each put back.
 */
#include "interaction/ModelCommand.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "model/Model.h"
#include "render/Window.h"

namespace {

constexpr uint32_t kElevationRefusedPrompt = 279;
constexpr uint32_t kPlaceModelPrompt = 280;
constexpr double kSlabSnapDistance = 8.0;
constexpr double kObjectSnapDistance = 6.0;

// Cuts the text to fit and always ends it with a terminator; null gives an empty string. A buffer
// of 4 turns "chair" into "cha".
void CopyText(char* buffer, size_t size, const char* text) {
    std::snprintf(buffer, size, "%s", text ? text : "");
}

}  // namespace

ModelCommand::ModelCommand(KeyDataList* keys, const char* domain) : BaseCommandHandler(keys) {
    CopyText(domain_, sizeof domain_, domain);
    if (keys_) {
        if (const char* name = keys_->GetString("subObjectName")) {
            // A name that does not fit is left out whole, because a shortened one could match
            // another slot. The empty name then makes each later test treat the drag as a plain
            // model.
            if (std::strlen(name) < sizeof subObjectName_)
                CopyText(subObjectName_, sizeof subObjectName_, name);
            else
                TraceWrite("Sub-object name too long: the model drops as a model");
        }
    }
}

ModelCommand::~ModelCommand() {
    // A command that ends without Cancel or Drop leaves nothing half placed.
    if (model_ && !dropped_) Cancel();
    // Needed when Begin changed the priority but made no model, since Cancel is not called then;
    // after Cancel or Drop it does nothing.
    RestorePriority();
}

void ModelCommand::RestorePriority() {
    if (!priorityChanged_) return;
    if (BaseControl* control = theControl())
        platform::SetThreadPriority(control->RenderThreadId(), savedPriority_);
    priorityChanged_ = false;
}

void ModelCommand::Begin(uint32_t, platform::ScreenPoint point, uint32_t* effect) {
    TraceWrite("MC::PDEn");
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No control for the model drop")) return;
    // Saved before the checks that can refuse the drag, so even a refused Begin leaves a priority
    // to restore.
    savedPriority_ = platform::GetThreadPriority(control->RenderThreadId());
    platform::SetThreadPriority(control->RenderThreadId(), platform::ThreadPriority::Normal);
    priorityChanged_ = true;

    Window* window = ActiveMouseWindow();
    if (!PRECONDITION(window != nullptr, "activeMouseWindow is NULL")) return;
    control->SelectAll(false);

    // Only a piece for a sub-object may enter an elevation view. The refusal leaves model_ null,
    // which makes DragOver answer "none" and Drop place nothing.
    if (window->IsElevationView() && subObjectName_[0] == '\0') {
        if (effect) *effect = platform::DROPEFFECT_NONE;
        Prompt(kElevationRefusedPrompt, window);
        TraceWrite("PDEn");
        return;
    }
    Prompt(kPlaceModelPrompt, window);
    if (!keys_) return;

    auto* model = new Model;
    // This step stays open for the whole drag. Drop ends it, or cancels it when the model is
    // attached elsewhere or proves empty.
    model->BeginTransaction(true);
    model->SetSelected(true);

    int x = 0;
    int y = 0;
    ScreenToClient(*window, point, x, y);

    {
        // The view's matrices are the render pass's: read them under its lock.
        RenderLockScope hold(control);
        Vector place;
        // The point under the cursor comes with its depth in w. With nothing drawn there, the
        // ground plane at height 0 is tried, then the origin.
        window->GetUnderCursor(x, y, place);
        // A depth of 1 (or more) is where nothing is drawn.
        if (!(place.w < 1.0)) {
            place = window->ScreenToHeightPlane(x, y, 0.0);
            if (Window::IsNoIntersection(place)) place = Vector(0.0, 0.0, 0.0);
        }
        place.w = 1.0;
        model->SetPosition(place);
        const double c = -window->camera.GetVector(1).y;
        // Rounds to the nearest quarter turn, so the model stands square to the axes: 100 gives
        // floor(145 / 90) * 90 = 90, 30 gives 0 and -50 gives -90.
        const double angle = std::floor((c + 45.0) / 90.0) * 90.0;
        if (angle != 0.0 && std::isfinite(angle)) model->RotateAboutAxis(1, angle);
        control->progressOwner = model->ProgressOwnerId();
        control->scene.Append(model);
        model_ = model;
        // Taken under the same lock as the Append, so the number belongs to the scene the model
        // really joined.
        sceneGeneration_ = control->sceneGeneration;
    }

    // The domain goes into the keys before the load reads them, since relative addresses cannot be
    // resolved without a host.
    KeyDataList& keys = *keys_;
    if (keys.FindByName("TextureURLwithoutDomain") || keys.FindByName("MaterialURLwithoutDomain") ||
        keys.FindByName("BumpMapURLwithoutDomain") || keys.FindByName("URLWithoutDomain"))
        keys.AddString("Domain", domain_);
    if (const char* relative = keys.GetString("URLwithoutDomain"))
        keys.AddString("URL", std::string("http://") + domain_ + "/" + relative);
    model_->LoadDecompressedFile(keys, false);
    // With the keys gone, a second Begin stops at the null test above and makes no second model.
    keys_.reset();

    if (MouseHandler* mode = window->GetCurrentMode())
        mode->SwitchMouseMode(MouseHandler::kSelectionMode);
    else
        window->SetMouseMode(MouseHandler::kSelectionMode);
    TraceWrite("PDEn");
}

// Compares generation numbers only and never follows model_, which may already be freed: 4 noted
// in Begin against 5 now clears the pointer.
void ModelCommand::ForgetModelOfEmptiedScene(BaseControl& control) {
    if (!model_ || control.sceneGeneration == sceneGeneration_) return;
    TraceWrite("The dragged model went with the scene; the drag places nothing");
    model_ = nullptr;
}

// Adjusts the position the model already has, so callers set that position first.
void ModelCommand::Snap(uint32_t keyState) {
    BaseControl* control = theControl();
    Window* window = ActiveMouseWindow();
    if (!control || !window || !model_) return;
    if (!control->globalState.GetBoolean(3) || (keyState & platform::MK_SHIFT) ||
        window->IsElevationView())
        return;
    model_->SnapToSlabBelow(kSlabSnapDistance);
    model_->SnapToObjects(kObjectSnapDistance);
}

void ModelCommand::DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    if (!control) return;
    RenderLockScope hold(control);
    ForgetModelOfEmptiedScene(*control);
    if (!model_) {
        if (effect) *effect = platform::DROPEFFECT_NONE;
        return;
    }
    control->globalState.SetBoolean(18, true);
    // Kept for Drop, which puts the model back at this point before it snaps, so it lands where
    // the last move showed it.
    lastDropPoint_ = GetDropPoint(point);
    hasDropPoint_ = true;
    model_->SetPosition(lastDropPoint_);
    Snap(keyState);
}

void ModelCommand::Cancel() {
    RestorePriority();
    BaseControl* control = theControl();
    if (!control) return;
    control->LockRender();
    control->globalState.SetBoolean(18, false);
    // Must come before TakeModelAway, which follows the pointer.
    ForgetModelOfEmptiedScene(*control);
    TakeModelAway(*control);
    FreeDepthImage();
    control->UnlockRender();
}

void ModelCommand::TakeModelAway(BaseControl& control) {
    Model* model = model_;
    model_ = nullptr;
    if (!model) return;
    control.scene.Remove(model);
    // Another load may have become the progress owner since Begin; its claim is left alone.
    if (control.progressOwner == model->ProgressOwnerId()) control.progressOwner = 0;
    control.RebuildDisplayData();
    // Nothing waits here for a load still on its way (the server may hold it): it is
    // asked to stop, and the model is freed once it has ended.
    model->Cancel();
    model->ReleaseModel();
}

std::chrono::steady_clock::time_point ModelCommand::LastProgress() {
    BaseControl* control = theControl();
    if (!control) return {};
    RenderLockScope hold(control);
    ForgetModelOfEmptiedScene(*control);
    return model_ ? model_->LastProgress() : std::chrono::steady_clock::time_point();
}

// A plain model may drop while it still loads, but a piece must have its parts before it can be
// attached. With the model forgotten the answer is true, so that Drop can run and tidy up.
bool ModelCommand::Ready(platform::ScreenPoint) {
    BaseControl* control = theControl();
    if (!control || subObjectName_[0] == '\0') return true;
    RenderLockScope hold(control);
    ForgetModelOfEmptiedScene(*control);
    return !model_ || model_->IsLoadOver() || !model_->IsPending();
}

void ModelCommand::Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t*) {
    RestorePriority();
    BaseControl* control = theControl();
    if (!control) return;
    control->globalState.SetBoolean(18, false);
    RenderLockScope hold(control);
    ForgetModelOfEmptiedScene(*control);
    if (!model_) {
        FreeDepthImage();
        return;
    }
    // Set before the work starts, so the destructor will not cancel a model that Drop has taken
    // charge of.
    dropped_ = true;
    if (hasDropPoint_) model_->SetPosition(lastDropPoint_);
    Snap(keyState);
    control->SelectAll(false);

    bool attached = false;
    Window* window = ActiveMouseWindow();
    if (subObjectName_[0] != '\0' && window) {
        // The piece goes into the model within the drop, as one undo step of the model:
        // its load ends first (the wait gives the render lock up meanwhile).
        model_->WaitForDownload();
        // The scene may have been emptied while the wait had released the lock, so the pointer is
        // checked again before use.
        ForgetModelOfEmptiedScene(*control);
        if (!model_) {
            FreeDepthImage();
            return;
        }
    }
    if (subObjectName_[0] != '\0' && window && model_->loaded) {
        // The dragged model stays out of its own pick.
        control->scene.Remove(model_);
        std::vector<PickableObject*> hits = PickAt(point);
        // Put back at once, because the paths below, whether they attach, keep or remove the
        // model, all start with it in the scene.
        control->scene.Append(model_);
        // The top-level hit counts too; the innermost part never does.
        std::vector<PickableObject*> objects;
        // Hits A, B, C, D leave A, B, C, searched as C, B, A: the innermost model that has the
        // slot wins over the ones around it.
        if (!hits.empty()) objects.assign(hits.begin(), hits.end() - 1);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            auto* target = dynamic_cast<BaseModel*>(*it);
            if (!target || target == model_ || !target->HasSubObject(subObjectName_)) continue;
            model_->CancelUndoStep();
            model_->AttachSubObject(subObjectName_, target, &control->scene, true);
            attached = true;
            break;
        }
    }
    if (!attached) {
        // A model whose load is over without a part (its file was not to be had, or held
        // no geometry) would stand in the scene as nothing: it goes, and the drop records
        // no step.
        const bool loadOver = model_->loaded || model_->givenUp || !model_->IsPending();
        // An empty part list counts as failure only when the load is over; while it is pending,
        // the parts may still come and the model stays.
        if (loadOver && model_->GetParts().IsEmpty()) {
            theTrace().WriteFormat("The dropped item could not be had: %.200s", model_->GetURL());
            model_->CancelUndoStep();
            TakeModelAway(*control);
            FreeDepthImage();
            return;
        }
        model_->SetSelected(true);
        model_->EndUndoStep();
    }
    // From here the scene keeps the model and this command no longer touches it.
    model_ = nullptr;
    FreeDepthImage();
}
