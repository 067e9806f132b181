#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PageTables.h"

// A person draws a room, puts a door into its wall and a chair into it, and asks for the
// list of materials: a window shows the plan as tables (the walls with their sizes, the
// floor, the door, the chair), and its Close button closes it. The editor sent its bill
// to the content server as it always did.
namespace list_of_materials_e2e_test {
namespace {

using e2e::Ms;
using e2e::Rect;
using e2e::XWindow;

constexpr const char* kList = "List of Materials";
// The colour of the tables' heading rows.
constexpr uint8_t kHeading[3] = {220, 230, 242};

// The newest bill the content server keeps: its file name and its text.
bool NewestBill(std::string* name, std::string* text) {
    long newest = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(e2e::Site::Shared().Uploads() + "/bills", error)) {
        const std::string file = entry.path().filename().string();
        const long number = std::atol(file.c_str());
        if (number <= newest) continue;
        newest = number;
        *name = file;
        std::ifstream in(entry.path(), std::ios::binary);
        text->assign(std::istreambuf_iterator<char>(in), {});
    }
    return newest > 0;
}

class ListOfMaterialsE2eTest : public e2e::Scenario {};

TEST_F(ListOfMaterialsE2eTest, TheListOfMaterialsShowsTheRoomAsTablesAndClosesByItsButton) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ShowView("Blueprint"));
    const Rect view = ViewArea();
    const Rect room{view.x + view.width * 30 / 100, view.y + view.height * 30 / 100,
                    view.width * 36 / 100, view.height * 36 / 100};
    DrawRoomWalls(room);
    ASSERT_TRUE(DragFromPane("door.png", room.x + room.width / 3, room.y + room.height - 4));
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(DragFromPane("chair.png", room.CenterX(), room.CenterY()));
    ASSERT_TRUE(WaitForRunningView());
    CloseHints();

    std::string before, ignored;
    NewestBill(&before, &ignored);
    ASSERT_TRUE(ChooseMenuItem("File", "List of Materials..."));
    XWindow list = WaitForWindow(kList);
    ASSERT_TRUE(list) << "File > List of Materials showed no list";
    screen_.WaitForStill(list.area, kStepTime);
    list = screen_.Refresh(list);
    KeepShot("list-of-materials");

    // The bill went to the server as the editor writes it.
    std::string name, bill;
    ASSERT_TRUE(NewestBill(&name, &bill) && name != before) << "no bill was sent";
    EXPECT_EQ(bill.rfind("<?xml version='1.0' ?><plan><defaultsList>", 0), 0u);
    EXPECT_NE(bill.find("<wall "), std::string::npos);

    // The window shows tables: their heading rows' colour.
    EXPECT_GT(screen_.Shot(list.area).Share(kHeading[0], kHeading[1], kHeading[2], 4), 0.01)
        << "the list shows no table";
    // What it shows, read from the page it was given ("<number>-<user>-plan.xml").
    const std::string user = name.substr(name.find('-') + 1, name.rfind('-') - name.find('-') - 1);
    httplib::Client server(e2e::Site::Shared().Address());
    const auto page = server.Get(("/BillMaterials.aspx?filename=" + user + ".xml").c_str());
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_EQ(page->body.find("&lt;"), std::string::npos) << "XML shown as text";
    EXPECT_EQ(PageTableRows(page->body, "Walls").size(), 6u) << page->body;
    EXPECT_EQ(PageTableRows(page->body, "Floors").size(), 2u) << page->body;
    const std::vector<std::string> openings = PageTableRows(page->body, "Doors and Windows");
    ASSERT_EQ(openings.size(), 2u) << page->body;
    EXPECT_EQ(openings[1].rfind("Door | Door | 1 | ", 0), 0u) << openings[1];
    EXPECT_EQ(PageTableRows(page->body, "Furniture"),
              (std::vector<std::string>{"Item | Count", "Chair | 1"}));

    // "Close" at the page's bottom right corner.
    screen_.Click(list.area.x + list.area.width - 16 - 40,
                  list.area.y + list.area.height - 12 - 14);
    EXPECT_TRUE(screen_.WaitGone(list.id, Ms(15000))) << "Close left the list open";
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace list_of_materials_e2e_test
