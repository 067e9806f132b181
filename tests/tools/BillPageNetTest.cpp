#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "ContentServer.h"
#include "control/RenderLockScope.h"
#include "control/WebPopup.h"
#include "foundation/Registry.h"
#include "support/ControlLife.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

// File > List of Materials against the project's own content server: the page the
// editor opens shows the bill it has just sent for the plan.
namespace bill_page_net_test {
namespace {

TEST(BillPageNetTest, TheListOfMaterialsShowsTheBillJustSentWithItsWallsHeights) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    RegistrySetDouble("webKeys", "TipStartup", 1.0);
    TempFolder site;
    TempFolder uploads;
    ContentServer server(site.Path(), uploads.Path());
    ASSERT_TRUE(server.Start()) << server.Problem();
    {
        ControlLife<> life;
        ASSERT_TRUE(life.Start("", 64, 48) && life.PumpUntilRunning());
        CDuzazododiza& control = *life.control;
        SetUserID("1001");
        std::snprintf(control.contentDomain, sizeof control.contentDomain, "http://%s/",
                      server.Address().c_str());
        {
            RenderLockScope hold(control);
            control.scene.Append(MakeWall(Vector(0, 0, 0), Vector(240, 0, 0), 96.0));
            control.scene.Append(MakeWall(Vector(240, 0, 0), Vector(240, 0, 180), 120.0));
        }

        // File > List of Materials sends the bill and opens the page.
        control.PostHostMessage(470);
        ASSERT_TRUE(PumpUntil([&] { return WebPopup::OpenCount() == 1; }));
        EXPECT_EQ(server.UploadCount("bills"), 1);

        // The page as the pop-up loads it, and again after a reload.
        const std::string address = control.MaterialsPageAddress();
        const std::string prefix = "http://" + server.Address();
        ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
        httplib::Client client(server.Address());
        for (const char* load : {"opened", "reloaded"}) {
            SCOPED_TRACE(load);
            const auto page = client.Get(address.substr(prefix.size()));
            ASSERT_TRUE(page && page->status == 200);
            EXPECT_EQ(page->body.find("No list of materials"), std::string::npos) << page->body;
            EXPECT_NE(page->body.find("&lt;wall "), std::string::npos) << page->body;
            EXPECT_NE(page->body.find("height=&quot;96.0000&quot;"), std::string::npos);
            EXPECT_NE(page->body.find("height=&quot;120.0000&quot;"), std::string::npos);
        }
    }
    server.Stop();
}

}  // namespace
}  // namespace bill_page_net_test
