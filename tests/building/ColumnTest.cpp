/*
 * Checks columns as whole objects: built from post points, saved to a plan file and loaded into a
 * second scene, fed key values they must refuse, and edited with undo and redo. State is mostly
 * compared as text, either the lines of the saved plan or the column's written keys. Where a
 * column is created anew rather than changed in place, its post molding's id differs, so helpers
 * strip it before comparing. Loading and undoing a delete yield new objects, which the tests find
 * again through the scene's linked list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "building/BaseMolding.h"
#include "building/Column.h"
#include "foundation/KeyDataList.h"
#include "slabs/ParametricShape.h"
#include "support/PlanStreams.h"
#include "support/WallFixtures.h"

namespace {

using namespace plan_streams;

Column* AddColumn(WallScene& s, const std::vector<Vector>& posts) {
    auto* column = new Column(true);
    // Inserting at the current count appends, so the posts keep the list's order: with two already
    // in, the third goes in at index 2.
    for (const Vector& p : posts)
        column->GetOutline().InsertPoint(p, column->GetOutline().GetPrimaryCount(), false);
    column->Changed();
    s.control.scene.Append(column);
    return column;
}

// The post molding's "objectId" is the process's id of the molding: like the transaction
// ids, it is left out of comparisons.
std::vector<std::string> WithoutObjectIds(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.find("/BaseMolding/objectId=") != std::string::npos;
    });
    return lines;
}

// Works on the single key string, where WithoutObjectIds drops whole lines. The pattern takes the
// leading space along, so ` a="1" objectId="7" b="2"` becomes ` a="1" b="2"`.
std::string KeysWithoutObjectIds(Column& column) {
    return std::regex_replace(Keys(column), std::regex(R"( objectId="[^"]*")"), "");
}

// Keeps the scene's order, which the loader test relies on to tell the single post from the run;
// objects of other types fail the cast and are skipped.
std::vector<Column*> Columns(WallScene& s) {
    std::vector<Column*> out;
    for (LinkedListObject* node = s.control.scene.GetHead(); node; node = node->GetNext())
        if (auto* column = dynamic_cast<Column*>(node)) out.push_back(column);
    return out;
}

class ColumnTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(ColumnTest, SavedColumnsComeBackFromTheLoader) {
    std::string file;
    std::vector<std::string> saved;
    {
        // This scene ends with the block, so the columns checked later can only have come from the
        // file.
        WallScene first;
        AddColumn(first, {Vector(0, 0, 0)});
        Column* run = AddColumn(first, {Vector(100, 10, 0), Vector(200, 10, 0), Vector(200, 10, 80)});
        run->SetHeight(72.5);
        run->ProcessPropertyMenu(Column::kHideBeam);
        run->ProcessPropertyMenu(Column::kHideRails);
        run->SetLocked(true);
        file = Save(first.control, folder.Path() + "Columns.kvp");
        saved = PlanStream(file, "Column");
        // A column is written as a column, never as a fence.
        EXPECT_TRUE(PlanStream(file, "Fence").empty());
    }
    // Two empty streams would compare as equal, and the final comparison would then prove nothing.
    ASSERT_FALSE(saved.empty());
    WallScene s;
    s.control.LoadPlanFile(file.c_str(), false);
    std::vector<Column*> read = Columns(s);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->GetOutline().GetPrimaryCount(), 1);
    EXPECT_EQ(read[1]->GetOutline().GetPrimaryCount(), 3);
    EXPECT_DOUBLE_EQ(read[1]->GetHeight(), 72.5);
    EXPECT_TRUE(read[1]->IsBeamHidden());
    EXPECT_TRUE(read[1]->AreRailsHidden());
    EXPECT_TRUE(read[1]->IsLocked());
    // The run's posts stand at y = 10, and 10 + 72.5 = 82.5.
    EXPECT_DOUBLE_EQ(read[1]->GetTopHeight(), 82.5);
    // Saving the loaded scene again also covers values that no getter above looks at.
    ExpectSameValues(
        WithoutObjectIds(PlanStream(Save(s.control, folder.Path() + "Again.kvp"), "Column")),
        WithoutObjectIds(saved));
}

// A column the editor makes takes the molding wood on its post; one read from a plan
// waits for the plan's materials.
TEST_F(ColumnTest, ANewColumnsPostTakesTheMoldingWood) {
    WallScene s;
    std::snprintf(s.control.contentDomain, sizeof s.control.contentDomain, "%s",
                  "http://127.0.0.1:9/");
    Column made(false);
    EXPECT_NE(std::string(made.GetPostMolding()->GetMaterial().GetMaterialURL())
                  .find("white_oak_blonde_im.3c_"),
              std::string::npos);
    Column read(true);
    EXPECT_STREQ(read.GetPostMolding()->GetMaterial().GetMaterialURL(), "");
}

TEST_F(ColumnTest, RefusedValuesKeepTheDefaultsAndAMoldingElementIsThePost) {
    WallScene s;
    auto* source = new Column(true);
    source->GetOutline().InsertPoint(Vector(0, 0, 0), 0, false);
    source->WriteKeyData();
    // The element is held here on its own, so the source column can go; `keys` below points into
    // it and is valid only while it lives.
    std::unique_ptr<KeyDataSublist> element(source->TakeWrittenElement());
    delete source;
    ASSERT_NE(element, nullptr);
    KeyDataList& keys = *element->GetChildren();
    // Lookups take the first match: these come before the written values.
    keys.Prepend(new KeyDataElement("columnHeight", "-4"));
    keys.Prepend(new KeyDataElement("beamWidth", "0"));
    keys.Prepend(new KeyDataElement("beamOverhang", "-1"));
    // A parts element named "BaseMolding" without a "postMolding" key is the post.
    BaseMolding molding(true);
    molding.SetShapeType(5);
    // Parameter 0 is what GetRadius0 returns once the column has taken this molding as its post.
    molding.SetProfileParameter(9.0, 0);
    molding.WriteKeyData();
    auto* parts = new KeyDataSublist("fencePartsList");
    parts->GetChildren()->Add(molding.TakeWrittenElement());
    keys.Prepend(parts);

    Column column(true);
    // The defaults are read from the column itself, so the test doesn't depend on their values.
    const double height = column.GetHeight();
    const double width = column.GetBeamWidth();
    const double overhang = column.GetBeamOverhang();
    ASSERT_GT(height, 0.0);
    column.ReadKeyData(keys);
    EXPECT_EQ(column.GetHeight(), height);
    EXPECT_EQ(column.GetBeamWidth(), width);
    EXPECT_EQ(column.GetBeamOverhang(), overhang);
    ASSERT_NE(column.GetPostMolding()->GetShape(), nullptr);
    EXPECT_DOUBLE_EQ(column.GetPostMolding()->GetShape()->GetRadius0(), 9.0);
    // Heights not above 0 change nothing.
    column.SetHeight(0.0);
    column.SetHeight(-3.0);
    // Takes the height to exactly 0, the edge of the refused range.
    column.DragHeight(-height);
    EXPECT_EQ(column.GetHeight(), height);
    // A drag raises the columns and the post with them.
    column.DragHeight(20.0);
    EXPECT_EQ(column.GetHeight(), height + 20.0);
    EXPECT_NEAR(column.GetPostMolding()->GetEnd().y, height + 20.0, 1e-9);
}

TEST_F(ColumnTest, UndoAndRedoOfColumnEditsRestoreTheExactKeys) {
    struct Edit {
        // The lambdas capture nothing, so they convert to plain function pointers and reach the
        // column only through their argument.
        const char* what;
        void (*run)(Column&);
    };
    const Edit edits[] = {
        {"height", [](Column& c) { c.SetHeight(40.0); }},
        {"drag height", [](Column& c) { c.DragHeight(-20.0); }},
        {"hide beam", [](Column& c) { c.ProcessPropertyMenu(Column::kHideBeam); }},
        {"hide capital", [](Column& c) { c.ProcessPropertyMenu(Column::kHideCapital); }},
        {"insert", [](Column& c) { c.InsertPostAt(Vector(50, 0, 40)); }},
        {"move", [](Column& c) { c.MoveBy(Vector(5, 0, -3)); }},
        // Its record holds the capital's changed material only, without its address.
        {"capital's colour", [](Column& c) { c.GetCapModel()->materials[0].SetColor(0.2, 0.3, 0.4, 1.0); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // A new scene for each edit keeps earlier edits out of the undo history.
        WallScene scene;
        Column* column = AddColumn(scene, {Vector(0, 0, 0), Vector(100, 0, 0)});
        // A capital with a material of its own (a grey one).
        auto* capital = new BaseModel;
        capital->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        // Set before the step begins, so undo leaves the capital in place and the colour edit has
        // a materials[0] to change.
        column->SetCapModel(capital);
        const std::string before = Keys(*column);
        column->BeginUndoStep();
        edit.run(*column);
        column->EndUndoStep();
        const std::string after = Keys(*column);
        // An edit that changed nothing would pass the undo and redo checks below without testing
        // them.
        ASSERT_NE(after, before);
        ASSERT_TRUE(scene.control.Undo());
        // Ids stay in this comparison, because undo changes the same column in place.
        EXPECT_EQ(Keys(*column), before);
        ASSERT_TRUE(scene.control.Redo());
        EXPECT_EQ(Keys(*column), after);
    }
    // Delete from the menu; undo brings a column back through the loader.
    WallScene scene;
    Column* column = AddColumn(scene, {Vector(0, 0, 0)});
    column->SetHeight(50.0);
    const std::string before = KeysWithoutObjectIds(*column);
    column->BeginUndoStep();
    // No EndUndoStep follows the delete; Undo has to find the step without it.
    EXPECT_TRUE(column->ProcessPropertyMenu(104));
    EXPECT_EQ(scene.control.scene.GetHead(), nullptr);
    ASSERT_TRUE(scene.control.Undo());
    // The column was the scene's only object, so the restored one is at the head; `column` is not
    // used again.
    auto* back = dynamic_cast<Column*>(scene.control.scene.GetHead());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(KeysWithoutObjectIds(*back), before);
    scene.control.deletedObjects.DeleteAll();
}

}  // namespace
