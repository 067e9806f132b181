#include "interaction/FenceCommand.h"

#include <string>

#include "building/Column.h"
#include "building/Fence.h"
#include "foundation/Trace.h"
#include "model/BaseModel.h"
#include "model/ObjectTypes.h"
#include "model/Part.h"

FenceCommand::FenceCommand(KeyDataList* keys, const char* domain)
    : DropCommandBase(keys, domain, kBeginPrompt) {}

BaseModel* FenceCommand::LoadModel(const std::string& address) {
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
    if (!cap.empty()) {
        // A drop on the capital changes the capital only, on the base the base only.
        bool onCap = false;
        bool onBase = false;
        for (size_t i = 1; i < hits.size(); ++i) {
            const BaseModel* hit = dynamic_cast<BaseModel*>(hits[i]);
            if (auto* part = dynamic_cast<Part*>(hits[i]); part && !hit) hit = part->GetModel();
            if (!hit) continue;
            onCap = onCap || hit == column->GetCapModel();
            onBase = onBase || hit == column->GetBaseModel();
        }
        if (!onBase)
            if (BaseModel* model = LoadModel(cap)) column->SetCapModel(model);
        if (!onCap)
            if (BaseModel* model = LoadModel(cap)) column->SetBaseModel(model);
    }
    fence->MarkDirty();
    fence->EndUndoStep();
    return true;
}
