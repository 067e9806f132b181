#include "foundation/Transaction.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "geometry/Vector.h"
#include "interaction/MouseHandler.h"
#include "model/SceneView.h"
#include "model/TopLevelObject.h"
#include "slabs/BaseSlab.h"

bool IsGroupMarker(const LinkedListObject* record) {
    const auto* transaction = dynamic_cast<const BaseTransaction*>(record);
    return transaction && transaction->GetTransactionType() == kTransactionMarkerType;
}

bool IsGroupStart(const LinkedListObject* record) {
    const auto* marker = dynamic_cast<const TransactionMarker*>(record);
    return marker && marker->IsStart();
}

namespace {

const char kIdKey[] = "transactionObjectId";
const char kRemovedIdKey[] = "removedTransactionId";

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool NameIn(std::string_view name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameName(name, n)) return true;
    return false;
}

// Children whose sublists are paired by id rather than by name.
bool PairedById(std::string_view name) {
    return NameIn(name, {"Model", "material", "group", "covering", "SlabHole", "slabMolding"});
}

const KeyDataSublist* AsSublist(const BaseKeyDataElement* member) {
    return member && !member->IsElement() ? static_cast<const KeyDataSublist*>(member) : nullptr;
}

// Every "transactionObjectId" anywhere in the list becomes a "removedTransactionId" in `out`,
// but that of a material inside an object with an id of its own: materials count their
// ids apart from objects (one may name another object), and go with their object. A part
// without an id of its own (a hole's door or window) is known by its materials' ids.
void AddRemovedIds(const KeyDataList& list, KeyDataList& out, bool inObject = false) {
    const bool object = inObject || list.FindElement(kIdKey) != nullptr;
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (const KeyDataSublist* sub = AsSublist(m)) {
            if (object && SameName(m->Name(), "Material")) continue;
            AddRemovedIds(*sub->GetChildren(), out, object);
        } else if (SameName(m->Name(), kIdKey)) {
            out.AddString(kRemovedIdKey, static_cast<const KeyDataElement*>(m)->Value());
        }
    }
}

// The ids that go with a sublist found on one side only, as AddRemovedIds walks a sublist
// of `holder`: a sublist of an object that has no id of its own (a surface of a slab
// child, say) is part of that object, and the ids of its materials, which count apart
// from objects', go with it. Recorded as objects that go, a material's id would take away
// whatever object has that number.
void AddRemovedIdsOf(const KeyDataSublist& sublist, const KeyDataList& holder, KeyDataList& out) {
    const bool object = holder.FindElement(kIdKey) != nullptr;
    if (object && SameName(sublist.Name(), "Material")) return;
    AddRemovedIds(*sublist.GetChildren(), out, object);
}

// Which occurrence of its name, counting sublists only, the sublist is in its list.
int Occurrence(const KeyDataList& list, const KeyDataSublist& sublist) {
    int n = 0;
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m && m != &sublist;
         m = m->GetNextMember()) {
        if (AsSublist(m) && SameName(m->Name(), sublist.Name())) ++n;
    }
    return n;
}

// The sublist of `list` that stands for `sublist` of the other side: by name and id for the
// children paired by id (when the sublist has an id), otherwise the sublist of that name
// at the same occurrence.
const KeyDataSublist* Counterpart(const KeyDataList& list, const KeyDataList& sublistOwner,
                                  const KeyDataSublist& sublist) {
    const KeyDataList& children = *sublist.GetChildren();
    const bool byId = PairedById(sublist.Name()) && children.FindElement(kIdKey);
    const double id = children.GetNumber(kIdKey);
    int wanted = byId ? 0 : Occurrence(sublistOwner, sublist);
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        const KeyDataSublist* candidate = AsSublist(m);
        if (!candidate || !SameName(m->Name(), sublist.Name())) continue;
        if (byId) {
            const KeyDataList& theirs = *candidate->GetChildren();
            if (theirs.FindElement(kIdKey) && theirs.GetNumber(kIdKey) == id) return candidate;
        } else if (wanted-- == 0) {
            return candidate;
        }
    }
    return nullptr;
}

// Completes a partial record of a child: the child's kind marker with its id, or only the
// id for the children that undo finds by id.
void AddKindMarker(KeyDataList& record, const KeyDataSublist& before, const KeyDataList* idSource) {
    static const char* const kKinds[] = {
        "covering",  "dormer",      "onslab",      "inslab", "asymmetric", "skylight", "hole",
        "shaftHole", "slabMolding", "betweenPost", "header", "footer",     "subroof"};
    const KeyDataList& children = *before.GetChildren();
    const char* id = idSource ? idSource->GetString(kIdKey) : nullptr;
    // A record that already holds a key (a whole child copied) does not get it twice.
    auto add = [&record](const char* key, const char* value) {
        if (!record.FindByName(key)) record.AddString(key, value);
    };
    for (const char* kind : kKinds) {
        if (children.FindElement(kind)) {
            add(kind, "yes");
            if (id) add(kIdKey, id);
            return;
        }
    }
    if (id && NameIn(before.Name(), {"model", "group", "material", "subroof0", "subroof1",
                                     "subroof2", "subroof3"}))
        add(kIdKey, id);
}

// Lists that their readers take over whole, as they come (an object's information, lock
// codes): a record of them holds its side whole.
bool ReadWhole(std::string_view name) {
    return NameIn(name, {"ObjectInformation", "lockCodes", "paint"});
}

// Lists whose members are read with every key of their own: a model's sub-object
// entries, each of which names the piece that fills a sub-object (its address, its count of
// materials) or, without an address, the model's own piece.
bool MembersReadWhole(std::string_view name) {
    return SameName(name, "SubObjectList");
}

void AddPartialRecord(KeyDataList& side, const KeyDataSublist& before, KeyDataList* record,
                      const KeyDataList* idSource, bool whole = false) {
    if (record->IsEmpty()) {
        delete record;
        return;
    }
    // A member read whole gets the keys of its side that the record of its changes lacks
    // (its address when only its materials changed, say); the changes stay as recorded.
    if (idSource && whole)
        for (const BaseKeyDataElement* m = idSource->GetFirstMember(); m; m = m->GetNextMember())
            if (!record->FindByName(m->Name())) m->CloneInto(*record);
    // A material reads keys it is not given as their defaults (shininess, opacity, the
    // channels of a colour, its lock codes): its record carries its side whole, and what
    // takes away the keys only the other side has, so that reading it back changes
    // nothing but what the edit changed.
    if (idSource && SameName(before.Name(), "Material")) {
        auto* whole = new KeyDataList;
        whole->AppendCopiesOf(*idSource);
        for (const BaseKeyDataElement* m = record->GetFirstMember(); m; m = m->GetNextMember())
            if (m->IsElement() && !idSource->FindByName(m->Name())) m->CloneInto(*whole);
        delete record;
        record = whole;
    } else if (idSource && ReadWhole(before.Name())) {
        auto* whole = new KeyDataList;
        whole->AppendCopiesOf(*idSource);
        delete record;
        record = whole;
    }
    AddKindMarker(*record, before, idSource);
    side.Add(new KeyDataSublist(before.Name(), record));
}

// Whether the sublist is a child with an id of its own, which goes by that id.
bool HasOwnId(const KeyDataSublist& sublist) {
    return sublist.GetChildren()->FindElement(kIdKey) != nullptr;
}

// What takes `member`, which only the other side has, away when `side` is applied: a
// flag written only in one of its states ("showTexture" = "FALSE" only when hidden) gets
// its other state, which its absence stood for; any other key, and a sublist that is no
// child with an id of its own, is named by a kRemovedKey element. Ids go apart
// (AddRemovedIds).
void AddRemovedKey(const BaseKeyDataElement& member, KeyDataList& side) {
    if (const KeyDataSublist* sub = AsSublist(&member)) {
        if (!HasOwnId(*sub)) side.AddString(kRemovedKey, sub->Name());
        return;
    }
    if (SameName(member.Name(), kIdKey)) return;
    const TreeText value = static_cast<const KeyDataElement&>(member).Value();
    if (SameName(value, "TRUE") || SameName(value, "FALSE"))
        side.AddString(member.Name(), SameName(value, "TRUE") ? "FALSE" : "TRUE");
    else
        side.AddString(kRemovedKey, member.Name());
}

// Notes in `record`, the undo record of a child that only `before` has, the id of the
// first sibling after it that the edit kept: the child is put back before that one.
void AddPlaceOf(const KeyDataSublist& child, const KeyDataList& before, const KeyDataList& after,
                KeyDataList& record) {
    for (const BaseKeyDataElement* m = child.GetNextMember(); m; m = m->GetNextMember()) {
        const KeyDataSublist* sibling = AsSublist(m);
        if (!sibling || !HasOwnId(*sibling) || !Counterpart(after, before, *sibling)) continue;
        if (const char* id = sibling->GetChildren()->GetString(kIdKey))
            record.AddString(kPlacedBeforeKey, id);
        return;
    }
}

// The difference of the two lists (ComputeKeyDataDifference); with `membersWhole` (the
// members of a list read whole), the record of each member sublist that differs gets the
// keys of its side that it lacks.
void Difference(const KeyDataList& before, const KeyDataList& after, KeyDataList& undo,
                KeyDataList& redo, bool membersWhole) {
    if (before.IsEmpty() && after.IsEmpty()) return;
    if (before.IsEmpty()) {
        redo.AppendCopiesOf(after);
        AddRemovedIds(after, undo);
        for (const BaseKeyDataElement* a = after.GetFirstMember(); a; a = a->GetNextMember())
            AddRemovedKey(*a, undo);
        return;
    }
    if (after.IsEmpty()) {
        undo.AppendCopiesOf(before);
        AddRemovedIds(before, redo);
        for (const BaseKeyDataElement* m = before.GetFirstMember(); m; m = m->GetNextMember())
            AddRemovedKey(*m, redo);
        return;
    }
    for (const BaseKeyDataElement* m = before.GetFirstMember(); m; m = m->GetNextMember()) {
        if (const KeyDataSublist* sub = AsSublist(m)) {
            const KeyDataSublist* other = Counterpart(after, before, *sub);
            auto* u = new KeyDataList;
            auto* r = new KeyDataList;
            if (other) {
                Difference(*sub->GetChildren(), *other->GetChildren(), *u, *r,
                           MembersReadWhole(sub->Name()));
            } else {
                u->AppendCopiesOf(*sub->GetChildren());
                if (HasOwnId(*sub) && PairedById(sub->Name())) AddPlaceOf(*sub, before, after, *u);
                AddRemovedIdsOf(*sub, before, *r);
                AddRemovedKey(*sub, redo);
            }
            AddPartialRecord(undo, *sub, u, sub->GetChildren(), membersWhole);
            AddPartialRecord(redo, *sub, r, other ? other->GetChildren() : nullptr, membersWhole);
            continue;
        }
        const auto* element = static_cast<const KeyDataElement*>(m);
        const KeyDataElement* now = after.FindElement(element->Name());
        if (!now) {
            element->CloneInto(undo);
            AddRemovedKey(*element, redo);
        } else if (now->Value() != element->Value()) {
            // Compared exactly: a change of letter case is an edit too.
            element->CloneInto(undo);
            now->CloneInto(redo);
        }
    }
    for (const BaseKeyDataElement* a = after.GetFirstMember(); a; a = a->GetNextMember()) {
        const KeyDataSublist* sub = AsSublist(a);
        const bool present = sub ? Counterpart(before, after, *sub) != nullptr
                                 : before.FindByName(a->Name()) != nullptr;
        if (present) continue;
        a->CloneInto(redo);
        AddRemovedKey(*a, undo);
        if (sub) AddRemovedIdsOf(*sub, after, undo);
    }
}

}  // namespace

bool RecordRemovesKey(const KeyDataList& keys, std::string_view key) {
    for (const BaseKeyDataElement* m = keys.FindByName(kRemovedKey); m; m = m->GetNextMember()) {
        if (m->IsElement() && SameName(m->Name(), kRemovedKey) &&
            SameName(static_cast<const KeyDataElement*>(m)->Value(), key))
            return true;
    }
    return false;
}

bool DropRecordMarks(KeyDataList& keys) {
    bool dropped = false;
    for (BaseKeyDataElement* m = keys.GetFirstMember(); m;) {
        BaseKeyDataElement* next = m->GetNextMember();
        if (!m->IsElement()) {
            // A child that holds nothing but marks is a record's note that the child goes
            // (a material of the piece replaced, say): it goes with them.
            KeyDataList& children = *static_cast<KeyDataSublist*>(m)->GetChildren();
            if (DropRecordMarks(children) && children.IsEmpty()) {
                keys.DeleteNode(m);
                dropped = true;
            }
        } else if (NameIn(m->Name(), {kRemovedIdKey, kRemovedKey, kPlacedBeforeKey})) {
            keys.DeleteNode(m);
            dropped = true;
        }
        m = next;
    }
    return dropped;
}

void ComputeKeyDataDifference(const KeyDataList& before, const KeyDataList& after,
                              KeyDataList& undo, KeyDataList& redo) {
    Difference(before, after, undo, redo, false);
}

ObjectTransaction::~ObjectTransaction() {
    delete beforeElement;
}

void ObjectTransaction::Finish() {
    BaseControl* control = theControl();
    if (targetId == kNoTransactionId || !control) {
        delete this;
        return;
    }
    if (UndoableObject* object = FindObjectByTransactionId(control->scene, targetId)) {
        // A new object is made again by redo where it stands now.
        if (!beforeElement) NotePlace(*object);
        object->WriteKeyData();
        KeyDataSublist* afterElement = object->TakeWrittenElement();
        if (afterElement) {
            if (beforeElement) {
                ComputeKeyDataDifference(*beforeElement->GetChildren(),
                                         *afterElement->GetChildren(), undoData, redoData);
            } else {
                // A creation is redone from the whole element, which is to bring the
                // object's information (its name) back too, as a plan file does.
                if (const KeyDataList* information = object->GetInformation();
                    information && !information->IsEmpty())
                    afterElement->GetChildren()->AddSublist("ObjectInformation")->AppendCopiesOf(*information);
                afterElement->CloneInto(redoData);
            }
        }
        delete afterElement;
    } else if (beforeElement) {
        deleted = 1;
        // Brought back as a plan file brings it, with its information.
        if (!beforeInformation.IsEmpty())
            beforeElement->GetChildren()->AddSublist("ObjectInformation")->AppendCopiesOf(beforeInformation);
        beforeElement->CloneInto(undoData);
    }
    delete beforeElement;
    beforeElement = nullptr;
    if (undoData.IsEmpty() && redoData.IsEmpty()) {
        delete this;
        return;
    }
    control->PushTransaction(this);
}

void ObjectTransaction::Apply(bool undo) {
    BaseControl* control = theControl();
    if (targetId == kNoTransactionId || !control) return;
    control->LockRender();
    if (UndoableObject* object = FindObjectByTransactionId(control->scene, targetId)) {
        object->SetSelected(true);
        if (undo && !created) {
            object->ReadKeyData(undoData);
        } else if (!undo && !deleted) {
            object->ReadKeyData(redoData);
        } else {
            RemoveObject(*control, *object);
        }
    } else if ((undo && deleted) || (!undo && created)) {
        const KeyDataList& elements = undo ? undoData : redoData;
        for (const BaseKeyDataElement* m = elements.GetFirstMember(); m; m = m->GetNextMember()) {
            if (m->IsElement()) continue;
            SerializableObject* made =
                control->LoadPlanObjects(*static_cast<const KeyDataSublist*>(m));
            if (auto* node = dynamic_cast<LinkedListObject*>(made)) PutInPlace(*control, *node);
            if (auto* selectable = dynamic_cast<SelectableObject*>(made))
                selectable->SetSelected(true);
        }
    }
    control->UnlockRender();
}

void ObjectTransaction::NotePlace(const UndoableObject& object) {
    BaseControl* control = theControl();
    if (!control || object.GetOwner() != &control->scene) return;
    control->scene.Lock();
    followedBy = kNoTransactionId;
    for (LinkedListObject* node = object.GetNext(); node; node = node->GetNext())
        if (auto* next = dynamic_cast<UndoableObject*>(node)) {
            followedBy = next->GetObjectId();
            break;
        }
    placeNoted = 1;
    control->scene.Unlock();
}

void ObjectTransaction::PutInPlace(BaseControl& control, LinkedListObject& made) const {
    LinkedList& scene = control.scene;
    if (!placeNoted || made.GetOwner() != &scene) return;
    scene.Lock();
    LinkedListObject* before = nullptr;
    if (followedBy != kNoTransactionId) {
        for (LinkedListObject* node = scene.GetHead(); node && !before; node = node->GetNext())
            if (auto* object = dynamic_cast<UndoableObject*>(node);
                object && node != &made && object->GetObjectId() == followedBy)
                before = node;
        // The object it stood before has gone meanwhile: it stays where it was made.
        if (!before) {
            scene.Unlock();
            return;
        }
    }
    if (made.GetNext() != before) {
        scene.Remove(&made);
        if (!before)
            scene.Append(&made);
        else
            scene.InsertAfter(before->GetPrev(), &made);
    }
    scene.Unlock();
}

void ObjectTransaction::RemoveObject(BaseControl& control, UndoableObject& object) {
    SceneView* mainView = control.GetMainView();
    if (mainView) {
        if (MouseHandler* mode = mainView->GetCurrentMode()) mode->ReleaseTarget();
    }
    // Undo takes away what the edit made, locked or not and whatever of it is selected:
    // the person's Delete keeps a locked object and takes a selected child in its place,
    // which would leave the made object standing.
    if (auto* top = dynamic_cast<TopLevelObject*>(&object)) top->SetLocked(false);
    if (auto* slab = dynamic_cast<BaseSlab*>(&object)) slab->SetChildrenSelected(false);
    if (object.RemoveFromList(control.scene)) {
        // The render thread destroys it on its turn.
        control.deletedObjects.Append(&object);
        control.RebuildDisplayData();
    } else if (mainView && mainView->GetTraceImage() == &object) {
        mainView->DeleteTraceImage();
    }
}

void SpecialTransaction::Record(const Vector& offset) {
    offset.WriteChild(data, "movePlanOffset");
    if (BaseControl* control = theControl())
        control->PushTransaction(this);
    else
        delete this;
}

void SpecialTransaction::Record(double delta) {
    data.AddDouble(kind == kChangeGroundFloorDelta ? "changeGroundFloorDelta" : "changeFloorLevelDelta", delta);
    if (BaseControl* control = theControl())
        control->PushTransaction(this);
    else
        delete this;
}

void SpecialTransaction::Apply(bool undo) {
    BaseControl* control = theControl();
    if (!control) return;
    if (kind == kMovePlanOffset) {
        Vector offset;
        offset.ReadChild(data, "movePlanOffset");
        if (undo) offset.Negate();
        control->MoveAllObjects(offset);
    } else if (kind == kChangeFloorLevelDelta) {
        const double delta = data.GetNumber("changeFloorLevelDelta");
        const double level = control->floorState.GetDouble(4);
        if (!control->floorState.SetDouble(4, undo ? level - delta : level + delta))
            TraceWrite("Floor level change not undone: the level would not be valid");
    } else if (kind == kChangeGroundFloorDelta) {
        const double delta = data.GetNumber("changeGroundFloorDelta");
        const double ground = control->floorState.GetDouble(9);
        double offset = undo ? ground - delta : ground + delta;
        // The record keeps the change to six decimals: a ground taken back to the plan's
        // zero comes out a hair below it, which is zero.
        if (offset < 0.0 && offset > -1e-6) offset = 0.0;
        if (!control->floorState.SetDouble(9, offset))
            TraceWrite("Ground floor change not undone: the offset would not be valid");
    }
}
