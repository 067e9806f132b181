/*
 * Checks undo records at two levels. The table tests give two key trees to
 * ComputeKeyDataDifference and either compare the undo and redo records it fills, as text through
 * Canonical, or apply them to copies and expect the other tree. The UndoSteps tests work on
 * objects in a scene: they open a group, then a step on an object, change it, and close both in
 * reverse order, after which Undo and Redo replay what was recorded. A deleted object comes back
 * from its keys as a new object under its old id, so tests look it up by id again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Transaction.h"
#include "foundation/UndoableObject.h"
#include "interaction/MouseHandler.h"
#include "model/Model.h"
#include "support/SceneFixtures.h"

namespace {

// The tree as text: elements sorted by key (readers take keys by name), then sublists in
// order.
std::string Canonical(const KeyDataList& list) {
    std::vector<std::string> elements;
    std::string sublists;
    for (auto* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) {
            elements.push_back(m->Name() + "=" + static_cast<const KeyDataElement*>(m)->Value());
        } else {
            sublists += m->Name() + "{" +
                        Canonical(*static_cast<const KeyDataSublist*>(m)->GetChildren()) + "}";
        }
    }
    // Only the elements are sorted. The order of the sublists stays part of what the tests
    // compare, since a child's place among its siblings has to come back too.
    std::sort(elements.begin(), elements.end());
    std::string out;
    for (const std::string& e : elements) out += e + ";";
    return out + sublists;
}

using Build = std::function<void(KeyDataList&)>;

void AddChild(KeyDataList& list, const char* name, const char* id, const char* value) {
    KeyDataList* child = list.AddSublist(name);
    child->AddString("covering", "yes");
    child->AddString("transactionObjectId", id);
    child->AddString("height", value);
}

// The before side of the first table, with different kinds of keys: plain values, a sublist
// without an id and a child with one. Cases that call it again for their after side differ only in
// what follows the call; the others spell out their keys.
void Base(KeyDataList& list) {
    list.AddString("thickness", "10.000000");
    list.AddString("Locked", "0.000000");
    KeyDataList* outline = list.AddSublist("outline");
    outline->AddString("count", "4.000000");
    AddChild(list, "covering", "7", "1.000000");
}

TEST(UndoRecord, DifferenceAppliedBothWaysRestoresTheKeys) {
    struct Case {
        const char* name;
        Build after;
    };
    const Case cases[] = {
        {"value change",
         [](KeyDataList& l) {
             Base(l);
             l.DeleteNode(l.FindElement("thickness"));
             l.AddString("thickness", "12.000000");
         }},
        {"nested value change",
         [](KeyDataList& l) {
             l.AddString("thickness", "10.000000");
             l.AddString("Locked", "0.000000");
             l.AddSublist("outline")->AddString("count", "5.000000");
             AddChild(l, "covering", "7", "1.000000");
         }},
        {"child changed",
         [](KeyDataList& l) {
             l.AddString("thickness", "10.000000");
             l.AddString("Locked", "0.000000");
             l.AddSublist("outline")->AddString("count", "4.000000");
             AddChild(l, "covering", "7", "2.500000");
         }},
        {"child added",
         [](KeyDataList& l) {
             Base(l);
             AddChild(l, "covering", "9", "3.000000");
         }},
        {"child removed",
         [](KeyDataList& l) {
             l.AddString("thickness", "10.000000");
             l.AddString("Locked", "0.000000");
             l.AddSublist("outline")->AddString("count", "4.000000");
         }},
        {"sublist added",
         [](KeyDataList& l) {
             Base(l);
             l.AddSublist("Model")->AddString("transactionObjectId", "12");
         }},
        // Keys written only in some states: each side takes away what only the other has.
        {"key added", [](KeyDataList& l) {
             Base(l);
             l.AddString("ProjectedTexture", "http://h/marble.png");
         }},
        {"key removed", [](KeyDataList& l) { l.AddString("thickness", "10.000000"); }},
        {"sublist without an id added", [](KeyDataList& l) {
             Base(l);
             l.AddSublist("flashingList")->AddString("x", "1");
         }},
        {"key added inside a child", [](KeyDataList& l) {
             Base(l);
             l.GetSublist("outline")->AddString("closed", "yes");
         }},
    };
    for (const Case& c : cases) {
        KeyDataList before, after, undo, redo;
        Base(before);
        c.after(after);
        ComputeKeyDataDifference(before, after, undo, redo);
        EXPECT_FALSE(undo.IsEmpty() && redo.IsEmpty()) << c.name;

        // Works on a copy, since after is still needed below as the expected result of the redo.
        KeyDataList backwards;
        backwards.AppendCopiesOf(after);
        TestItem::ApplyKeyRecord(backwards, undo);
        EXPECT_EQ(Canonical(backwards), Canonical(before)) << c.name;

        KeyDataList forwards;
        forwards.AppendCopiesOf(before);
        TestItem::ApplyKeyRecord(forwards, redo);
        EXPECT_EQ(Canonical(forwards), Canonical(after)) << c.name;
    }
}

TEST(UndoRecord, DifferenceHoldsOnlyWhatChanged) {
    struct Case {
        const char* name;
        Build before;
        Build after;
        const char* undo;
        const char* redo;
    };
    const Case cases[] = {
        {"same keys", Base, Base, "", ""},
        {"one value", [](KeyDataList& l) { l.AddString("t", "10.000000"); },
         [](KeyDataList& l) { l.AddString("t", "12.000000"); }, "t=10.000000;", "t=12.000000;"},
        // A change of letter case is an edit of its own.
        {"letter case", [](KeyDataList& l) { l.AddString("name", "TRUE"); },
         [](KeyDataList& l) { l.AddString("name", "true"); }, "name=TRUE;", "name=true;"},
        {"key removed",
         [](KeyDataList& l) {
             // The undo puts b back with its value; the redo needs only its name, as removedKey.
             l.AddString("a", "1");
             l.AddString("b", "2");
         },
         [](KeyDataList& l) { l.AddString("a", "1"); }, "b=2;", "removedKey=b;"},
        {"key added", [](KeyDataList& l) { l.AddString("a", "1"); },
         [](KeyDataList& l) {
             l.AddString("a", "1");
             l.AddString("b", "2");
         },
         "removedKey=b;", "b=2;"},
        // A flag written only in one of its states comes back in the other.
        {"flag set", [](KeyDataList& l) { l.AddString("a", "1"); },
         [](KeyDataList& l) {
             // No removedKey is recorded for this flag: a missing showTexture stands for TRUE, so
             // the undo writes that value.
             l.AddString("a", "1");
             l.AddString("showTexture", "FALSE");
         },
         "showTexture=TRUE;", "showTexture=FALSE;"},
        {"flag cleared",
         [](KeyDataList& l) {
             // The opposite default: a missing modulateTexture stands for FALSE.
             l.AddString("a", "1");
             l.AddString("modulateTexture", "TRUE");
         },
         [](KeyDataList& l) { l.AddString("a", "1"); }, "modulateTexture=TRUE;",
         "modulateTexture=FALSE;"},
        // A child that goes is put back before the sibling it stood before.
        {"child removed before another",
         [](KeyDataList& l) {
             // Child 7 stood before 8, so the undo names 8 in placedBeforeTransactionId; the
             // shared name SlabHole could not tell the place. Child 8 itself did not change and
             // has no record of its own.
             AddChild(l, "SlabHole", "7", "1");
             AddChild(l, "SlabHole", "8", "2");
         },
         [](KeyDataList& l) { AddChild(l, "SlabHole", "8", "2"); },
         "SlabHole{covering=yes;height=1;placedBeforeTransactionId=8;transactionObjectId=7;}",
         "SlabHole{covering=yes;removedTransactionId=7;}"},
        {"everything new", [](KeyDataList&) {},
         [](KeyDataList& l) { AddChild(l, "group", "3", "1"); }, "removedTransactionId=3;",
         "group{covering=yes;height=1;transactionObjectId=3;}"},
        // A material's id is no object's: a new child's material is not recorded to go;
        // a new part without an id of its own is known by its material's.
        {"new child with a material", [](KeyDataList&) {},
         [](KeyDataList& l) {
             AddChild(l, "group", "3", "1");
             l.GetSublist("group")->AddSublist("Material")->AddString("transactionObjectId", "7");
         },
         "removedTransactionId=3;",
         "group{covering=yes;height=1;transactionObjectId=3;Material{transactionObjectId=7;}}"},
        {"new part without an id", [](KeyDataList&) {},
         [](KeyDataList& l) {
             l.AddSublist("door")->AddSublist("Material")->AddString("transactionObjectId", "7");
         },
         "removedKey=door;removedTransactionId=7;", "door{Material{transactionObjectId=7;}}"},
        // A part of an object without an id of its own (a surface), coming or going, goes
        // with the object: its material's id, here the object's own number, is not recorded
        // as an object that goes.
        {"part of an object comes", [](KeyDataList& l) { l.AddString("transactionObjectId", "1"); },
         [](KeyDataList& l) {
             l.AddString("transactionObjectId", "1");
             l.AddSublist("surface")->AddSublist("Material")->AddString("transactionObjectId", "1");
             // A Material that arrives directly on the object appears in the redo but leaves no
             // removal in the undo.
             l.AddSublist("Material")->AddString("transactionObjectId", "2");
         },
         "removedKey=surface;",
         "surface{Material{transactionObjectId=1;}}Material{transactionObjectId=2;}"},
        {"part of an object goes",
         [](KeyDataList& l) {
             l.AddString("transactionObjectId", "1");
             l.AddSublist("surface")->AddSublist("Material")->AddString("transactionObjectId", "1");
         },
         [](KeyDataList& l) { l.AddString("transactionObjectId", "1"); },
         "surface{Material{transactionObjectId=1;}}", "removedKey=surface;"},
        {"marked child",
         [](KeyDataList& l) {
             // The unchanged key a is left out. The child's record repeats its marker and id
             // beside the changed height, since the id tells which child the record is for.
             l.AddString("a", "1");
             AddChild(l, "covering", "5", "1");
         },
         [](KeyDataList& l) {
             l.AddString("a", "1");
             AddChild(l, "covering", "5", "2");
         },
         "covering{covering=yes;height=1;transactionObjectId=5;}",
         "covering{covering=yes;height=2;transactionObjectId=5;}"},
        {"model child keeps its id",
         [](KeyDataList& l) {
             l.AddString("a", "1");
             KeyDataList* m = l.AddSublist("model");
             m->AddString("transactionObjectId", "8");
             m->AddString("x", "1");
         },
         [](KeyDataList& l) {
             l.AddString("a", "1");
             KeyDataList* m = l.AddSublist("model");
             m->AddString("transactionObjectId", "8");
             m->AddString("x", "2");
         },
         "model{transactionObjectId=8;x=1;}", "model{transactionObjectId=8;x=2;}"},
        // Same-name sublists without ids pair up in order of occurrence.
        {"repeated sublists",
         [](KeyDataList& l) {
             // Pairs are 1 with 1, 2 with 3, and none with 4. The equal pair is left out, the
             // second gives x=2 and x=3, and the Point without a partner gives removedKey on the
             // undo side.
             l.AddString("a", "1");
             l.AddSublist("Point")->AddString("x", "1");
             l.AddSublist("Point")->AddString("x", "2");
         },
         [](KeyDataList& l) {
             l.AddString("a", "1");
             l.AddSublist("Point")->AddString("x", "1");
             l.AddSublist("Point")->AddString("x", "3");
             l.AddSublist("Point")->AddString("x", "4");
         },
         "removedKey=Point;Point{x=2;}", "Point{x=3;}Point{x=4;}"},
        // Readers take a material, an object's information and lock codes whole: their
        // records hold their side whole.
        {"material",
         [](KeyDataList& l) {
             // Only Green and TextureURL differ between the two sides, yet Shininess, Red and the
             // lock codes are recorded as well. TextureURL exists only afterwards, so the undo,
             // though whole, also has to name it as removed.
             KeyDataList* m = l.AddSublist("Material");
             m->AddString("transactionObjectId", "4");
             m->AddString("Shininess", "0.5");
             KeyDataList* c = m->AddSublist("Color");
             c->AddString("Red", "0.5");
             c->AddString("Green", "0.5");
             m->AddSublist("lockCodes")->AddString("code", "a");
         },
         [](KeyDataList& l) {
             KeyDataList* m = l.AddSublist("Material");
             m->AddString("transactionObjectId", "4");
             m->AddString("Shininess", "0.5");
             KeyDataList* c = m->AddSublist("Color");
             c->AddString("Red", "0.5");
             c->AddString("Green", "0.2");
             m->AddSublist("lockCodes")->AddString("code", "a");
             m->AddString("TextureURL", "t.png");
         },
         "Material{Shininess=0.5;removedKey=TextureURL;transactionObjectId=4;"
         "Color{Green=0.5;Red=0.5;}lockCodes{code=a;}}",
         "Material{Shininess=0.5;TextureURL=t.png;transactionObjectId=4;"
         "Color{Green=0.2;Red=0.5;}lockCodes{code=a;}}"},
        {"information",
         [](KeyDataList& l) {
             KeyDataList* i = l.AddSublist("ObjectInformation");
             i->AddString("Name", "oak");
             i->AddString("Price", "10");
         },
         [](KeyDataList& l) {
             KeyDataList* i = l.AddSublist("ObjectInformation");
             i->AddString("Name", "ash");
             i->AddString("Price", "10");
         },
         "ObjectInformation{Name=oak;Price=10;}", "ObjectInformation{Name=ash;Price=10;}"},
    };
    for (const Case& c : cases) {
        KeyDataList before, after, undo, redo;
        c.before(before);
        c.after(after);
        ComputeKeyDataDifference(before, after, undo, redo);
        // Compared as text, so a surplus key in a record fails as well as a missing one. Applying
        // the records, as the test above does, would not show a surplus key that changes nothing.
        EXPECT_EQ(Canonical(undo), c.undo) << c.name;
        EXPECT_EQ(Canonical(redo), c.redo) << c.name;
    }
}

class UndoSteps : public ::testing::Test {
protected:
    // The item goes into the scene outside any group or step, so it leaves no undo record and
    // UndoShape starts empty for the test.
    TestItem* Add(const char* thickness = "1.000000") {
        auto* item = new TestItem;
        item->state.AddString("thickness", thickness);
        control.scene.Append(item);
        return item;
    }
    static std::string Thickness(const TestItem& item) {
        const char* value = item.state.GetString("thickness");
        return value ? value : "";
    }
    // Null both when no object has the id and when the one found is not a TestItem.
    TestItem* Find(TransactionId id) {
        return dynamic_cast<TestItem*>(FindObjectByTransactionId(control.scene, id));
    }
    // One complete edit. The step is opened before the change and closed after it, because the
    // record is the difference between the keys at those two moments. It may be called inside an
    // open group, which then takes in this edit without a further pair of markers.
    void SetThickness(TestItem& item, const char* value) {
        control.BeginUndoGroup();
        item.BeginUndoStep();
        item.state.DeleteNode(item.state.FindElement("thickness"));
        item.state.AddString("thickness", value);
        item.EndUndoStep();
        control.EndUndoGroup();
    }
    // The undo list from its oldest entry: "[" "]" for markers, "o" object records
    // ("c" creations, "d" deletions), "s" special records.
    std::string UndoShape() const {
        std::string s;
        // New entries come in at the head, so the walk goes from tail to head to read them in
        // order of time.
        for (auto* e = control.undoList.UndoEntries().GetTail(); e; e = e->GetPrev()) {
            // Object and special records are told by their type; what is left is a group marker.
            if (auto* o = dynamic_cast<const ObjectTransaction*>(e))
                s += o->created ? "c" : o->deleted ? "d" : "o";
            else if (dynamic_cast<const SpecialTransaction*>(e))
                s += "s";
            else
                s += IsGroupStart(e) ? "[" : "]";
        }
        return s;
    }

    // Declared before control, so it is in place while control is built and torn down.
    ScopedProgramFolder programFolder;
    SceneTestControl control;
};

TEST_F(UndoSteps, EditIsUndoneAndRedoneThroughTheRecord) {
    TestItem* item = Add("10.000000");
    SetThickness(*item, "12.000000");
    // From the oldest entry: start marker, record, end marker. The end marker is therefore at the
    // head and the record right after it, where it is fetched below.
    ASSERT_EQ(UndoShape(), "[o]");
    auto* record =
        static_cast<ObjectTransaction*>(control.undoList.UndoEntries().GetHead()->GetNext());
    EXPECT_EQ(Canonical(record->undoData), "thickness=10.000000;");
    EXPECT_EQ(Canonical(record->redoData), "thickness=12.000000;");
    EXPECT_EQ(record->GetCode(), -1);

    control.Undo();
    EXPECT_EQ(Thickness(*item), "10.000000");
    EXPECT_TRUE(item->IsSelected());
    control.Redo();
    EXPECT_EQ(Thickness(*item), "12.000000");
}

TEST_F(UndoSteps, StepsThatChangeNothingLeaveNoRecord) {
    TestItem* item = Add();
    control.BeginUndoGroup();
    item->BeginUndoStep();
    item->EndUndoStep();
    item->BeginUndoStep();
    // The keys do change here, but the step is cancelled and not closed, so the change is not
    // recorded.
    item->state.AddString("extra", "1");
    item->CancelUndoStep();
    item->EndUndoStep();  // nothing open
    // A group that gathered no record leaves no markers either, so Undo does not meet an empty
    // group.
    control.EndUndoGroup();
    EXPECT_EQ(UndoShape(), "");

    auto* orphan = new ObjectTransaction;  // no target
    orphan->undoData.AddString("a", "1");
    // There are keys to record but no object they belong to, so Finish adds nothing to the list.
    orphan->Finish();
    EXPECT_EQ(UndoShape(), "");
}

TEST_F(UndoSteps, GroupOfEditsIsUndoneAsOne) {
    TestItem* a = Add("1.000000");
    TestItem* b = Add("2.000000");
    // The groups that SetThickness opens merge into this one: a single pair of markers, [oo] and
    // not [[o][o]].
    control.BeginUndoGroup();
    SetThickness(*a, "5.000000");
    SetThickness(*b, "6.000000");
    control.EndUndoGroup();
    EXPECT_EQ(UndoShape(), "[oo]");
    control.Undo();
    EXPECT_EQ(Thickness(*a), "1.000000");
    EXPECT_EQ(Thickness(*b), "2.000000");
    EXPECT_TRUE(control.undoList.UndoEntries().IsEmpty());
}

TEST_F(UndoSteps, DeletionIsUndoneFromTheWholeKeysAndRedoneAgain) {
    auto* model = new Model;
    model->SetScaleVector(Vector(3.0, 1.0, 1.0));
    control.scene.Append(model);
    const TransactionId id = model->GetObjectId();
    control.BeginUndoGroup();
    model->BeginUndoStep();
    // The step opens while the model is still in the scene and closes when it is gone, which makes
    // the record a deletion.
    ASSERT_TRUE(model->RemoveFromList(control.scene));
    model->EndUndoStep();
    // RemoveFromList only takes the model out of the scene; deletedObjects holds it from here on.
    control.deletedObjects.Append(model);
    control.EndUndoGroup();
    EXPECT_EQ(UndoShape(), "[d]");

    control.Undo();
    auto* again = dynamic_cast<Model*>(FindObjectByTransactionId(control.scene, id));
    ASSERT_NE(again, nullptr);
    // Pointers kept from before the undo no longer lead to the object in the scene; only the id
    // does.
    EXPECT_NE(again, model);
    EXPECT_DOUBLE_EQ(again->scale.x, 3.0);
    EXPECT_TRUE(again->IsSelected());

    control.Redo();
    EXPECT_EQ(FindObjectByTransactionId(control.scene, id), nullptr);
    EXPECT_TRUE(control.deletedObjects.Contains(again));
}

class RecordingMode : public MouseHandler {
public:
    // Only counts, so that a test can see whether an undo told the active mode to let go of its
    // object.
    void ReleaseTarget() override { ++released; }
    int released = 0;
};

TEST_F(UndoSteps, UndoneCreationGoesToTheDeletedListAndComesBackWithItsId) {
    RecordingMode mode;
    control.view->mode = &mode;
    control.BeginUndoGroup();
    auto* model = new Model;
    model->SetScaleVector(Vector(4.0, 1.0, 1.0));
    control.scene.Append(model);
    // true makes the step a creation. The model is already in the scene with its scale set, so the
    // keys recorded at the end hold the 4.0 that the redo brings back.
    model->BeginTransaction(true);
    model->EndUndoStep();
    control.EndUndoGroup();
    const TransactionId id = model->GetObjectId();
    EXPECT_EQ(UndoShape(), "[c]");

    control.Undo();
    EXPECT_TRUE(control.deletedObjects.Contains(model));  // left for the render thread
    EXPECT_EQ(mode.released, 1);
    EXPECT_FALSE(control.RenderLock().IsHeldByCurrentThread());

    control.Redo();
    auto* again = dynamic_cast<Model*>(FindObjectByTransactionId(control.scene, id));
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->scale.x, 4.0);
    // mode ends with this test body while control lives on in the fixture, so the pointer has to
    // go first.
    control.view->mode = nullptr;
}

TEST_F(UndoSteps, LoadedIdsRaiseTheCounterAndTopIdsAreReplaced) {
    TestItem loaded;
    // An id as it could come from a file, 500 above the counter. With the counter at 10, the
    // loaded object gets 510 and the next one 511, so later objects cannot collide with it.
    loaded.SetObjectId(UndoableObject::GetNextObjectId() + 500);
    const TransactionId loadedId = loaded.GetObjectId();
    TestItem next;
    EXPECT_EQ(next.GetObjectId(), loadedId + 1);

    TestItem top;
    // Lies in the reserved range, so another id is given in its place, and the counter stays below
    // that range too.
    top.SetObjectId(0xFFFFFFF0u);
    EXPECT_LT(top.GetObjectId(), UndoableObject::kFirstReservedId);
    EXPECT_LT(UndoableObject::GetNextObjectId(), UndoableObject::kFirstReservedId);
    top.SetObjectId(kNoTransactionId);
    EXPECT_NE(top.GetObjectId(), kNoTransactionId);
}

TEST_F(UndoSteps, MergedObjectWithATakenIdGetsAFreshOne) {
    TestItem* present = Add();
    TestItem merged;
    merged.SetObjectId(present->GetObjectId());
    // True means the id was taken and has been changed. The second call finds the new id free and
    // leaves it.
    EXPECT_TRUE(merged.TakeFreshIdIfTaken(control.scene));
    EXPECT_NE(merged.GetObjectId(), present->GetObjectId());
    EXPECT_FALSE(merged.TakeFreshIdIfTaken(control.scene));
    EXPECT_EQ(Find(present->GetObjectId()), present);
}

TEST_F(UndoSteps, ObjectsAreFoundByIdInTheListOrAsTheTraceImage) {
    TestItem image;
    control.view->traceImage = &image;
    // An empty scene still has its trace image: an edit of the image in an empty plan
    // is an edit, not a removal.
    EXPECT_EQ(FindObjectByTransactionId(control.scene, image.GetObjectId()), &image);
    TestItem* item = Add();
    EXPECT_EQ(FindObjectByTransactionId(control.scene, item->GetObjectId()), item);
    EXPECT_EQ(FindObjectByTransactionId(control.scene, image.GetObjectId()), &image);
    EXPECT_EQ(FindObjectByTransactionId(control.scene, kNoTransactionId), nullptr);
    control.view->traceImage = nullptr;
}

TEST_F(UndoSteps, DuplicateLeavesACopyBehindAndMovesTheObject) {
    TestItem* item = Add("2.000000");
    item->SetBox(0, 0, 0, 10, 10, 10);
    // ApplyOffset comes before the move and RemoveOffset after it; the movement between the two
    // becomes the offset.
    item->ApplyOffset();
    item->Translate(Vector(0, 0, 20));
    item->RemoveOffset();  // offset (0, 0, 20)
    control.BeginUndoGroup();
    auto* copy = dynamic_cast<TestItem*>(item->DuplicateAndOffset());
    control.EndUndoGroup();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetObjectId(), item->GetObjectId());
    EXPECT_EQ(Thickness(*copy), "2.000000");
    EXPECT_TRUE(control.scene.Contains(copy));
    // The upper z was 10, the Translate made it 30, and the duplicate moved the object by the
    // offset of 20 once more.
    EXPECT_EQ(item->GetBoundingBox().max.z, 50.0);
    // The fixture's keys hold no position, so the move itself leaves no record.
    EXPECT_EQ(UndoShape(), "[c]");
    EXPECT_FALSE(item->HasOpenStep());

    control.Undo();
    EXPECT_FALSE(control.scene.Contains(copy));
    EXPECT_TRUE(control.deletedObjects.Contains(copy));
}

TEST_F(UndoSteps, DuplicateToAnInvalidPlaceRecordsNothing) {
    TestItem* item = Add();
    item->SetBox(0, 0, 0, 10, 10, 10);
    item->ApplyOffset();
    item->Translate(Vector(0, 2000, 0));  // offset that takes it out of the valid range
    item->RemoveOffset();
    const uint32_t count = control.scene.GetCount();
    control.BeginUndoGroup();
    EXPECT_EQ(item->DuplicateAndOffset(), nullptr);
    control.EndUndoGroup();
    EXPECT_EQ(control.scene.GetCount(), count);
    // This is 10 plus the 2000 of the Translate; the refused duplicate would have taken it on to
    // 4010.
    EXPECT_EQ(item->GetBoundingBox().max.y, 2010.0);  // moved back to where it stood
    EXPECT_FALSE(item->HasOpenStep());
    EXPECT_EQ(UndoShape(), "");

    item->SetLocked(true);
    EXPECT_EQ(item->DuplicateAndOffset(), nullptr);
}

TEST_F(UndoSteps, SpecialRecordsReplayPlanMovesAndFloorChanges) {
    control.floorState.SetDouble(4, 5.0);
    control.BeginUndoGroup();
    // The change is made first and its size recorded after it: 6.0 - 5.0 is the 1.0 given to
    // Record, which itself changes no floor value.
    control.floorState.SetDouble(4, 6.0);
    (new SpecialTransaction(SpecialTransaction::kChangeFloorLevelDelta))->Record(1.0);
    control.EndUndoGroup();
    control.Undo();
    EXPECT_DOUBLE_EQ(control.floorState.GetDouble(4), 5.0);
    control.Redo();
    EXPECT_DOUBLE_EQ(control.floorState.GetDouble(4), 6.0);

    // A ground set above the plan's zero by a change that six decimals do not hold goes
    // back to zero.
    const double ground = 19.0 + 2.0 / 3.0;
    // With six decimals the record holds 19.666667, and taking that from the ground would leave
    // about -0.0000003. The undo must still give exactly 0.0, hence EXPECT_EQ there; the redo may
    // be off by that much, hence EXPECT_NEAR.
    control.BeginUndoGroup();
    control.floorState.SetDouble(9, ground);
    (new SpecialTransaction(SpecialTransaction::kChangeGroundFloorDelta))->Record(ground);
    control.EndUndoGroup();
    control.Undo();
    EXPECT_EQ(control.floorState.GetDouble(9), 0.0);
    control.Redo();
    EXPECT_NEAR(control.floorState.GetDouble(9), ground, 1e-6);

    TestItem* item = Add();
    control.BeginUndoGroup();
    // MoveAllObjects does the move and the record only remembers it; the undo moves by the
    // opposite vector, (-1, -2, -3).
    control.MoveAllObjects(Vector(1, 2, 3));
    (new SpecialTransaction(SpecialTransaction::kMovePlanOffset))->Record(Vector(1, 2, 3));
    control.EndUndoGroup();
    EXPECT_TRUE(item->moved.Equals(Vector(1, 2, 3)));
    control.Undo();
    EXPECT_TRUE(item->moved.Equals(Vector(0, 0, 0)));
    // Both floor changes were redone and are back on the list; the plan move was only undone, so
    // its group is gone.
    EXPECT_EQ(UndoShape(), "[s][s]");  // the floor changes
}

}  // namespace
