#include <gtest/gtest.h>

#include <vector>

#include "control/dialogs/Dialog.h"
#include "interaction/Dimension.h"
#include "interaction/DimensionEditor.h"
#include "interaction/Text.h"
#include "interaction/TextEditor.h"
#include "support/DialogPlayer.h"
#include "support/EditorScene.h"

namespace {

template <class T>
std::vector<T*> All(BaseControl& control) {
    std::vector<T*> found;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* object = dynamic_cast<T*>(node)) found.push_back(object);
    return found;
}

class AnnotationEditorGlTest : public ::testing::Test {
protected:
    ~AnnotationEditorGlTest() override { Dialog::SetModalRunner(nullptr); }
    EditorScene scene;
};

// A drag in the dimension mode draws a dimension whose length snaps to whole units along
// the drag; drawing it unhides dimensions; a click picks it by its label, a drag of an
// end moves the end and one of its line the line; undo takes every edit back.
TEST_F(AnnotationEditorGlTest, DimensionModeDrawsAndEditsDimensions) {
    ASSERT_TRUE(scene.HasOpenGL());
    scene.DrawFrame();
    scene.view.viewFlags.SetInt64(0, TypeBit::kDimension);
    ASSERT_TRUE(scene.view.SetMouseMode(8));
    auto* editor = dynamic_cast<DimensionEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsCreating());
    scene.Drag({{10, 24}, {22, 25}, {40, 25}});
    std::vector<Dimension*> dimensions = All<Dimension>(*scene.control);
    ASSERT_EQ(dimensions.size(), 1u);
    Dimension* d = dimensions[0];
    EXPECT_TRUE(d->IsUserDefined());
    EXPECT_NEAR(d->GetStart().x, -22.0, 0.01);
    EXPECT_NEAR(d->GetStart().Distance(d->GetEnd()), 30.0, 1e-9);
    EXPECT_NEAR(d->GetEnd().y, d->GetStart().y, 1e-9) << "snapped along the drag";
    EXPECT_EQ(scene.view.viewFlags.GetInt64(0) & TypeBit::kDimension, 0);
    EXPECT_EQ(scene.UndoGroups(), 1);

    // Editing: in another mode a click on the dimension's label (above its line, which
    // lies 20 above the measured points) selects it and takes the dimension mode; then a
    // drag of the end's extension line moves the end in whole units along the line.
    scene.control->wallState.SetDouble(5, 100.0);  // one storey's height
    ASSERT_TRUE(scene.view.SetMouseMode(0));
    scene.DrawFrame();
    scene.Click(22, 0);
    scene.Timer(Window::kSingleClickTimer);
    EXPECT_TRUE(d->IsSelected());
    ASSERT_EQ(scene.Mode(), 8);
    const int groups = scene.UndoGroups();
    scene.Drag({{40, 14}, {46, 14}, {52, 14}});
    EXPECT_NEAR(d->GetEnd().x, 20.0, 1e-9);
    EXPECT_NEAR(d->GetStart().x, -22.0, 0.01);
    EXPECT_EQ(scene.UndoGroups(), groups + 1);
    // A drag of the dimension line, beside the label, moves the line alone.
    scene.Drag({{17, 4}, {17, 9}, {17, 14}});
    EXPECT_NEAR(d->GetOffsetVector().y, 10.0, 0.5);
    EXPECT_NEAR(d->GetStart().y, 0.0, 1e-9);
    EXPECT_NEAR(d->GetEnd().x, 20.0, 1e-9);
    EXPECT_EQ(scene.UndoGroups(), groups + 2);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(d->GetOffsetVector().y, 20.0, 0.5);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(d->GetEnd().x, 8.0, 0.01);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_TRUE(All<Dimension>(*scene.control).empty());
}

// In a plan view the text mode places a text at the click, also on a floor (which is
// neither selected nor edited); the input dialog then sets its text, and OK with an empty
// box removes it again, leaving nothing to undo.
TEST_F(AnnotationEditorGlTest, TextModePlacesTextsAtAClick) {
    ASSERT_TRUE(scene.HasOpenGL());
    scene.DrawFrame();
    AnswerTextEntriesWith("Kitchen");
    ASSERT_TRUE(scene.view.SetMouseMode(9));
    auto* editor = dynamic_cast<TextEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsPlacing());
    Block* floor = scene.Add(new Block(TypeMask::kFloor, KindCode::kFloor, -2, 4, -1));
    scene.Click(30, 20);
    scene.Timer(Window::kSingleClickTimer);
    EXPECT_EQ(scene.Mode(), 9) << "the floor's editor did not take the click";
    EXPECT_FALSE(floor->IsSelected());
    std::vector<Text*> texts = All<Text>(*scene.control);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetText(), "Kitchen");
    EXPECT_NEAR(texts[0]->GetPosition().x, -2.0, 0.01);
    EXPECT_FALSE(texts[0]->IsVisibleIn3D()) << "made in a plan view";
    EXPECT_FALSE(editor->IsPlacing());

    AnswerTextEntriesWith("");
    EXPECT_NE(editor->PlaceNewText(40, 20), nullptr);
    EXPECT_EQ(All<Text>(*scene.control).size(), 1u) << "an emptied text goes";
    EXPECT_EQ(TextEditor::GetCurrentText(), nullptr);
    scene.control->deletedObjects.DeleteAll();
    EXPECT_EQ(scene.UndoGroups(), 1) << "only the first text's creation";
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_TRUE(All<Text>(*scene.control).empty());
    ASSERT_TRUE(scene.control->BaseControl::Redo());
    texts = All<Text>(*scene.control);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetText(), "Kitchen");

    // Characters beyond ASCII draw from the face's own glyphs and count for the width.
    Text* label = texts[0];
    auto drawnWidth = [&](const char* text) {
        label->SetText(text);
        scene.control->LockRender();
        scene.view.Activate();
        scene.control->currentWindow = &scene.view;
        label->Render();
        label->Render();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        scene.control->UnlockRender();
        return label->GetWidth();
    };
    const double ascii = drawnWidth("Kche");
    const double umlaut = drawnWidth(
        "K\xC3\xBC"
        "che");
    EXPECT_GT(ascii, 0.0);
    EXPECT_GT(umlaut, ascii);
}

// A text drawn in a plan view is picked by its words: a click on them selects it and
// takes the text mode, and a click beside them does not.
TEST_F(AnnotationEditorGlTest, ATextIsPickedByItsWords) {
    ASSERT_TRUE(scene.HasOpenGL());
    scene.DrawFrame();
    // Made as the text mode makes one, under the lock with the view's context current,
    // and drawn once, which makes its font and measures it.
    scene.control->LockRender();
    scene.view.Activate();
    auto* text = new Text(true);
    text->SetVisibleIn3D(false);
    text->SetText("Kitchen");
    text->SetPosition(Vector(-20, -4, 0));
    scene.control->scene.Append(text);
    scene.control->currentWindow = &scene.view;
    text->Render();
    scene.control->currentWindow = nullptr;
    scene.control->UnlockRender();
    ASSERT_GT(text->GetWidth(), 20.0);
    ASSERT_EQ(scene.Mode(), 0);
    // Above and before the words, then on their middle.
    scene.Click(10, 4);
    scene.Timer(Window::kSingleClickTimer);
    EXPECT_FALSE(text->IsSelected());
    scene.Click(12 + static_cast<int>(text->GetWidth() / 2), 26);
    scene.Timer(Window::kSingleClickTimer);
    EXPECT_TRUE(text->IsSelected());
    EXPECT_EQ(scene.Mode(), 9);
}

}  // namespace
