#include "interaction/LightSourceCommand.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "render/LightSource.h"
#include "render/Window.h"

LightSourceCommand::LightSourceCommand(KeyDataList* keys, const char* domain)
    : BaseCommandHandler(keys) {
    std::snprintf(domain_, sizeof domain_, "%s", domain ? domain : "");
}

LightSourceCommand::~LightSourceCommand() {
    if (light_) Cancel();
}

void LightSourceCommand::Begin(uint32_t, platform::ScreenPoint point, uint32_t*) {
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "No control for the light drop")) return;
    if (!keys_ || light_) return;
    control->SetRenderEnabled(true);
    // The view's depth is read once, before the light is in the scene: the light never
    // stands in for the spot it hangs over.
    if (Window* window = ActiveMouseWindow()) {
        RenderLockScope hold(control);
        CaptureDepthImage(*window);
    }
    auto* light = new LightSource;
    light->BeginTransaction(true);

    KeyDataList& keys = *keys_;
    if (keys.FindByName("TextureURLwithoutDomain") || keys.FindByName("BumpMapURLwithoutDomain") ||
        keys.FindByName("MaterialURLwithoutDomain") || keys.FindByName("URLwithoutDomain"))
        keys.AddString("Domain", domain_);
    const char* relative = keys.GetString("URLwithoutDomain");
    if (relative && *relative && !keys.FindByName("URL"))
        keys.AddString("URL", std::string("http://") + domain_ + "/" + relative);
    // The light's model comes on a thread of its own (the server may be slow to send
    // it): the light hangs by its height once it has come.
    if (keys.GetString("URL"))
        light->LoadDecompressedFile(keys, false);
    else
        light->ReadKeyData(keys);
    light->StartAsCatalogueLight();
    keys_.reset();
    {
        RenderLockScope hold(control);
        control->scene.Prepend(light);
        light_ = light;
        sceneGeneration_ = control->sceneGeneration;
    }
    // As after any catalogue drop, the view is back in selection: a drawing tool left
    // armed would take the next click on the lamp as a click of its own.
    if (Window* window = ActiveMouseWindow()) {
        if (MouseHandler* mode = window->GetCurrentMode())
            mode->SwitchMouseMode(MouseHandler::kSelectionMode);
        else
            window->SetMouseMode(MouseHandler::kSelectionMode);
    }
    Follow(point);
}

void LightSourceCommand::ForgetLightOfEmptiedScene(BaseControl& control) {
    if (!light_ || control.sceneGeneration == sceneGeneration_) return;
    TraceWrite("The dragged light went with the scene; the drag places nothing");
    light_ = nullptr;
}

double LightSourceCommand::HangingHeight(BaseControl& control, const LightSource& light) {
    // Under the ceiling of the storey being worked on: the floor's elevation and the
    // height of its walls, less what the light's model reaches above its own origin.
    const double ceiling = control.GetCurrentFloorElevation() + control.wallState.GetDouble(5);
    const BoundingBox& box = light.GetBoundingBox();
    const double top = std::isfinite(box.max.y) && box.max.y > 0.0 && box.max.y < ceiling
                           ? box.max.y
                           : 0.0;
    return std::isfinite(ceiling) ? ceiling - top : kHeight;
}

void LightSourceCommand::Follow(platform::ScreenPoint point) {
    BaseControl* control = theControl();
    Window* window = ActiveMouseWindow();
    if (!control || !window) return;
    int x = 0;
    int y = 0;
    ScreenToClient(*window, point, x, y);
    // The view's matrices are the render pass's: read them under its lock.
    RenderLockScope hold(control);
    ForgetLightOfEmptiedScene(*control);
    if (!light_) return;
    Vector spot;
    if (window->GetViewMode() == Window::kBlueprintView ||
        !ReadDepthAt(x, y, spot.x, spot.y, spot.z))
        spot = window->ScreenToHeightPlane(x, y, control->GetCurrentFloorElevation());
    if (Window::IsNoIntersection(spot)) return;
    Vector at(spot.x, HangingHeight(*control, *light_), spot.z);
    at.w = 1.0;
    light_->SetPosition(at);
}

void LightSourceCommand::DragOver(uint32_t, platform::ScreenPoint point, uint32_t* effect) {
    BaseControl* control = theControl();
    if (control) {
        RenderLockScope hold(control);
        ForgetLightOfEmptiedScene(*control);
    }
    if (!light_ || !control) {
        if (effect) *effect = platform::DROPEFFECT_NONE;
        return;
    }
    control->globalState.SetBoolean(18, true);
    Follow(point);
}

bool LightSourceCommand::Ready(platform::ScreenPoint) {
    BaseControl* control = theControl();
    if (!control) return true;
    RenderLockScope hold(control);
    ForgetLightOfEmptiedScene(*control);
    return !light_ || light_->IsLoadOver() || !light_->IsPending();
}

std::chrono::steady_clock::time_point LightSourceCommand::LastProgress() {
    BaseControl* control = theControl();
    if (!control) return {};
    RenderLockScope hold(control);
    ForgetLightOfEmptiedScene(*control);
    return light_ ? light_->LastProgress() : std::chrono::steady_clock::time_point();
}

void LightSourceCommand::Drop(uint32_t, platform::ScreenPoint point, uint32_t*) {
    BaseControl* control = theControl();
    if (!control) return;
    control->globalState.SetBoolean(18, false);
    // Its model has come by now: it hangs by the model's height where it is let go.
    Follow(point);
    RenderLockScope hold(control);
    ForgetLightOfEmptiedScene(*control);
    FreeDepthImage();
    LightSource* light = light_;
    light_ = nullptr;
    if (!light) return;
    // The render thread makes the shadow map with its own context.
    light->FlagForRebuild();
    light->EndUndoStep();
}

void LightSourceCommand::Cancel() {
    keys_.reset();
    BaseControl* control = theControl();
    if (!control) {
        LightSource* light = light_;
        light_ = nullptr;
        delete light;
        return;
    }
    control->globalState.SetBoolean(18, false);
    RenderLockScope hold(control);
    FreeDepthImage();
    ForgetLightOfEmptiedScene(*control);
    LightSource* light = light_;
    light_ = nullptr;
    if (!light) return;
    light->CancelUndoStep();
    control->scene.Remove(light);
    control->RebuildDisplayData();
    // Nothing waits here for a load still on its way (the server may hold it): it is
    // asked to stop, and the light is freed once it has ended.
    light->Cancel();
    light->ReleaseModel();
}
