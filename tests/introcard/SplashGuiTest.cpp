// The splash on the X display: its picture shows centred in a window without a frame,
// and the window goes once its time is up.

#include <gtest/gtest.h>

#include <string>

#include "introcard/IntrocardResources.h"
#include "introcard/KVRSplash.h"
#include "platform/Window.h"
#include "support/KeptOnFailure.h"
#include "support/XDisplayDriver.h"

using namespace platform;

TEST(SplashGuiTest, ShowsItsPictureCentredAndClosesWhenItsTimeIsUp) {
    if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    PumpUntilIdle();  // this thread runs the display
    DecodedImage picture;
    ASSERT_TRUE(LoadBitmapResource(kSplashBitmapId, picture));
    RefPtr<IKVRSplash> splash;
    ASSERT_EQ(KVRSplash::MakeFactory()->CreateInstance(IKVRSplash::kIid,
                                                      reinterpret_cast<void**>(splash.OutParam())),
              S_OK);
    ASSERT_EQ(splash->CreateSplash(), S_OK);
    // Long enough for a loaded machine to show it (with a window manager's help) before
    // its time is up.
    ASSERT_EQ(splash->SetTimer(20000), S_OK);
    SplashScreen* shown = static_cast<KVRSplash*>(splash.Get())->Showing();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return IsWindow(shown->Window()); }));
    const WindowHandle window = shown->Window();
    const Rect area = GetWorkArea();
    const Rect at = GetWindowRect(window);
    EXPECT_EQ(at.left, (area.right - area.left - picture.width) / 2);
    EXPECT_EQ(at.top, (area.bottom - area.top - picture.height) / 2);
    EXPECT_TRUE(IsWindowFrameless(window));

    // What the screen shows there is the picture, once the server (and a window manager,
    // where one runs) has shown the window.
    const std::string shot = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/splash";
    const uint8_t* centre =
        picture.pixels.data() +
        (size_t(picture.height / 2) * picture.width + picture.width / 2) * 3;
    const std::string expected = std::to_string(centre[0]) + " " + std::to_string(centre[1]);
    std::string probe;
    xdriver::PumpUntil(
        [&] {
            xdriver::Run("import -window root -crop " + std::to_string(picture.width) + "x" +
                         std::to_string(picture.height) + "+" + std::to_string(at.left) + "+" +
                         std::to_string(at.top) + " -depth 8 ppm:" + shot + ".ppm");
            probe = xdriver::Run("convert " + shot + ".ppm -format '%[fx:int(255*p{" +
                                 std::to_string(picture.width / 2) + "," +
                                 std::to_string(picture.height / 2) + "}.r)] %[fx:int(255*p{" +
                                 std::to_string(picture.width / 2) + "," +
                                 std::to_string(picture.height / 2) + "}.g)]' info:");
            return probe == expected;
        },
        15000);
    EXPECT_EQ(probe, expected);
    // What the screen showed there, kept should the test fail.
    kept::NoteFile("splash-shot.ppm", shot + ".ppm");

    // Asked to close before its time: it stays until the time is up, then goes.
    ASSERT_EQ(splash->CloseWindow(), S_OK);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(xdriver::PumpUntil([&] { return !IsWindow(window); }, 30000));
    // Nothing of its size and place stays on the screen.
    const std::string leftOnScreen = "xwininfo -root -tree | grep -c '" + std::to_string(picture.width) +
                              "x" + std::to_string(picture.height) + "+" +
                              std::to_string(at.left) + "+" + std::to_string(at.top) + "'";
    EXPECT_TRUE(xdriver::PumpUntil([&] { return xdriver::Run(leftOnScreen) == "0"; }, 5000));
    splash.Reset();
}
