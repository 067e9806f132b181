/*
 * Drives the eye dropper with hand-made hit lists, each running from the clicked object to the
 * part under the pointer, and reads the result back from the materials. In both tests a first
 * click on a wall's outside surface loads the dropper, and later clicks put that material on other
 * surfaces or stair parts. The modifier keys and the message box responder are shared state
 * outside the dropper, so the tests set them before a click and put them back afterwards.
 */
#include <gtest/gtest.h>

#include "building/Stairs.h"
#include "interaction/EyeDropperMode.h"
#include "model/Part.h"
#include "platform/MessageBox.h"
#include "render/Material.h"
#include "support/WallFixtures.h"

namespace {

// Gives a reference to the surface's own material, so writing through it changes the wall. Nothing
// is checked for null: the wall must have the surface, and the surface a material.
Material& SurfaceMaterial(Wall* wall, int id) {
    return *wall->GetSurface(id)->material;
}

TEST(EyeDropperModeTest, AClickPicksUpAndTheNextAppliesOnceOrWithShiftAgain) {
    WallScene scene;
    Wall* a = scene.Add(Vector(0, 0, 0), Vector(100, 0, 0));
    Wall* b = scene.Add(Vector(100, 0, 0), Vector(100, 0, 100));
    SurfaceMaterial(a, BaseSlab::kOutsideSurface).SetColor(0.25, 0.5, 0.75, 1.0);
    // A value besides the colour, so that the check on b shows the granularity travels with the
    // material too.
    SurfaceMaterial(a, BaseSlab::kOutsideSurface).granularity = Vector(3.0, 3.0, 1.0);
    // Blue starts at 0.5 on both surfaces, so a later 0.75 can only have come from the dropper,
    // and an edge still at 0.5 was left alone.
    for (int id : {BaseSlab::kInsideSurface, BaseSlab::kEdgeSurface})
        SurfaceMaterial(b, id).SetColor(0.5, 0.5, 0.5, 1.0);

    EyeDropperMode dropper;
    dropper.Activate();
    EXPECT_EQ(dropper.defaultCursor.resourceId, EyeDropperMode::kEmptyCursor);
    // Something that is no part picks up nothing.
    dropper.ClickHits({a});
    EXPECT_FALSE(dropper.IsLoaded());
    dropper.ClickHits({a, a->GetSurface(BaseSlab::kOutsideSurface)});
    ASSERT_TRUE(dropper.IsLoaded());
    EXPECT_EQ(dropper.defaultCursor.resourceId, EyeDropperMode::kLoadedCursor);

    MouseHandler::Input().shift = 1;
    dropper.ClickHits({b, b->GetSurface(BaseSlab::kInsideSurface)});
    EXPECT_DOUBLE_EQ(SurfaceMaterial(b, BaseSlab::kInsideSurface).blue, 0.75);
    EXPECT_DOUBLE_EQ(SurfaceMaterial(b, BaseSlab::kInsideSurface).granularity.x, 3.0);
    EXPECT_DOUBLE_EQ(SurfaceMaterial(b, BaseSlab::kEdgeSurface).blue, 0.5);
    EXPECT_TRUE(dropper.IsLoaded()) << "Shift keeps the dropper loaded";
    MouseHandler::Input().shift = 0;
    // Undo and redo take the change back and bring it again.
    auto painted = [&] {
        int count = 0;
        // Walks the scene's list instead of using b, so the count holds for whichever wall objects
        // are in the scene after undo or redo. Comparing with == is sound because 0.75 has an
        // exact binary form.
        for (LinkedListObject* node = scene.control.scene.GetHead(); node; node = node->GetNext())
            if (auto* wall = dynamic_cast<Wall*>(node);
                wall && SurfaceMaterial(wall, BaseSlab::kInsideSurface).blue == 0.75)
                ++count;
        return count;
    };
    EXPECT_EQ(painted(), 1);
    ASSERT_TRUE(scene.control.Undo());
    EXPECT_EQ(painted(), 0);
    ASSERT_TRUE(scene.control.Redo());
    EXPECT_EQ(painted(), 1);
    // The pointer from before the undo is not relied on: the wall is found again by its painted
    // inside surface, which the count of 1 has just shown to be unique.
    b = nullptr;
    for (LinkedListObject* node = scene.control.scene.GetHead(); node; node = node->GetNext())
        if (auto* wall = dynamic_cast<Wall*>(node);
            wall && SurfaceMaterial(wall, BaseSlab::kInsideSurface).blue == 0.75)
            b = wall;
    ASSERT_NE(b, nullptr);

    // A locked wall changes only after Yes.
    b->SetLocked(true);
    // Answers No in place of a person, so the edge must keep its 0.5.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    dropper.ClickHits({b, b->GetSurface(BaseSlab::kEdgeSurface)});
    EXPECT_DOUBLE_EQ(SurfaceMaterial(b, BaseSlab::kEdgeSurface).blue, 0.5);
    platform::SetMessageBoxResponder(nullptr);
    dropper.Deactivate();
    EXPECT_EQ(dropper.GetHeldMaterial(), nullptr);
}

// With Alt the held material goes on every part of the stairs clicked, as one undo step.
TEST(EyeDropperModeTest, AltAppliesTheMaterialToTheWholeStairs) {
    WallScene scene;
    Wall* wall = scene.Add(Vector(0, 0, 0), Vector(100, 0, 0));
    SurfaceMaterial(wall, BaseSlab::kOutsideSurface).SetColor(0.25, 0.5, 0.75, 1.0);
    auto* stairs = new Stairs;
    KeyDataList keys;
    Outline corners;
    for (const Vector& p : {Vector(0, 0, -18), Vector(0, 0, 18), Vector(24, 0, 18), Vector(24, 0, -18)})
        corners.InsertPoint(p, corners.GetPrimaryCount(), false);
    corners.Save(keys, "outline");
    keys.AddDouble("creationDone", 1.0);
    stairs->ReadKeyData(keys);
    scene.control.scene.Append(stairs);
    Part* parts[4] = {&stairs->GetStringerPart(), stairs->StairPartAt(1), stairs->StairPartAt(2),
                      stairs->StairPartAt(3)};
    auto painted = [&] {
        int count = 0;
        // A part without a material counts as unpainted.
        for (Part* part : parts) count += part->material && part->material->blue == 0.75 ? 1 : 0;
        return count;
    };

    EyeDropperMode dropper;
    dropper.Activate();
    dropper.ClickHits({wall, wall->GetSurface(BaseSlab::kOutsideSurface)});
    ASSERT_TRUE(dropper.IsLoaded());
    MouseHandler::Input().alt = 1;
    // Shift keeps the material held after this click, so the click without Alt further down still
    // has something to apply.
    MouseHandler::Input().shift = 1;
    dropper.ClickHits({stairs, stairs->StairPartAt(1)});
    EXPECT_EQ(painted(), 4);
    // A single undo has to take the count from 4 to 0, which fails if each part were a step of its
    // own.
    ASSERT_TRUE(scene.control.Undo());
    EXPECT_EQ(painted(), 0);
    // Without Alt only the part clicked takes it.
    MouseHandler::Input().alt = 0;
    dropper.ClickHits({stairs, stairs->StairPartAt(2)});
    MouseHandler::Input().shift = 0;
    EXPECT_EQ(painted(), 1);
}

}  // namespace
