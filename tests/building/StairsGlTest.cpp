#include <gtest/gtest.h>

#include "building/Fence.h"
#include "building/Stairs.h"
#include "foundation/KeyDataList.h"
#include "interaction/ChalkLine.h"
#include "interaction/TapeMeasure.h"
#include "support/BuildingGlScene.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace stairs_gl_test {
namespace {

// Stairs and fences drawn into a small frame of a real view window, against pictures.
class StairsGlTest : public BuildingGlScene {
protected:
    StairsGlTest() { control.globalState.SetBoolean(6, true); }

    Stairs* AddStairs() {
        auto* stairs = new Stairs;
        KeyDataList keys;
        Outline corners;
        for (const Vector& p : {Vector(-30, 0, -18), Vector(-30, 0, 18), Vector(30, 0, 18),
                                Vector(30, 0, -18)})
            corners.InsertPoint(p, corners.GetPrimaryCount(), false);
        corners.Save(keys, "outline");
        Vector(1, 0, 0).WriteChild(keys, "StairDirection");
        keys.AddDouble("stepDepth", 10.0);
        keys.AddDouble("showStringers", 1.0);
        keys.AddDouble("showLeftStringer", 1.0);
        keys.AddDouble("showRightStringer", 1.0);
        keys.AddDouble("creationDone", 1.0);
        stairs->ReadKeyData(keys);
        stairs->GetMaterial(0).SetColor(0.8, 0.6, 0.4, 1.0);
        stairs->GetMaterial(1).SetColor(0.3, 0.3, 0.3, 1.0);
        stairs->GetMaterial(2).SetColor(0.5, 0.5, 0.8, 1.0);
        stairs->GetMaterial(3).SetColor(0.2, 0.2, 0.2, 1.0);
        control.scene.Append(stairs);
        return stairs;
    }
};

TEST_F(StairsGlTest, StairsDrawTheirStepsAndTheirOutlineWhileUnfinished) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    Stairs* stairs = AddStairs();
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    ExpectPicture(Frame(), "stairs_3d");
    Blueprint();
    ExpectPicture(Frame(), "stairs_blueprint");
    // An unfinished stair shows its flat outline only.
    KeyDataList keys;
    keys.AddDouble("creationDone", 0.0);
    stairs->ReadKeyData(keys);
    ExpectPicture(Frame(), "stairs_outline_blueprint");
}

// A stair whose faces share one light material, as a drawn stair's concrete does: the
// Blueprint shows each tread framed by lines, and 3D shows each tread's edge as a dark
// line, so that the steps read as steps where the light makes treads and risers alike.
TEST_F(StairsGlTest, StepsShowTheirEdgesInTheBlueprintAndIn3D) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    Stairs* stairs = AddStairs();
    for (int i = 0; i < 4; ++i) stairs->GetMaterial(i).SetColor(0.8, 0.8, 0.8, 1.0);
    auto dark = [](const uint8_t* p) { return p[0] + p[1] + p[2] < 150; };

    // From above the foot of the stair, close by.
    window.camera.SetVector(1, Vector(35, 55, 0));
    window.camera.SetVector(0, Vector(60, -70, -42));
    const std::vector<uint8_t> perspective = Frame();
    int darkPixels = 0;
    for (size_t i = 0; i < perspective.size(); i += 4) darkPixels += dark(&perspective[i]);
    EXPECT_GE(darkPixels, 20) << "no tread edge shows in 3D";

    // Down the middle of the stair in the Blueprint: a line at each tread's front and back.
    Blueprint();
    const std::vector<uint8_t> plan = Frame();
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < kHeight; ++y) {
        const bool line = dark(&plan[(static_cast<size_t>(y) * kWidth + kWidth / 2) * 4]);
        lines += line && !inLine;
        inLine = line;
    }
    EXPECT_GE(lines, stairs->GetStepCount()) << "the treads show no lines in the Blueprint";
}

TEST_F(StairsGlTest, ASelectedFenceShowsItsPostAndSegmentHandles) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    auto* fence = new Fence;
    for (const Vector& p : {Vector(-30, 0, -20), Vector(20, 0, -20), Vector(20, 0, 20)})
        fence->GetOutline().InsertPoint(p, fence->GetOutline().GetPrimaryCount(), false);
    fence->Changed();
    control.scene.Append(fence);
    fence->SetSelected(true);
    Blueprint();
    ExpectPicture(Frame(), "fence_handles_blueprint");
}

TEST_F(StairsGlTest, TheTapeMeasureShowsItsBandAndTicksAndChalkLinesStay) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    TapeMeasure& tape = control.tapeMeasure;
    tape.window = &window;
    tape.up = Vector(0, 1, 0);
    tape.SetStart(Vector(-30, 0, -10));
    tape.SetEnd(Vector(30, 0, 10));
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    ExpectPicture(Frame(), "tape_3d");
    Blueprint();
    ExpectPicture(Frame(), "tape_blueprint");
    control.extraList.Append(new ChalkLine(tape.start, tape.end, tape.up));
    tape.Reset();
    ExpectPicture(Frame(), "chalk_line_blueprint");
    control.extraList.DeleteAll();
}

}  // namespace
}  // namespace stairs_gl_test
