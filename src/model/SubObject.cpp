#include "model/SubObject.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "model/ModelGeometry.h"
#include "model/Part.h"
#include "render/Material.h"

namespace {

// Skipping reads the file in pieces of at most this many bytes.
constexpr size_t kSkipPiece = 2046;

// The bytes that follow a token's count (or the token) up to the next token, by the
// geometry file format. Counts of zero still carry the first entry and the ranges.
uint64_t PayloadAfterCount(uint16_t token, uint32_t n) {
    const uint64_t count = n;
    switch (token) {
        case GeometryToken::kVertices:
            return 72 + 6 * (std::max<uint64_t>(count, 1) - 1);
        case GeometryToken::kFaces:
            return 14 * count;
        case GeometryToken::kTexCoords:
            return 48 + 2 * (std::max<uint64_t>(count, 1) - 1);
        case GeometryToken::kTexIndices:
            return 12 * count;
        default:  // outline points
            return 24 * count + 2;
    }
}

bool HasCount(uint16_t token) {
    return token == GeometryToken::kVertices || token == GeometryToken::kFaces ||
           token == GeometryToken::kTexCoords || token == GeometryToken::kTexIndices ||
           token == GeometryToken::kOutlinePoints || token == GeometryToken::kOutlinePoints2;
}

uint64_t FixedPayload(uint16_t token) {
    switch (token) {
        case GeometryToken::kAnimation:
            return 185;
        case GeometryToken::kMaterialRef:
            return 2;
        case GeometryToken::kSubObjectTransform:
            return 128;
        default:
            return 0;
    }
}

bool ReadU16(FILE* file, uint16_t& v) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, file) != 2) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ReadU32(FILE* file, uint32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// False when the file ends first.
bool SkipBytes(FILE* file, uint64_t n) {
    char piece[kSkipPiece];
    while (n > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(n, sizeof piece));
        if (std::fread(piece, 1, step, file) != step) return false;
        n -= step;
    }
    return true;
}

// The name up to ';' (a longer name keeps its first bytes).
bool ReadName(FILE* file, char* name, size_t size) {
    size_t length = 0;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) return false;
        if (c == ';') break;
        if (length + 1 < size) name[length++] = static_cast<char>(c);
    }
    name[length] = 0;
    return true;
}

// A list holding a copy of a "SubObjectList" entry as its keys asked for the piece, to be
// written while the piece is on its way or could not be had: keys read from an undo record
// carry what the record takes away (the materials of the piece it replaces, say), which is
// no part of the choice and no key a plan holds.
std::unique_ptr<KeyDataList> AskedEntry(const KeyDataSublist& entry) {
    auto asked = std::make_unique<KeyDataList>();
    entry.CloneInto(*asked);
    DropRecordMarks(*asked);
    return asked;
}

}  // namespace

SubObject::SubObject(const char* text) {
    SetName(text);
}

SubObject::SubObject(const char* text, const char* localPath) {
    SetName(text);
    if (localPath) SetDecompressedFile(localPath);
}

SubObject::~SubObject() {
    CancelDownload();
}

void SubObject::SetName(const char* text) {
    PRECONDITION(text && *text, "SubObjectName is Invalid");
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

void SubObject::AttachTo(BaseModel* newParent, bool undo) {
    parent = newParent;
    withUndo = undo ? 1 : 0;
    if (loaded) ReleaseToParent(BuildIntoParent());
}

int SubObject::OnDownloadComplete() {
    loaded = 1;
    if (OnDownloadThread()) {
        Arrive();
        return 1;
    }
    if (parent) ReleaseToParent(BuildIntoParent());
    return 1;
}

void SubObject::Arrive() {
    // The file is read before the render lock is taken: the views go on meanwhile.
    if (children.IsEmpty()) ParseGeometryFile(DecompressedFileNow().c_str());
    bool built = false;
    {
        RenderLockScope hold;
        // The parent is let go of only under the render lock: one still here stays whole
        // until the piece is in.
        if (BaseModel* to = parent) {
            built = !IsCancelled() && BuildIntoParent();
            // One that came with nothing to build stays asked for, as one never given.
            if (built || IsCancelled())
                to->ForgetPiece(this);
            else
                to->KeepAsNotHad(this);
            parent = nullptr;
        }
        if (built) ReleaseMaterials();
    }
    DeleteWhenIdle();
}

void SubObject::OnDownloadGivenUp() {
    {
        RenderLockScope hold;
        if (BaseModel* to = parent) {
            if (IsCancelled()) {
                to->ForgetPiece(this);
            } else {
                SayNotHad();
                to->KeepAsNotHad(this);
            }
            parent = nullptr;
        }
    }
    DeleteWhenIdle();
}

void SubObject::LetGo() {
    parent = nullptr;
    Cancel();
}

void SubObject::SayNotHad() const {
    theTrace().WriteFormat("The piece for \"%s\" could not be had: %.200s", name, url.c_str());
}

bool SubObject::BuildIntoParent() {
    if (!PRECONDITION(parent && loaded, "Not ready to build subObjectPart")) return false;
    // A piece that gives no parts (it came cut short, or is no geometry) would leave the
    // parent's sub-object empty: the parent keeps what it shows.
    if (children.IsEmpty()) ParseGeometryFile(DecompressedFileNow().c_str());
    if (children.IsEmpty()) {
        SayNotHad();
        return false;
    }
    BaseControl* control = theControl();
    // The parent's step, its change and its record are one under the render lock.
    RenderLockScope hold(control);
    // Keys may name a sub-object the model does not have: nothing would take the piece
    // (nor its materials, which stay this one's to free).
    if (!parent->HasSubObject(name)) {
        theTrace().WriteFormat("No sub-object \"%s\" takes the piece %.200s", name, url.c_str());
        return false;
    }
    if (withUndo) {
        if (control) control->BeginUndoGroup();
        parent->BeginUndoStep();
    }
    Material* old = parent->FindSubObjectMaterials(name);
    parent->ReplaceSubObject(name, this);
    parent->TakesPiece(this);
    delete[] old;
    parent->FlagOverlappingLights();
    if (withUndo) {
        parent->EndUndoStep();
        if (control) control->EndUndoGroup();
    }
    return true;
}

void SubObject::ReleaseToParent(bool built) {
    // The parts own the materials now.
    if (built) ReleaseMaterials();
    // Never freed from its own download thread: the render thread frees it.
    if (theControl()) DeleteWhenIdle();
}

SubObjectPart* SubObject::FindSectionPart(LinkedList& list, int k, int& counter) {
    SubObjectPart* found = nullptr;
    LinkedListIterator it(list);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone() && !found; node = it.Next()) {
        auto* group = dynamic_cast<PartGroup*>(node);
        if (!group) continue;
        if (auto* part = dynamic_cast<SubObjectPart*>(group); part && part->NameMatches(name)) {
            if (counter == k) {
                found = part;
                break;
            }
            ++counter;
        }
        found = FindSectionPart(group->GetMembers(), k, counter);
    }
    it.UnlockList();
    return found;
}

void SubObject::ReadSections(FILE* file, LinkedList& partList, BaseModel& model) {
    int section = 0;
    for (;;) {
        uint16_t token = 0;
        if (!ReadU16(file, token) || token == GeometryToken::kEnd) return;
        if (HasCount(token)) {
            uint32_t n = 0;
            if (!ReadU32(file, n) || !SkipBytes(file, PayloadAfterCount(token, n))) return;
            continue;
        }
        if (token != GeometryToken::kSubObjectBegin) {
            if (!SkipBytes(file, FixedPayload(token))) return;
            continue;
        }
        char sectionName[kNameSize] = {};
        if (!ReadName(file, sectionName, sizeof sectionName)) return;
        // Other sub-objects' tokens are scanned like any others.
        if (strcasecmp(sectionName, name) != 0) continue;
        int counter = 0;
        SubObjectPart* target = FindSectionPart(partList, section++, counter);
        // A section without its part is passed over.
        if (!target) continue;
        GeometryReader::BeginGLWork();
        target->GetMembers().DeleteAll();
        GeometryReader::EndGLWork();
        model.ReadGeometryTokens(file, target->GetMembers(), target, target);
        target->built = 0;
    }
}

// ---- The model's side of sub-objects ----

void BaseModel::LoadSubObjectEntry(KeyDataSublist& entry) {
    KeyDataList& keys = *entry.GetChildren();
    if (keys.IsEmpty() || strcasecmp(entry.GetName(), "transactionObjectId") == 0) return;
    // A piece of that name still on its way was asked for by older keys: these stand now.
    LetPiecesGo(entry.GetName());
    const char* address = keys.GetString("SubObjectURL");
    if (!entry.GetName()[0] || !address || !*address) {
        ReadSubObjectSection(entry.GetName());
        return;
    }
    // The piece the parts hold already keeps its geometry: its materials are read again.
    if (SubObjectPart* held = FindSubObjectPart(entry.GetName());
        held && strcasecmp(held->GetSubObjectURL(), address) == 0) {
        if (Material* materials = held->GetSubObjectMaterials()) {
            BaseControl* control = theControl();
            if (control) control->LockRender();
            // In place: the parts point into them.
            ReadMaterialList(*keys.GetSublist("MaterialList"), materials,
                             held->GetSubObjectMaterialCount(), true, nullptr, nullptr, nullptr);
            if (control) control->UnlockRender();
        }
        return;
    }
    auto* sub = new SubObject(entry.GetName());
    int count = 0;
    keys.GetInt("MaterialCount", count);
    sub->LoadMaterials(keys.GetSublist("MaterialList"), count, nullptr, nullptr, nullptr);
    sub->SetCompressed(true);
    // Attached before the download: its end builds it into the parent.
    sub->AttachTo(this, false);
    BaseControl* control = theControl();
    if (control && control->IsRunning()) {
        // The keys are read on the editor's thread with the render lock held (an undo, a
        // copy, a paste): a piece from a slow server fetched there stopped the editor,
        // drawing included. It comes on a thread of its own instead, and the model is
        // what its keys say meanwhile.
        std::unique_ptr<KeyDataList> asked = AskedEntry(entry);
        {
            std::lock_guard<std::mutex> hold(piecesMutex_);
            piecesOnTheirWay_.push_back({sub, std::move(asked)});
        }
        // Once started, the piece is its thread's: it hands itself over at its end.
        if (!sub->StartThreadedDownload(address)) {
            KeepAsNotHad(sub);
            sub->SayNotHad();
            delete sub;
        }
        return;
    }
    // Behind the wait screen, or before the control runs: at once. The entry stands until
    // the piece is in (a piece built in takes its place). A piece that arrived handed
    // itself over to the control; one that did not is freed here.
    {
        std::unique_ptr<KeyDataList> asked = AskedEntry(entry);
        std::lock_guard<std::mutex> hold(piecesMutex_);
        KeepEntryAsNotHad(std::move(asked));
    }
    if (!sub->DownloadNow(address)) {
        sub->SayNotHad();
        delete sub;
    } else if (!control) {
        delete sub;
    }
}

void BaseModel::LetPiecesGo(const char* name) {
    {
        std::lock_guard<std::mutex> hold(piecesMutex_);
        if (name) ForgetNotHad(name);
        if (piecesOnTheirWay_.empty()) return;
    }
    // A piece builds itself in under the render lock: let go under it, it no longer can.
    RenderLockScope render;
    std::lock_guard<std::mutex> hold(piecesMutex_);
    std::erase_if(piecesOnTheirWay_, [&](const PieceOnItsWay& onItsWay) {
        if (name && strcasecmp(onItsWay.piece->GetName(), name) != 0) return false;
        onItsWay.piece->LetGo();
        return true;
    });
}

void BaseModel::ForgetPiece(const SubObject* piece) {
    std::lock_guard<std::mutex> hold(piecesMutex_);
    std::erase_if(piecesOnTheirWay_,
                  [&](const PieceOnItsWay& onItsWay) { return onItsWay.piece == piece; });
}

void BaseModel::KeepAsNotHad(const SubObject* piece) {
    std::lock_guard<std::mutex> hold(piecesMutex_);
    for (auto it = piecesOnTheirWay_.begin(); it != piecesOnTheirWay_.end(); ++it) {
        if (it->piece != piece) continue;
        std::unique_ptr<KeyDataList> entry = std::move(it->entry);
        piecesOnTheirWay_.erase(it);
        KeepEntryAsNotHad(std::move(entry));
        return;
    }
}

void BaseModel::KeepEntryAsNotHad(std::unique_ptr<KeyDataList> entry) {
    const BaseKeyDataElement* named = entry ? entry->GetFirstMember() : nullptr;
    if (!named) return;
    ForgetNotHad(named->GetName());
    piecesNotHad_.push_back(std::move(entry));
}

void BaseModel::ForgetNotHad(const char* name) {
    std::erase_if(piecesNotHad_, [&](const std::unique_ptr<KeyDataList>& entry) {
        const BaseKeyDataElement* named = entry->GetFirstMember();
        return !named || strcasecmp(named->GetName(), name) == 0;
    });
}

void BaseModel::TakesPiece(const SubObject* piece) {
    // Under the render lock (the build's): a piece let go no longer builds in.
    std::lock_guard<std::mutex> hold(piecesMutex_);
    ForgetNotHad(piece->GetName());
    std::erase_if(piecesOnTheirWay_, [&](const PieceOnItsWay& onItsWay) {
        if (onItsWay.piece == piece || strcasecmp(onItsWay.piece->GetName(), piece->GetName()) != 0)
            return false;
        onItsWay.piece->LetGo();
        return true;
    });
}

void BaseModel::ReadSubObjectSection(const char* name) {
    FILE* file = std::fopen(decompressedFile.c_str(), "rb");
    if (!file) return;
    DropSubObjectReplacement(name);
    {
        SubObject reader(name);
        reader.ReadSections(file, children, *this);
    }
    POSTCONDITION(std::fclose(file) == 0, "close file failed");
}

void BaseModel::AttachSubObject(const char* name, BaseModel* parent, LinkedList* list,
                                bool withUndo) {
    // Names longer than the model keeps are cut short, as before.
    subObjectName.assign(name ? name : "", name ? strnlen(name, kPathSize - 1) : 0);
    subObjectParent = parent;
    subObjectList = list;
    subObjectUndo = withUndo;
    if (!loaded) return;
    ReplaceBySubObject();
    DeleteWhenIdle();
}

void BaseModel::ReplaceBySubObject() {
    auto* sub = new SubObject(subObjectName.c_str(), decompressedFile.c_str());
    sub->url = url;
    WriteKeyData();
    if (std::unique_ptr<KeyDataSublist> keys{TakeWrittenElement()})
        sub->ReadKeyData(*keys->GetChildren());
    sub->AttachTo(subObjectParent, subObjectUndo);
    sub->OnDownloadComplete();
    subObjectParent = nullptr;
    subObjectName.clear();
    subObjectUndo = false;
}
