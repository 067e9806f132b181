/*
 * Checks that texts and dimensions keep their values through saving, loading, undo and redo, and
 * that locked or automatic ones resist moving or removal. The tests build objects in a WallScene,
 * act on them and compare either single values or the full set of saved keys, which also catches a
 * change in a key that no single check names. Loading is tested with a plan saved here and with
 * hand-made elements holding odd values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/KeyDataList.h"
#include "interaction/Dimension.h"
#include "interaction/Text.h"
#include "support/PlanStreams.h"
#include "support/WallFixtures.h"

namespace {

// The text and dimension elements of a saved plan, flattened, transaction ids aside.
std::vector<std::string> AnnotationStream(const std::string& planFile) {
    return plan_streams::Elements(planFile, {"Text", "Dimension"});
}

// Collects the objects of one type in scene order, so texts[0] is the text appended first. The
// scene still holds the objects; the vector has plain pointers to them.
template <class T>
std::vector<T*> All(BaseControl& control) {
    std::vector<T*> found;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* object = dynamic_cast<T*>(node)) found.push_back(object);
    return found;
}

class AnnotationPlanTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(AnnotationPlanTest, TextsAndDimensionsComeBackFromTheLoader) {
    std::string first;
    std::vector<std::string> saved;
    {
        WallScene s;
        auto* text = new Text(true);
        text->SetPosition(Vector(12, 40, -8));
        // The literal is split because the c of "che" is a hex digit and would otherwise be read
        // as part of the escape \xBC.
        text->SetText(
            "K\xC3\xBC"
            "che 3");
        text->RotateAboutAxis(1, 90.0);
        text->SetVisibleIn3D(true);
        s.control.scene.Append(text);
        auto* locked = new Text(true);
        locked->SetText("Locked");
        locked->SetLocked(true);
        s.control.scene.Append(locked);
        auto* dimension = new Dimension(true);
        dimension->SetEndPoints(Vector(0, 0, 0), Vector(120, 0, 0));
        // Gives a direction of length 1 and no distance; the check after loading expects an offset
        // of 20 along z.
        dimension->SetOffsetDirection(Vector(0, 0, 1));
        s.control.scene.Append(dimension);
        first = plan_streams::Save(s.control, folder.Path() + "Notes.kvp");
        saved = AnnotationStream(first);
        // The plan-file fuzz target's seed of texts and dimensions is this plan.
        if (const char* seed = std::getenv("KIVORA_ANNOTATION_PLAN_OUT"))
            std::rename(first.c_str(), seed), first = seed;
    }
    ASSERT_FALSE(saved.empty());
    WallScene s;
    s.control.LoadPlanFile(first.c_str(), false);
    const std::vector<Text*> texts = All<Text>(s.control);
    const std::vector<Dimension*> dimensions = All<Dimension>(s.control);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(dimensions.size(), 1u);
    EXPECT_EQ(texts[0]->GetText(),
              "K\xC3\xBC"
              "che 3");
    EXPECT_TRUE(texts[0]->IsVisibleIn3D());
    EXPECT_DOUBLE_EQ(texts[0]->GetPosition().x, 12.0);
    EXPECT_TRUE(texts[1]->IsLocked());
    EXPECT_DOUBLE_EQ(dimensions[0]->GetEnd().x, 120.0);
    EXPECT_DOUBLE_EQ(dimensions[0]->GetOffsetVector().z, 20.0);
    // Saving the loaded plan again must give the same elements, which covers the keys that the
    // checks above do not look at.
    EXPECT_EQ(AnnotationStream(plan_streams::Save(s.control, folder.Path() + "Again.kvp")), saved);
}

TEST_F(AnnotationPlanTest, ValuesFromPlansAreChecked) {
    WallScene s;
    // Builds a saved text element by hand. It holds (1, 2, 3) under "position" and, if a key name
    // is given, (7, 8, 9) under that name as well, so the x of the loaded text tells which one was
    // used. The face name of 300 characters tests the length limit.
    auto element = [](const std::string& position, const std::string& text) {
        auto* e = new KeyDataSublist("Text");
        KeyDataList& keys = *e->GetChildren();
        Vector(1, 2, 3).WriteChild(keys, "position");
        keys.AddString("text", text.c_str());
        keys.AddDouble("userDefined", 1.0);
        if (!position.empty()) Vector(7, 8, 9).WriteChild(keys, position.c_str());
        keys.AddString("fontFaceName", std::string(300, 'F').c_str());
        return std::unique_ptr<KeyDataSublist>(e);
    };
    // "Position" wins over "position".
    auto* placed = dynamic_cast<Text*>(s.control.LoadPlanObjects(*element("Position", "a")));
    ASSERT_NE(placed, nullptr);
    EXPECT_DOUBLE_EQ(placed->GetPosition().x, 7.0);
    EXPECT_LE(placed->GetFaceName().size(), Text::kMaxFaceName);
    // A text longer than a label holds is cut at a whole character.
    std::string longText;
    // Each character takes two bytes, so the text has 800. An even size after the cut shows that
    // no character was split in half.
    for (int i = 0; i < 400; ++i) longText += "\xC3\xA9";
    auto* cut = dynamic_cast<Text*>(s.control.LoadPlanObjects(*element("", longText)));
    ASSERT_NE(cut, nullptr);
    EXPECT_LE(cut->GetText().size(), Text::kMaxText);
    EXPECT_EQ(cut->GetText().size() % 2, 0u);
    EXPECT_DOUBLE_EQ(cut->GetPosition().x, 1.0);
}

TEST_F(AnnotationPlanTest, UndoAndRedoRestoreTheKeysOfEachEdit) {
    WallScene s;
    auto* text = new Text(true);
    text->SetText("Hall");
    s.control.scene.Append(text);
    auto* dimension = new Dimension(true);
    dimension->SetEndPoints(Vector(0, 0, 0), Vector(50, 0, 0));
    s.control.scene.Append(dimension);
    const std::string textBefore = plan_streams::Keys(text),
                      dimensionBefore = plan_streams::Keys(dimension);

    // One group takes in the steps of both objects, so the single Undo below reverts the text and
    // the dimension together. Each step is opened before its object changes, as it needs the state
    // from before the edit.
    s.control.BeginUndoGroup();
    text->BeginUndoStep();
    text->SetText("Hallway");
    text->MoveBy(Vector(10, 0, 5));
    text->EndUndoStep();
    dimension->BeginUndoStep();
    // Handle 1 is the dimension's end: the drag takes its x from 50 to 80.
    dimension->DragHandle(Vector(80, 0, 3), dimension->GetHandle(1), true, false);
    dimension->EndUndoStep();
    s.control.EndUndoGroup();
    EXPECT_DOUBLE_EQ(dimension->GetEnd().x, 80.0);
    const std::string textAfter = plan_streams::Keys(text),
                      dimensionAfter = plan_streams::Keys(dimension);

    s.control.Undo();
    EXPECT_EQ(plan_streams::Keys(text), textBefore);
    EXPECT_EQ(plan_streams::Keys(dimension), dimensionBefore);
    s.control.Redo();
    EXPECT_EQ(plan_streams::Keys(text), textAfter);
    EXPECT_EQ(plan_streams::Keys(dimension), dimensionAfter);
}

TEST_F(AnnotationPlanTest, LockedAndAutomaticAnnotationsStay) {
    WallScene s;
    auto* locked = new Text(true);
    locked->SetLocked(true);
    s.control.scene.Append(locked);
    locked->MoveBy(Vector(5, 0, 0));
    EXPECT_DOUBLE_EQ(locked->GetPosition().x, 0.0);
    EXPECT_FALSE(locked->RemoveFromList(s.control.scene));
    // Delete from the menu: a text whose removal is refused is not deleted.
    locked->BeginUndoStep();
    // The command reports itself handled even though the removal is refused. The text must then
    // stay out of deletedObjects, or it would be in the scene and awaiting deletion at once.
    EXPECT_TRUE(locked->ProcessPropertyMenu(104));
    EXPECT_EQ(locked->GetOwner(), &s.control.scene);
    EXPECT_EQ(s.control.deletedObjects.GetCount(), 0u);

    Dimension automatic(false);
    LinkedList list;
    list.Append(&automatic);
    EXPECT_FALSE(automatic.RemoveFromList(list));
    // The dimension and the list are both locals and RemoveFromList has refused, so the list
    // itself lets go of the dimension before either one is destroyed.
    list.Remove(&automatic);
}

}  // namespace
