/*
 * Keeps a patch of material on one face of a slab: its corners, its distance from the slab's
 * middle plane, its material settings and its drawing. Define or ReadKeyData gives it a place;
 * SetOffset, MoveBy and MakeOval change that place, with the parent slab supplying the lock and
 * the limits they check. The material travels between the settings slots, the property dialog and
 * the key data under the same naming and opacity rules. Moves and material changes set listsDirty,
 * and the next Render that gets past its early exits compiles the face and edge display lists
 * again.
 */
#include "slabs/SlabCovering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "render/TessCallbacks.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChildSteps.h"

#include <GL/glu.h>

namespace {

// First and last of the edge command ids, both included. ProcessPropertyMenu hands them to the
// base class, but inside an undo step of the slab.
constexpr uint32_t kFirstEdgeCommand = 900;
constexpr uint32_t kLastEdgeCommand = 906;
constexpr double kHandleSize = 5.0;

Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector Scaled(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

// The marker counts wherever it stands in the name, not only at the end. ApplyState,
// TakeMaterialName and OnDialogNotify all branch on this test, so they agree on what is a
// catalogue path.
bool IsCatalogueName(const std::string& name) {
    return name.find(".3c_") != std::string::npos;
}

// Used for opacity: 1.5 becomes 1 and -0.2 becomes 0. NaN and infinity give 1, fully opaque,
// because std::clamp would hand a NaN straight back.
double Clamp01(double value) {
    if (!std::isfinite(value)) return 1.0;
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

// The surface draws with the material member of this same object, so the pointer holds as long as
// the covering does. Clone passes true because RestoreInto fills the copy anyway, and the
// control's defaults would be overwritten.
SlabCovering::SlabCovering(bool fromPlan) {
    surface.material = &material;
    material.SetSpecularColor(0.8f, 0.8f, 0.8f);
    if (!fromPlan) {
        if (BaseControl* control = theControl()) ApplyStateFrom(control->coveringState);
    }
}

SlabCovering::~SlabCovering() {
    FreeLists();
}

// glDeleteLists needs a current context, so without one the names are left alone. Resetting a name
// to kNoList makes Render generate a new list instead of using a deleted one.
void SlabCovering::FreeLists() {
    if (!platform::GLContext::IsAnyCurrent()) return;
    for (GLuint* list : {&surface.faceList, &surface.edgeList}) {
        if (*list != Part::kNoList) glDeleteLists(*list, 1);
        *list = Part::kNoList;
    }
}

// ---- Placement ----------------------------------------------------------------------

bool SlabCovering::Define(const Vector* points, int count, const Vector& faceNormal,
                          double offsetValue, BaseSlab* slab) {
    // The tests all come before the first change to a member, so a refused call leaves the
    // covering as it was.
    if (slab && slab->IsLocked()) return false;
    if (!HasArea(points, count) || count > Outline::kMaxStoredNodes ||
        !std::isfinite(offsetValue)) {
        TraceWrite("Covering not defined: fewer than three corners or no area");
        return false;
    }
    outline.Clear();
    parent = slab;
    normal = faceNormal;
    offset = offsetValue;
    Vector pointsNormal;
    pointsNormal.PolygonNormal(points, count);
    // The corners must run with faceNormal. When they run against it they are read backwards: with
    // four corners, i = 0 takes points[3].
    const bool reversed = pointsNormal.Dot(faceNormal) <= 0.0;
    for (int i = 0; i < count; ++i) {
        Vector p = points[reversed ? count - 1 - i : i];
        // The offset is subtracted, so a negative one moves the corner along the normal: with
        // normal (0, 1, 0) and offset -5, a corner at y = 0 ends at y = 5.
        p.Subtract(Scaled(faceNormal, offsetValue));
        outline.InsertPoint(p, i, false);
    }
    // Corners whose own normal comes out as zero cannot tell the outline which way it faces, so it
    // is given the face's normal.
    if (pointsNormal.Length() == 0.0) outline.SetNormal(faceNormal);
    outline.Refresh();
    UpdateBounds();
    MarkDirty();
    return true;
}

void SlabCovering::SetOffset(double size) {
    // Refused whole on a locked slab: the offset and the place never disagree.
    if (!std::isfinite(size) || ParentLocked()) return;
    const Vector n = normal;
    // The sign of offset tells the side and its size the distance, so only the difference is
    // moved. At offset -5 a new size of 8 moves the covering 3 along the normal and stores -8.
    if (offset < 0.0) {
        Translate(Scaled(n, size + offset));
        offset = -size;
    } else {
        Translate(Scaled(n, size - offset));
        offset = size;
    }
}

// The corners may run either way, but the normal has to stay on the side it had, or the covering
// would change faces. A result pointing the other way is negated, and flipped remembers that the
// corners run against the normal, which MakeOval needs.
void SlabCovering::ComputeNormal() {
    outline.normalFixed = false;
    outline.ComputeNormal();
    if (normal.Dot(outline.normal) < 0.0) {
        outline.normal.Negate();
        outline.normal.w = 1.0;
        flipped = true;
    } else {
        flipped = false;
    }
    normal = outline.normal;
}

// A covering without a slab or without corners counts as being on the surface. The normal picks
// the face: the same way as the slab's normal means the inside surface.
bool SlabCovering::IsOnParentSurface() {
    if (!parent || outline.GetPrimaryCount() == 0) return true;
    const bool inside = normal.Dot(parent->GetOutline().normal) > 0.0;
    const int face = inside ? BaseSlab::kInsideSurface : BaseSlab::kOutsideSurface;
    const int n = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < n; ++i)
        if (!parent->ContainsPoint(nodes[i].position, face)) return false;
    // Having every corner on the face is not enough: on a slab with a notch, an edge between two
    // good corners can still cross the gap. The outlines are therefore compared as a whole.
    return parent->GetOutline().Relate(outline, false) == Outline::kContains;
}

bool SlabCovering::IsPositionValid() {
    outline.Refresh();
    return IsOnParentSurface() && outline.IsSimple();
}

// The box is shifted along with the corners rather than measured again. The display lists hold
// absolute coordinates, so they have to be rebuilt after any move. There is no lock test here;
// MoveBy and SetOffset make it before they call.
void SlabCovering::Translate(const Vector& by) {
    EditableSlabChild::Translate(by);
    box.min.Add(by);
    box.max.Add(by);
    listsDirty = 1;
}

void SlabCovering::MoveBy(const Vector& by) {
    if (ParentLocked()) return;
    Translate(by);
}

// Tries the oval and takes it back if it does not fit. The corners are saved under "temp" first,
// and ComputeNormal has to run before the outline is changed because it sets flipped, which gives
// the oval its direction.
void SlabCovering::MakeOval() {
    if (!parent) return;
    KeyDataList scratch;
    outline.Save(scratch, "temp");
    ComputeNormal();
    outline.MakeOval(parent->GetUVector(), !flipped);
    outline.Refresh();
    if (!IsPositionValid()) {
        outline.Load(scratch, "temp");
        outline.Refresh();
    }
    UpdateBounds();
    MarkDirty();
    listsDirty = 1;
}

// Measures from the first primary corner, along the slab's U vector and along the direction at
// right angles to it in the covering's plane. The third value is 0, and so is the whole result
// without a slab or corners.
Vector SlabCovering::GetSurfaceCoordinate(const Vector& point) const {
    if (!parent || outline.GetPrimaryCount() == 0) return Vector(0.0, 0.0, 0.0);
    Vector u = parent->GetUVector();
    Vector w;
    w.Cross(u, normal);
    const Vector p = Between(outline.GetPrimaryPoints()[0].position, point);
    return Vector(p.Dot(u), p.Dot(w), 0.0);
}

// ---- Settings ---------------------------------------------------------------------

std::string SlabCovering::MaterialName() const {
    // A material address goes before a texture, so a loaded catalogue material keeps its own name
    // when the state is stored.
    if (material.GetMaterialURL()[0]) return material.GetMaterialURL();
    return material.GetTextureURL();
}

void SlabCovering::TakeMaterialName(const std::string& name) {
    if (IsCatalogueName(name)) {
        BaseControl* control = theControl();
        // Starts out empty, and stays so for a relative path when there is no control or no
        // content domain. The material is then left unchanged instead of being loaded from half an
        // address.
        char address[BaseControl::kPathSize] = {};
        if (name.rfind("http", 0) == 0)
            std::snprintf(address, sizeof address, "%s", name.c_str());
        else if (control && control->GetContentDomain()[0])
            control->AttachPathToDomain(name.c_str(), address, sizeof address);
        if (address[0]) material.LoadFromURL(address);
        return;
    }
    material.SetTextureURL(name.c_str(), false);
}

// Reads the slots that StoreToState writes, so the two must change together. With a catalogue name
// the other slots are ignored and the loaded material decides the rest. The first double holds
// transparency, not opacity: 0.25 gives opacity 0.75.
void SlabCovering::ApplyState() {
    const std::string name = settings.GetString(0);
    if (IsCatalogueName(name)) {
        TakeMaterialName(name);
    } else {
        if (!name.empty()) material.SetTextureURL(name.c_str(), false);
        material.opacity = Clamp01(1.0 - settings.GetDouble(0));
        material.transparent = settings.GetBoolean(0) ? 1 : 0;
        material.SetRGB(std::clamp(settings.GetInteger(0), 0, 255) / 255.0,
                        std::clamp(settings.GetInteger(1), 0, 255) / 255.0,
                        std::clamp(settings.GetInteger(2), 0, 255) / 255.0);
        const Vector size = settings.GetVector(0);
        material.granularity.x = size.x;
        material.granularity.y = size.y;
    }
    listsDirty = 1;
    MarkDirty();
}

// The reverse of ApplyState. Colours are cut down to whole numbers from 0 to 255, not rounded: red
// 0.5 gives 127.5 and is stored as 127.
void SlabCovering::StoreToState() {
    settings.SetBoolean(0, material.transparent != 0);
    settings.SetString(0, MaterialName().c_str());
    settings.SetDouble(0, 1.0 - Clamp01(material.opacity));
    settings.SetVector(0, Vector(material.granularity.x, material.granularity.y, 0.0));
    settings.SetInteger(0, static_cast<int32_t>(material.red * 255.0));
    settings.SetInteger(1, static_cast<int32_t>(material.green * 255.0));
    settings.SetInteger(2, static_cast<int32_t>(material.blue * 255.0));
}

// The settings are filled from the material first; otherwise the control would receive the values
// last applied, without later changes to the material.
void SlabCovering::MakeDefault() {
    StoreToState();
    if (BaseControl* control = theControl()) control->coveringState.CopyFrom(settings);
}

void SlabCovering::ApplyStateFrom(const BaseParameterState& state) {
    settings.CopyFrom(state);
    ApplyState();
}

void SlabCovering::InitDialog(Dialog* dialog) {
    auto* d = dynamic_cast<SlabCoveringPropertyDialog*>(dialog);
    if (!d) return;
    d->scale = Vector(material.granularity.x, material.granularity.y, 0.0);
    d->reflectivity = 100.0 - Clamp01(material.opacity) * 100.0;
    d->materialName = MaterialName();
}

// Only code 1 changes anything. A reflectivity of 40 gives opacity 0.6 and marks the material
// transparent; one that is not finite counts as 0, fully opaque. A scale that is zero, negative or
// not finite keeps the present one.
int SlabCovering::OnDialogNotify(Dialog* dialog, int code) {
    auto* d = dynamic_cast<SlabCoveringPropertyDialog*>(dialog);
    if (!d || code != 1) return 0;
    if (IsCatalogueName(d->materialName)) {
        TakeMaterialName(d->materialName);
    } else {
        if (!d->materialName.empty()) material.SetTextureURL(d->materialName.c_str(), false);
        const double percent = std::isfinite(d->reflectivity) ? d->reflectivity : 0.0;
        material.opacity = Clamp01(1.0 - percent * 0.01);
        material.transparent = material.opacity < 1.0 ? 1 : 0;
        if (std::isfinite(d->scale.x) && d->scale.x > 0.0) material.granularity.x = d->scale.x;
        if (std::isfinite(d->scale.y) && d->scale.y > 0.0) material.granularity.y = d->scale.y;
    }
    listsDirty = 1;
    MarkDirty();
    return 1;
}

// The undo step opens before the dialog is shown, so that it starts from the state before the
// person's changes. It ends inside an undo group, which gathers what the step records.
void SlabCovering::ShowPropertyDialog() {
    SlabCoveringPropertyDialog dialog(this);
    InitDialog(&dialog);
    BeginUndoStep();
    dialog.Show();
    if (BaseControl* control = theControl()) control->BeginUndoGroup();
    EndUndoStep();
    if (BaseControl* control = theControl()) control->EndUndoGroup();
}

// ---- Menu -------------------------------------------------------------------------

void SlabCovering::BuildPropertyMenu(platform::Menu& menu) {
    EditableSlabChild::BuildPropertyMenu(menu);
    menu.AppendItem(kMakeOvalCommand, "Make Covering Into Oval Shape");
    menu.AppendSeparator();
}

bool SlabCovering::ProcessPropertyMenu(uint32_t id) {
    BaseControl* control = theControl();
    if (id == kMakeOvalCommand) {
        // On a locked slab the command counts as handled but does nothing.
        if (ParentLocked()) return true;
        // The step is opened on the slab, not on the covering, and before the shape changes.
        if (parent) parent->BeginUndoStep();
        MakeOval();
        MarkDirty();
        if (control) control->BeginUndoGroup();
        if (parent) parent->EndUndoStep();
        if (control) control->EndUndoGroup();
        return true;
    }
    if (id == MouseHandler::kMakeDefaultCommand) {
        MakeDefault();
        return true;
    }
    if (id >= kFirstEdgeCommand && id <= kLastEdgeCommand) {
        if (parent) parent->BeginUndoStep();
        const bool handled = EditableSlabChild::ProcessPropertyMenu(id);
        outline.Refresh();
        MarkDirty();
        listsDirty = 1;
        return handled;
    }
    return EditableSlabChild::ProcessPropertyMenu(id);
}

// ---- Copies -----------------------------------------------------------------------

RenderableObject* SlabCovering::Clone() {
    return Clone(false);
}

RenderableObject* SlabCovering::CloneChild(bool offset, bool) {
    return Clone(offset);
}

RenderableObject* SlabCovering::Clone(bool withOffset) {
    // The copy goes into the slab's covering list, so there can be none without a slab. It gets
    // its parent and bounds before it joins the list, and is in the list before PlaceCopyAside
    // looks for room beside the original.
    if (!parent) return nullptr;
    RenderLockScope hold(theControl());
    BaseSlab* slab = parent;
    auto* copy = new (std::nothrow) SlabCovering(true);
    if (!copy) return nullptr;
    RestoreInto(*copy, true, false);
    copy->SetParent(slab);
    copy->UpdateBounds();
    slab->GetCoveringList().Append(copy);
    if (!withOffset) return copy;
    return PlaceCopyAside(*copy, *slab, slab->GetCoveringList());
}

// ---- Key data ---------------------------------------------------------------------

void SlabCovering::WriteKeyData() {
    // The element of the last write is replaced, so writing twice does not double the keys. The
    // offset is kept as text with six decimals: 2.5 becomes "2.500000".
    delete element;
    element = new KeyDataSublist("Covering");
    KeyDataList& keys = *element->GetChildren();
    WriteChildKeys(keys);
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", offset);
    keys.AddString("offset", text);
    surface.SaveMaterial(keys, "surface");
    keys.AddString("covering", "yes");
}

bool SlabCovering::ReadKeyData(KeyDataList& keys) {
    EditableSlabChild::ReadKeyData(keys);
    ReadFiniteDouble(keys, "offset", offset);
    surface.Load(*keys.GetSublist("surface"));
    // Stored data may hold any number, so the opacity is brought into 0 to 1 before it is drawn or
    // shown.
    material.opacity = Clamp01(material.opacity);
    outline.Refresh();
    UpdateBounds();
    listsDirty = 1;
    MarkDirty();
    return true;
}

void SlabCovering::WriteObjectInformation(std::string& buffer) {
    // The side follows from the normals, as in IsOnParentSurface. A covering without a slab is
    // reported as "outside".
    const bool inside = parent && outline.normal.Dot(parent->GetOutline().normal) > 0.0;
    char text[96];
    std::snprintf(text, sizeof text, "<covering area=\"%3.2f\" side=\"%s\">", outline.GetArea(),
                  inside ? "inside" : "outside");
    buffer += text;
    material.WriteXML(buffer, "surfaceMaterial", false, outline.GetArea());
    buffer += "</covering>";
}

// ---- Drawing ----------------------------------------------------------------------

void SlabCovering::Render() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if (view && view->GetRenderState().GetBoolean(9)) return;
    if (IsVisibleInCurrentWindow()) return;
    if (view && (view->GetRenderState().GetInt64(0) & static_cast<int64_t>(TypeBit::kCovering)))
        return;
    const int count = outline.GetCount();
    if (count < 3) return;
    if (view) {
        const uint64_t seeThrough = static_cast<uint64_t>(view->GetRenderState().GetInt64(1));
        if ((GetTypeMask() & seeThrough) || (parent && (parent->GetTypeMask() & seeThrough)))
            material.halfAlphaOnce = 1;
    }
    // Both pushes come after the last early return, so each one meets its pop below. GL_ENABLE_BIT
    // also puts the polygon offset switch back for whatever is drawn next.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glPushName(GetPickName());
    if (listsDirty || needsGeometry || surface.faceList == Part::kNoList) {
        if (surface.faceList == Part::kNoList) surface.faceList = glGenLists(1);
        if (surface.edgeList == Part::kNoList) surface.edgeList = glGenLists(1);
        const OutlinePoint* nodes = outline.GetPoints();
        // glGenLists answers 0 when it fails, and list 0 cannot be compiled into, so both values
        // are tested.
        if (surface.faceList != 0 && surface.faceList != Part::kNoList) {
            GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
            // Sized before the loop because the tessellator keeps the addresses handed to
            // gluTessVertex until gluTessEndPolygon. A vector that grew on the way would move the
            // records from under it.
            std::vector<TessVertexRecord> records(count);
            glNewList(surface.faceList, GL_COMPILE);
            if (tess) {
                glNormal3d(normal.x, normal.y, normal.z);
                gluTessNormal(tess, normal.x, normal.y, normal.z);
                gluTessBeginPolygon(tess, static_cast<PickableObject*>(this));
                gluTessBeginContour(tess);
                for (int i = 0; i < count; ++i) {
                    const Vector& p = nodes[i].position;
                    records[i] = {p.x, p.y, p.z, normal};
                    gluTessVertex(tess, &records[i].x, &records[i]);
                }
                gluTessEndContour(tess);
                gluTessEndPolygon(tess);
            }
            glEndList();
        }
        if (surface.edgeList != 0 && surface.edgeList != Part::kNoList) {
            glNewList(surface.edgeList, GL_COMPILE);
            glBegin(GL_LINE_LOOP);
            for (int i = 0; i < count; ++i)
                glVertex3d(nodes[i].position.x, nodes[i].position.y, nodes[i].position.z);
            glEnd();
            glEndList();
        }
        listsDirty = 0;
        needsGeometry = 0;
        area = outline.GetArea();
    }
    const bool pickPass = view && view->GetRenderState().GetBoolean(3);
    if (IsSelected() != pickPass && control) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(static_cast<float>(control->globalState.GetDouble(6)),
                        static_cast<float>(control->globalState.GetDouble(7)));
    }
    surface.Render(false);
    glPopAttrib();
    // The handles are drawn while the covering's own pick name is still on the stack. A picked
    // corner is thereby named below its covering, which is where SlabEditor looks for it.
    if (IsSelected()) {
        const bool blueprintWall = parent && parent->HasType(TypeBit::kWall) && view &&
                                   view->GetRenderState().GetInteger(0) == 1;
        if (!blueprintWall) {
            DrawOutlineHandles();
            ShowMeasurements();
        }
    }
    glPopName();
}

void SlabCovering::DrawOutlineHandles() {
    BaseControl* control = theControl();
    if (!control) return;
    // The handles belong to the primary corners, so the outline is switched over for the loop and
    // back at the end. A return added in between would leave it on the wrong set of points.
    outline.UsePrimaryPoints();
    const int n = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    // GL_COLOR_BUFFER_BIT covers the alpha test, which is switched off here for the
    // half-transparent markers.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_ALPHA_TEST);
    for (int i = 0; i < n; ++i) {
        glPushName(nodes[i].GetPickName());
        glColor4d(1.0, 0.1969784, 1.0, 0.5);
        glPushMatrix();
        glTranslated(nodes[i].position.x, nodes[i].position.y, nodes[i].position.z);
        control->DrawMarker(kHandleSize);
        glPopMatrix();
        glPopName();
        DrawEdgeHandle(nodes, i, n, Vector(0.0, 0.0, 0.0), kHandleSize);
    }
    glPopAttrib();
    outline.UseAlternatePoints();
}
