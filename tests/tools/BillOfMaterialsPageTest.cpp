/*
 * Feeds XML bills and a small catalogue to BillOfMaterialsPage and checks the HTML it returns,
 * either by searching the text or by letting PageTableRows pull out one titled table as rows
 * joined with " | ". One fixture bill serves both the imperial and the metric test, so its stored
 * numbers stay the same and only the metric flag changes what is shown. A further test passes
 * broken or odd input and checks what the page refuses and what it escapes. The tests share
 * nothing but the constant catalogue, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BillOfMaterialsPage.h"
#include "support/PageTables.h"

// The list of materials as the content server shows it: the bill the editor posted, read
// into tables by kind in the plan's units, and what it does with a bill that is not what
// the editor sends.
namespace {

// A bill as the editor writes it (one wall with a door and a hole, a floor with a covering,
// a roof, a stair, furniture, lights, a group), with `metric` and the plan's name.
std::string Bill(const std::string& metric, const std::string& plan = "/home/ann/Cabin.kvp") {
    // Lengths are in inches and areas in square inches, whatever `metric` says. `metric` and
    // `plan` are pasted in unescaped, so a caller must pass text that is already valid inside an
    // XML attribute. The expected rows below are worked out from these numbers by hand: changing
    // one here means changing the Materials totals too, since they add up surfaces from several
    // elements.
    return R"(<?xml version='1.0' ?><plan><defaultsList><groundHeight default="0.0000" />)"
           R"(<wallHeight default="108.0000" /></defaultsList>)"
           R"(<fileInformation name=")" +
           plan + R"(" metric=")" + metric +
           R"(" />)"
           R"(<model url="http://127.0.0.1:8042/3d/compressedfileformat/defaultspotlight_geo.3c_")"
           R"( height="430.000000" resized="y"></model>)"
           R"(<model url="http://127.0.0.1:8042/catalogue/furniture/chair_geo.3c_" height="0.0")"
           R"( resized="y"><Material0 area="0.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/cherry.png"></material></Material0></model>)"
           R"(<group><model url="http://127.0.0.1:8042/catalogue/furniture/chair_geo.3c_")"
           R"( height="0.0" resized="y"></model><model url="http://127.0.0.1:8042/catalogue/)"
           R"(furniture/wall_cabinet_geo.3c_" height="50.0" resized="y"><objectInformation)"
           R"( name="Pantry &#233;tag&#232;re" /></model></group>)"
           R"(<wall  area="38880.00" thickness="8.0000" height="108.0000">)"
           R"(<insidesurface area="38880.00"><material url=""></material></insidesurface>)"
           R"(<outsidesurface area="38880.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/brick.png"></material></outsidesurface>)"
           R"(<edgesurface area="7488.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/brick.png"></material></edgesurface>)"
           R"(<objectInformation  name="Wall1"  category="someCategory" ></objectInformation>)"
           R"(<holeList><hole area="1440.0000"><edgeMaterial area="960.00"><material url="">)"
           R"(</material></edgeMaterial></hole></holeList><onSlabList></onSlabList>)"
           R"(<moldingList></moldingList><inSlabList><inslab type="door" area="2934.000000">)"
           R"(<model url="http://127.0.0.1:8042/catalogue/doors/door_geo.3c_" height="0.000000")"
           R"( resized="y"></model></inslab></inSlabList><coveringList></coveringList>)"
           R"(<nodeList><node coord="0.0000,0.0000,0.0000"/></nodeList></wall>)"
           R"(<floor  area="103680.00" thickness="10.0000" height="-9.0000">)"
           R"(<insidesurface area="103680.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/oak.png"></material></insidesurface>)"
           R"(<outsidesurface area="103680.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/stucco.png"><paint area="103680.00"><objectInformation red="255")"
           R"( green="128" blue="0" /></paint></material></outsidesurface>)"
           R"(<coveringList><covering area="4320.00" side="inside"><surfaceMaterial)"
           R"( area="4320.00"><material url="http://127.0.0.1:8042/catalogue/textures/)"
           R"(carpet.png"></material></surfaceMaterial></covering></coveringList></floor>)"
           R"(<roof  area="69507.82" thickness="6.0000" height="99.0000">)"
           R"(<insidesurface area="69507.82"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/stucco.png"></material></insidesurface>)"
           R"(<outsidesurface area="69507.82"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/shingles.png"></material></outsidesurface></roof>)"
           R"(<stairs stepCount="14" stepArea="5040.000000" riserArea="3024.000000")"
           R"( stringerCount="2" stepHeight="7.714286" stepDepth="10.000000">)"
           R"(<stepMaterial area="5040.00"><material url="http://127.0.0.1:8042/catalogue/)"
           R"(textures/oak.png"></material></stepMaterial></stairs></plan>)";
}

// Each row is a path without the server address, a kind and a name, separated by tabs. The kind
// picks the table: the spotlight and the chair are both plain model elements in the bill. The
// carpet and the wall cabinet are left out so that the fallback names are exercised, and the last
// row has no tabs, so reading must get past it.
const CatalogueNames& Names() {
    static const CatalogueNames names = ReadCatalogueNames(
        "catalogue/furniture/chair_geo.3c_\tFurniture\tChair\n"
        "catalogue/doors/door_geo.3c_\tDoors and Windows\tDoor\n"
        "3d/compressedfileformat/defaultspotlight_geo.3c_\tLights\tSpotlight\n"
        "catalogue/textures/brick.png\tMaterials\tRed Brick\n"
        "catalogue/textures/oak.png\tMaterials\tOak Floor\n"
        "catalogue/textures/stucco.png\tMaterials\tStucco\n"
        "catalogue/textures/shingles.png\tMaterials\tRoof Shingles\n"
        "a line without its fields\n");
    return names;
}

using Table = std::vector<std::string>;

// Areas are divided by 144 for square feet: the wall's 38880 gives 270.00.
TEST(BillOfMaterialsPageTest, TheBillReadsAsTablesByKindInFeetAndInches) {
    const std::string page = BillOfMaterialsPage(Bill("n"), Names());
    // The folder and the extension are dropped from the plan's path: /home/ann/Cabin.kvp shows as
    // Cabin.
    EXPECT_NE(page.find("Plan: <b>Cabin</b>"), std::string::npos);
    EXPECT_NE(page.find("onclick=\"window.close()\">Close</button>"), std::string::npos);
    // Markup copied into the page as text would have its brackets escaped, so a single escaped
    // bracket gives it away.
    EXPECT_EQ(page.find("&lt;"), std::string::npos) << "XML shown as text";

    EXPECT_EQ(PageTableRows(page, "Walls"),
              (Table{"Wall | Height | Thickness | Area | Inside | Outside",
                     "Wall1 | 9'0\" | 8\" | 270.00 sq ft | Plain colour | Red Brick"}));
    // The level is the top of the slab, its height plus its thickness: -9 + 10 = 1 inch. The floor
    // has no name, so its number stands in. Its inside surface is the top, and the paint 255, 128,
    // 0 is written as #FF8000.
    EXPECT_EQ(PageTableRows(page, "Floors"),
              (Table{"Floor | Level | Thickness | Area | Top | Underside",
                     "1 | 1\" | 10\" | 720.00 sq ft | Oak Floor | Stucco, painted #FF8000"}));
    // A roof is the other way round from a floor: its outside surface is the top and its inside
    // surface the underside.
    EXPECT_EQ(PageTableRows(page, "Roofs"),
              (Table{"Roof | Lowest point | Thickness | Area | Top | Underside",
                     "1 | 8'3\" | 6\" | 482.70 sq ft | Roof Shingles | Stucco"}));
    // The step height of 7.714286 is rounded to whole inches, giving 8".
    EXPECT_EQ(PageTableRows(page, "Stairs"),
              (Table{"Stair | Steps | Step height | Step depth | Tread area | Riser area",
                     "1 | 14 | 8\" | 10\" | 35.00 sq ft | 21.00 sq ft"}));
    // Both come from inside the wall element: the door from its inSlabList, 2934 / 144 = 20.375
    // shown as 20.38, and the hole from its holeList, 1440 / 144 = 10.
    EXPECT_EQ(PageTableRows(page, "Doors and Windows"),
              (Table{"Item | Kind | Count | Opening area", "Door | Door | 1 | 20.38 sq ft",
                     "Hole | Opening | 1 | 10.00 sq ft"}));
    // Furniture by catalogue name (a piece the catalogue does not name goes by its given
    // name, or by its file); the models' own materials are part of them.
    EXPECT_EQ(PageTableRows(page, "Furniture"),
              (Table{"Item | Count", "Chair | 2", "Pantry \u00e9tag\u00e8re | 1", "Total | 3"}));
    EXPECT_EQ(PageTableRows(page, "Lights"), (Table{"Light | Count", "Spotlight | 1"}));
    // Areas are summed per material over all its uses. Oak is floor plus stair treads, (103680 +
    // 5040) / 144 = 755; brick is the wall's outside plus its edge, (38880 + 7488) / 144 = 322;
    // plain colour is the wall's inside plus the hole's edge, (38880 + 960) / 144 = 276.67.
    // Painted stucco is a separate entry from bare stucco. The carpet is named after its file, and
    // the oak beneath it is still counted in full.
    EXPECT_EQ(PageTableRows(page, "Materials"),
              (Table{"Material | Area | Used on", "Carpet | 30.00 sq ft | Floors",
                     "Oak Floor | 755.00 sq ft | Floors, Stairs",
                     "Plain colour | 276.67 sq ft | Walls", "Red Brick | 322.00 sq ft | Walls",
                     "Roof Shingles | 482.70 sq ft | Roofs", "Stucco | 482.70 sq ft | Roofs",
                     "Stucco, painted #FF8000 | 720.00 sq ft | Floors"}));
    // The bill has no fence, so there must be no rows at all, not even a heading row.
    EXPECT_TRUE(PageTableRows(page, "Fences").empty());
}

// The same inches converted at 0.0254 m: the wall height of 108 becomes 2.7432, shown as 2.74, and
// its area 38880 x 0.00064516 becomes 25.08. Row 0 is the heading, hence at(1).
TEST(BillOfMaterialsPageTest, AMetricPlanListsMetresAndSquareMetres) {
    const std::string page = BillOfMaterialsPage(Bill("y"), Names());
    EXPECT_NE(page.find("lengths in metres, areas in square metres"), std::string::npos);
    EXPECT_EQ(PageTableRows(page, "Walls").at(1),
              "Wall1 | 2.74 m | 0.20 m | 25.08 sq m | Plain colour | Red Brick");
    EXPECT_EQ(PageTableRows(page, "Stairs").at(1),
              "1 | 14 | 0.20 m | 0.25 m | 3.25 sq m | 1.95 sq m");
}

TEST(BillOfMaterialsPageTest, ABillThatIsNotTheEditorsIsNeverShownAsItCame) {
    const std::string cannot = "cannot be read";
    struct Case {
        const char* what;
        std::string xml;
        bool readable;
    };
    // The tags balance, so only the limit on depth can make the page refuse this one.
    std::string deep = "<plan>";
    for (int i = 0; i < 100; ++i) deep += "<group>";
    for (int i = 0; i < 100; ++i) deep += "</group>";
    deep += "</plan>";
    // An empty plan is the counterpart to the refusals: well-formed XML with the right root is
    // readable even when it lists nothing.
    const Case cases[] = {
        {"cut short", Bill("n").substr(0, 900), false},
        {"not a plan", "<html><body>hello</body></html>", false},
        {"a lost closing tag", "<plan><wall area=\"1\"></plan>", false},
        {"nested past the bound", deep, false},
        {"empty", "", false},
        {"a plan with nothing in it", "<plan></plan>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = BillOfMaterialsPage(c.xml, Names());
        // The message must appear exactly when the bill is unreadable, so both directions are
        // checked. The Close button is required in either case.
        EXPECT_EQ(page.find(cannot) == std::string::npos, c.readable);
        EXPECT_NE(page.find(">Close</button>"), std::string::npos);
    }

    // Texts of the bill are escaped; numbers that are none count as 0.
    const std::string hostile =
        "<plan><fileInformation name=\"C:\\plans\\&lt;script&gt;x.kvp\" metric=\"n\" />"
        "<wall area=\"nan\" thickness=\"1e999\" height=\"-inf\"><insidesurface area=\"x\">"
        "<material url=\"javascript:alert(1)\"><objectInformation name=\"a&amp;b&lt;i&gt;\"/>"
        "</material></insidesurface></wall>"
        "<stairs stepCount=\"1e300\"></stairs></plan>";
    const std::string page = BillOfMaterialsPage(hostile, Names());
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    // The backslash path is cut down to its file name as well, and the decoded brackets are
    // escaped again on the way out.
    EXPECT_NE(page.find("Plan: <b>&lt;script&gt;x</b>"), std::string::npos);
    // PageTableRows gives back unescaped text, which is why <i> appears here though the page
    // itself must not contain it. The overflowing 1e999 counts as 0 like nan and -inf. The last
    // cell is empty because the wall has no outside surface, unlike a surface with an empty url,
    // which reads as plain colour.
    EXPECT_EQ(PageTableRows(page, "Walls").at(1), "1 | 0\" | 0\" | 0.00 sq ft | a&b<i> | ");
    // 1e300 is a finite number, so it is not zeroed but capped at 1000000000. The attributes the
    // stair lacks read as 0.
    EXPECT_EQ(PageTableRows(page, "Stairs").at(1),
              "1 | 1000000000 | 0\" | 0\" | 0.00 sq ft | 0.00 sq ft");
}

}  // namespace
