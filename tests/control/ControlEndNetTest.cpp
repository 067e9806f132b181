#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "foundation/DownloadableObject.h"
#include "render/Bitmap.h"
#include "support/HeldServer.h"
#include "support/LiveControl.h"
#include "support/PngWriter.h"

// A download still on its way when the control goes (a picture that no scene object holds,
// as a shared texture) ends while the control is whole: the control waits for it. Its end
// reached into a control already half destroyed ("pure virtual method called").
TEST(ControlEndNetTest, TheControlsEndWaitsForEveryDownloadStillOnItsWay) {
    PngImage image;
    image.width = image.height = 4;
    image.colourType = 2;
    image.rows.assign(4 * 4 * 3, 200);
    const std::vector<uint8_t> png = WritePng(image);
    HeldServer server("/textures/held.png", std::string(png.begin(), png.end()));
    ASSERT_TRUE(server.Start());
    auto picture = std::make_unique<Bitmap>(0, 0);
    std::thread release;
    {
        LiveControl live;
        ASSERT_TRUE(live.PumpUntilRunning());
        picture->LoadAsync((server.Domain() + "textures/held.png").c_str(), false);
        ASSERT_TRUE(server.WaitUntilAsked(1));
        ASSERT_EQ(DownloadableObject::RunningDownloads(), 1);
        // The answer comes a little after the control begins to go.
        release = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            server.Release();
        });
    }
    EXPECT_EQ(DownloadableObject::RunningDownloads(), 0)
        << "the control went with a download still running";
    release.join();
    picture.reset();
}
