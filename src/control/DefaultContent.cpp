// The content every plan starts with: the sky, the sun and the default spot light, the
// default material and the default normal map; the shared models of the fence styles and
// the direction arrows; the cursor marker.

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "model/Model.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/Sky.h"

namespace {

constexpr char kDefaultMaterial[] = "textures/finished_wood/cherry_blonde_im.3c_";
const Vector kDefaultSpotPlace(430.0, 430.0, 0.0);
constexpr double kDefaultSpotTilt = 45.0;
constexpr double kDefaultSpotTurn = 89.99999999999635;
constexpr double kArrowScale = 10.0;
// Every view's bit of an object's view flags: set, the object is drawn in no view.
constexpr uint32_t kInNoView = 0xFFFFFFFFu;
constexpr double kCursorMarkerSize = 6.0;

bool IsWholeAddress(const char* address) {
    return std::strncmp(address, "http://", 7) == 0 || std::strncmp(address, "https://", 8) == 0;
}

// A model loaded now from a path on the content domain (or a whole address); null when
// the path is empty.
Model* LoadSharedModel(const BaseControl& control, const char* path) {
    if (!path || !*path) return nullptr;
    char address[BaseControl::kPathSize];
    if (IsWholeAddress(path))
        std::snprintf(address, sizeof address, "%s", path);
    else
        control.AttachPathToDomain(path, address, sizeof address);
    if (!address[0]) return nullptr;
    auto* model = new Model;
    // The outcome is not looked at, so a model that failed to load is still returned;
    // LoadArrowModels asks IsLoaded for that reason.
    model->LoadDescription(address);
    return model;
}


}  // namespace

// The new sky is loaded before the render lock is taken, so drawing does not wait for the load;
// only the exchange and the deletion of the old sky happen under the lock.
void BaseControl::ReplaceSky(const char* address) {
    if (!PRECONDITION(address && *address, "No sky to load")) return;
    char full[kPathSize];
    const char* source = IsWholeAddress(address) ? address : AttachPathToDomain(address, full, sizeof full);
    auto* made = new EnvironmentObject(EnvironmentObject::kSkyDome);
    made->LoadDescription(source);
    EnvironmentObject* old = nullptr;
    {
        RenderLockScope hold(*this);
        old = sky;
        sky = made;
        delete old;
    }
}

void BaseControl::CreateNormalMap() {
    RenderLockScope hold(*this);
    // The map is made once; later calls leave it and the shared default alone.
    if (!normalMap) {
        normalMap = new Bitmap();
        normalMap->CreateDefaultNormalMap();
        SetDefaultNormalMap(normalMap);
    }
    theTrace().Write("Normal map complete");
}

void BaseControl::LoadDefaultMaterial() {
    char address[kPathSize];
    AttachPathToDomain(kDefaultMaterial, address, sizeof address);
    auto* material = new Material;
    // A failed load is only traced: the material still replaces the old one, so defaultMaterial is
    // not left null.
    if (!material->LoadFromURLNow(address)) theTrace().WriteFormat("No material from %s", address);
    RenderLockScope hold(*this);
    delete defaultMaterial;
    defaultMaterial = material;
}

// A light that is not positional counts as the sun, whichever way it came into the scene. The
// search ends at the first one, and the loop has no return, so Unlock is always reached.
bool BaseControl::HasSun() const {
    bool found = false;
    scene.Lock();
    for (LinkedListObject* node = scene.GetHead(); node && !found; node = node->GetNext()) {
        auto* light = dynamic_cast<const LightSource*>(node);
        found = light && !light->IsPositional();
    }
    scene.Unlock();
    return found;
}

// Null has two meanings here: a sun was already there, or none could be loaded.
LightSource* BaseControl::RestoreSun() {
    if (HasSun()) return nullptr;
    LightSource* sun = LightSource::LoadFromDomain(LightContent::kSun);
    if (sun) PlaceLightInScene(sun);
    return sun;
}

void BaseControl::AddDefaultLights() {
    RestoreSun();
    LightSource* spot = LightSource::LoadFromDomain(LightContent::kDefaultSpotlight);
    if (!spot) return;
    theTrace().Write("spot loaded");
    RenderLockScope hold(*this);
    PlaceDefaultSpot(spot);
}

// Both callers hold the render lock while the light is set up and joins the scene. The tilt comes
// before the turn, and as rotations about different axes do not commute, the order matters.
void BaseControl::PlaceDefaultSpot(LightSource* spot) {
    spot->state.SetDouble(0, globalState.GetDouble(11));
    spot->SetPosition(kDefaultSpotPlace);
    spot->RotateAboutAxis(0, kDefaultSpotTilt);
    spot->RotateAboutAxis(1, kDefaultSpotTurn);
    theTrace().Write("Bpsl");
    scene.Prepend(spot);
    theTrace().Write("Apsl");
    SetActiveLight(spot);
}

// Does the loading without taking the render lock or touching the scene. The caller holds the only
// pointers, so the result must go to PlaceNewPlanContent or DiscardNewPlanContent. Either light
// may be null.
BaseControl::NewPlanContent BaseControl::MakeNewPlanContent() {
    NewPlanContent content;
    content.sun = LightSource::LoadFromDomain(LightContent::kSun);
    content.spot = LightSource::LoadFromDomain(LightContent::kDefaultSpotlight);
    char full[kPathSize];
    content.sky = new EnvironmentObject(EnvironmentObject::kSkyDome);
    content.sky->LoadDescription(AttachPathToDomain(kDefaultSky, full, sizeof full));
    return content;
}

void BaseControl::PlaceNewPlanContent(NewPlanContent& content) {
    RenderLockScope hold(*this);
    // Each pointer is emptied as its object is handed over, so the discard at the end takes only
    // what was not used, such as a sun when the scene already has one. That discard takes the
    // render lock again, so the lock must allow nesting.
    if (content.sun && !HasSun())
        PlaceLightInScene(std::exchange(content.sun, nullptr));
    if (content.spot) PlaceDefaultSpot(std::exchange(content.spot, nullptr));
    if (content.sky) {
        delete sky;
        sky = std::exchange(content.sky, nullptr);
    }
    DiscardNewPlanContent(content);
}

void BaseControl::DiscardNewPlanContent(NewPlanContent& content) {
    RenderLockScope hold(*this);
    // The render thread lets them go with a context current, as it does the scene's.
    for (BaseModel* made : std::initializer_list<BaseModel*>{content.sun, content.spot, content.sky})
        if (made) deletedObjects.Append(made);
    // Forgetting the pointers keeps a second discard from queueing the same objects again.
    content = NewPlanContent();
}

void BaseControl::FreeDefaultContent() {
    RenderLockScope hold(*this);
    // The shared default is cleared before the map is deleted, or it would point to freed memory.
    // If another map has become the default since, it is left in place.
    if (normalMap && DefaultNormalMap() == normalMap) SetDefaultNormalMap(nullptr);
    delete normalMap;
    normalMap = nullptr;
    delete defaultMaterial;
    defaultMaterial = nullptr;
    delete sky;
    sky = nullptr;
    delete doorKnobModel;
    doorKnobModel = nullptr;
}

// Each style takes two paths from fenceState, the post at 2 * style and the part between at the
// next index: style 3 uses 6 and 7. Loading runs outside the lock, and an empty path leaves its
// slot null.
void BaseControl::LoadFenceModels() {
    for (int style = 0; style < kFenceStyles; ++style) {
        BaseModel* post = LoadSharedModel(*this, fenceState.GetString(2 * style).c_str());
        BaseModel* between = LoadSharedModel(*this, fenceState.GetString(2 * style + 1).c_str());
        {
            RenderLockScope hold(*this);
            std::swap(fenceModels[0][style], post);
            std::swap(fenceModels[1][style], between);
            // Whatever an earlier load left goes.
            delete post;
            delete between;
        }
        theTrace().Write("Fence loaded");
    }
}

void BaseControl::LoadArrowModels() {
    Model* arrows[2] = {LoadSharedModel(*this, kArrowModel), LoadSharedModel(*this, kArrowModel)};
    RenderLockScope hold(*this);
    for (int i = 0; i < 2; ++i) {
        Model* arrow = arrows[i];
        // An arrow that did not load gets no scale or flags but is still stored, replacing the
        // earlier one.
        if (arrow && arrow->IsLoaded()) {
            arrow->SetScaleVector(Vector(kArrowScale, kArrowScale, kArrowScale));
            // The first arrow is hidden from the views because DrawDirectionArrow renders it
            // itself; the second has no such flag.
            arrow->SetFlags(i == 0 ? kInNoView : 0u);
            if (i == 0) arrow->SetSelected(false);
        }
        delete arrowModels[i];
        arrowModels[i] = arrow;
    }
}

// The slots are set to null, so a second call does no harm and DrawDirectionArrow simply returns.
void BaseControl::FreeSharedModels() {
    RenderLockScope hold(*this);
    for (auto& table : fenceModels) {
        for (BaseModel*& model : table) {
            delete model;
            model = nullptr;
        }
    }
    for (RenderableObject*& arrow : arrowModels) {
        delete arrow;
        arrow = nullptr;
    }
}

void BaseControl::DrawCursorMarker() {
    // A w other than 1.0 means there is no point to mark. The test comes before the pushes, so
    // returning here leaves the OpenGL stacks balanced.
    if (drawingPoint.w != 1.0 || !std::isfinite(drawingPoint.x) || !std::isfinite(drawingPoint.y) ||
        !std::isfinite(drawingPoint.z))
        return;
    // The colour may reach the material through colour tracking: both are restored.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
    // With lighting or a texture on, the marker would not show in the plain red set below. The
    // alpha of 0.5 has an effect only if blending is already on.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glPushMatrix();
    glTranslated(drawingPoint.x, drawingPoint.y, drawingPoint.z);
    DrawMarker(kCursorMarkerSize);
    glPopMatrix();
    glPopAttrib();
}
