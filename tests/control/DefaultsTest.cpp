/*
 * Checks how the control's settings are filled at a start, saved, reset and overridden by graphics
 * settings in the registry. Each test begins with a registry and a control of its own, so the
 * first SetFactoryDefaults acts as a first start, and later calls in the same test act as further
 * starts that read what was stored in between. The states address values by type and index:
 * integer 7 and boolean 7 are separate slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "control/Defaults.h"
#include "foundation/Registry.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    std::string Domain() const { return control.GetContentDomain(); }

    // Members are built in this order and destroyed in reverse, so the registry and folder are in
    // place for the control's whole life.
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TestControl control;
};

TEST_F(DefaultsTest, FirstStartGetsFactoryValues) {
    SetFactoryDefaults(control);
    EXPECT_EQ(control.wallState.GetDouble(5), 108.0);
    EXPECT_EQ(control.roofState.GetDouble(4), -1.0);  // a marker no setter takes
    EXPECT_EQ(control.globalState.GetDouble(12), -1.0);
    EXPECT_EQ(control.floorState.GetDouble(4), 1.0);  // the ground floor's level
    EXPECT_EQ(control.globalState.GetInteger(7), 1);
    EXPECT_FALSE(control.globalState.GetBoolean(7));
    EXPECT_TRUE(control.wallState.GetBoolean(8));
    // The two slots are compared with each other, so the factory number may change as long as both
    // change together.
    EXPECT_EQ(control.globalState.GetDouble(4), control.globalState.GetDouble(17));
    // Content is named by its path on the content domain, which the host sets later.
    EXPECT_EQ(control.fenceState.GetString(9), "3d/fences/wrghtiron/ovation/ovation60.3c_");
    EXPECT_EQ(control.wallState.GetString(9), "textures/brick/bostonred_r_im.3c_");
    EXPECT_EQ(control.floorState.GetString(0), "textures/formica/greystone4790.3c_");
    EXPECT_EQ(control.globalState.GetString(4),
              Domain() + "/textures/plastics/whiteplasticmat.3c_");
    EXPECT_EQ(control.globalState.GetString(0), "Untitled");
    EXPECT_EQ(theTextDefaults().fontName, "Arial");

    // The warning about a slow machine is kept for a first run only.
    EXPECT_TRUE(control.lowFrameRateWarningEnabled);
    double returnUser = 0.0;
    EXPECT_TRUE(RegistryGetDouble("", "returnUser", &returnUser));
    EXPECT_EQ(returnUser, 1.0);
    // The first call stored the returnUser mark, so this one counts as a later start.
    SetFactoryDefaults(control);
    EXPECT_FALSE(control.lowFrameRateWarningEnabled);
}

TEST_F(DefaultsTest, StoredValuesComeBackButSkyColoursAndUnsavedStatesDoNot) {
    SetFactoryDefaults(control);
    control.wallState.SetDouble(5, 96.0);
    control.globalState.SetBoolean(7, true);
    control.globalState.SetVector(0, Vector(0.1, 0.2, 0.3));
    control.fenceState.SetString(0, "changed.3c_");
    control.coveringState.SetDouble(0, 0.5);
    theTextDefaults().fontName = "Serif";
    SaveDefaults(control);

    // The control still holds the changed values, so this call has to overwrite those that are not
    // stored: x of vector 0 goes from 0.1 back to 0.514, while wall double 5 stays 96 instead of
    // returning to 108.
    SetFactoryDefaults(control);
    EXPECT_EQ(control.wallState.GetDouble(5), 96.0);
    EXPECT_TRUE(control.globalState.GetBoolean(7));
    EXPECT_EQ(theTextDefaults().fontName, "Serif");
    const Vector top = control.globalState.GetVector(0);
    EXPECT_DOUBLE_EQ(top.x, 0.514);
    EXPECT_DOUBLE_EQ(top.y, 0.776);
    // Fence and covering defaults are never stored, so the factory values return...
    EXPECT_NE(control.fenceState.GetString(0), "changed.3c_");
    EXPECT_EQ(control.coveringState.GetDouble(0), 1.0);
    // ...but a fence value that is in the registry is read.
    control.fenceState.SetString(0, "kept.3c_");
    control.fenceState.SaveToRegistry();
    SetFactoryDefaults(control);
    EXPECT_EQ(control.fenceState.GetString(0), "kept.3c_");
    // The text defaults outlive the fixture; left at "Serif", they would fail the "Arial" check of
    // a test run afterwards.
    theTextDefaults() = TextDefaults();
}

TEST_F(DefaultsTest, ResetForgetsStoredValuesAndKeepsTheToolbarSize) {
    SetFactoryDefaults(control);
    control.wallState.SetDouble(5, 96.0);
    SaveDefaults(control);
    ASSERT_TRUE(RegistrySetString("Recent Files\\", "File1", "/plans/a.kvp"));
    // Set after SaveDefaults, so 296 and 24 have to be carried over from the live control.
    control.globalState.SetInteger(2, 296);
    control.globalState.SetInteger(3, 24);
    control.globalState.SetInteger(5, 512);

    ResetToDefaults(control);
    EXPECT_EQ(control.wallState.GetDouble(5), 108.0);
    EXPECT_EQ(control.globalState.GetInteger(2), 296);
    EXPECT_EQ(control.globalState.GetInteger(3), 24);
    EXPECT_EQ(control.globalState.GetInteger(8), 1024);
    EXPECT_EQ(control.globalState.GetDouble(7), control.globalState.GetDouble(20));
    char file[64] = "";
    EXPECT_FALSE(RegistryGetString("Recent Files\\", "File1", file, sizeof file));
    double stored = 0.0;
    // The stored 96 must be gone from the registry itself, not just replaced by 108 in memory.
    EXPECT_FALSE(RegistryGetDouble("defaults\\wall\\", "double 5", &stored));
}

TEST_F(DefaultsTest, ProbeSettings) {
    SetFactoryDefaults(control);
    GlobalState& g = control.globalState;
    const int32_t depth = g.GetInteger(8);
    const double factor = g.GetDouble(17);
    {
        TraceLogTail log;
        EXPECT_FALSE(ReadProbeSettings(control));
        EXPECT_EQ(g.GetInteger(8), depth);
        EXPECT_EQ(g.GetDouble(17), factor);
        const std::string text = log.Text();
        const size_t first = text.find("Reading gearscout settings failed");
        // Has to stop the test: npos + 1 wraps to 0, and the next search would start from the
        // beginning.
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Reading gearscout settings failed", first + 1), std::string::npos);
    }

    // Hides the fixture's member of the same name for the rest of this test.
    const char folder[] = "oglSettings\\";
    RegistrySetDouble(folder, "dynamicShadow", 0.0);
    RegistrySetDouble(folder, "sglPass", 1.0);
    RegistrySetDouble(folder, "maxDepth", 700.0);  // rounds to 512
    RegistrySetDouble(folder, "maxHeight", 1e12);  // clamped to 4096
    RegistrySetDouble(folder, "depthFactor", 2.0);
    RegistrySetDouble(folder, "depthUnits", 4.0);
    RegistrySetDouble(folder, "offsetFactor", 1.5);
    RegistrySetDouble(folder, "offsetUnits", -2.0);
    EXPECT_TRUE(ReadProbeSettings(control));
    EXPECT_FALSE(g.GetBoolean(13));
    EXPECT_TRUE(g.GetBoolean(10));
    EXPECT_EQ(g.GetInteger(8), 512);
    // 1e12 does not fit an int32_t, so the clamp has to come before the conversion.
    EXPECT_EQ(g.GetInteger(9), 4096);
    EXPECT_EQ(g.GetDouble(20), -2.0);

    // Sides that are not numbers, or tiny, are not taken as they are.
    RegistrySetDouble(folder, "maxDepth", std::nan(""));
    RegistrySetDouble(folder, "maxHeight", -5.0);
    // False does not mean that nothing changed: the NaN width leaves the earlier 512, while the
    // height of -5 is still taken, raised to 16.
    EXPECT_FALSE(ReadProbeSettings(control));
    EXPECT_EQ(g.GetInteger(8), 512);
    EXPECT_EQ(g.GetInteger(9), 16);
}

}  // namespace
