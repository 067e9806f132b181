/*
 * Fetches the models named in a catalogue item while the drag is under way and puts them on the
 * fence or column it is dropped on. Begin starts the downloads, Ready reports when they have all
 * ended, and ApplyToHits then builds models through LoadModel, which accepts an address only if
 * its fetch is still in fetches_ and has arrived. TakeFetch moves fetches out of that list, so a
 * model whose fetch was taken can no longer be loaded.
 */
#include "interaction/FenceCommand.h"

#include <algorithm>
#include <string>

#include "building/Column.h"
#include "building/Fence.h"
#include "foundation/Trace.h"
#include "interaction/DragDropHandler.h"
#include "model/BaseModel.h"
#include "model/ObjectTypes.h"
#include "model/Part.h"

FenceCommand::FenceCommand(KeyDataList* keys, const char* domain)
    : DropCommandBase(keys, domain, kBeginPrompt) {}

FenceCommand::~FenceCommand() = default;

void FenceCommand::Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    DropCommandBase::Begin(keyState, point, effect);
    // Downloads already started are kept when Begin is called again.
    if (!fetches_.empty()) return;
    for (const char* key :
         {"PostURLWithoutDomain", "BetweenPostURLWithoutDomain", "columnCapURLWithoutDomain"}) {
        const std::string address = AddressOf(key);
        if (address.empty()) continue;
        bool asked = false;
        // Two keys may name the same model; one download then serves both.
        for (const auto& fetch : fetches_) asked = asked || fetch->GetAddress() == address;
        if (asked) continue;
        auto fetch = std::make_unique<DragDropCommand>(platform::kNoWindow, 0, 0,
                                                       DragDropCommand::Content::kModel,
                                                       DragDropHandler::FetchLimit());
        // A fetch that does not start is dropped here, and LoadModel later returns null for its
        // address.
        if (fetch->Fetch(address.c_str())) fetches_.push_back(std::move(fetch));
    }
}

// All fetches are tested before the first wait, so a running download gives false at once and does
// not block the caller. With no fetches the answer is true.
bool FenceCommand::Ready(platform::ScreenPoint) {
    for (const auto& fetch : fetches_)
        if (!fetch->Ended()) return false;
    // Their threads have done their work: these waits are over at once.
    for (const auto& fetch : fetches_) fetch->WaitForDownload();
    return true;
}

// Hands over ownership of one fetch per call, from the back, and null when none is left.
std::unique_ptr<DragDropCommand> FenceCommand::TakeFetch() {
    if (fetches_.empty()) return nullptr;
    std::unique_ptr<DragDropCommand> fetch = std::move(fetches_.back());
    fetches_.pop_back();
    return fetch;
}

std::chrono::steady_clock::time_point FenceCommand::LastProgress() {
    // Stays at the clock's epoch when there are no fetches.
    std::chrono::steady_clock::time_point last;
    for (const auto& fetch : fetches_) last = std::max(last, fetch->LastProgress());
    return last;
}

BaseModel* FenceCommand::LoadModel(const std::string& address) {
    // Only what has come is read: nothing here asks the server with the lock held.
    bool came = false;
    for (const auto& fetch : fetches_)
        if (fetch->GetAddress() == address && fetch->Ended() && !fetch->IsPending())
            came = fetch->Arrived();
    if (!came) {
        theTrace().WriteFormat("Not fetched for the restyle: %.200s", address.c_str());
        return nullptr;
    }
    // Every call makes a new model that passes to the caller, so the capital and the base get
    // separate objects from the same address.
    auto* model = new BaseModel;
    model->LoadDescription(address.c_str());
    if (model->GetURL()[0] == '\0') {
        theTrace().WriteFormat("No model from %s", address.c_str());
        delete model;
        return nullptr;
    }
    return model;
}

bool FenceCommand::ApplyToHits(const std::vector<PickableObject*>& hits) {
    if (!keys_ || hits.size() < 2 || !hits[0]->HasType(TypeBit::kFence)) return false;
    auto* fence = dynamic_cast<Fence*>(hits[0]);
    if (!fence) return false;
    // A column has to carry the fence bit too, or the test above has already turned it away.
    auto* column = hits[0]->HasType(TypeBit::kColumn) ? dynamic_cast<Column*>(fence) : nullptr;

    const std::string post = AddressOf("PostURLWithoutDomain");
    const std::string between = AddressOf("BetweenPostURLWithoutDomain");
    const std::string cap = column ? AddressOf("columnCapURLWithoutDomain") : std::string();
    if (post.empty() && between.empty() && cap.empty()) {
        TraceWrite("Fence item without models.");
        return false;
    }

    fence->BeginUndoStep();
    if (!post.empty()) {
        if (column) {
            column->SetPostProfileFromURL(post.c_str());
        } else if (BaseModel* model = LoadModel(post)) {
            fence->SetPostModel(model);
        }
    }
    if (!between.empty())
        if (BaseModel* model = LoadModel(between)) fence->SetBetweenPostModel(model);
    // The cap address is read for columns alone, so column is not null in this block.
    if (!cap.empty()) {
        // A drop on the capital changes the capital only, on the base the base only.
        bool onCap = false;
        bool onBase = false;
        for (size_t i = 1; i < hits.size(); ++i) {
            const BaseModel* hit = dynamic_cast<BaseModel*>(hits[i]);
            if (auto* part = dynamic_cast<Part*>(hits[i]); part && !hit) hit = part->GetModel();
            // Skipping null keeps a hit without a model from matching a column that has no capital
            // or base model.
            if (!hit) continue;
            onCap = onCap || hit == column->GetCapModel();
            onBase = onBase || hit == column->GetBaseModel();
        }
        // The tests are crossed: a hit on the capital sets onCap and so holds back the base, and
        // the reverse. A hit on neither, such as the shaft, changes both.
        if (!onBase)
            if (BaseModel* model = LoadModel(cap)) column->SetCapModel(model);
        if (!onCap)
            if (BaseModel* model = LoadModel(cap)) column->SetBaseModel(model);
    }
    fence->MarkDirty();
    fence->EndUndoStep();
    return true;
}
