/*
 * Decides which drop command a catalogue description calls for, and fetches a drag's data on a
 * background thread. Fetch resets the state and starts the thread; OnProgress enforces the time
 * limit, OnDownloadComplete judges what came, and DownloadThreadBody posts the closing message. A
 * model needs two downloads in a row, the second started from the completion of the first. The
 * description is a plain member filled by that thread, so it may be taken only after the thread
 * has been waited for.
 */
#include "interaction/DragDropCommand.h"

#include <strings.h>

#include <cstdio>

#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/BaseCommandHandler.h"
#include "interaction/FenceCommand.h"
#include "interaction/LightSourceCommand.h"
#include "interaction/MaterialCommand.h"
#include "interaction/ModelCommand.h"
#include "interaction/MoldingProfileCommand.h"
#include "interaction/SlabChildModelCommand.h"

namespace {

// An empty sublist counts as absent. A true result also means GetSublist gives non-null for that
// name, which ChooseCatalogueKind relies on when it dereferences "Model".
bool HasItems(const KeyDataList& description, const char* name) {
    const KeyDataList* list = description.GetSublist(name);
    return list && !list->IsEmpty();
}

// Case is ignored, so "YES" counts; a missing key or a value such as "1" does not.
bool SaysYes(const KeyDataList& keys, const char* key) {
    const char* value = keys.GetString(key);
    return value && strcasecmp(value, "yes") == 0;
}

}  // namespace

uint64_t SlabModelKindMask(CatalogueKind kind) {
    switch (kind) {
        case CatalogueKind::kInSlabModel:
            return SlabChildModelCommand::kInSlabKind;
        case CatalogueKind::kOnSlabModel:
            return SlabChildModelCommand::kOnSlabKind;
        case CatalogueKind::kAsymmetricModel:
            return SlabChildModelCommand::kAsymmetricKind;
        case CatalogueKind::kSkylightModel:
            return SlabChildModelCommand::kSkylightKind;
        default:
            return 0;
    }
}

// Each later match overwrites the earlier one, so the order of the tests is the priority. A
// description with both "Material" and "Model" items gives a model kind, unless "LightSource" has
// items too.
CatalogueKind ChooseCatalogueKind(const KeyDataList& description, bool shiftMinus) {
    CatalogueKind kind = CatalogueKind::kNone;
    if (HasItems(description, "Material")) kind = CatalogueKind::kMaterial;
    if (HasItems(description, "Fence")) kind = CatalogueKind::kFence;
    if (HasItems(description, "Column")) kind = CatalogueKind::kColumn;
    if (HasItems(description, "Molding")) kind = CatalogueKind::kMolding;
    if (HasItems(description, "Model")) {
        const KeyDataList& model = *description.GetSublist("Model");
        // The first "yes" wins: Inslab and Skylight both set gives kInSlabModel. With
        // `shiftMinus`, an Onslab model is still tested for the later keys and ends as kModel if
        // neither says "yes".
        if (SaysYes(model, "Inslab"))
            kind = CatalogueKind::kInSlabModel;
        else if (!shiftMinus && SaysYes(model, "Onslab"))
            kind = CatalogueKind::kOnSlabModel;
        else if (SaysYes(model, "Asymmetric"))
            kind = CatalogueKind::kAsymmetricModel;
        else if (SaysYes(model, "Skylight"))
            kind = CatalogueKind::kSkylightModel;
        else
            kind = CatalogueKind::kModel;
    }
    if (HasItems(description, "LightSource")) kind = CatalogueKind::kLightSource;
    return kind;
}

// These names must match the ones ChooseCatalogueKind tests, or MakeCatalogueCommand would look
// for a sublist other than the one that decided the kind.
const char* CatalogueSublistName(CatalogueKind kind) {
    switch (kind) {
        case CatalogueKind::kMaterial:
            return "Material";
        case CatalogueKind::kFence:
            return "Fence";
        case CatalogueKind::kColumn:
            return "Column";
        case CatalogueKind::kMolding:
            return "Molding";
        case CatalogueKind::kInSlabModel:
        case CatalogueKind::kOnSlabModel:
        case CatalogueKind::kAsymmetricModel:
        case CatalogueKind::kSkylightModel:
        case CatalogueKind::kModel:
            return "Model";
        case CatalogueKind::kLightSource:
            return "LightSource";
        case CatalogueKind::kNone:
            break;
    }
    return "";
}

std::unique_ptr<BaseCommandHandler> MakeCatalogueCommand(KeyDataList& description,
                                                         const char* domain, bool shiftMinus) {
    const CatalogueKind kind = ChooseCatalogueKind(description, shiftMinus);
    if (kind == CatalogueKind::kNone) {
        TraceWrite("Catalogue item of no known kind.");
        return nullptr;
    }
    // The kind has to be settled before this, because taking the sublist changes what
    // ChooseCatalogueKind would find.
    KeyDataList* item = description.TakeSublist(CatalogueSublistName(kind));
    if (!item) return nullptr;
    switch (kind) {
        case CatalogueKind::kMaterial:
            return std::make_unique<MaterialCommand>(item, domain);
        case CatalogueKind::kInSlabModel:
        case CatalogueKind::kOnSlabModel:
        case CatalogueKind::kAsymmetricModel:
        case CatalogueKind::kSkylightModel:
            return std::make_unique<SlabChildModelCommand>(item, domain, SlabModelKindMask(kind));
        case CatalogueKind::kFence:
        case CatalogueKind::kColumn:
            return std::make_unique<FenceCommand>(item, domain);
        case CatalogueKind::kMolding:
            return std::make_unique<MoldingProfileCommand>(item, domain);
        case CatalogueKind::kLightSource:
            return std::make_unique<LightSourceCommand>(item, domain);
        // Only kModel gets here, since kNone has already returned.
        default:
            return std::make_unique<ModelCommand>(item, domain);
    }
}

DragDropCommand::DragDropCommand(platform::WindowHandle window, uint32_t message,
                                 uintptr_t ticket, Content content,
                                 std::chrono::milliseconds limit)
    : window_(window), message_(message), ticket_(ticket), content_(content), limit_(limit) {
    // Descriptions and models are read from the decompressed file, plain files straight from the
    // cache file; OnDownloadComplete depends on the same split.
    SetCompressed(content != Content::kFile);
}

DragDropCommand::~DragDropCommand() {
    // Done here, while the members and overrides that the download thread uses still exist.
    CancelDownload();
}

bool DragDropCommand::Fetch(const char* address) {
    // The results are reset before the thread starts; doing it afterwards could wipe out what the
    // thread had already stored.
    arrived_ = false;
    timedOut_ = false;
    ended_ = false;
    geometryStage_ = false;
    description_.reset();
    address_ = address ? address : "";
    if (StartThreadedDownload(address)) return true;
    // No thread will run to set this, and no message is posted, so the caller must act on the
    // false result.
    ended_ = true;
    return false;
}

platform::HRESULT DragDropCommand::OnProgress(uint64_t progress, uint64_t progressMax,
                                              uint32_t statusCode, const char* statusText) {
    // Bytes that arrived put the limit off: a large file still coming is not cut.
    NoteProgress(progress);
    const auto now = std::chrono::steady_clock::now();
    // A server that holds its answer is let go of once the drag has waited long enough
    // for its next bytes; the transfer ends at this step (and no second try follows).
    if (!IsCancelled() && now >= LastProgress() + limit_) {
        // With a limit of 15 s and the last bytes at 10 s, the first call at 25 s or later gives
        // up. A fetch already cancelled is not marked as timed out. The check runs only when
        // progress is reported.
        timedOut_ = true;
        Cancel();
    }
    return DownloadableObject::OnProgress(progress, progressMax, statusCode, statusText);
}

void DragDropCommand::DownloadThreadBody() {
    DownloadableObject::DownloadThreadBody();
    // Set before the message is posted, so its receiver already sees Ended() as true.
    ended_ = true;
    // The window's thread takes what came; it waits for this thread first, which ends
    // here, so that nothing of the fetch runs once it has been taken. (A window gone
    // meanwhile belonged to a drop target that waits for this thread as it ends.)
    platform::PostMessage(window_, message_, ticket_);
}

// Returns 1 on every path; failure shows only in `arrived_` staying false. For a model it runs
// once for the description and again for the geometry.
int DragDropCommand::OnDownloadComplete() {
    if (content_ == Content::kFile) {
        arrived_ = !CacheFileNow().empty();
        return 1;
    }
    // Must come before the parsing below, or the geometry would be read as a description.
    if (geometryStage_) {
        arrived_ = !DecompressedFileNow().empty();
        return 1;
    }
    const std::string path = DecompressedFileNow();
    if (!PRECONDITION(!path.empty(), "Decompressed file name empty")) return 1;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 1;
    auto description = std::make_unique<KeyDataList>();
    TraceWrite("ADP brl");
    // What a damaged stream gave before its fault still counts.
    if (!description->ReadBinary(file)) TraceWrite("Catalogue description read in part.");
    TraceWrite("ADP brl");
    std::fclose(file);
    if (content_ == Content::kModel) {
        // The model's geometry comes next, on this thread, as a model made from the
        // description would ask for it.
        const KeyDataList* model = description->GetSublist("Model");
        const char* whole = model ? model->GetString("URL") : nullptr;
        const char* relative = model ? model->GetString("URLwithoutDomain") : nullptr;
        std::string geometry;
        if (relative && *relative)
            geometry = std::string("http://") + GetHostPart() + "/" + relative;
        else if (whole && *whole)
            geometry = whole;
        if (geometry.empty()) {
            TraceWrite("Model description without geometry.");
            return 1;
        }
        // Set before the download, whose completion comes back to this method. A model's
        // description is not kept: TakeDescription gives null for it, and `arrived_` tells of the
        // geometry alone.
        geometryStage_ = true;
        DownloadNow(geometry.c_str());
        return 1;
    }
    description_ = std::move(description);
    arrived_ = true;
    return 1;
}

// Moves the description out, so a second call returns null.
std::unique_ptr<KeyDataList> DragDropCommand::TakeDescription() {
    return std::move(description_);
}
