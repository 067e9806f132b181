#include "interaction/MoldingProfileCommand.h"

#include "building/BaseMolding.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "model/ObjectTypes.h"

namespace {

BaseMolding* MoldingAt(const std::vector<PickableObject*>& hits, size_t fromEnd) {
    if (hits.size() < fromEnd) return nullptr;
    PickableObject* hit = hits[hits.size() - fromEnd];
    return hit->HasType(TypeBit::kMolding) ? dynamic_cast<BaseMolding*>(hit) : nullptr;
}

}  // namespace

MoldingProfileCommand::MoldingProfileCommand(KeyDataList* keys, const char* domain)
    : DropCommandBase(keys, domain, kBeginPrompt) {}

bool MoldingProfileCommand::ApplyToHits(const std::vector<PickableObject*>& hits) {
    if (!keys_ || hits.size() < 2) return false;
    // The molding is the part's owner, or one further out.
    BaseMolding* molding = MoldingAt(hits, 2);
    if (!molding && hits.size() >= 3) molding = MoldingAt(hits, 3);
    if (!molding) return false;
    const std::string address = AddressOf("urlWithoutDomain");
    if (address.empty()) {
        TraceWrite("Molding item without a profile file.");
        return false;
    }
    // A molding standing on its own records its own step; one of a wall or column that
    // of its owner.
    auto* undoable = dynamic_cast<UndoableObject*>(hits[0]);
    if (undoable) undoable->BeginUndoStep();
    molding->SetProfileFromURL(address.c_str());
    molding->MarkDirty();
    if (undoable) undoable->EndUndoStep();
    return true;
}
