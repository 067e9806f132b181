#include "model/BaseModel.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "control/BaseControl.h"
#include "foundation/DownloadFolders.h"
#include "foundation/KeyDataList.h"
#include "foundation/ServerCommandFile.h"
#include "render/BlueprintIcon.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "model/GeometryFileCache.h"
#include "model/ModelGeometry.h"
#include "model/Part.h"
#include "platform/Files.h"
#include "render/Material.h"

namespace {

bool IsEmptyText(const char* text) {
    return !text || !*text;
}

// Copies a text that must fit whole; false (traced) when it does not.
bool CopyWhole(char* target, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    if (std::strlen(text) >= size) {
        theTrace().WriteFormat("%s too long", what);
        return false;
    }
    std::memmove(target, text, std::strlen(text) + 1);
    return true;
}

// The same for a text kept as a string of at most size - 1 characters.
bool CopyWhole(std::string& target, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    if (std::strlen(text) >= size) {
        theTrace().WriteFormat("%s too long", what);
        return false;
    }
    target = text;
    return true;
}

bool EqualsNoCase(const char* text, const char* word) {
    return text && strcasecmp(text, word) == 0;
}

bool CanOpenForReading(const char* path) {
    return access(path, R_OK) == 0;
}

template <typename F>
void ForEachPart(LinkedList& parts, F&& f) {
    LinkedListIterator it(parts);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* part = dynamic_cast<BasePart*>(node))
            if (f(*part)) break;
    it.UnlockList();
}

// Every sub-object part of the tree, depth first.
template <typename F>
void ForEachSubObjectPart(LinkedList& parts, F&& f) {
    ForEachPart(parts, [&](BasePart& part) {
        if (auto* group = dynamic_cast<PartGroup*>(&part)) {
            if (auto* sub = dynamic_cast<SubObjectPart*>(group)) f(*sub);
            ForEachSubObjectPart(group->GetMembers(), f);
        }
        return false;
    });
}

}  // namespace

BaseModel::BaseModel() {
    lengthLabel = "Depth";
    widthLabel = "Width";
}

BaseModel::~BaseModel() {
    // A load still running reads into this model: it ends first.
    CancelDownload();
    delete blueprintIcon;
    blueprintIcon = nullptr;
    ReleaseSubObjectMaterials();
    outlinePoints.clear();
    GeometryReader::BeginGLWork();
    children.DeleteAll();
    GeometryReader::EndGLWork();
    delete[] materials;
    materials = nullptr;
    materialCount = 0;
    materialArrayLength = 0;
    TraceWrite("~BM");
}

void BaseModel::ReleaseSubObjectMaterials() {
    for (;;) {
        Material* held = nullptr;
        std::string name;
        ForEachSubObjectPart(children, [&](SubObjectPart& part) {
            if (!held && part.GetSubObjectMaterials()) {
                held = part.GetSubObjectMaterials();
                name = part.GetName();
            }
        });
        if (!held) return;
        // Every part of that name shares the array; all of them let it go, then it goes.
        ReplaceSubObject(name.c_str(), nullptr);
        ForEachSubObjectPart(children, [&](SubObjectPart& part) {
            if (part.GetSubObjectMaterials() == held) part.SetSubObjectMaterials(nullptr, 0);
        });
        delete[] held;
    }
}

bool BaseModel::LoadDescription(const char* descriptionURL) {
    ServerCommandFile description;
    description.DownloadNow(descriptionURL);
    KeyDataList* tree = description.GetKeyData();
    KeyDataList* keys = tree ? tree->GetSublist("Model") : nullptr;
    if (keys && !keys->IsEmpty()) {
        const std::string host = description.GetHostPart();
        if (keys->FindByName("TextureURLwithoutDomain") ||
            keys->FindByName("MaterialURLwithoutDomain") ||
            keys->FindByName("BumpMapURLwithoutDomain") || keys->FindByName("URLwithoutDomain"))
            keys->AddString("Domain", host);
        if (const char* relative = keys->GetString("URLwithoutDomain"))
            keys->AddString("URL", "http://" + host + "/" + relative);
        LoadDecompressedFile(*keys, true);
    }
    return true;
}

void BaseModel::SetScaleVector(const Vector& vector) {
    scale.Set(vector);
    Refresh();
    FlagOverlappingLights();
}

bool BaseModel::SetScale(double factor) {
    scale.Scale(factor);
    Refresh();
    FlagOverlappingLights();
    return true;
}

void BaseModel::Refresh() {}

void BaseModel::LoadDecompressedFile(KeyDataList& keys, bool synchronous) {
    const char* address = keys.GetString("URL");
    if (IsEmptyText(address)) return;
    char target[kPathSize];
    if (!CopyWhole(target, sizeof target, address, "Model address")) return;
    ReadKeyData(keys);
    TraceWrite("lm");

    BaseControl* control = theControl();
    char local[kPathSize] = {};
    if (!control || !control->globalState.GetBoolean(19)) {
        // The plan's "DecompressedFile" only names where another run, or this one, once
        // unpacked the address: a file of this run unpacked from the address is taken
        // (whatever the plan names), any other is fetched again.
        const std::string unpacked = download_folders::UnpackedFile(target);
        if (!unpacked.empty() && CopyWhole(local, sizeof local, unpacked.c_str(), "Model file")) {
            if (control) {
                control->IncrementLoadProgress();
                control->globalState.SetDouble(16, 100.0);
            }
        } else if (control) {
            local[0] = 0;
            // Another model of this address may already have the file.
            control->LockRender();
            LinkedListIterator it(control->scene);
            it.LockList();
            for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
                auto* model = dynamic_cast<BaseModel*>(node);
                if (!model || model == this || !model->HasType(TypeBit::kModel)) continue;
                if (strcasecmp(model->GetURL(), target) != 0) continue;
                const std::string theirs = model->DecompressedFileNow();
                if (theirs.empty() || !CopyWhole(local, sizeof local, theirs.c_str(),
                               "Model file"))
                    continue;
                control->IncrementLoadProgress();
                control->globalState.SetDouble(16, 100.0);
                break;
            }
            it.UnlockList();
            control->UnlockRender();
        }
        const char* given = keys.GetString("DecompressedFile");
        if (given && *given && std::strcmp(given, local) != 0)
            theTrace().WriteFormat("Local file not of this run, fetched again: %.200s", given);
    }
    // A file this load has read already is known to be readable, and is not read again.
    GeometryFileCache::Bytes known;
    if (local[0] && GeometryFileCache::Holding()) {
        struct stat info {};
        if (stat(local, &info) == 0) known = GeometryFileCache::Find(local, info);
    }
    if (local[0] && !known && !CanOpenForReading(local)) local[0] = 0;

    TraceWrite("2");
    if (!local[0]) {
        SetCompressed(true);
        if (synchronous)
            DownloadNow(target);
        else
            DownloadableObject::StartDownload(target);
    } else {
        StartDownload(target, local, synchronous, std::move(known));
    }
    TraceWrite("elm");
}

bool BaseModel::StartDownload(const char* address, const char* localPath, bool synchronous) {
    return StartDownload(address, localPath, synchronous, nullptr);
}

bool BaseModel::StartDownload(const char* address, const char* localPath, bool synchronous,
                              std::shared_ptr<const std::vector<uint8_t>> known) {
    char newURL[kPathSize];
    char newFile[kPathSize];
    if (!CopyWhole(newURL, sizeof newURL, address, "Model address") ||
        !CopyWhole(newFile, sizeof newFile, localPath, "Model file"))
        return false;
    WaitForDownload();
    url = newURL;
    hostPart = HostPartOf(newURL);
    StoreDecompressedFile(newFile);
    knownGeometry = std::move(known);
    if (synchronous)
        OnDownloadComplete();
    else
        StartDownloadThread([this] { OnDownloadComplete(); });
    return true;
}

int BaseModel::OnDownloadComplete() {
    const bool replaced = subObjectParent && !subObjectName.empty();
    if (replaced) {
        ReplaceBySubObject();
    } else {
        ParseGeometryFile(decompressedFile.c_str());
        LoadReadSubObjects();
    }
    knownGeometry.reset();
    if (BaseControl* control = theControl()) {
        control->IncrementLoadProgress();
        control->ShowMainProgress(false, ProgressOwnerId());
    }
    loaded = 1;
    // A placeholder that gave itself up for a sub-object goes with its load.
    if (deleteWhenLoaded || (replaced && subObjectList)) DeleteWhenIdle();
    return 1;
}

void BaseModel::DeleteWhenIdle() {
    BaseControl* control = theControl();
    if (!PRECONDITION(control != nullptr, "A released model has no control to free it")) return;
    if (handedOver.exchange(true)) return;
    // Never deleted from its own load: the render thread frees it once the load is over.
    control->LockRender();
    if (LinkedList* list = GetOwner()) list->Remove(this);
    control->deletedObjects.Append(this);
    control->UnlockRender();
}

void BaseModel::ReleaseModel() {
    // A model whose load never started (or failed before a thread took it) has nothing
    // to wait for.
    if (loaded || !IsPending()) {
        delete this;
        return;
    }
    deleteWhenLoaded = 1;
    // The load may have ended between the test and the mark; only one of the two
    // hands the model over.
    if (loaded || givenUp) DeleteWhenIdle();
}

void BaseModel::OnDownloadGivenUp() {
    givenUp = 1;
    if (deleteWhenLoaded) DeleteWhenIdle();
}

void BaseModel::ReleaseModelWhenIdle() {
    deleteWhenLoaded = 1;
    // A load ending now sees the mark or has set loaded; the hand-over happens once.
    if (loaded || givenUp) DeleteWhenIdle();
}

namespace {
// Geometry files up to this size are read into memory whole.
constexpr size_t kMaxGeometryInMemory = size_t(256) << 20;
}  // namespace

bool BaseModel::ParseGeometryFile(const char* path) {
    triangleCount = 0;
    if (!path || !std::strstr(path, ".geo")) {
        theTrace().Write("Attempting to parse non-geometry file.");
        theTrace().Write(path ? path : "");
        return false;
    }
    auto parse = [this](const std::vector<uint8_t>& bytes) {
        TraceWrite("pt");
        GeometryReader reader(*this, bytes.data(), bytes.size());
        reader.ReadLevel(children, nullptr, nullptr);
        TraceWrite("ept");
        return true;
    };
    auto fitsInMemory = [](const struct stat& info) {
        return S_ISREG(info.st_mode) && info.st_size > 0 &&
               static_cast<uint64_t>(info.st_size) <= kMaxGeometryInMemory;
    };
    // Bytes handed over with the load are this very file's, checked a moment ago.
    if (GeometryFileCache::Bytes known = std::move(knownGeometry);
        known && decompressedFile == path)
        return parse(*known);
    // While a plan loads, a file another model has read is not read again.
    const bool sharing = GeometryFileCache::Holding();
    struct stat info {};
    if (sharing && stat(path, &info) == 0 && fitsInMemory(info)) {
        if (GeometryFileCache::Bytes kept = GeometryFileCache::Find(path, info)) return parse(*kept);
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A regular file is read whole with one read and parsed from memory; anything else (a
    // pipe, a file too large for that) is read through a stream.
    if (fstat(fd, &info) == 0 && fitsInMemory(info)) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        // A file cut short while it was read gives no parts, with a trace.
        const bool whole = platform::ReadDescriptorBytes(fd, static_cast<size_t>(info.st_size), *bytes);
        if (!whole) theTrace().Write("Geometry file could not be read whole.");
        close(fd);
        if (whole && sharing) GeometryFileCache::Keep(path, info, bytes);
        return parse(*bytes);
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return false;
    }
    TraceWrite("pt");
    ReadGeometryTokens(file, children, nullptr, nullptr);
    TraceWrite("ept");
    POSTCONDITION(std::fclose(file) == 0, "Close file failed.");
    return true;
}

bool BaseModel::ReadGeometryTokens(FILE* file, LinkedList& partList, PartGroup* parentGroup,
                                   SubObjectPart* subObjectPart) {
    GeometryReader reader(*this, file);
    reader.ReadLevel(partList, parentGroup, subObjectPart);
    return true;
}

void BaseModel::ReadMaterialList(KeyDataList& list, Material* array, uint32_t count, bool byId,
                                 const char* textureURL, const char* bumpMapURL,
                                 const char* domainText) {
    uint32_t next = 0;
    for (auto* member = list.GetFirstMember(); member; member = member->GetNextMember()) {
        if (member->IsElement() || strcasecmp(member->GetName(), "Material") != 0) continue;
        KeyDataList& keys = *static_cast<KeyDataSublist*>(member)->GetChildren();
        if (keys.FindByName("removedTransactionId")) continue;
        if (!IsEmptyText(textureURL)) keys.AddString("TextureURLwithoutDomain", textureURL);
        if (!IsEmptyText(bumpMapURL)) keys.AddString("BumpMapURLwithoutDomain", bumpMapURL);
        if ((!IsEmptyText(textureURL) || !IsEmptyText(bumpMapURL)) && domainText)
            keys.AddString("Domain", domainText);
        Material* target = nullptr;
        double id = 0.0;
        if (byId && keys.GetDouble("transactionObjectId", id) && id != 0.0) {
            for (uint32_t i = 0; i < count && !target; ++i)
                if (array[i].GetObjectId() == static_cast<uint32_t>(id)) target = &array[i];
        }
        // Members beyond the count have no material to go to.
        if (!target && next < count) target = &array[next];
        ++next;
        if (target) target->ReadKeyData(keys, false);
    }
}

void BaseModel::LoadMaterials(KeyDataList* list, int count, const char* textureURL,
                              const char* bumpMapURL, const char* domainText) {
    // The count comes from outside: an array never holds more materials than the list
    // has to fill it with.
    int listed = 0;
    if (list)
        for (auto* member = list->GetFirstMember(); member; member = member->GetNextMember())
            if (!member->IsElement() && strcasecmp(member->GetName(), "Material") == 0 &&
                !static_cast<KeyDataSublist*>(member)->GetChildren()->FindByName(
                    "removedTransactionId"))
                ++listed;
    if (count > listed) {
        theTrace().WriteFormat("Material count %d refused: %d materials listed", count, listed);
        count = listed;
    }
    // Parts point into the array: an array once made stays, and bounds the count.
    if (materials) {
        const uint32_t wanted = count > 0 ? static_cast<uint32_t>(count) : materialArrayLength;
        if (wanted != materialArrayLength)
            theTrace().WriteFormat("Material count %d kept at %u", count, materialArrayLength);
        materialCount = materialArrayLength;
    } else {
        materialCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    }
    if (list && !list->IsEmpty() && count > 0) {
        const bool fresh = materials == nullptr;
        if (fresh) {
            materials = new Material[materialCount];
            materialArrayLength = materialCount;
        }
        ReadMaterialList(*list, materials, materialCount, !fresh, textureURL, bumpMapURL,
                         domainText);
        return;
    }
    if (materials) return;
    materialCount = 1;
    materialArrayLength = 1;
    materials = new Material[1];
    materials[0].SetColor(0.5, 0.5, 0.5, 1.0);
}

void BaseModel::SetOpenInBlueprint(bool flag) {
    openInBlueprint = flag ? 1 : 0;
    ForEachPart(children, [&](BasePart& part) {
        part.SetShowOpen(flag);
        return false;
    });
}

bool BaseModel::HasSubObject(const char* name) const {
    bool found = false;
    ForEachPart(const_cast<LinkedList&>(children), [&](BasePart& part) {
        found = part.HasSubObject(name);
        return found;
    });
    return found;
}

void BaseModel::ReplaceSubObject(const char* name, BaseModel* subObject) {
    BaseControl* control = theControl();
    if (control) control->LockRender();
    ForEachPart(children, [&](BasePart& part) {
        part.ReplaceSubObject(name, subObject);
        return false;
    });
    if (control) control->UnlockRender();
}

SubObjectPart* BaseModel::FindSubObjectPart(const char* name) {
    SubObjectPart* found = nullptr;
    ForEachSubObjectPart(children, [&](SubObjectPart& part) {
        if (!found && part.NameMatches(name)) found = &part;
    });
    return found;
}

void BaseModel::DropSubObjectReplacement(const char* name) {
    Material* brought = FindSubObjectMaterials(name);
    GeometryReader::BeginGLWork();
    // Nothing may point into the materials once they go: the pieces that used them go
    // first (the model's own section takes their place).
    if (brought)
        ForEachSubObjectPart(children, [&](SubObjectPart& part) {
            if (part.NameMatches(name)) part.GetMembers().DeleteAll();
        });
    ReplaceSubObject(name, nullptr);
    GeometryReader::EndGLWork();
    delete[] brought;
}

void BaseModel::LoadReadSubObjects() {
    KeyDataList entries;
    {
        BaseControl* control = theControl();
        if (control) control->LockRender();
        if (readSubObjects) entries.AppendCopiesOf(*readSubObjects);
        if (control) control->UnlockRender();
    }
    for (auto* member = entries.GetFirstMember(); member; member = member->GetNextMember())
        if (!member->IsElement()) LoadSubObjectEntry(*static_cast<KeyDataSublist*>(member));
}

Material* BaseModel::FindSubObjectMaterials(const char* name) {
    Material* found = nullptr;
    ForEachPart(children, [&](BasePart& part) {
        found = part.FindSubObjectMaterials(name);
        return found != nullptr;
    });
    return found;
}

void BaseModel::CopyPartsInto(SubObjectPart& part) {
    // Parts read already (a piece that was read before it was built in) go first; every
    // further part of the name reads the file again.
    if (children.IsEmpty()) ParseGeometryFile(decompressedFile.c_str());
    while (LinkedListObject* node = children.PopHead()) part.GetMembers().Append(node);
    part.SetSubObjectMaterials(materials, materialCount);
}

Material* BaseModel::ReleaseMaterials() {
    Material* array = materials;
    materials = nullptr;
    materialCount = 0;
    materialArrayLength = 0;
    return array;
}

double BaseModel::GetSizeX() const {
    return (box.max.x - box.min.x) * scale.x;
}

double BaseModel::GetSizeY() const {
    return (box.max.y - box.min.y) * scale.y;
}

double BaseModel::GetSizeZ() const {
    return (box.max.z - box.min.z) * scale.z;
}

int BaseModel::SetSizeX(double value) {
    return SetDimensions(value, GetSizeY(), GetSizeZ());
}

int BaseModel::SetSizeY(double value) {
    return SetDimensions(GetSizeX(), value, GetSizeZ());
}

int BaseModel::SetSizeZ(double value) {
    return SetDimensions(GetSizeX(), GetSizeY(), value);
}

int BaseModel::SetDimensions(double width, double height, double depth) {
    if (width < 0.01 || height < 0.01 || depth < 0.01) return -1;
    auto factor = [](double size, double extent, double current) {
        return extent > 0.0 ? size / extent : current;
    };
    scale.Set(factor(width, box.max.x - box.min.x, scale.x),
              factor(height, box.max.y - box.min.y, scale.y),
              factor(depth, box.max.z - box.min.z, scale.z), scale.w);
    Refresh();
    FlagOverlappingLights();
    MarkDirty();
    return 0;
}

void BaseModel::Translate(const Vector&) {}

void BaseModel::WriteKeyData() {
    delete element;
    element = new KeyDataSublist("Model");
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("URL", url.c_str());
    keys.AddString("DecompressedFile", DecompressedFileNow().c_str());
    keys.AddDouble("objectId", GetID());
    if (noBackFaceCulling) keys.AddString("cullBackFace", "no");
    if (simulatePowerOfTwo) keys.AddString("SimulatePowerOfTwo", "yes");
    if (!blueprintIconURL.empty()) keys.AddString("iconURL", blueprintIconURL.c_str());
    if (resized) keys.AddString("resize", "yes");
    scale.WriteChild(keys, "Scale");
    keys.AddDouble("reverseDirection", reverseDirection ? 1 : 0);
    box.min.WriteChild(keys, "BoundingBoxMin");
    box.max.WriteChild(keys, "BoundingBoxMax");
    keys.AddDouble("openInBP", openInBlueprint ? 1 : 0);
    KeyDataList* materialList = keys.AddSublist("MaterialList");
    for (uint32_t i = 0; materials && i < materialCount; ++i)
        materials[i].WriteKeyData(*materialList);
    keys.AddDouble("MaterialCount", materialCount);
    keys.AddDouble("transactionObjectId", GetObjectId());
    KeyDataList* subObjects = keys.AddSublist("SubObjectList");
    // While the load runs on its own thread the part list is still being built there:
    // what was read for the parts stands in until the load is over.
    const bool partsBuilt = !IsPending() || IsLoadOver();
    if ((!partsBuilt || children.IsEmpty()) && readSubObjects) {
        subObjects->AppendCopiesOf(*readSubObjects);
        return;
    }
    if (!partsBuilt) return;
    // A piece still on its way is named as it was asked for: the parts take it when it
    // comes (a copy, an undo record or a plan written now brings it too). So is one that
    // could not be had: the parts kept what they showed, and the choice stays.
    {
        std::lock_guard<std::mutex> hold(piecesMutex_);
        for (const PieceOnItsWay& onItsWay : piecesOnTheirWay_)
            subObjects->AppendCopiesOf(*onItsWay.entry);
        for (const std::unique_ptr<KeyDataList>& entry : piecesNotHad_)
            subObjects->AppendCopiesOf(*entry);
    }
    ForEachPart(children, [&](BasePart& part) {
        part.WriteSubObjectEntry(*subObjects);
        return false;
    });
}

namespace {

// The keys a model reads, looked up in one pass of its list.
constexpr std::string_view kModelKeys[] = {
    "TextureURLwithoutDomain", "MaterialURLwithoutDomain", "BumpMapURLwithoutDomain",
    "BoundingBoxMax", "BoundingBoxMin", "reverseDirection", "cullBackFace", "SimulatePowerOfTwo",
    "resize", "openInBP", "Scale", "MaterialList", "materialCount", "transactionObjectId",
    "Domain", "SubObjectList", "iconURL", "iconURLwithoutDomain"};

consteval size_t Key(std::string_view name) {
    return PickIndex(kModelKeys, name);
}

void ReadVector(Vector& vector, const KeyDataList* list) {
    if (!list->IsEmpty()) vector.Read(*list);
}

}  // namespace

bool BaseModel::ReadKeyData(KeyDataList& keys) {
    LoadInformation(keys);
    const KeyDataPicks picks(keys, kModelKeys);
    const char* texture = picks.GetString(Key("TextureURLwithoutDomain"));
    if (IsEmptyText(texture)) texture = picks.GetString(Key("MaterialURLwithoutDomain"));
    const char* bumpMap = picks.GetString(Key("BumpMapURLwithoutDomain"));

    ReadVector(box.max, picks.GetSublist(Key("BoundingBoxMax")));
    ReadVector(box.min, picks.GetSublist(Key("BoundingBoxMin")));
    double number = 0.0;
    if (picks.GetDouble(Key("reverseDirection"), number)) reverseDirection = number != 0.0 ? 1 : 0;

    if (const char* cull = picks.GetString(Key("cullBackFace")); cull && EqualsNoCase(cull, "no"))
        noBackFaceCulling = 1;
    if (EqualsNoCase(picks.GetString(Key("SimulatePowerOfTwo")), "yes")) simulatePowerOfTwo = 1;
    if (EqualsNoCase(picks.GetString(Key("resize")), "yes")) resized = 1;
    // Flags written only when set, which an undo record can take away.
    if (RecordRemovesKey(keys, "cullBackFace")) noBackFaceCulling = 0;
    if (RecordRemovesKey(keys, "SimulatePowerOfTwo")) simulatePowerOfTwo = 0;
    if (RecordRemovesKey(keys, "resize")) resized = 0;

    if (picks.GetDouble(Key("openInBP"), number)) SetOpenInBlueprint(number != 0.0);
    ReadVector(scale, picks.GetSublist(Key("Scale")));

    KeyDataList* materialList = picks.GetSublist(Key("MaterialList"));
    int count = static_cast<int>(materialCount);
    picks.GetInt(Key("materialCount"), count);
    if (picks.GetDouble(Key("transactionObjectId"), number) && number >= 0.0 &&
        number <= 4294967295.0)
        SetObjectId(static_cast<TransactionId>(number));
    const char* domainText = picks.GetString(Key("Domain"));
    if (domainText && !CopyWhole(domain, kPathSize, domainText, "Model domain")) domain.clear();

    LoadMaterials(materialList, count, texture, bumpMap, domainText);

    KeyDataList* subObjects = picks.GetSublist(Key("SubObjectList"));
    if (!subObjects->IsEmpty()) {
        readSubObjects = std::make_unique<KeyDataList>();
        readSubObjects->AppendCopiesOf(*subObjects);
    }
    // A model whose geometry has not come yet has no parts to take them: its load reads
    // them once it has made its parts.
    if (loaded)
        for (auto* member = subObjects->GetFirstMember(); member; member = member->GetNextMember())
            if (!member->IsElement()) LoadSubObjectEntry(*static_cast<KeyDataSublist*>(member));

    if (RecordRemovesKey(keys, "iconURL")) blueprintIconURL.clear();
    if (blueprintIconURL.empty()) {
        const char* icon = picks.GetString(Key("iconURL"));
        const char* relative = picks.GetString(Key("iconURLwithoutDomain"));
        if (!IsEmptyText(icon)) {
            CopyWhole(blueprintIconURL, kPathSize, icon, "Icon address");
        } else if (!IsEmptyText(relative)) {
            char joined[kPathSize];
            if (PRECONDITION(!IsEmptyText(domainText), "Null domain for bluepIcon") &&
                JoinDomainPath(domainText, relative, joined, sizeof joined))
                blueprintIconURL = joined;
        }
    }
    return true;
}
