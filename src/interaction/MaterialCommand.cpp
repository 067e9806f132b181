/*
 * Puts a dragged material on what lies under the pointer at the drop. Begin starts fetching the
 * picture a light would need, Ready holds the drop back while a light is under the pointer and
 * that fetch still runs, and Drop picks the hits and hands them to ApplyToHits. There the hit list
 * and the modifier keys choose the target: a light, whole slabs, whole stairs, or one part. Locked
 * slabs, stairs and other objects are changed only after the user agrees, and changes are wrapped
 * in undo steps.
 */
#include "interaction/MaterialCommand.h"

#include <cstdio>
#include <string>

#include "building/BaseMolding.h"
#include "building/Stairs.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/DragDropCommand.h"
#include "interaction/DragDropHandler.h"
#include "interaction/MouseHandler.h"
#include "model/Model.h"
#include "model/ObjectTypes.h"
#include "model/Part.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/TextureList.h"
#include "slabs/BaseSlab.h"

namespace {

constexpr uint64_t kSlabBit = 0x1;
constexpr uint64_t kBaseModelBit = 0x4;
constexpr uint64_t kModelBit = 0x8;
constexpr uint64_t kPartBit = 0x4000;
constexpr uint64_t kLightBit = 0x400000;
constexpr uint64_t kStairsBit = 0x20000000;
// This bit lies above bit 31, so type masks must stay 64 bits wide; a 32-bit mask would lose it.
constexpr uint64_t kMoldingBit = 0x2000000000ull;

constexpr uint32_t kVendorLimitsMessage = 259;
constexpr uint32_t kLockedQuestion = 262;
constexpr uint32_t kLockedManyQuestion = 263;
constexpr uint32_t kDrawMaterialHint = 311;
constexpr int kDrawMaterialHintFlag = 37;

// Folds a missing key and an empty value into null, so callers can fall back from one key to the
// next with a single test.
const char* NonEmpty(const KeyDataList& keys, const char* key) {
    const char* value = keys.GetString(key);
    return value && *value ? value : nullptr;
}

// The material on the three surfaces of a slab.
void TransformSurfaces(BaseSlab& slab, KeyDataList& keys) {
    for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface, BaseSlab::kEdgeSurface})
        if (Part* surface = slab.GetSurface(id)) surface->ApplyMaterialKeys(keys, false);
    slab.MarkDirty();
}

}  // namespace

// The hit list runs from the top object at index 0 to the part at the end, so a slab is sought
// just before the part. With `deeper`, one more level is tried: in a list of three, index 1 first
// and then index 0. Null entries are passed over.
BaseSlab* SlabOfHits(const std::vector<PickableObject*>& hits, bool deeper) {
    const size_t n = hits.size();
    if (n >= 2 && hits[n - 2] && hits[n - 2]->HasType(kSlabBit))
        if (auto* slab = dynamic_cast<BaseSlab*>(hits[n - 2])) return slab;
    if (deeper && n >= 3 && hits[n - 3] && hits[n - 3]->HasType(kSlabBit))
        return dynamic_cast<BaseSlab*>(hits[n - 3]);
    return nullptr;
}

// Unlocked objects, and those that are not renderable, pass without a question. A locked one needs
// an explicit Yes, and with no control to ask through it stays unchanged.
bool MayChange(PickableObject* object) {
    auto* renderable = dynamic_cast<RenderableObject*>(object);
    if (!renderable || !renderable->IsLocked()) return true;
    BaseControl* control = theControl();
    return control && BaseCommandHandler::AskLockedObject(*control, kLockedQuestion) ==
                          platform::MessageAnswer::Yes;
}

// Returns false only when the user cancels the question about several locked objects. Declining
// the question for a single locked slab still returns true, with nothing changed.
bool ApplyToSlabs(BaseSlab& slab, bool everySlabOfKind,
                  const std::function<void(BaseSlab&)>& apply) {
    BaseControl* control = theControl();
    if (!everySlabOfKind || !control) {
        if (!MayChange(&slab)) return true;
        slab.BeginUndoStep();
        apply(slab);
        slab.EndUndoStep();
        return true;
    }
    const uint64_t mask = slab.GetTypeMask();
    bool anyLocked = false;
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        auto* object = dynamic_cast<RenderableObject*>(node);
        if (object && (object->GetTypeMask() & mask) != 0 && object->IsLocked()) {
            anyLocked = true;
            break;
        }
    }
    // The answer is settled before the first undo step opens, so Cancel changes nothing at all. No
    // skips the locked slabs and still changes the others, while Yes changes both. When nothing is
    // locked, the initial No has no effect.
    platform::MessageAnswer answer = platform::MessageAnswer::No;
    if (anyLocked) {
        answer = BaseCommandHandler::AskLockedObject(*control, kLockedManyQuestion);
        if (answer == platform::MessageAnswer::Cancel) return false;
    }
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<BaseSlab*>(node);
        if (!other || other->GetTypeMask() != mask) continue;
        if (other->IsLocked() && answer != platform::MessageAnswer::Yes) continue;
        other->BeginUndoStep();
        apply(*other);
        other->EndUndoStep();
    }
    return true;
}

MaterialCommand::MaterialCommand(KeyDataList* keys, const char* domain) : BaseCommandHandler(keys) {
    std::snprintf(domain_, sizeof domain_, "%s", domain ? domain : "");
}

MaterialCommand::~MaterialCommand() = default;

void MaterialCommand::Begin(uint32_t, platform::ScreenPoint, uint32_t*) {
    Prompt(kBeginPrompt, ActiveMouseWindow());
    // A spot light reads its picture where it is dropped, with the render lock held: the
    // picture comes into the download cache first, on a thread of its own.
    const std::string picture = LightPictureURL();
    // Searching from position 0 makes this a prefix test, so an empty address or a plain path
    // starts no fetch.
    if (picture.rfind("http", 0) != 0) return;
    picture_ = std::make_unique<DragDropCommand>(platform::kNoWindow, 0, 0,
                                                 DragDropCommand::Content::kFile,
                                                 DragDropHandler::FetchLimit());
    // A fetch that cannot start is dropped at once; otherwise Ready and ApplyToHits would treat it
    // as a picture under way.
    if (!picture_->Fetch(picture.c_str())) picture_.reset();
}

// Ownership of the fetch passes to the caller. From then on Ready no longer waits, and
// LastProgress returns the default time point.
std::unique_ptr<DragDropCommand> MaterialCommand::TakeFetch() {
    return std::move(picture_);
}

std::chrono::steady_clock::time_point MaterialCommand::LastProgress() {
    return picture_ ? picture_->LastProgress() : std::chrono::steady_clock::time_point();
}

// The cheap tests come first, so the render lock and the pick are spent only while a fetch is
// running. Fewer than two hits need no wait, since ApplyToHits ignores such a list.
bool MaterialCommand::Ready(platform::ScreenPoint point) {
    if (!picture_ || picture_->Ended()) return true;
    BaseControl* control = theControl();
    if (!control) return true;
    // Only a light under the pointer waits for the picture.
    RenderLockScope hold(control);
    const std::vector<PickableObject*> hits = PickAt(point);
    return hits.size() < 2 || !hits[0]->HasType(kLightBit);
}

std::string MaterialCommand::LightPictureURL() const {
    if (!keys_) return {};
    const KeyDataList& keys = *keys_;
    // Within both the relative and the full form, a texture name is preferred to a material name.
    // An empty result means that the keys name no picture.
    const char* relative = NonEmpty(keys, "TextureURLwithoutDomain");
    if (!relative) relative = NonEmpty(keys, "MaterialURLwithoutDomain");
    const char* full = NonEmpty(keys, "TextureURL");
    if (!full) full = NonEmpty(keys, "MaterialURL");
    if (relative) return std::string("http://") + domain_ + "/" + relative + (full ? full : "");
    return full ? full : "";
}

void MaterialCommand::Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t*) {
    BaseControl* control = theControl();
    if (!control) return;
    control->SetRenderEnabled(true);
    // One hold of the lock covers both the pick and the change, so the hit pointers are used under
    // the same lock that found them.
    RenderLockScope hold(control);
    ApplyToHits(PickAt(point), keyState);
}

// A relative material name is stored under the texture key when no texture name exists, so later
// readers need only one key. The caller must have checked that keys_ is set.
void MaterialCommand::AddDomainKeys() {
    KeyDataList& keys = *keys_;
    const char* texture = NonEmpty(keys, "TextureURLwithoutDomain");
    if (!texture) texture = NonEmpty(keys, "MaterialURLwithoutDomain");
    const char* bump = keys.GetString("BumpMapURLwithoutDomain");
    // The values are copied before the list is written, because the pointers came from that same
    // list.
    const std::string t = texture ? texture : "";
    const std::string b = bump ? bump : "";
    if (texture) keys.AddString("TextureURLwithoutDomain", t);
    if (bump) keys.AddString("BumpMapURLwithoutDomain", b);
    if (texture || bump) keys.AddString("Domain", domain_);
}

void MaterialCommand::ApplyToHits(const std::vector<PickableObject*>& hits, uint32_t keyState) {
    BaseControl* control = theControl();
    const size_t n = hits.size();
    // At least two hits are required, which also keeps the n - 2 index below in range.
    if (!control || !keys_ || n < 2) return;
    KeyDataList& keys = *keys_;

    // Lights are handled before the keys are rewritten, since they need only the picture's
    // address.
    if (hits[0]->HasType(kLightBit)) {
        auto* light = dynamic_cast<LightSource*>(hits[0]);
        if (!light) return;
        const std::string url = LightPictureURL();
        if (url.empty()) return;
        if (picture_) {
            // Fetched since the drag began (the wait is over: the drop waited for it).
            picture_->WaitForDownload();
            // A failed download returns before the undo step opens, so the light keeps its present
            // picture and no empty step is recorded.
            if (!picture_->Arrived()) {
                theTrace().WriteFormat("The light's picture did not come: %.200s", url.c_str());
                return;
            }
        }
        light->BeginUndoStep();
        light->SetProjectedTexture(url.c_str());
        light->EndUndoStep();
        return;
    }

    auto* part = dynamic_cast<Part*>(hits[n - 1]);
    if (!part || !hits[n - 1]->HasType(kPartBit)) return;

    if (paint_) {
        // The information is moved rather than copied: it leaves the top level of the keys and is
        // wrapped again inside the paint sublist before a surface reads them.
        if (KeyDataList* information = keys.TakeSublist("ObjectInformation")) {
            KeyDataList* paint = keys.AddSublist("paint");
            paint->Add(new KeyDataSublist("ObjectInformation", information));
        }
    }
    AddDomainKeys();

    const bool alt = (keyState & platform::MK_ALT) != 0;
    const bool ctrl = (keyState & platform::MK_CONTROL) != 0;
    // Without Alt, a slab only brings up the hint and the drop goes on to the single part below.
    // Control matters only together with Alt, where it widens the change to every slab of the same
    // type mask.
    if (BaseSlab* slab = SlabOfHits(hits, true)) {
        control->ShowOnceMessage(kDrawMaterialHint, "Drag Material", kDrawMaterialHintFlag);
        if (alt) {
            ApplyToSlabs(*slab, ctrl, [&](BaseSlab& target) { TransformSurfaces(target, keys); });
            MouseHandler::ClearModifierFlags();
            return;
        }
    }
    if (alt && hits[n - 2]->HasType(kStairsBit)) {
        auto* stairs = dynamic_cast<Stairs*>(hits[n - 2]);
        if (!stairs || !MayChange(stairs)) return;
        stairs->BeginUndoStep();
        // Every part of the stairs: stringers, treads, their edges and the risers.
        for (Part* whole : {&stairs->GetStringerPart(), static_cast<Part*>(stairs->StairPartAt(1)),
                            static_cast<Part*>(stairs->StairPartAt(2)),
                            static_cast<Part*>(stairs->StairPartAt(3))})
            if (whole) whole->ApplyMaterialKeys(keys, false);
        stairs->MarkDirty();
        stairs->EndUndoStep();
        return;
    }

    // The lock question and the undo step belong to the top object, though the material goes on
    // the part at the other end of the list.
    PickableObject* top = hits[0];
    if (top->HasType(kModelBit)) {
        auto* model = dynamic_cast<Model*>(top);
        // The model can refuse the material's lock codes, and this is checked before the lock
        // question and before an undo step begins.
        if (model && !model->AcceptsLockCodes(keys)) {
            control->ShowResourceMessageModal(kVendorLimitsMessage);
            return;
        }
    }
    auto* undoable = dynamic_cast<UndoableObject*>(top);
    if (!undoable || !MayChange(top)) return;

    // Comparing counts shows whether applying the keys added a texture: 14 before and 15 after
    // hands progress to the part's texture, while 14 and 14 leaves the progress owner alone.
    const uint32_t texturesBefore =
        control->GetTextureList() ? control->GetTextureList()->GetCount() : 0;
    RenderableObject* owner = part->GetOwnerObject();
    auto* molding = owner && owner->HasType(kMoldingBit) ? dynamic_cast<BaseMolding*>(owner) : nullptr;
    undoable->BeginUndoStep();
    // A molding's material runs along its linked chain.
    if (molding)
        molding->ApplyMaterialLinked(keys);
    else
        part->ApplyMaterialKeys(keys, owner && owner->HasType(kBaseModelBit));
    // The part's direct owner is marked, which can be a different object from the top one holding
    // the undo step.
    if (owner) owner->MarkDirty();
    undoable->EndUndoStep();

    const uint32_t texturesAfter =
        control->GetTextureList() ? control->GetTextureList()->GetCount() : 0;
    if (texturesAfter > texturesBefore && part->material && part->material->GetTexture())
        control->progressOwner = part->material->GetTexture()->ProgressOwnerId();
}
