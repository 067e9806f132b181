#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "ContentServer.h"
#include "control/RenderLockScope.h"
#include "control/WebPopup.h"
#include "foundation/Registry.h"
#include "support/ControlLife.h"
#include "support/PageTables.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

// File > List of Materials against the project's own content server: the page the
// editor opens shows the bill it has just sent for the plan, as a table a person reads.
namespace bill_page_net_test {
namespace {

TEST(BillPageNetTest, TheListOfMaterialsShowsTheBillJustSentAsATableOfItsWalls) {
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
            EXPECT_EQ(page->body.find("&lt;"), std::string::npos) << "XML shown as text";
            // Heights in feet and inches; a wall's area is its length times its height.
            std::vector<std::string> walls = PageTableRows(page->body, "Walls");
            ASSERT_EQ(walls.size(), 4u) << page->body;
            // Wall, height, thickness and area: the surfaces follow.
            for (std::string& row : walls) {
                size_t cut = 0;
                for (int cell = 0; cell < 4 && cut != std::string::npos; ++cell)
                    cut = row.find(" | ", cut + 1);
                row = row.substr(0, cut);
            }
            EXPECT_EQ(walls,
                      (std::vector<std::string>{
                          "Wall | Height | Thickness | Area", "Wall1 | 8'0\" | 8\" | 160.00 sq ft",
                          "Wall2 | 10'0\" | 8\" | 150.00 sq ft", "Total |  |  | 310.00 sq ft"}));
            EXPECT_NE(page->body.find(">Close</button>"), std::string::npos);
        }
    }
    server.Stop();
}

}  // namespace
}  // namespace bill_page_net_test
