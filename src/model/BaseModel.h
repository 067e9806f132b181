#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/DownloadableObject.h"
#include "geometry/Vector.h"
#include "model/SizeableObject.h"
#include "model/StateObject.h"

class BlueprintIcon;
class KeyDataList;
class KeyDataSublist;
class Material;
namespace platform {
class Menu;
}
class PartGroup;
class SubObject;
class SubObjectPart;

// Command ids of the menu of every model.
namespace BaseModelMenuCommand {
constexpr uint32_t kObjectWebPage = 102;
constexpr uint32_t kRestoreOriginalSize = 210;
constexpr uint32_t kToggleOpenInBlueprint = 303;
constexpr uint32_t kReverseDirection = 1202;
// The host command that shows the object's web page (GlobalState string 3).
constexpr uint32_t kShowObjectPage = 1511;
}  // namespace BaseModelMenuCommand

// Every scene object whose shape comes from a catalogue geometry file: furniture,
// objects in or on slabs, sky models, column bases, fence posts. It owns its part tree
// (the children list), its material array, and the bookkeeping of getting its geometry:
// the content address, the unpacked local file, the reuse of a file another model of the
// same address already has, and the hand-over from a download thread to the geometry
// reader. It keeps the model-level settings that travel in plans: scale, mirror, culling
// and the blueprint display.
//
// Lifetime: a model still loading is not deleted by its owner; Release marks it and the
// model goes to the control's deleted objects when its load ends (the render thread
// frees it). The destructor ends a running load first.
class BaseModel : public SizeableObject, public DownloadableObject, public StateObject {
public:
    static constexpr size_t kPathSize = 260;

    BaseModel();
    ~BaseModel() override;

    uint64_t GetTypeMask() const override { return TypeMask::kBaseModel; }

    // Fetches the model's description file (a cabinet holding an element tree) at once and
    // loads the model from its "Model" list, whose relative addresses are joined to the
    // description's own host. True.
    virtual bool LoadDescription(const char* descriptionURL);
    // Copies the vector into the scale; Refresh; re-tests overlapping lights.
    virtual void SetScaleVector(const Vector& vector);
    // Multiplies the scale by the factor; Refresh; re-tests overlapping lights. True.
    virtual bool SetScale(double factor);
    // Recomputes what follows from position and scale; nothing for a bare model.
    virtual void Refresh();

    // Reads the keys and gets the geometry of the "URL": from the file this run unpacked
    // from that address, else from the file of another model of the same address in the
    // scene, else by a download (on this thread when `synchronous`, else in the
    // background). The keys' "DecompressedFile" is no more than a hint of where a run once
    // unpacked it: a file that did not come from the address in this run is never read.
    // Nothing without a "URL".
    void LoadDecompressedFile(KeyDataList& keys, bool synchronous);
    using DownloadableObject::StartDownload;
    // Takes the address and the local geometry file and reads it: at once when
    // `synchronous`, else on the model's download thread. False for a text that does not
    // fit (traced).
    bool StartDownload(const char* address, const char* localPath, bool synchronous);
    // The load's end: reads the local geometry file, counts the load as done, hides the
    // progress bar when the model holds it and sets loaded. A model released meanwhile goes
    // to the control's deleted objects.
    int OnDownloadComplete() override;
    // A released model whose load came to nothing goes as a loaded one does.
    void OnDownloadGivenUp() override;

    // Reads the geometry file at `path` into the part list (see ModelGeometry.h). False for
    // a name without ".geo" (traced) and for a file that does not open.
    bool ParseGeometryFile(const char* path);
    // Reads one level of the open geometry file into `partList`, appending each part and
    // group it builds. Returns at the end token, at a level end or at the end of the file.
    bool ReadGeometryTokens(FILE* file, LinkedList& partList, PartGroup* parentGroup,
                            SubObjectPart* subObjectPart);

    // materialCount = count. The "Material" members of the list (those without
    // "removedTransactionId") are read into the materials in order, or into the material
    // of the same id when the array already existed; the texture and bump-map addresses
    // and the domain are added to each member that lacks them. Without a list or a count,
    // a model without materials gets one grey material.
    void LoadMaterials(KeyDataList* list, int count, const char* textureURL, const char* bumpMapURL,
                       const char* domain);
    // Reads the "Material" members of the list (those without "removedTransactionId") into
    // the `count` materials of the array in order, or, `byId`, into the material of the
    // member's id when there is one; the addresses and the domain are added to each member
    // that lacks them, as LoadMaterials does.
    static void ReadMaterialList(KeyDataList& list, Material* array, uint32_t count, bool byId,
                                 const char* textureURL, const char* bumpMapURL,
                                 const char* domain);

    // Stores the flag and passes it to every part.
    void SetOpenInBlueprint(bool flag);
    bool HasSubObject(const char* name) const;
    // Under the render lock and the part list's lock: every part passes the replacement to
    // its sub-object parts of that name (null drops their materials).
    void ReplaceSubObject(const char* name, BaseModel* subObject);
    Material* FindSubObjectMaterials(const char* name);
    // Reads this model's whole geometry file into its own part list (unless the list holds
    // parts read already), then moves every part to the end of the sub-object part's
    // members, which shares this model's materials from then on (the caller gives its own
    // claim up with ReleaseMaterials).
    void CopyPartsInto(SubObjectPart& part);
    // An entry of "SubObjectList": with a "SubObjectURL" the replacement is fetched and
    // built into this model (when the parts hold that piece already, only its materials
    // are read again, in place); without, the section is read again from this model's own
    // file. A piece of that name still on its way for older keys is let go first. While
    // the control runs the piece comes on a thread of its own and builds itself in when
    // it arrives (until then the model's keys name it, and its parts stay as they were);
    // otherwise (a plan's load behind the wait screen) it is fetched at once. A piece that
    // cannot be had leaves the parts as they were, and the model's keys go on naming it.
    void LoadSubObjectEntry(KeyDataSublist& entry);
    // Reads the sections of that name from this model's own geometry file into its
    // sub-object parts, which give up the replacement they held and its materials.
    void ReadSubObjectSection(const char* name);
    // This model (loaded from a catalogue item dropped onto a sub-object) replaces itself
    // by a sub-object of `parent`: at once when loaded, else when its load ends; with
    // `withUndo` as one undo step of the parent. The model then leaves `list` for the
    // control's deleted objects.
    void AttachSubObject(const char* name, BaseModel* parent, LinkedList* list,
                         bool withUndo = false);
    // The first sub-object part of that name, depth first; null when there is none.
    SubObjectPart* FindSubObjectPart(const char* name);
    // Hands the material array over: the model keeps no materials.
    Material* ReleaseMaterials();

    // Deletes a loaded model, or one whose load never started; marks a loading one for
    // deletion when its load ends.
    void ReleaseModel();
    // For a model that leaves the scene from its own menu: the render thread frees it,
    // at once when loaded, else once its load ends. Never deleted on the caller's stack.
    void ReleaseModelWhenIdle();
    // Whether the model carries lock codes that keep materials off it.
    virtual bool HasLockCodes() const { return false; }

    // Sizes: the box's extent on each axis times the scale.
    double GetSizeX() const override;
    double GetSizeY() const override;
    double GetSizeZ() const override;
    int SetSizeX(double value) override;
    int SetSizeY(double value) override;
    int SetSizeZ(double value) override;
    // -1, nothing changed, when any size is below 0.01; else the scale that gives these
    // sizes (an axis on which the box has no extent keeps its scale). 0.
    int SetDimensions(double width, double height, double depth) override;

    // Draws the part tree with the model's scale, mirror and culling settings, the sky's
    // turn and the blueprint icon; see BaseModelDraw.cpp.
    void Render() override;
    bool HasTransparentPart() const override { return hasTransparentParts != 0; }
    int GetPolygonCount() const override { return static_cast<int>(triangleCount); }

    // The status line: depth, height and width of the loaded model and its title.
    virtual void UpdateTitle();
    // The status text UpdateTitle shows.
    std::string TitleText() const;
    // One step of resizing by dragging on screen (start, previous and current are window
    // points). While axisChoice is 0 the axis is chosen from the first drag of more than
    // 10 pixels (1 width, 3 depth or, when `vertical`, height); each step then changes
    // that size by the plan length the pointer moved along the edge since the previous
    // point, on the plane through the box's first corner.
    void DragResize(const Vector& start, Vector& previous, const Vector& current, int& axisChoice,
                    bool vertical);
    // The same with the projection of window points onto the drag plane (through `point`
    // with `normal`) given.
    using PlaneProjection =
        std::function<Vector(double x, double y, const Vector& point, const Vector& normal)>;
    void DragResize(const Vector& start, Vector& previous, const Vector& current, int& axisChoice,
                    bool vertical, const PlaneProjection& project);
    // The resize of a drag on the model's size grip (Alt+Shift): DragResize, unless the
    // kind keeps its size otherwise or not at all.
    virtual void DragSizeGrip(const Vector& start, Vector& previous, const Vector& current,
                              int& axisChoice, bool vertical) {
        DragResize(start, previous, current, axisChoice, vertical);
    }
    // The model element of the bill of materials.
    void WriteModelXml(std::string& buffer, double height);
    // "Reverse Object Direction", "Restore Original Size" and, in the blueprint view,
    // "Show As Closed" / "Show As Open".
    void BuildPropertyMenu(platform::Menu& menu) override;
    bool ProcessPropertyMenu(uint32_t id) override;
    // Whether all three scale factors lie within 0.1% of 1.
    bool HasOriginalSize() const;
    // A bare model has no position of its own.
    void Translate(const Vector& offset) override;

    // The element "Model" of the plan.
    void WriteKeyData() override;
    bool ReadKeyData(KeyDataList& keys) override;

    void ApplyState() override {}
    BaseParameterState* GetState() override { return nullptr; }
    uint64_t GetStateTypeMask() const override { return GetTypeMask(); }

    LinkedList& GetParts() { return children; }
    const std::vector<Vector>& GetOutlinePoints() const { return outlinePoints; }
    void SetOutlinePoints(std::vector<Vector> points) { outlinePoints = std::move(points); }
    const char* GetBlueprintIconURL() const { return blueprintIconURL.c_str(); }
    bool IsLoaded() const { return loaded != 0; }
    // Its load has loaded it or come to nothing.
    bool IsLoadOver() const { return loaded != 0 || givenUp != 0; }
    const char* GetDomain() const { return domain.c_str(); }

    // Model data kept with the renderable part.
    uint32_t materialCount = 0;
    // Owned (new[]); parts point into it.
    Material* materials = nullptr;
    uint8_t simulatePowerOfTwo = 0;
    uint8_t hasClearPart = 0;
    uint8_t hasTransparentParts = 0;

    uint8_t openInBlueprint = 0;
    std::atomic<uint8_t> deleteWhenLoaded{0};
    uint32_t triangleCount = 0;
    // x = width, y = height, z = depth.
    Vector scale{1.0, 1.0, 1.0};
    uint8_t resized = 0;
    uint8_t animating = 0;
    uint8_t reverseDirection = 0;
    std::atomic<uint8_t> loaded{0};
    // Its threaded load ended without geometry.
    std::atomic<uint8_t> givenUp{0};
    // A pending replacement of this model by a sub-object of another model (a name
    // shorter than kPathSize).
    std::string subObjectName;
    BaseModel* subObjectParent = nullptr;
    LinkedList* subObjectList = nullptr;
    // The pending replacement is the person's edit of the parent: one undo step.
    bool subObjectUndo = false;
    uint8_t noBackFaceCulling = 0;

protected:
    // Draws the blueprint icon in the blueprint view (made on first use from the icon's
    // address); the icon object draws itself. True when its picture was drawn.
    virtual bool DrawBlueprintIcon();
    // Frees the materials that replacements brought to sub-object parts.
    void ReleaseSubObjectMaterials();
    // A loaded or released model that finished loading leaves for the deleted objects.
    void DeleteWhenIdle();
    // The pending replacement by a sub-object of another model (see AttachSubObject).
    void ReplaceBySubObject();
    // The sub-object entries the keys brought before the geometry came, read into the
    // parts it made.
    void LoadReadSubObjects();
    // The parts of that name give up the replacement they hold: its pieces, its address
    // and its materials.
    void DropSubObjectReplacement(const char* name);
    // Every piece on its way is let go: this model no longer takes it.
    void StopDependentDownloads() override { LetPiecesGo(nullptr); }

    // Read and written as "TextureURLwithoutDomain" ... relative to this domain.
    std::string domain;
    // The blueprint icon's picture address (shorter than kPathSize); empty without an icon.
    std::string blueprintIconURL;
    std::vector<Vector> outlinePoints;
    // Owned; made on the first blueprint drawing of a model with an icon address.
    BlueprintIcon* blueprintIcon = nullptr;

private:
    friend class SubObject;
    // A sub-object's piece on its way, with the "SubObjectList" entry that asked for it.
    struct PieceOnItsWay {
        SubObject* piece;
        std::unique_ptr<KeyDataList> entry;
    };
    // The pieces of that name (every piece for null) on their way are let go: under the
    // render lock, under which a piece builds itself in, each forgets this model and is
    // asked to stop. Nothing is waited for. A name given also ends the entry of that name
    // kept for a piece that could not be had: newer keys name what stands now.
    void LetPiecesGo(const char* name);
    // A piece that arrived, or was let go, is no longer on its way.
    void ForgetPiece(const SubObject* piece);
    // A piece on its way that could not be had (never given, or no parts came): its entry
    // stays, as asked, among the entries the model's keys write.
    void KeepAsNotHad(const SubObject* piece);
    // `piece` is built into the parts: no other piece of its name on its way builds in
    // after it, and no entry kept for its name stands in for it.
    void TakesPiece(const SubObject* piece);
    // Under piecesMutex_: `entry` (a list holding one "SubObjectList" entry) is kept in
    // place of any kept before for its name; the kept entry of `name` goes.
    void KeepEntryAsNotHad(std::unique_ptr<KeyDataList> entry);
    void ForgetNotHad(const char* name);

    // StartDownload with the bytes of the local file already in hand (see
    // GeometryFileCache.h): the load parses them instead of opening the file.
    bool StartDownload(const char* address, const char* localPath, bool synchronous,
                       std::shared_ptr<const std::vector<uint8_t>> known);

    uint32_t materialArrayLength = 0;
    // The bytes the next parse of the local file reads instead of the file; it lets them go.
    std::shared_ptr<const std::vector<uint8_t>> knownGeometry;
    // Set once the model went to the deleted objects.
    std::atomic<bool> handedOver{false};
    // The sub-object entries the keys brought, written back as they came while the model
    // has no parts (its geometry has not come): a piece that could not be fetched is
    // saved again unchanged.
    std::unique_ptr<KeyDataList> readSubObjects;
    // A leaf: nothing else is taken while it is held.
    mutable std::mutex piecesMutex_;
    std::vector<PieceOnItsWay> piecesOnTheirWay_;
    // The "SubObjectList" entries (each a list holding the one entry) of pieces that could
    // not be had. The person chose them: a save, a copy or an undo record names them, and
    // reading those keys asks for the piece again. Under piecesMutex_.
    std::vector<std::unique_ptr<KeyDataList>> piecesNotHad_;
};
