/*
 * Tests what BaseSlab gives its derived classes: surfaces, thickness, bounds, child lists, the
 * lock, and edits of the outline by pointer, move or turn. TestSlab supplies simple face points
 * and keys, and TestChild keeps the depth, offset and value it is handed so that a test can read
 * them back. The fixture's slab is a 50 x 30 rectangle at y = 0, from (10, 10) to (60, 40) in x
 * and z. A test puts children straight into the slab's lists, calls the slab, and then looks at
 * the outline, the box or the children.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/KeyDataList.h"
#include "geometry/ViewProjection.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChild.h"
#include "slabs/SlabHole.h"
#include "support/OutlineShapes.h"
#include "support/PlanFixture.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace base_slab_test {
namespace {

// A flat slab whose faces lie half its thickness either side of its outline.
class TestSlab : public BaseSlab {
public:
    explicit TestSlab(std::initializer_list<Vector> corners) {
        BuildOutline(outline, corners);
        // Set before the arrays are made, because the face points take their distance from this
        // field: 1.0 either side of the outline for a thickness of 2.0.
        thickness = 2.0;
        AllocateOutlineArrays();
    }
    int GetKindCode() const override { return KindCode::kFloor; }
    void RecomputeBounds() override {
        const Vector n = outline.normal;
        const double h = thickness * 0.5;
        // Stops at the shorter of the face arrays and the outline, so that neither is run past its
        // end if their sizes differ.
        for (int i = 0; i < facePointCount && i < outline.GetPrimaryCount(); ++i) {
            const Vector& p = outline.GetPrimaryPoints()[i].position;
            facePointsA[i] = Vector(p.x + h * n.x, p.y + h * n.y, p.z + h * n.z);
            facePointsB[i] = Vector(p.x - h * n.x, p.y - h * n.y, p.z - h * n.z);
        }
        // Comes last, since the box has to take in the face points just written.
        ComputeBounds();
    }
    void WriteKeyData() override {
        // The object owns its element, so one left from an earlier write is freed before its place
        // is taken; deleting a null pointer does nothing.
        delete element;
        element = new KeyDataSublist("TestSlab");
        WriteSlabKeys(*element->GetChildren());
    }
};

// A child of a given kind with a settable box; its element carries its kind keyword, its
// id and one value.
class TestChild : public UndoableObject, public SlabChild {
public:
    TestChild(uint64_t mask, const char* keyword) : mask(mask), keyword(keyword) {
        // The box needs some size: the slab leaves a child whose box is a single point out of the
        // keys it writes.
        box.min = Vector(0, 0, 0);
        box.max = Vector(1, 1, 1);
    }
    uint64_t GetTypeMask() const override { return mask; }
    void Render() override {}
    void Translate(const Vector& offset) override { box.Translate(offset.x, offset.y, offset.z); }
    void WriteKeyData() override {
        delete element;
        element = new KeyDataSublist("child");
        KeyDataList& keys = *element->GetChildren();
        // The keyword with "yes" tells the slab which kind of child this is, and the object id
        // which child, so that reading updates that one instead of making another.
        keys.AddString(keyword.c_str(), "yes");
        keys.AddDouble("transactionObjectId", GetObjectId());
        keys.AddDouble("value", value);
    }
    bool ReadKeyData(KeyDataList& keys) override {
        keys.GetDouble("value", value);
        return true;
    }
    // The test sets the answer; one child that says false is enough to make the slab's
    // IsPositionValid fail.
    bool IsOnParentSurface() override { return onSurface; }
    void SetDepth(double d) override { depth = d; }
    void SetOffset(double o) override { offset = o; }

    uint64_t mask;
    std::string keyword;
    double value = 0.0;
    double depth = 0.0;
    double offset = 0.0;
    bool onSurface = true;
};

using plan_fixture::PixelX;
using plan_fixture::PixelY;
using plan_fixture::TopView;

class BaseSlabTest : public ::testing::Test, public WallScene {
protected:
    BaseSlabTest()
        : slab({Vector(10, 0, 10), Vector(60, 0, 10), Vector(60, 0, 40), Vector(10, 0, 40)}) {}

    // Appends to the given list without going through AttachChild, so the lock and the choice of a
    // list by type mask play no part in setting up a test.
    TestChild* Child(LinkedList& list, uint64_t mask, const char* keyword) {
        auto* child = new TestChild(mask, keyword);
        child->SetParent(&slab);
        list.Append(child);
        return child;
    }
    Vector& Node(int i) { return slab.GetOutline().GetPrimaryPoints()[i].position; }

    TestSlab slab;
};

// Ids 1000 to 1002 have a surface; their neighbours 999 and 1003 show that an id outside that
// range gives null.
TEST_F(BaseSlabTest, SurfacesAreFoundByTheirIdsOnly) {
    EXPECT_NE(slab.GetSurface(1000), nullptr);
    EXPECT_NE(slab.GetSurface(1001), slab.GetSurface(1000));
    EXPECT_NE(slab.GetSurface(1002), nullptr);
    EXPECT_EQ(slab.GetSurface(999), nullptr);
    EXPECT_EQ(slab.GetSurface(1003), nullptr);
    slab.SetSurfacesTranslucent(true);
    EXPECT_EQ(slab.GetSurface(1002)->material->alpha, 0.5);
}

// The texture placement of the faces and of a hole's sides turns and moves with the
// matrix, or takes the offset given.
TEST_F(BaseSlabTest, SurfaceTexturesFollowATransform) {
    Wall* wall = Add(Vector(0, 0, 0), Vector(100, 0, 0), 80.0, 10.0);
    const Vector corners[4] = {Vector(20, 10, 0), Vector(20, 50, 0), Vector(40, 50, 0),
                               Vector(40, 10, 0)};
    SlabHole* hole = wall->CreateHole(corners, 4);
    ASSERT_NE(hole, nullptr);
    Material* face = wall->GetSurface(BaseSlab::kInsideSurface)->material;
    Material* side = &hole->GetSideMaterial();
    for (Material* m : {face, side}) {
        m->textureOffset.Set(1.0, 0.0, 0.0, 1.0);
        m->textureRotation = 10.0;
    }
    Matrix turn, shift, both;
    turn.SetRotation(2, 90.0);
    shift.SetTranslation(Vector(0.0, 2.0, 0.0));
    // The turn acts first, the shift second. The offset (1, 0) turns to (0, 1) or (0, -1) and
    // moves by 2 to y = 3 or 1, which is 1 away from 2 either way, with x = 0. In the other order
    // (1, 2) would turn to an x of 2 or -2. The absolute values accept either sense of turning.
    shift.Multiply(both, turn);
    wall->TransformSurfaceTextures(both);
    for (Material* m : {face, side}) {
        EXPECT_NEAR(std::fabs(m->textureOffset.y - 2.0), 1.0, 1e-9);
        EXPECT_NEAR(m->textureOffset.x, 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(m->textureRotation - 10.0), 90.0, 1e-9);
    }
    const Vector offset(0.25, 0.5, 0.0);
    // The matrix is left as constructed here, so the new values can come only from the offset,
    // which replaces the old one instead of adding to it.
    wall->TransformSurfaceTextures(Matrix(), &offset);
    EXPECT_EQ(face->textureOffset.x, 0.25);
    EXPECT_EQ(side->textureOffset.y, 0.5);
}

// Holes and objects in the slab get half the thickness as their depth, 10.0 / 2 = 5.0. A covering
// gets 0.25 more, which puts it just outside the face.
TEST_F(BaseSlabTest, ThicknessSetsHoleDepthsAndCoveringOffsets) {
    TestChild* hole = Child(slab.GetHoleList(), TypeMask::kSlabHole, "hole");
    TestChild* covering = Child(slab.GetCoveringList(), TypeMask::kSlabCovering, "covering");
    TestChild* door = Child(slab.GetInSlabList(), TypeMask::kInSlabObject, "inslab");
    slab.SetThickness(10.0);
    EXPECT_EQ(hole->depth, 5.0);
    EXPECT_EQ(door->depth, 5.0);
    EXPECT_EQ(covering->offset, 5.25);
}

// With a thickness of 2 the level slab's own box ends at y = -1 and 1. An object in the slab adds
// 0.5 on both sides, one of the asymmetric kind 1.0. The mask is changed on the child, behind the
// slab's back, so ComputeBounds has to run again.
TEST_F(BaseSlabTest, ObjectsInTheSlabGrowItsBoxAlongTheNormal) {
    ASSERT_NEAR(std::fabs(slab.GetOutline().normal.y), 1.0, 1e-12);
    EXPECT_NEAR(slab.GetBoundingBox().max.y, 1.0, 1e-12);
    TestChild* door = Child(slab.GetInSlabList(), TypeMask::kInSlabObject, "inslab");
    slab.ComputeBounds();
    EXPECT_NEAR(slab.GetBoundingBox().min.y, -1.5, 1e-12);
    EXPECT_NEAR(slab.GetBoundingBox().max.y, 1.5, 1e-12);
    door->mask = TypeMask::kAsymmetricSlabObject;
    slab.ComputeBounds();
    EXPECT_NEAR(slab.GetBoundingBox().min.y, -2.0, 1e-12);
    EXPECT_NEAR(slab.GetBoundingBox().max.y, 2.0, 1e-12);
}

TEST_F(BaseSlabTest, ChildListKeysUpdateKnownChildrenAndRemoveRecordedOnes) {
    TestChild* hole = Child(slab.GetHoleList(), TypeMask::kSlabHole, "hole");
    TestChild* flat = Child(slab.GetCoveringList(), TypeMask::kSlabCovering, "covering");
    BoundingBox point;
    point.min = point.max = Vector(3, 3, 3);
    flat->SetBoundingBox(point);
    TestChild* door = Child(slab.GetInSlabList(), TypeMask::kInSlabObject, "inslab");
    hole->value = 1;
    door->value = 2;
    slab.WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(slab.TakeWrittenElement());
    KeyDataList& children = *element->GetChildren()->GetSublist("childList");
    ASSERT_EQ(children.GetCount(), 2u) << "a child with an empty box is not written";

    // Read back: the known children take their values, none is made twice.
    hole->value = door->value = 0;
    // The tail is the door's entry, written after the hole's. Its keyword is put back in capitals
    // to show that case does not matter.
    KeyDataList* doorKeys = static_cast<KeyDataSublist*>(children.GetTail())->GetChildren();
    doorKeys->DeleteNode(doorKeys->FindElement("inslab"));
    doorKeys->AddString("inslab", "YES");
    slab.ReadKeyData(*element->GetChildren());
    EXPECT_EQ(hole->value, 1);
    EXPECT_EQ(door->value, 2);
    // The covering has no entry in these keys and still counts: being absent does not remove a
    // child, that takes a removal record.
    EXPECT_EQ(slab.CountChildren(), 3);
    // A keyword that does not say "yes" leaves the entry unread.
    doorKeys->DeleteNode(doorKeys->FindElement("inslab"));
    doorKeys->AddString("inslab", "no");
    door->value = 0;
    slab.ReadKeyData(*element->GetChildren());
    EXPECT_EQ(door->value, 0);

    // Removal records, as undo writes them, take children out of whichever list; a child
    // of no kind the slab knows is left out.
    KeyDataList records;
    KeyDataList* list = records.AddSublist("childList");
    // A removed id may stand directly in the list, as for the hole, or inside a sublist, as for
    // the door.
    list->AddDouble("removedTransactionId", hole->GetObjectId());
    list->AddSublist("inslab")->AddDouble("removedTransactionId", door->GetObjectId());
    KeyDataList* unknown = list->AddSublist("child");
    unknown->AddString("gazebo", "yes");
    unknown->AddDouble("transactionObjectId", 424242);
    slab.ReadKeyData(records);
    EXPECT_EQ(slab.CountChildren(), 1);
    EXPECT_EQ(slab.GetCoveringList().GetHead(), flat);
}

TEST_F(BaseSlabTest, LockedSlabKeepsItsChildrenUnlessForced) {
    TestChild* door = Child(slab.GetInSlabList(), TypeMask::kInSlabObject, "inslab");
    slab.SetLocked(true);
    EXPECT_FALSE(slab.RemoveChild(door, false));
    EXPECT_FALSE(slab.RemoveChildById(door->GetObjectId(), false));
    EXPECT_EQ(door->GetOwner(), &slab.GetInSlabList()) << "a kept child is not deleted";
    auto* shelf = new TestChild(TypeMask::kOnSlabObject, "onslab");
    // The refusal shows in the owner, which stays null. The shelf is still the test's own until
    // the forced call puts it into the list that its type mask selects.
    slab.AttachChild(shelf);
    EXPECT_EQ(shelf->GetOwner(), nullptr);
    slab.AttachChild(shelf, true);
    EXPECT_EQ(shelf->GetOwner(), &slab.GetOnSlabList());
    // Read before the removal, so that the second call works from the id alone and not through a
    // pointer to a child that is gone.
    const TransactionId id = door->GetObjectId();
    EXPECT_TRUE(slab.RemoveChildById(id, true));
    EXPECT_FALSE(slab.RemoveChildById(id, true)) << "removed once";
    EXPECT_EQ(slab.CountChildren(), 1);
}

// RemoveFromList returns true only when the slab itself leaves the list. The first call is used up
// on the selected child and returns false, the second is stopped by the lock, and the third,
// unlocked and with no child left, takes the slab out.
TEST_F(BaseSlabTest, DeletingASlabWithASelectedChildDeletesTheChildOnly) {
    LinkedList list;
    list.Append(&slab);
    TestChild* shelf = Child(slab.GetOnSlabList(), TypeMask::kOnSlabObject, "onslab");
    shelf->SetSelected(true);
    EXPECT_TRUE(slab.IsSelected());
    EXPECT_FALSE(slab.RemoveFromList(list));
    EXPECT_EQ(slab.CountChildren(), 0);
    slab.SetLocked(true);
    EXPECT_FALSE(slab.RemoveFromList(list));
    slab.SetLocked(false);
    EXPECT_TRUE(slab.RemoveFromList(list));
    EXPECT_EQ(slab.GetOwner(), nullptr);
}

TEST_F(BaseSlabTest, PointsNearAnEdgeGoOntoIt) {
    // 20 above the far edge (z = 40) lands on it; 30 above stays.
    OutlinePoint* near = slab.InsertScreenPoint(TopView(), PixelX(35), PixelY(60));
    ASSERT_NE(near, nullptr);
    EXPECT_NEAR(near->position.z, 40.0, 1e-9);
    EXPECT_NEAR(near->position.x, 35.0, 1e-9);
    EXPECT_EQ(slab.GetFacePointCount(), 5);
    // The first point went onto the far edge, so that edge is still at z = 40 and this try is 30
    // from it. The point keeps its place, and the box has to grow with it to z = 70.
    OutlinePoint* far = slab.InsertScreenPoint(TopView(), PixelX(35), PixelY(70));
    ASSERT_NE(far, nullptr);
    EXPECT_NEAR(far->position.z, 70.0, 1e-9);
    EXPECT_NEAR(slab.GetBoundingBox().max.z, 70.0, 1e-9);
    slab.SetLocked(true);
    EXPECT_EQ(slab.InsertScreenPoint(TopView(), PixelX(35), PixelY(5)), nullptr);
    EXPECT_EQ(slab.GetOutline().GetPrimaryCount(), 6);
}

// Three points are the fewest that enclose an area, so deleting one of three is refused. The
// fixture's slab may go from four to three, and its face points follow.
TEST_F(BaseSlabTest, ATriangleKeepsItsPoints) {
    TestSlab triangle({Vector(0, 0, 0), Vector(50, 0, 0), Vector(0, 0, 50)});
    EXPECT_FALSE(triangle.DeleteOutlinePoint(&triangle.GetOutline().GetPrimaryPoints()[1]));
    EXPECT_EQ(triangle.GetOutline().GetPrimaryCount(), 3);
    EXPECT_TRUE(slab.DeleteOutlinePoint(&slab.GetOutline().GetPrimaryPoints()[1]));
    EXPECT_EQ(slab.GetFacePointCount(), 3);
}

TEST_F(BaseSlabTest, DraggedRectangleEdgeStaysSquareWithWholeSides) {
    struct Case {
        bool free;
        double z;
    };
    // The far edge (z = 40, from node 2) dragged to z = 45.5: 35.5 from the near edge.
    for (const Case& c : {Case{false, 46.0}, Case{true, 45.5}}) {
        SCOPED_TRACE(c.free);
        TestSlab rectangle(
            {Vector(10, 0, 10), Vector(60, 0, 10), Vector(60, 0, 40), Vector(10, 0, 40)});
        OutlinePoint* edge = &rectangle.GetOutline().GetPrimaryPoints()[2];
        // The pointer's new place comes first, the place it came from second. Unless the drag is
        // free, the side of 35.5 is rounded to 36 and the edge ends at 10 + 36 = 46.
        rectangle.DragEdge(TopView(), PixelX(35), PixelY(45.5), PixelX(35), PixelY(40), edge,
                           c.free);
        const OutlinePoint* nodes = rectangle.GetOutline().GetPrimaryPoints();
        EXPECT_NEAR(nodes[2].position.z, c.z, 1e-9);
        EXPECT_NEAR(nodes[3].position.z, c.z, 1e-9);
        EXPECT_NEAR(nodes[2].position.x, 60.0, 1e-9);
        EXPECT_NEAR(nodes[0].position.z, 10.0, 1e-9);
        EXPECT_TRUE(rectangle.GetOutline().IsRectangle());
    }
}

// Seen from the centre (35, 25) the two points lie in opposite directions, (10, 0) and (-10, 0).
// Their cross product is zero and gives no axis, and scaling it to unit length would give values
// that are not finite, which is what the loop looks for.
TEST_F(BaseSlabTest, HalfTurnUsesTheUpright) {
    slab.RotateSlab(Vector(45, 0, 25), Vector(25, 0, 25), Vector(35, 0, 25));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(Node(i).x) && std::isfinite(Node(i).z));
        EXPECT_NEAR(Node(i).y, 0.0, 1e-9);
    }
    // Turned about the upright through (35, 25): (10, 10) goes to (60, 40).
    EXPECT_NEAR(Node(0).x, 60.0, 1e-9);
    EXPECT_NEAR(Node(0).z, 40.0, 1e-9);
}

TEST_F(BaseSlabTest, MovesCarryChildrenAndGridAndStopAtTheLock) {
    TestChild* shelf = Child(slab.GetOnSlabList(), TypeMask::kOnSlabObject, "onslab");
    // The slab, its child and its grid shift by the same 5 in x: node 0 goes from 10 to 15, the
    // child's box from 0 to 5.
    slab.MoveSlabBy(5, 0, -2, false);
    EXPECT_EQ(Node(0).x, 15.0);
    EXPECT_EQ(shelf->GetBoundingBox().min.x, 5.0);
    EXPECT_EQ(slab.GetGrid().position.x, 5.0);
    slab.SetLocked(true);
    slab.MoveSlabBy(5, 0, 0, false);
    EXPECT_EQ(Node(0).x, 15.0);
    // A child off the slab makes the slab invalid.
    slab.SetLocked(false);
    EXPECT_TRUE(slab.IsPositionValid());
    shelf->onSurface = false;
    EXPECT_FALSE(slab.IsPositionValid());
}

}  // namespace
}  // namespace base_slab_test
