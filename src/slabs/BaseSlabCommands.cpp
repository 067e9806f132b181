// What a slab does for the user around it: the pop-up commands, the property dialog and
// the slab's piece of the bill of materials.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/dialogs/MoldingPropertyDialog.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "platform/Menu.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChild.h"

namespace {

// Carries out a slab's pop-up commands, fills and applies its property dialog, shows its
// measurements and writes its XML. The threads meet in integer 4 of the control's global state:
// BuildPropertyMenu stores the picked face there, and InitDialog and OnDialogNotify later read it
// through PickedSurface, so the menu must be built before the dialog is shown. Edits reach the
// slab only through OnDialogNotify, inside the undo step that ProcessPropertyMenu opens around the
// dialog. The XML writers merely append to the caller's buffer and change nothing on the slab.
constexpr uint32_t kProperties = 102;
constexpr uint32_t kMakeDefault = 103;
constexpr uint32_t kDelete = 104;
constexpr uint32_t kToggleGrid = 601;
constexpr int kNotifyAddData = 10;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

const char* SurfaceWord(int surface) {
    switch (surface) {
        case BaseSlab::kInsideSurface:
            return "Inside";
        case BaseSlab::kOutsideSurface:
            return "Outside";
        case BaseSlab::kEdgeSurface:
            return "Edge";
        default:
            // Null tells callers that no face was picked, and they then leave the dialog's
            // captions as they are.
            return nullptr;
    }
}

}  // namespace

// Reads back what BuildPropertyMenu stored; without a control it yields 0, the same value as a
// pick that matched no face.
int BaseSlab::PickedSurface() const {
    BaseControl* control = theControl();
    return control ? control->globalState.GetInteger(4) : 0;
}

// Adds no entries to the menu; its work is to remember which face the pointer hit. The two large
// faces are recognised by address, while the edge is recognised by type bits, since an outline
// edge or a hole counts as edge.
void BaseSlab::BuildPropertyMenu(platform::Menu& menu) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    PickableObject* picked = window ? window->GetPickedObject(1) : nullptr;
    int surface = 0;
    if (picked == &insideSurface)
        surface = kInsideSurface;
    else if (picked == &outsideSurface)
        surface = kOutsideSurface;
    else if (picked && picked->HasType(TypeBit::kOutlineEdge | TypeBit::kHole))
        surface = kEdgeSurface;
    // Written even when nothing matched, so that a face picked for an earlier menu cannot leak
    // into this one.
    if (control) control->globalState.SetInteger(4, surface);
    (void)menu;
}

// Offers the command to OnCommand first, then to SizeableObject if the slab itself is the current
// object, and only then to the switch. The current object may be a child of the slab, so several
// cases look at its type before acting. True means the command was handled.
bool BaseSlab::ProcessPropertyMenu(uint32_t id) {
    if (OnCommand(id)) return true;
    BaseControl* control = theControl();
    StateObject* target = control ? control->currentStateObject : nullptr;
    // A null target gives a null result here, so each case below tests targetObject before using
    // it.
    auto* targetObject = dynamic_cast<PickableObject*>(target);
    if (target == static_cast<StateObject*>(this) && SizeableObject::ProcessPropertyMenu(id))
        return true;
    switch (id) {
        case kProperties:
            if (targetObject && targetObject->HasType(TypeBit::kCovering)) {
                // The step is open for as long as the dialog is shown, so changes applied from it
                // fall within one undo step.
                BeginUndoStep();
                SlabCoveringPropertyDialog dialog(dynamic_cast<DialogOwner*>(target));
                dialog.Show();
                EndUndoStep();
            } else if (targetObject && targetObject->HasType(TypeBit::kMolding)) {
                BeginUndoStep();
                MoldingPropertyDialog dialog(dynamic_cast<DialogOwner*>(target));
                dialog.Show();
                EndUndoStep();
            } else if (targetObject && targetObject != this &&
                       targetObject->HasType(TypeBit::kModel)) {
                // The model runs its own handler and no step is opened here. The test against this
                // matters: a slab passing the command to itself would come straight back to this
                // case.
                if (auto* model = dynamic_cast<SelectableObject*>(targetObject))
                    model->ProcessPropertyMenu(kProperties);
            } else {
                BeginUndoStep();
                ShowPropertyDialog();
                EndUndoStep();
            }
            return true;
        case kMakeDefault:
            if (targetObject && targetObject != this && targetObject->HasType(TypeBit::kCovering)) {
                if (auto* covering = dynamic_cast<StateObject*>(targetObject)) {
                    (void)covering;
                    theTrace().Write("Covering defaults are kept by the covering");
                }
            } else {
                // Reached for the slab and for children other than coverings; the state committed
                // is the slab's own, not the child's.
                CommitState();
            }
            RecomputeBounds();
            return true;
        case kDelete: {
            // Without a control there is no scene to remove from, yet the command still counts as
            // handled.
            if (!control) return true;
            // Held across both outcomes and released once at the end, so an early return added in
            // between must unlock as well.
            control->LockRender();
            control->ReleaseHandles();
            const bool left = RemoveFromList(control->scene);
            // The step begun for the command closes either way: on the slab that left, or
            // on the slab whose selected child (a dormer with its walls, a hole, an
            // opening) went in its place; a refusal changed nothing and leaves no step.
            EndUndoStep();
            if (left) {
                // The render thread destroys the slab; never deleted here, in its own
                // handler.
                control->RebuildDisplayData();
                theTrace().Write("dBS");
                control->deletedObjects.Append(this);
                theTrace().Write("edbs");
            }
            control->UnlockRender();
            return true;
        }
        case kToggleGrid:
            gridShown = gridShown ? 0 : 1;
            RecomputeBounds();
            return true;
        default:
            // Ids 900 to 906 inclusive only refresh the bounds here; 907 already goes to the base
            // class.
            if (id >= 900 && id <= 906) {
                RecomputeBounds();
                return true;
            }
            return SelectableObject::ProcessPropertyMenu(id);
    }
}

void BaseSlab::ShowPropertyDialog() {
    BaseSlabPropertyDialog dialog(this);
    dialog.Show();
}

// Copies the slab's values into the dialog, and runs again from OnDialogNotify after a data pair
// is added so that the list shows it. Dialogs of another class are ignored.
void BaseSlab::InitDialog(Dialog* dialog) {
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog) return;
    slabDialog->SetTitle(PropertyDialogTitle());
    const int surface = PickedSurface();
    const char* word = SurfaceWord(surface);
    const std::string kind = PropertyDialogKind();
    if (word) {
        slabDialog->SetItemText(299, kind + " Properties - " + word);
        slabDialog->SetItemText(333, std::string("Material Properties - ") + word);
        slabDialog->SetItemText(334, kind + " Label - " + word);
    }
    slabDialog->SetThickness(thickness);
    slabDialog->SetHeight(box.max.y - box.min.y);
    // Material fields are filled only if the picked face resolves to a part with a material;
    // otherwise the dialog keeps what it had.
    if (Part* part = GetSurface(surface); part && part->material) {
        const Material& material = *part->material;
        slabDialog->scale = Vector(material.granularity.x, material.granularity.y, 0.0);
        // Inverse of the conversion in OnDialogNotify: opacity 0.75 shows as 25, and 25 is stored
        // back as 0.75. Change both together.
        slabDialog->reflectivity = 100.0 - 100.0 * material.opacity;
        const char* catalogue = material.GetMaterialURL();
        // The catalogue address wins when it is present and not empty; otherwise the texture
        // address is shown.
        slabDialog->materialName = catalogue && catalogue[0] ? catalogue : material.GetTextureURL();
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (const KeyDataList* info = GetInformation()) {
        for (BaseKeyDataElement* m = info->GetFirstMember(); m; m = m->GetNextMember())
            if (m->IsElement())
                pairs.emplace_back(m->GetName(), static_cast<KeyDataElement*>(m)->Value());
    }
    slabDialog->SetDataPairs(pairs);
}

// Variant of the captions in InitDialog: item 333 carries the slab's kind here instead of the
// fixed word Material at its start.
void BaseSlab::LabelDialogBySurface(BaseSlabPropertyDialog& dialog, const std::string& kind) {
    const char* word = SurfaceWord(PickedSurface());
    if (!word) return;
    dialog.SetItemText(299, kind + " Properties - " + word);
    dialog.SetItemText(333, kind + " Material - " + word);
    dialog.SetItemText(334, kind + " Label - " + word);
}

// Builds one status bar line: the top height if asked for, then thickness, net area and the number
// of primary outline points. A locked slab shows a warning text instead of any figures.
void BaseSlab::ShowSlabMeasurements(bool withTop) {
    BaseControl* control = theControl();
    if (!control) return;
    auto show = [control](const std::string& text, bool warning) {
        // The window is looked up when the text is shown, and without one the message is dropped.
        if (!control->activeWindow) return;
        StatusBar& bar = control->activeWindow->statusBar1;
        bar.SetShown(true);
        bar.SetText(text.c_str(), warning);
    };
    if (IsLocked()) {
        show(control->LoadResourceString(246), true);
        return;
    }
    std::string text;
    if (withTop) {
        text += control->LoadResourceString(249);
        text += FormatLength(box.max.y, false, 6);
        text += "   ";
    }
    text += control->LoadResourceString(250);
    text += FormatLength(thickness, false, 6);
    text += "   ";
    // The area a person can walk on or cover: the holes cut through the slab are not
    // part of it.
    double open = 0.0;
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext())
        if (auto* hole = dynamic_cast<EditableSlabChild*>(node)) open += hole->GetArea();
    text += control->LoadResourceString(247);
    // An area of 120 with holes of 21 shows 99; the clamp keeps holes that add up to more than the
    // slab from giving a negative figure.
    text += FormatLength(std::max(0.0, area - open), true, 6);
    text += "   ";
    text += control->LoadResourceString(248);
    text += std::to_string(outline.GetPrimaryCount());
    show(text, false);
}

// Code 1 applies the dialog to the slab and to the picked face's material; the add-data code
// stores one pair. Other codes do nothing and also return 0, while foreign dialogs go to
// SizeableObject.
int BaseSlab::OnDialogNotify(Dialog* dialog, int code) {
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog) return SizeableObject::OnDialogNotify(dialog, code);
    if (code == 1) {
        SetThickness(slabDialog->thickness);
        Part* part = GetSurface(PickedSurface());
        if (part && part->material) {
            Material& material = *part->material;
            const std::string& name = slabDialog->materialName;
            // Before a download starts: its description, read on its own thread, may
            // set the flag otherwise.
            material.modulateTexture = 1;
            // Such a name stands for a whole material, so the dialog's reflectivity and scale are
            // not written over what it loads.
            if (Contains(name, ".3c_")) {
                material.LoadFromURL(name.c_str());
            } else {
                // An empty name keeps the present texture, while opacity and scale are still
                // applied.
                if (!name.empty()) material.SetTextureURL(name.c_str(), true);
                material.opacity = 1.0 - slabDialog->reflectivity * 0.01;
                // Derived from the opacity just set: reflectivity 0 gives opacity 1 and flag 0,
                // reflectivity 25 gives 0.75 and flag 1.
                material.transparent = material.opacity < 1.0 ? 1 : 0;
                material.granularity.x = slabDialog->scale.x;
                material.granularity.y = slabDialog->scale.y;
            }
        }
        MarkDirty();
    } else if (code == kNotifyAddData) {
        if (!slabDialog->label.empty()) {
            SetInformationValue(slabDialog->label.c_str(), slabDialog->name.c_str());
            InitDialog(dialog);
        }
    }
    return 0;
}

// ---- Bill of materials ------------------------------------------------------------------

void BaseSlab::WriteChildListXml(LinkedList& list, const char* name, std::string& buffer,
                                 uint64_t filter) {
    // A null or empty name writes the children without an enclosing element; a named list writes
    // its tags even when it has no children.
    const bool named = name && name[0];
    if (named) buffer += std::string("<") + name + ">";
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<UndoableObject*>(node);
        if (!child) continue;
        // A zero filter lets everything through; otherwise a child that HasType matches is left
        // out.
        if (filter && child->HasType(filter)) continue;
        child->WriteObjectInformation(buffer);
    }
    if (named) buffer += std::string("</") + name + ">";
}

// Starts with attributes and the closing bracket of a start tag, so the element's name must
// already be in the buffer, and its end tag is left to the caller.
void BaseSlab::WriteSlabXml(std::string& buffer, double height) {
    BaseControl* control = theControl();
    char text[160];
    std::snprintf(text, sizeof text, " area=\"%3.2f\" thickness=\"%3.4f\" height=\"%3.4f\">",
                  GetArea(), thickness, height);
    buffer += text;
    const double area = GetArea();
    insideSurface.material->WriteXML(buffer, "insidesurface", true, area);
    outsideSurface.material->WriteXML(buffer, "outsidesurface", true, area);
    // The edge is charged as a strip: a perimeter of 40 and a thickness of 0.5 give 20.
    edgeSurface.material->WriteXML(buffer, "edgesurface", true,
                                   outline.GetPerimeter(true) * thickness);
    (void)control;
    WriteObjectInformationXml(buffer, GetInformation());
    // The only list written with a filter: shaft holes are kept out of the bill.
    WriteChildListXml(holeList, "holeList", buffer, TypeBit::kShaftHole);
    WriteChildListXml(onSlabList, "onSlabList", buffer, 0);
    WriteChildListXml(moldingList, "moldingList", buffer, 0);
    WriteChildListXml(inSlabList, "inSlabList", buffer, 0);
    WriteChildListXml(coveringList, "coveringList", buffer, 0);
    buffer += "<nodeList>";
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        const Vector& p = nodes[i].position;
        // Four decimals each, so 5 is written as 5.0000; the nodes follow outline order.
        std::snprintf(text, sizeof text, "<node coord=\"%3.4f,%3.4f,%3.4f\"/>", p.x, p.y, p.z);
        buffer += text;
    }
    buffer += "</nodeList>";
}

// Passes the bottom of the bounding box as the height attribute, whereas the property dialog's
// height is the box's full extent.
void BaseSlab::WriteObjectInformation(std::string& buffer) {
    WriteSlabXml(buffer, box.min.y);
}
