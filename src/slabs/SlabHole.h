#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ObjectTypes.h"
#include "model/Part.h"
#include "render/Material.h"
#include "render/TessCallbacks.h"
#include "slabs/EditableSlabChild.h"

class ParametricInSlabObject;

// A hole through a slab: an outline on the slab's middle plane, cut through the whole
// thickness at draw time. The slab's outline is never changed: the hole writes its front
// and back polygons into the stencil bit of value 4 before the slab draws a face, and
// clears it afterwards. The sides of the opening (the reveal) are drawn with the hole's
// side surface.
//
// A hole may carry a door leaf or a window frame that fills it. An embedded hole (the
// opening of a door or window set into the slab) has no menu, no handles, no pick name of
// its own and refuses Delete.
class SlabHole : public EditableSlabChild {
public:
    static constexpr int kWindowFrame = 1;
    static constexpr int kDoorLeaf = 2;

    explicit SlabHole(bool embedded = false);
    ~SlabHole() override;

    uint64_t GetTypeMask() const override { return TypeMask::kSlabHole; }

    // ---- menu ----
    void BuildPropertyMenu(platform::Menu& menu) override;
    bool ProcessPropertyMenu(uint32_t id) override;

    // ---- drawing ----
    // A copy in the same slab (the hole's own class); with `offset` moved beside this
    // hole, or, when it fits on neither side, discarded and the slab answered.
    RenderableObject* Clone() override;
    RenderableObject* Clone(bool offset);
    // Clone (offset): a hole's copy is always in its slab.
    RenderableObject* CloneChild(bool offset, bool attach) override;
    // Writes the opening into the stencil (and draws the reveal, the handles and the door
    // or window) before the slab draws a face.
    void Render() override;
    void MarkDirty() override;
    void Translate(const Vector& offset) override;
    void MoveBy(const Vector& offset) override;
    bool IsPositionValid() override;
    bool IsOnParentSurface() override;
    // Texture coordinates of a point on a reveal face (the edge record of its node); the
    // current reveal face without one. (0, 0, -1) for no face.
    Vector GetSurfaceCoordinate(const Vector& point, const OutlineEdge* face) const;

    // ---- key data ----
    void WriteKeyData() override;
    bool ReadKeyData(KeyDataList& keys) override;
    // The hole's bill-of-materials fragment (or its door's or window's).
    void WriteObjectInformation(std::string& buffer) override;

    // ---- editing ----
    void ComputeNormal() override;
    void DrawOutlineHandles() override;
    void TurnWithParent(const Vector& axis, double angle, const Vector& centre) override;
    // A picked door knob (perspective views) moves the knob; else the child's drag.
    void DragPointIn(Window& window, int x, int y, int px, int py, int pickDepth,
                     const Vector& grabOffset, bool constrain, int axis) override;
    void MovePoint(const ViewProjection& view, int x, int y, OutlinePoint* node,
                   bool snap) override;
    // The corner edits, then the opening's polygons follow.
    OutlinePoint* InsertPoint(const ViewProjection& view, int x, int y) override;
    bool RemovePoint(OutlinePoint* node) override;

    // The opening in a face that the slab tessellates with its openings in (picking):
    // without a tessellator what the opening shows beside the face (the handles and the
    // door or window, the reveal with the front face, while picking the opening's
    // surface); with one, only the front (flag
    // clear) or back contour, added to the polygon `tess` has open.
    virtual void AddContourToFace(bool back, GLUtesselator* tess);
    void AddOpeningContour(GLUtesselator* tess, bool outside) override {
        AddContourToFace(outside, tess);
    }
    // The contour alone (front or back, as it runs against the slab's normal).
    void AddContour(GLUtesselator& tess, bool backSide);
    // The sides of the opening, one quad per outline edge (the slab draws them too, with
    // every other child's reveal).
    void RenderReveal(bool embedded) override;
    // Front and back polygons, box and area from the outline; the door or window and the
    // hole are marked dirty.
    virtual void RebuildGeometry();
    // The box over the front and back polygons (over the outline while they are not
    // built yet).
    void UpdateBounds() override;
    virtual void RenderFaceMarkers();

    // The hole on a slab face: `count` corners, turned to run against `faceNormal`, at
    // `holeDepth` from the middle plane. False for a degenerate outline (fewer than three
    // corners, or no area).
    bool Define(const Vector* points, int count, const Vector& faceNormal, double holeDepth,
                BaseSlab* slab);
    void SetDepth(double value) override;
    double GetDepth() const { return depth; }
    // Writes the opening into the stencil bit of value 4 (nothing reaches colour or
    // depth), as Render does before the slab draws a face.
    void WriteOpening();
    // Erases the hole's stencil bit after the slab face is drawn.
    void ClearStencilBit();
    // Where what was drawn before lies within the opening (between its two faces and
    // its sides), its depth goes back to the opening's far side: the opening is empty
    // through the slab, and what stands in it is drawn whole. Colour is left as it is.
    void EmptyVolume();
    // Marks in the stencil (its bit of value 16) where what was drawn lies within the
    // opening, or with `mark` clear takes the mark away again.
    void MarkVolume(bool mark);
    // The stencil bit MarkVolume sets.
    static constexpr int kVolumeBit = 0x10;
    // The stencil state a slab face is drawn with after its openings were written: not
    // where an opening's bit is set (in the light's shadow pass, its own scheme). With
    // `enable` the stencil test is switched on too.
    static void UseFaceStencil(bool enable);
    // Whether the object, as seen in the window being drawn, lies within the hole's
    // outline (the window's polygon test with the outline as pick polygon).
    bool HitTestOnScreen(RenderableObject* object);
    // An object culled behind the slab is seen through the hole.
    bool SeesThrough(RenderableObject* object) override { return HitTestOnScreen(object); }
    // Shows the window frame (`window`) or the door leaf, made on first use; the other
    // stays as a candidate.
    void ShowDoorOrWindow(bool window);
    void MakeOval();
    void RefreshDoorOrWindow();
    bool OverlapsSibling();
    // Whether the outline would stand across a place where another slab meets the parent:
    // a wall standing up through a roof, a roof running through a wall. The hole's own
    // edits keep clear of such a place; a change elsewhere (a wall raised later) does not
    // put a hole already there out of place.
    bool CrossesMeeting() const;
    bool OverlapsHole(SlabHole& other);
    // How high the hole's bottom lies above the floor under it.
    double GetHeightAboveFloor() const;
    // The reveal area: edge lengths times the slab's thickness.
    double GetRevealArea() const;
    void SetRevealColor(double r, double g, double b, double a) override;
    // Edges whose reveal faces are not drawn, ascending; an index is kept only below the
    // node count.
    void SetExcludedEdges(const std::vector<int>& edges);
    const std::vector<int>& GetExcludedEdges() const { return excludedEdges; }

    bool IsEmbedded() const { return embedded; }
    ParametricInSlabObject* GetDoorOrWindow() const { return active; }
    const Vector& GetWorkingNormal() const { return workingNormal; }
    const std::vector<Vector>& GetFrontPolygon() const { return front; }
    const std::vector<Vector>& GetBackPolygon() const { return back; }
    Part& GetSideSurface() { return sideSurface; }
    Material& GetSideMaterial() { return sideMaterial; }
    UndoableObject* GetLinkedObject() const override { return shaftLink; }
    void SetLinkedObject(UndoableObject* object) override { shaftLink = object; }

protected:
    // The stencil reference of the pass being drawn.
    static int StencilReference();
    // Draws the polygon (nodes forward or back) with the control's tessellator.
    void DrawPolygon(const std::vector<Vector>& points, const Vector& n, bool reversed);
    // A wall's opening seen from above (the blueprint view): the stretch of the wall's top
    // that the opening spans, across the wall's whole thickness. False when there is
    // none to draw.
    bool PlanFootprint(Vector corners[4]) const;
    // Whether the footprint takes part in this frame: the blueprint view on a wall.
    bool CutsPlan() const;
    // The edges of the reveal's faces, in black.
    void RenderRevealEdges();
    // While picking: the opening's far ring as a surface under the hole's name, so that a
    // click anywhere in the opening takes it.
    void RenderPickFace();
    void FreeLists();
    // The opening as a closed solid: its two faces and its sides.
    void DrawSolid();
    enum class VolumeStepKind { kMark, kSink, kUnmark };
    void VolumeStep(VolumeStepKind step);
    // The frame of a door or window command: the slab's step around `change`, closed in
    // an undo group.
    template <typename Change>
    void InSlabStep(Change change);
    // Reads "paramInSlab": the door or window it names (made or swapped in on first
    // use), or, for a record that only takes one away, none.
    void ReadDoorOrWindow(KeyDataList& param);
    // Whether the hole or its slab is see-through in the window being drawn.
    bool SeeThrough() const;

    Vector workingNormal{0.0, 0.0, 0.0};
    UndoableObject* shaftLink = nullptr;
    // One point per outline node; always rebuilt together.
    std::vector<Vector> front;
    std::vector<Vector> back;
    GLuint frontList = Part::kNoList;
    GLuint backList = Part::kNoList;
    GLuint frontContourList = Part::kNoList;
    GLuint backContourList = Part::kNoList;
    double depth = 0.0;
    std::vector<int> excludedEdges;
    Material sideMaterial;
    Part sideSurface{this};
    // The reveal's lists and the stencil lists are rebuilt.
    uint8_t geometryDirty = 1;
    uint8_t stencilDirty = 1;
    uint8_t frontContourDirty = 1;
    uint8_t backContourDirty = 1;
    bool embedded = false;
    const OutlineEdge* currentRevealFace = nullptr;
    // The contour's vertices, alive until the slab ends the polygon they were added to.
    std::vector<TessVertexRecord> contourRecords;
    ParametricInSlabObject* active = nullptr;
    std::unique_ptr<ParametricInSlabObject> windowCandidate;
    std::unique_ptr<ParametricInSlabObject> doorCandidate;
};
