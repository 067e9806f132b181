/*
 * Draws a column as one post repeated at each point of the outline it shares with Fence, with an
 * optional capital and base model per post and a beam running over the tops. The post is a single
 * BaseMolding standing from y 0 to the column height, so its end point and the height field hold
 * the same value and must move together through SetHeight. Because the post can also be edited by
 * itself, rendering and saving first take its length over with FollowPostLength. Settings arrive
 * from the defaults, the menu, the dialog or saved keys as plain fields. The beam is compiled into
 * a display list and rebuilt when its inputs differ from those of the last build.
 */
#include "building/Column.h"

#include <GL/gl.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "building/BaseMolding.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/ColumnPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/BaseModel.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"

namespace {

constexpr const char* kBeamTexture = "Textures/Wood/autumnCherryMat.3c_";
// A profile code within the 1..8 that SetShapeType accepts, not the menu id
// MoldingCommand::kSquareTube, which is 1705.
constexpr int kSquareTube = 5;
constexpr double kPostSize = 6.0;
constexpr uint32_t kPropertiesCommand = 102;

bool IsYes(const char* value) {
    return value && strcasecmp(value, "yes") == 0;
}

// Writes out only when the value is accepted, so a caller can pass a live field and keep its old
// value when the key is absent or refused. A saved 0 is refused for beamHeight but accepted for
// beamOverhang, which passes allowZero.
bool ReadPositive(KeyDataList& keys, const char* key, double& out, bool allowZero) {
    double value = 0.0;
    if (!keys.GetDouble(key, value)) return false;
    if (!std::isfinite(value) || value < 0.0 || (!allowZero && value == 0.0)) {
        theTrace().WriteFormat("Column: %s %g refused", key, value);
        return false;
    }
    out = value;
    return true;
}

}  // namespace

Column::Column(bool skipDefaultTexture) {
    BaseControl* control = theControl();
    height = control ? control->wallState.GetDouble(5) : 96.0;
    // The negated comparison also catches NaN, which fails every ordering test; infinity passes it
    // and needs the second check.
    if (!(height > 0.0) || !std::isfinite(height)) height = 96.0;
    postMolding = std::make_unique<BaseMolding>(skipDefaultTexture);
    // The shape goes in before the sizes, since the two size calls set values on the profile it
    // installs.
    postMolding->SetShapeType(kSquareTube);
    postMolding->SetProfileParameter(kPostSize, 0);
    postMolding->SetProfileParameter(kPostSize, 1);
    postMolding->SetEndPoint(BaseMolding::kBegin, Vector(0, 0, 0));
    // The post is kept in node-local coordinates and RenderPost shifts it to each node. With its
    // begin at y 0, the end's y is the post's length, which FollowPostLength relies on.
    postMolding->SetEndPoint(BaseMolding::kEnd, Vector(0, height, 0));
    // The part points at the column's own material, so whatever is loaded into beamMaterial is
    // what the beam is drawn with.
    beamPart.material = &beamMaterial;
    beamPart.SetOwner(this);
    if (!skipDefaultTexture && control) {
        char address[BaseControl::kPathSize];
        if (control->AttachPathToDomain(kBeamTexture, address, sizeof address))
            beamMaterial.LoadFromURL(address);
    }
    // Columns bring no fence models of their own; a dropped style may add rails.
    SetPostModel(nullptr);
    SetBetweenPostModel(nullptr);
    // The copied defaults reach the drawing only through ApplyState, which moves them into the
    // fields. Without a control the state's own initial values are applied.
    if (control) state.CopyFrom(control->columnState);
    ApplyState();
}

// An open undo step is cancelled first, while the models and the post still exist. The two models
// are given back through ReleaseModel, and the post goes with its unique_ptr.
Column::~Column() {
    if (HasOpenStep()) CancelUndoStep();
    if (capModel) capModel->ReleaseModel();
    if (baseModel) baseModel->ReleaseModel();
    if (beamPart.faceList != Part::kNoList) glDeleteLists(beamPart.faceList, 1);
    beamPart.faceList = Part::kNoList;
}

// The state stores what is shown while the fields store what is hidden, so each flag is inverted:
// GetBoolean(0) true gives hideBeam 0.
void Column::ApplyState() {
    hideBeam = state.GetBoolean(0) ? 0 : 1;
    hideBase = state.GetBoolean(1) ? 0 : 1;
    hideCapital = state.GetBoolean(2) ? 0 : 1;
    beamWidth = state.GetDouble(0);
    beamHeight = state.GetDouble(1);
    beamOverhang = state.GetDouble(2);
}

// ---- height ---------------------------------------------------------------------------

void Column::SetHeight(double h) {
    // Zero, negative, NaN and infinite heights leave the column untouched, so callers such as
    // DragHeight need no check of their own.
    if (!(h > 0.0) || !std::isfinite(h)) return;
    height = h;
    box.max.y = box.min.y + h;
    // Without this the next FollowPostLength would read the old post length and put the old height
    // back.
    postMolding->SetEndPoint(BaseMolding::kEnd, Vector(0, h, 0));
    MarkDirty();
}

void Column::FollowPostLength() {
    // The post stands from the node up to its end (SetHeight puts the end there).
    const double length = postMolding->GetEnd().y;
    // The comparison with height keeps an unchanged post from marking the column dirty at every
    // Render. A post edited to end at y 108 on a column of height 96 leads to SetHeight(108).
    if (length > 0.0 && std::isfinite(length) && length != height) SetHeight(length);
}

// The amount is added to the current height. The text is made from the field afterwards, so a drag
// that SetHeight refuses shows the height still in force. With height 96 and a visible beam of 8
// the two figures are 96 and 104.
void Column::DragHeight(double amount) {
    SetHeight(height + amount);
    BaseControl* control = theControl();
    auto* window = control ? dynamic_cast<Window*>(control->GetMainView()) : nullptr;
    if (!window) return;
    std::string text = FormatLength(height, false, 6);
    if (!hideBeam)
        text += " (" + FormatLength(height + beamHeight, false, 6) + " to top of beam)";
    window->helpWindow.SetShown(true);
    window->helpWindow.SetText(text.c_str(), false);
}

// Measured from the first node, or from 0 with no nodes. A node at y 10, height 96 and beam height
// 8 give 114, or 106 with the beam hidden.
double Column::GetTopHeight() const {
    const double base =
        outline.GetPrimaryCount() > 0 ? outline.GetPrimaryPoints()[0].position.y : 0.0;
    return base + height + (hideBeam ? 0.0 : beamHeight);
}

// ---- models ---------------------------------------------------------------------------

void Column::ReplaceModel(BaseModel*& slot, BaseModel* model) {
    {
        // Releasing the old model and storing the new one happen under one lock, which the inner
        // block ends before Changed runs.
        RenderLockScope lock;
        // Setting the model already in the slot must not release it, or the slot would keep a
        // released model. Passing null empties the slot.
        if (slot != model) {
            if (slot) slot->ReleaseModel();
            slot = model;
        }
    }
    Changed();
}

// The column takes the model over: it is released when another one or null replaces it, or in the
// destructor.
void Column::SetCapModel(BaseModel* model) {
    ReplaceModel(capModel, model);
}

void Column::SetBaseModel(BaseModel* model) {
    ReplaceModel(baseModel, model);
}

void Column::SetPostProfileFromURL(const char* url) {
    RenderLockScope lock;
    postMolding->SetProfileFromURL(url);
}

void Column::ComputeBounds() {
    Fence::ComputeBounds();
    if (outline.GetPrimaryCount() < 1) return;
    // The added point reuses the box's own max x and z, so only the vertical extent can grow, up
    // to the top of the visible beam.
    ExtendMinMax(box.min, box.max,
                 Vector(box.max.x, box.min.y + height + (hideBeam ? 0.0 : beamHeight), box.max.z));
}

// ---- menu -----------------------------------------------------------------------------

void Column::BuildPropertyMenu(platform::Menu& menu) {
    Fence::BuildPropertyMenu(menu);
    menu.AppendItem(kHideBeam, "Hide Beam", hideBeam != 0, false);
    // The last argument is true only when there is no capital and the hide flag is off; a set flag
    // keeps it false even without a model. The base and rails follow the same rule, while the beam
    // needs no model and passes plain false.
    menu.AppendItem(kHideCapital, "Hide Capital (Top)", hideCapital != 0,
                    !capModel && !hideCapital);
    menu.AppendItem(kHideBase, "Hide Base (Bottom)", hideBase != 0, !baseModel && !hideBase);
    menu.AppendItem(kHideRails, "Hide Rails", hideRails != 0,
                    !betweenPostModel && !hideRails);
    menu.AppendSeparator();
}

// The column's own commands leave the switch by break and share the Changed call below. Other ids
// return straight from Fence without it.
bool Column::ProcessPropertyMenu(uint32_t id) {
    switch (id) {
        case kHideBeam: hideBeam = !hideBeam; break;
        case kHideRails: hideRails = !hideRails; break;
        case kHideBase: hideBase = !hideBase; break;
        case kHideCapital: hideCapital = !hideCapital; break;
        case kPropertiesCommand: ShowPropertyDialog(); break;
        default: return Fence::ProcessPropertyMenu(id);
    }
    Changed();
    return true;
}

// The dialog speaks of visible parts, so the hide flags are inverted here and inverted back in
// OnDialogNotify. The inner block destroys the dialog before the undo step is closed.
void Column::ShowPropertyDialog() {
    BeginUndoStep();
    {
        ColumnPropertyDialog dialog(this);
        dialog.SetSupportBeamVisible(!hideBeam);
        dialog.SetBaseBeamVisible(!hideBase);
        dialog.SetCapitalVisible(!hideCapital);
        dialog.SetBeamHeight(beamHeight);
        dialog.SetBeamWidth(beamWidth);
        dialog.SetBeamOverhang(beamOverhang);
        dialog.Show();
    }
    EndUndoStep();
}

// Every notification from a ColumnPropertyDialog copies all its values, whatever the code; other
// dialogs change nothing.
int Column::OnDialogNotify(Dialog* dialog, int code) {
    auto* column = dynamic_cast<ColumnPropertyDialog*>(dialog);
    if (!column) return 0;
    hideBeam = column->supportBeamVisible ? 0 : 1;
    hideBase = column->baseBeamVisible ? 0 : 1;
    hideCapital = column->capitalVisible ? 0 : 1;
    // A size that is not positive and finite leaves the present one in place. Only the overhang
    // may be 0.
    if (column->beamHeight > 0.0 && std::isfinite(column->beamHeight))
        beamHeight = column->beamHeight;
    if (column->beamWidth > 0.0 && std::isfinite(column->beamWidth)) beamWidth = column->beamWidth;
    if (column->beamOverhang >= 0.0 && std::isfinite(column->beamOverhang))
        beamOverhang = column->beamOverhang;
    (void)code;
    Changed();
    return 0;
}

// ---- copies ---------------------------------------------------------------------------

RenderableObject* Column::Clone() {
    return Clone(false, false);
}

Column* Column::Clone(bool withOffset, bool addToScene) {
    RenderLockScope lock;
    // Beside the original: the post's larger size and 10.0, or the capital's or base's
    // diagonal when that is larger.
    double offset = 0.0;
    // A 6 by 6 post gives 16. A capital with a 12 by 12 by 12 box has a diagonal of about 20.8,
    // which then replaces it.
    if (withOffset) {
        if (postMolding)
            offset = std::fmax(postMolding->GetSizeX(), postMolding->GetSizeY()) + 10.0;
        for (const BaseModel* model : {capModel, baseModel}) {
            if (!model) continue;
            const BoundingBox& box = model->GetBoundingBox();
            const double diagonal = Vector(box.max.x - box.min.x, box.max.y - box.min.y,
                                           box.max.z - box.min.z)
                                        .Length();
            if (std::isfinite(diagonal) && diagonal > offset) offset = diagonal;
        }
        // Reached with no usable size at all, including NaN, so that a copy asked for with an
        // offset does not land on the original.
        if (!(offset > 0.0)) offset = 10.0;
    }
    auto* copy = new Column(false);
    DuplicateInto(copy, offset, addToScene);
    return copy;
}

// ---- keys -----------------------------------------------------------------------------

void Column::WriteKeyData() {
    // The post's length is taken over before anything is written, so columnHeight and the saved
    // post agree.
    FollowPostLength();
    Fence::WriteKeyData();
    // Relies on Fence::WriteKeyData having left element set, so the column's keys can only be
    // added after that call.
    KeyDataList& keys = *element->GetChildren();
    keys.AddDouble("hideBase", hideBase ? 1.0 : 0.0);
    keys.AddDouble("hideBeam", hideBeam ? 1.0 : 0.0);
    keys.AddDouble("hideCapital", hideCapital ? 1.0 : 0.0);
    // The rails flag is stored under the key hideFence, and ReadKeyData looks for the same name.
    keys.AddDouble("hideFence", hideRails ? 1.0 : 0.0);
    keys.AddDouble("columnHeight", height);
    keys.AddDouble("beamHeight", beamHeight);
    keys.AddDouble("beamWidth", beamWidth);
    keys.AddDouble("beamOverhang", beamOverhang);
    beamPart.SaveMaterial(keys, "beamPart");
    KeyDataList* parts = keys.GetSublist("fencePartsList");
    // The shared empty list must not be written to, as it does not belong to this column; a
    // sublist of its own is added instead.
    if (!parts || parts == KeyDataList::SharedEmpty()) parts = keys.AddSublist("fencePartsList");
    // Each part writes itself, its element is taken from it, marked with its role and handed to
    // the list. LoadParts later uses that mark to choose the slot. A null part adds nothing.
    auto add = [parts](auto* part, const char* key) {
        if (!part) return;
        part->WriteKeyData();
        KeyDataSublist* written = part->TakeWrittenElement();
        if (!written) return;
        written->GetChildren()->AddString(key, "yes");
        parts->Add(written);
    };
    add(capModel, "header");
    add(baseModel, "footer");
    add(postMolding.get(), "postMolding");
}

// Sorts saved parts by their role marks: the molding goes into the existing post, an entry with a
// URL becomes a new model, and one without a URL only updates the model already in its slot. An
// entry without a mark counts as the post model.
void Column::LoadParts(KeyDataList& list) {
    BaseControl* control = theControl();
    const bool now = !control || !control->IsRunning();
    for (BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        // Plain elements are skipped because the cast below holds only for sublists.
        if (m->IsElement()) continue;
        auto* sub = static_cast<KeyDataSublist*>(m);
        KeyDataList& keys = *sub->GetChildren();
        if (keys.IsEmpty()) continue;
        // Tested before the URL, since a molding entry without one would otherwise be read into a
        // model. The element name alone is enough, so a molding without the postMolding mark is
        // still recognised.
        const bool molding = strcasecmp(sub->GetName(), "BaseMolding") == 0;
        if (molding || IsYes(keys.GetString("postMolding"))) {
            postMolding->ReadKeyData(keys);
            continue;
        }
        if (!keys.GetString("URL")) {
            // Only what an edit of a part changed (its materials, from the undo list): the
            // part the column has takes it.
            BaseModel* part = IsYes(keys.GetString("betweenPost")) ? betweenPostModel
                              : IsYes(keys.GetString("header"))    ? capModel
                              : IsYes(keys.GetString("footer"))    ? baseModel
                                                                   : postModel;
            if (part) {
                part->ReadKeyData(keys);
                Changed();
            }
            continue;
        }
        // The model is loaded before it is handed over, and the capital and base setters then own
        // it. The marks are tried in the same order as above.
        auto* model = new BaseModel;
        model->LoadDecompressedFile(keys, now);
        if (IsYes(keys.GetString("betweenPost")))
            SetBetweenPostModel(model);
        else if (IsYes(keys.GetString("header")))
            SetCapModel(model);
        else if (IsYes(keys.GetString("footer")))
            SetBaseModel(model);
        else
            SetPostModel(model);
    }
}

// A missing key leaves its field alone, so a list holding only a few changed values can be applied
// to a live column.
bool Column::ReadKeyData(KeyDataList& keys) {
    Fence::ReadKeyData(keys);
    bool flag = false;
    if (keys.GetBool("hideBase", flag)) hideBase = flag ? 1 : 0;
    if (keys.GetBool("hideBeam", flag)) hideBeam = flag ? 1 : 0;
    if (keys.GetBool("hideCapital", flag)) hideCapital = flag ? 1 : 0;
    if (keys.GetBool("hideFence", flag)) hideRails = flag ? 1 : 0;
    if (KeyDataList* part = keys.GetSublist("beamPart"); part && !part->IsEmpty())
        beamPart.Load(*part);
    double value = 0.0;
    // The height goes through SetHeight so the post's end and the box follow it, and a saved
    // columnHeight overrides the length the post had. The beam sizes have no such dependants and
    // are written straight into their fields.
    if (ReadPositive(keys, "columnHeight", value, false)) SetHeight(value);
    ReadPositive(keys, "beamHeight", beamHeight, false);
    ReadPositive(keys, "beamWidth", beamWidth, false);
    ReadPositive(keys, "beamOverhang", beamOverhang, true);
    Changed();
    return true;
}

// The tags for between-post, capital and base are written even when there is no model, so the
// element keeps the same structure with those parts empty.
void Column::WriteObjectInformation(std::string& buffer) {
    char head[160];
    std::snprintf(head, sizeof head, "<column postCount=\"%i\" length=\"%f\" height=\"%f\">",
                  outline.GetPrimaryCount(), outline.GetPerimeter(false), height);
    buffer += head;
    buffer += "<post>";
    postMolding->WriteObjectInformation(buffer);
    buffer += "</post><betweenPost>";
    if (betweenPostModel) betweenPostModel->WriteObjectInformation(buffer);
    buffer += "</betweenPost><capital>";
    if (capModel) capModel->WriteObjectInformation(buffer);
    buffer += "</capital><base>";
    if (baseModel) baseModel->WriteObjectInformation(buffer);
    buffer += "</base></column>";
}

// ---- drawing --------------------------------------------------------------------------

void Column::RenderPost(int i) {
    if (i < 0 || i >= outline.GetPrimaryCount()) return;
    OutlinePoint& node = outline.GetPrimaryPoints()[i];
    glPushName(node.GetPickName());
    {
        // In a light pass the post takes the light without its vertex program (which
        // serves slab faces), set up in the scene's frame; the pass ends with the post.
        ProjectedLightScope::EndOpenScope();
        ProjectedLightScope light(true);
        glPushMatrix();
        glTranslated(node.position.x, node.position.y, node.position.z);
        postMolding->Render();
        glPopMatrix();
    }
    // The capital and the base take the light as models do, set up in the scene's frame.
    std::optional<ProjectedLightScope> modelsLight;
    // The scope is opened only when there is a model to light and lasts until the method returns,
    // covering both the capital and the base.
    if (capModel || baseModel) modelsLight.emplace();
    glPushMatrix();
    glTranslated(node.position.x, node.position.y, node.position.z);
    if (capModel) {
        // On top of the node's name the stack gets the model's and then the node's again, so a
        // pick tells both the model and the post it stands on. The names are pushed even for a
        // hidden capital, which keeps the pops below balanced.
        glPushName(capModel->GetPickName());
        glPushName(node.GetPickName());
        if (!hideCapital) {
            glPushMatrix();
            // The model is turned upside down first and then lifted, since the last transform
            // given acts first on the vertices. With height 96 a model point (1, 2, 0) turns to
            // (-1, -2, 0) and lands at y 94, so the capital hangs down from the post's top.
            glTranslated(0.0, height, 0.0);
            glRotated(180.0, 0.0, 0.0, 1.0);
            capModel->Render();
            glPopMatrix();
        }
        glPopName();
        glPopName();
    }
    if (baseModel) {
        glPushName(baseModel->GetPickName());
        glPushName(node.GetPickName());
        if (!hideBase) baseModel->Render();
        glPopName();
        glPopName();
    }
    glPopMatrix();
    glPopName();
}

void Column::RenderRails() {
    if (!hideRails) Fence::RenderRails();
}

// Depends on beamSegment, which BuildBeam sets before drawing each segment. The second coordinate
// runs along the beam; the first adds the sideways distance and the height, so it varies across
// upright and level faces alike. For a beam along +x, side is (0, 0, -1) and the point (10, 8, 3)
// gives (5, 10).
Vector Column::GetTexCoord(const Vector& p) const {
    const int count = outline.GetPrimaryCount();
    if (count < 2) return Vector(0, 0, 0);
    const int s = beamSegment % count;
    Vector along = outline.GetPrimaryPoints()[(s + 1) % count].position;
    along.Subtract(outline.GetPrimaryPoints()[s].position);
    along.Normalize();
    const Vector side(along.z, 0.0, -along.x);
    return Vector(p.Dot(side) + p.y, p.Dot(along), 0.0);
}

// Must be called between glBegin(GL_QUADS) and glEnd, as it emits the four corners of one quad
// under a single normal.
void Column::DrawBeamFace(const Vector& normal, const Vector& a, const Vector& b, const Vector& c,
                          const Vector& d) {
    glNormal3d(normal.x, normal.y, normal.z);
    for (const Vector* v : {&a, &b, &c, &d}) {
        const Vector t = GetTexCoord(*v);
        glTexCoord2d(t.x, t.y);
        glVertex3d(v->x, v->y, v->z);
    }
}

void Column::BuildBeam() {
    const int count = outline.GetPrimaryCount();
    if (hideBeam || count < 2) return;
    // Holds every number the compiled geometry depends on. A new input to the shape must be added
    // here too, or the old list goes on being drawn after it changes.
    std::vector<double> from{height, beamWidth, beamHeight, beamOverhang,
                             static_cast<double>(closed)};
    for (int i = 0; i < count; ++i) {
        const Vector& p = outline.GetPrimaryPoints()[i].position;
        from.insert(from.end(), {p.x, p.y, p.z});
    }
    if (beamPart.faceList == Part::kNoList || from != beamBuiltFrom) {
        if (beamPart.faceList == Part::kNoList) beamPart.faceList = glGenLists(1);
        beamBuiltFrom = from;
        glNewList(beamPart.faceList, GL_COMPILE);
        glPushMatrix();
        // This shift is compiled into the list, so the corners below, and the texture coordinates
        // made from them, are relative to the node's y and not to the post's top.
        glTranslated(0.0, height, 0.0);
        // Half the width makes segments meeting at a right angle reach each other's outer face,
        // and the overhang comes on top. Width 6 and overhang 2 carry the beam 5 past each node.
        const double e = beamWidth * 0.5 + beamOverhang;
        // Four points give four segments when closed, the last running from point 3 back to point
        // 0, and three when open.
        const int segments = closed ? count : count - 1;
        glBegin(GL_QUADS);
        for (int s = 0; s < segments; ++s) {
            beamSegment = s;
            const Vector& a = outline.GetPrimaryPoints()[s].position;
            const Vector& b = outline.GetPrimaryPoints()[(s + 1) % count].position;
            Vector along = b;
            along.Subtract(a);
            along.Normalize();
            // A segment between coinciding nodes has no direction; if normalising it yields
            // non-finite numbers it is left out, so they never reach the list.
            if (!std::isfinite(along.x) || !std::isfinite(along.z)) continue;
            const Vector side(along.z * beamWidth * 0.5, 0.0, -along.x * beamWidth * 0.5);
            const Vector s0(a.x - along.x * e, a.y, a.z - along.z * e);
            const Vector s1(b.x + along.x * e, b.y, b.z + along.z * e);
            // Picks a corner: sign chooses the side of the centre line and y the bottom or top.
            // For nodes at x 0 and 100 on the x axis, width 6, overhang 2 and height 8, at(s0, 1,
            // h) is (-5, 8, -3).
            auto at = [&](const Vector& p, double sign, double y) {
                return Vector(p.x + side.x * sign, p.y + y, p.z + side.z * sign);
            };
            const double h = beamHeight;
            // All six faces list their corners in the same turning sense relative to their outward
            // direction, and a face added here has to keep to it.
            DrawBeamFace(side, at(s0, 1, 0), at(s1, 1, 0), at(s1, 1, h), at(s0, 1, h));
            DrawBeamFace(Vector(-side.x, 0, -side.z), at(s1, -1, 0), at(s0, -1, 0),
                         at(s0, -1, h), at(s1, -1, h));
            DrawBeamFace(Vector(0, 1, 0), at(s0, 1, h), at(s1, 1, h), at(s1, -1, h),
                         at(s0, -1, h));
            DrawBeamFace(Vector(0, -1, 0), at(s0, -1, 0), at(s1, -1, 0), at(s1, 1, 0),
                         at(s0, 1, 0));
            DrawBeamFace(along, at(s1, 1, 0), at(s1, -1, 0), at(s1, -1, h), at(s1, 1, h));
            DrawBeamFace(Vector(-along.x, 0, -along.z), at(s0, -1, 0), at(s0, 1, 0),
                         at(s0, 1, h), at(s0, -1, h));
        }
        glEnd();
        glPopMatrix();
        glEndList();
    }
    // Runs on every call, whether the list was just rebuilt or reused.
    beamPart.Render(false);
}

void Column::DrawHandles() {
    Fence::DrawHandles();
    BaseControl* control = theControl();
    if (!control || !(selected || control->globalState.GetBoolean(4))) return;
    const int count = outline.GetPrimaryCount();
    OutlinePoint* n = outline.GetPrimaryPoints();
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(0, 255, 0);
    // The handle's name lies under the node's name, so a pick tells that the height handle was hit
    // and on which post.
    glPushName(heightHandle.GetPickName());
    // The sphere's centre sits one radius above the top, so the sphere just touches the beam, or
    // the post when the beam is hidden.
    const double rise = height + (hideBeam ? 0.0 : beamHeight) + kHeightHandleRadius;
    for (int i = 0; i < count; ++i) {
        glPushName(n[i].GetPickName());
        glPushMatrix();
        glTranslated(n[i].position.x, n[i].position.y + rise, n[i].position.z);
        control->DrawSelectionSphere(kHeightHandleRadius);
        glPopMatrix();
        glPopName();
    }
    glPopName();
    glPopAttrib();
}

// The post's length is taken over first, so the posts, beam and handles of one frame use the same
// height. The beam follows only when drawn is set after Fence::Render, and its light scope lasts
// until the method returns.
void Column::Render() {
    FollowPostLength();
    Fence::Render();
    if (!drawn) return;
    ProjectedLightScope light;
    BuildBeam();
}
