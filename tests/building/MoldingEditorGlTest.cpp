#include "building/MoldingEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/Defaults.h"
#include "slabs/BaseSlab.h"
#include "slabs/Floor.h"
#include "slabs/FloorEditor.h"
#include "slabs/ParametricShape.h"
#include "slabs/SlabMolding.h"
#include "support/EditorScene.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreamCompare.h"
#include "support/OutlineShapes.h"

namespace {

constexpr int kMoldingMode = 27;

// A floor-like slab in the plane z = 0, 2 thick, seen from above: picked as itself with
// its inside surface under it. Its inside face lies at z = 1.
class FaceSlab : public BaseSlab {
public:
    FaceSlab() {
        BuildOutline(outline, {Vector(-20, -15, 0), Vector(20, -15, 0), Vector(20, 15, 0),
                               Vector(-20, 15, 0)});
        thickness = 2.0;
        uVector = Vector(1, 0, 0);
        AllocateOutlineArrays();
    }
    int GetKindCode() const override { return KindCode::kFloor; }
    void RecomputeBounds() override {
        const Vector n = outline.normal;
        for (int i = 0; i < facePointCount && i < outline.GetPrimaryCount(); ++i) {
            const Vector& p = outline.GetPrimaryPoints()[i].position;
            facePointsA[i] = Vector(p.x + n.x, p.y + n.y, p.z + n.z);
            facePointsB[i] = Vector(p.x - n.x, p.y - n.y, p.z - n.z);
        }
        ComputeBounds();
    }
    void Render() override {
        glLoadName(GetPickName());
        glPushName(GetSurface(kInsideSurface)->GetPickName());
        glBegin(GL_QUADS);
        glVertex3d(-20, -15, 0);
        glVertex3d(20, -15, 0);
        glVertex3d(20, 15, 0);
        glVertex3d(-20, 15, 0);
        glEnd();
        glPopName();
        // Its moldings, picked above the face.
        for (LinkedListObject* n = moldingList.GetHead(); n; n = n->GetNext()) {
            auto* m = dynamic_cast<SlabMolding*>(n);
            if (!m) continue;
            glLoadName(GetPickName());
            glPushName(m->GetPickName());
            glBegin(GL_LINES);
            glVertex3d(m->GetBegin().x, m->GetBegin().y, 2);
            glVertex3d(m->GetEnd().x, m->GetEnd().y, 2);
            glEnd();
            glPopName();
        }
    }
    void WriteKeyData() override {
        delete element;
        element = new KeyDataSublist("FaceSlab");
        WriteSlabKeys(*element->GetChildren());
    }
};

std::vector<SlabMolding*> Moldings(BaseSlab& slab) {
    std::vector<SlabMolding*> out;
    for (LinkedListObject* n = slab.GetMoldingList().GetHead(); n; n = n->GetNext())
        if (auto* m = dynamic_cast<SlabMolding*>(n)) out.push_back(m);
    return out;
}

class MoldingEditorGlTest : public ::testing::Test {
protected:
    MoldingEditorGlTest() {
        MoldingEditor::ResetTip();
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            tips.push_back(box.caption);
            return platform::MessageAnswer::Ok;
        });
        slab = new FaceSlab;
        s.control->scene.Append(slab);
        s.control->contentDomain[0] = 0;
        s.control->baseMoldingState.SetInteger(0, 1);
        s.view.SetMouseMode(kMoldingMode);
        s.DrawFrame();
    }

    EditorScene s;
    FaceSlab* slab = nullptr;
    std::vector<std::string> tips;
};

TEST_F(MoldingEditorGlTest, ADragOnAFaceDrawsOneMoldingThatUndoTakesAway) {
    if (!s.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    ASSERT_EQ(s.Mode(), kMoldingMode);
    // Scene (-12, 4) to (20, 4): a molding on the face z = 1, snapped to whole units.
    s.Drag({{20, 20}, {30, 20}, {40, 20}, {50, 20}, {52, 20}});
    std::vector<SlabMolding*> made = Moldings(*slab);
    ASSERT_EQ(made.size(), 1u);
    SlabMolding* m = made[0];
    EXPECT_EQ(m->GetParent(), slab);
    EXPECT_EQ(m->GetParentSurface(), BaseSlab::kInsideSurface);
    EXPECT_NEAR(m->GetBegin().x, -12.0, 0.6);
    EXPECT_NEAR(m->GetBegin().z, 1.0, 1e-6);
    EXPECT_NEAR(m->GetEnd().z, 1.0, 1e-6);
    const double length = m->GetSizeZ();
    EXPECT_NEAR(length, std::floor(length + 0.5), 1e-6);
    EXPECT_NEAR(length, 32.0, 1.0);
    EXPECT_EQ(m->GetShape()->GetType(), 1);
    EXPECT_FALSE(m->IsSelected());
    // The tip comes once in the run.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], "Molding Tips");
    EXPECT_EQ(s.UndoGroups(), 1);

    s.control->Undo();
    EXPECT_TRUE(Moldings(*slab).empty());
    s.control->Redo();
    EXPECT_EQ(Moldings(*slab).size(), 1u);

    // A second molding: no second tip; Shift keeps where the mouse put it.
    s.DrawFrame();
    s.Key(platform::VK_SHIFT, true);
    s.Drag({{20, 30}, {30, 30}, {45, 27}});
    s.Key(platform::VK_SHIFT, false);
    made = Moldings(*slab);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(tips.size(), 1u);
    EXPECT_NEAR(made[1]->GetEnd().x - made[1]->GetBegin().x, 25.0, 0.6);
    EXPECT_NEAR(made[1]->GetEnd().y - made[1]->GetBegin().y, 3.0, 0.6);
}

TEST_F(MoldingEditorGlTest, APressOnAMoldingOrBesideTheSlabDrawsNothing) {
    if (!s.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    s.Drag({{20, 20}, {30, 20}, {50, 20}});
    ASSERT_EQ(Moldings(*slab).size(), 1u);
    s.DrawFrame();
    const int groups = s.UndoGroups();
    // On the molding just drawn (it is picked above the face).
    s.Drag({{35, 20}, {40, 30}, {45, 40}});
    EXPECT_EQ(Moldings(*slab).size(), 1u);
    // Off the slab.
    s.Drag({{2, 2}, {8, 2}, {12, 4}});
    EXPECT_EQ(Moldings(*slab).size(), 1u);
    EXPECT_EQ(s.UndoGroups(), groups);
}

// The floor's element with its moldings, surface colours aside: the blueprint view paints
// those by the selection as it draws.
std::string KeysOf(Floor& floor) {
    std::string kept;
    const std::string all = plan_stream::Keys(floor);
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        const std::string line = all.substr(start, end - start + 1);
        if (line.find("/Material/Color/") == std::string::npos) kept += line;
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return kept;
}

// A floor on the current level (its top at 1.0) seen from above with the editor's own
// modes: pixel (px, py) shows the plan point x = px - 32, z = py - 24.
class MoldingOnAFloorGlTest : public ::testing::Test {
protected:
    MoldingOnAFloorGlTest() : s(true) {
        MoldingEditor::ResetTip();
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
        BaseControl& control = *s.control;
        SetFactoryDefaults(control);
        control.contentDomain[0] = 0;
        control.globalState.SetBoolean(1, true);
        control.floorState.SetDouble(4, 1.0);
        for (int i = 0; i < 6; ++i) control.floorState.SetString(i, "");
        floor = RectangularFloor(-30, -20, 30, 20, 1.0);
        control.scene.Append(floor);
        s.view.camera.SetVector(1, Vector(90, 0, 0));
        s.DrawFrame();
    }

    EditorScene s;
    Floor* floor = nullptr;
};

// The floor's editor drags what was pressed of a selected molding: an end (snapped to
// whole units and 15-degree steps), a width handle and the molding itself, each drag one
// undo group that undo takes back.
TEST_F(MoldingOnAFloorGlTest, TheSlabEditorDragsAMoldingsEndWidthAndBody) {
    if (!s.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    ASSERT_TRUE(s.view.SetMouseMode(kMoldingMode));
    s.Drag({{20, 20}, {30, 20}, {40, 20}});
    ASSERT_EQ(Moldings(*floor).size(), 1u);
    SlabMolding* m = Moldings(*floor)[0];
    ASSERT_NEAR(m->GetBegin().x, -12.0, 0.6);
    ASSERT_NEAR(m->GetEnd().x, 8.0, 0.6);
    const double z = m->GetBegin().z;
    ASSERT_TRUE(s.view.SetMouseMode(FloorEditor::kMode));
    auto* editor = dynamic_cast<BaseEditor*>(s.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    editor->SetEditLock(false);
    // A click on the molding selects it, and it shows its handles.
    s.Click(26, 20);
    ASSERT_TRUE(m->IsSelected());
    const int groups = s.UndoGroups();

    // The end handle from scene x 8 to 30: 42 long, still along x.
    s.Drag({{40, 20}, {62, 20}});
    EXPECT_NEAR(m->GetEnd().x - m->GetBegin().x, 42.0, 1e-6);
    EXPECT_NEAR(m->GetEnd().z, z, 1e-6);
    EXPECT_EQ(s.UndoGroups(), groups + 1);

    // A width handle beside the middle: the plane across the molding is seen edge-on
    // from above, so the pointer's travel counts a third (Shift: no snapping).
    const double width = m->GetShape()->GetRadius1();
    const Vector middle = m->GetBegin().Midpoint(m->GetEnd());
    const int mx = static_cast<int>(std::lround(middle.x)) + 32;
    int my = static_cast<int>(std::lround(middle.z)) + 24;
    // The first row from above where the pick finds it (the handles in the middle
    // cover it partly).
    const PickableObject* handle = &m->WidthHandle(0);
    for (int py = my - 8; py < my; ++py) {
        if (s.view.ProcessSelectionBuffer(mx, py) > 2 && s.view.GetPickedObject(2) == handle) {
            my = py;
            break;
        }
    }
    ASSERT_NE(my, static_cast<int>(std::lround(middle.z)) + 24) << "no width handle found";
    s.Key(platform::VK_SHIFT, true);
    s.Drag({{mx, my}, {mx, my + 12}});
    s.Key(platform::VK_SHIFT, false);
    EXPECT_NEAR(m->GetShape()->GetRadius1(), width + 4.0, 1e-9);
    EXPECT_EQ(s.UndoGroups(), groups + 2);

    // The body, pressed between an end and the middle: it moves with the pointer on the
    // floor's face.
    const std::string kept = KeysOf(*floor);
    const Vector before = m->GetBegin();
    const int bx = static_cast<int>(std::lround(before.x)) + 32 + 8;
    const int by = static_cast<int>(std::lround(before.z)) + 24;
    s.Key(platform::VK_SHIFT, true);
    s.Drag({{bx, by}, {bx + 5, by + 10}});
    s.Key(platform::VK_SHIFT, false);
    EXPECT_NEAR(m->GetBegin().x - before.x, 5.0, 1e-6);
    EXPECT_NEAR(m->GetBegin().z - before.z, 10.0, 1e-6);
    EXPECT_NEAR(m->GetBegin().y, before.y, 1e-6);
    EXPECT_EQ(s.UndoGroups(), groups + 3);

    EXPECT_NE(KeysOf(*floor), kept);

    ASSERT_TRUE(static_cast<BaseControl&>(*s.control).Undo());
    ASSERT_EQ(Moldings(*floor).size(), 1u);
    EXPECT_NEAR(Moldings(*floor)[0]->GetBegin().x, before.x, 1e-6);
    EXPECT_NEAR(Moldings(*floor)[0]->GetBegin().z, before.z, 1e-6);
    EXPECT_EQ(KeysOf(*floor), kept);
    // The width drag's record holds only the measure it changed, which undo gives back.
    ASSERT_TRUE(static_cast<BaseControl&>(*s.control).Undo());
    ASSERT_EQ(Moldings(*floor).size(), 1u);
    EXPECT_NEAR(Moldings(*floor)[0]->GetShape()->GetRadius1(), width, 1e-9);
}

}  // namespace
