/*
 * Turns a template number into the controls of a dialog box. LoadDialogTemplate picks one case of
 * a switch, and the case adds its controls through a Builder made for that call. The Builder keeps
 * the current grid position as state, so the order of the calls is the layout: moving a line moves
 * a control. Layouts that several templates need are helper functions that take the same Builder
 * and carry on from where it stands. Control numbers have a meaning only within their template:
 * 266 is a check box for a column, a radio button for fog and an edit for a molding.
 */
#include "control/dialogs/DialogTemplates.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/DialogBox.h"

// The dialogs' pictures, compiled in from control/dialogs/DialogBitmaps.png.
extern const unsigned char kDialogBitmaps[];
extern const size_t kDialogBitmapsSize;

using platform::ControlKind;
using platform::DialogBox;
using platform::DialogControl;
using platform::Rect;

namespace {

// Captions and groups that code never reaches by id get ids of their own from here up.
constexpr uint32_t kUnnamed = 0xF000;

// Where each picture lies on the sheet.
struct SheetPlace {
    uint32_t id;
    int left;
    int top;
    int width;
    int height;
};
// The included list is pasted in as the initialiser, so its entries must follow the order of
// SheetPlace's fields: number, left, top, width, height. Swapping two fields of the struct would
// still compile and cut the wrong areas from the sheet.
constexpr SheetPlace kSheetPlaces[] = {
#include "control/dialogs/DialogBitmaps.inc"
};

const std::vector<platform::DialogImage>& DialogImages() {
    // Built on the first call and kept until the program ends, so the pointer that
    // LoadDialogTemplate hands to the platform stays valid however long it is held. The vector is
    // const, so it cannot grow and move its elements later.
    static const std::vector<platform::DialogImage> images = [] {
        std::vector<platform::DialogImage> table;
        for (const SheetPlace& place : kSheetPlaces) {
            platform::DialogImage image;
            image.id = place.id;
            // The pictures share one sheet: each entry points at the same bytes and differs only
            // in its number and area, and no pixels are copied here.
            image.sheet = kDialogBitmaps;
            image.sheetSize = kDialogBitmapsSize;
            // The list gives sizes while Rect takes edges. A place at 10, 20 that is 36 wide and
            // 36 high becomes the area 10, 20, 46, 56.
            image.area = Rect{place.left, place.top, place.left + place.width,
                              place.top + place.height};
            table.push_back(image);
        }
        return table;
    }();
    return images;
}

// A picture that shows a bitmap of its own, of the same number.
DialogControl& Shows(DialogControl& picture) {
    // This works only for pictures whose control number is also a number on the sheet, so
    // renumbering such a control changes what it shows. Pictures added without this helper, such
    // as swatch 382, get no bitmap from the template.
    picture.bitmap = picture.id;
    return picture;
}


// Fills one template and lays it out on a grid, row by row: each control takes the next
// cell of the current row (of the box, or of the group box being filled) and Row()
// starts the next. A caption names the field it stands before. OK, Cancel and Apply go
// to the box's row of buttons, as do the buttons given to ButtonRow. Pictures keep the
// size (and, until the box shows, the place) given here.
class Builder {
public:
    // The Builder keeps a reference, so the box must outlive it. It starts at the first cell of
    // the box itself and adds to whatever the box holds, without emptying it.
    explicit Builder(DialogBox& box) : box_(box) {}

    void Caption(const char* text) { box_.SetCaption(text); }

    // --- controls at the next cell -------------------------------------------------------
    DialogControl& Text(uint32_t id, const char* text = "", int span = 1) {
        return Place(box_.Add(ControlKind::Static, id, text), span);
    }
    DialogControl& Note(const char* text, int span = 1) { return Text(Unnamed(), text, span); }
    // A caption that names `field` (its access key goes there).
    DialogControl& Label(uint32_t id, const char* text, uint32_t field, int span = 1) {
        DialogControl& c = Text(id, text, span);
        // Only the number is stored, so the caption can be added before its field exists. Field
        // relies on this: it places the label first, to give it the cell on the left.
        c.labelFor = field;
        return c;
    }
    DialogControl& Label(const char* text, uint32_t field, int span = 1) {
        return Label(Unnamed(), text, field, span);
    }
    DialogControl& Edit(uint32_t id, int span = 1) {
        return Place(box_.Add(ControlKind::Edit, id), span);
    }
    // A caption and its edit.
    DialogControl& Field(uint32_t captionId, const char* caption, uint32_t edit, int span = 1) {
        // The caption takes one cell and `span` applies to the edit alone. A field with span 2
        // that starts at column 0 has its caption in column 0 and its edit in columns 1 and 2.
        Label(captionId, caption, edit);
        return Edit(edit, span);
    }
    DialogControl& Field(const char* caption, uint32_t edit, int span = 1) {
        return Field(Unnamed(), caption, edit, span);
    }
    DialogControl& Check(uint32_t id, const char* text, int span = 1) {
        return Place(box_.Add(ControlKind::CheckBox, id, text), span);
    }
    DialogControl& Radio(uint32_t id, const char* text, int group, int span = 1) {
        DialogControl& c = Place(box_.Add(ControlKind::RadioButton, id, text), span);
        // The group number ties together the radio buttons that exclude one another. It has
        // nothing to do with the group box around them, so two separate choices in one dialog need
        // different numbers even when they stand in different boxes.
        c.group = group;
        return c;
    }
    DialogControl& Button(uint32_t id, const char* text, int span = 1) {
        return Place(box_.Add(ControlKind::Button, id, text), span);
    }
    DialogControl& Picture(uint32_t id, int left, int top, int width, int height, int span = 1) {
        // Takes a size but stores edges: 120, 20, 23, 33 gives the rectangle 120, 20, 143, 53. The
        // cell is assigned as for any other control, beside this rectangle.
        return Place(
            box_.Add(ControlKind::Picture, id, {}, Rect{left, top, left + width, top + height}),
            span);
    }
    DialogControl& Slider(uint32_t id) { return Place(box_.Add(ControlKind::Slider, id), 1); }
    DialogControl& DropList(uint32_t id, bool sorted) {
        DialogControl& c = Place(box_.Add(ControlKind::DropList, id), 1);
        c.sorted = sorted;
        return c;
    }
    DialogControl& Tabs(uint32_t id, int span = 1) {
        return Place(box_.Add(ControlKind::Tabs, id), span);
    }
    // Leaves cells empty.
    void Skip(int cells = 1) { column_ += cells; }
    // The next control shares the cell of the last one (one of the two shows at a time).
    void Back(int cells = 1) { column_ -= cells; }
    // Moves down one row whatever the spans of the controls above, and returns to column 0.
    // Calling it twice leaves a row number unused.
    void Row() {
        ++row_;
        column_ = 0;
    }

    // --- group boxes ------------------------------------------------------------------
    // A group box at the next cell; the controls up to EndGroup() fill its own grid.
    DialogControl& Group(uint32_t id, const char* text, int span = 1) {
        DialogControl& c = Place(box_.Add(ControlKind::Group, id, text), span);
        // The group box is placed before the position is saved, so the saved column already lies
        // past it. A group at row 0, column 0 with span 1 saves column 1, and after EndGroup the
        // next control stands beside the group. Saving first would put that control in the group's
        // own cell.
        outer_.push_back({container_, row_, column_});
        // From here on Place writes this number into each control, which is how a control knows
        // its group. The number must therefore be unique in the box and not 0, which stands for
        // the box itself.
        container_ = id;
        row_ = 0;
        column_ = 0;
        return c;
    }
    DialogControl& Group(const char* text, int span = 1) { return Group(Unnamed(), text, span); }
    void EndGroup() {
        // A surplus call is ignored, so the position in the box is kept. A forgotten call is not
        // noticed: later controls would land in the group's grid.
        if (outer_.empty()) return;
        const Spot spot = outer_.back();
        outer_.pop_back();
        container_ = spot.container;
        row_ = spot.row;
        column_ = spot.column;
    }

    // --- the row of buttons at the bottom ------------------------------------------------
    DialogControl& ButtonRow(uint32_t id, const char* text) {
        // Place is not used here, so the button takes no cell and the current position does not
        // move. That is why a template can add its buttons without calling Row() first.
        DialogControl& c = box_.Add(ControlKind::Button, id, text);
        c.row = DialogControl::kButtonRow;
        return c;
    }
    void OkCancel() {
        // The numbers 1, 2 and 235 are Dialog's kOk, kCancel and kApply. They must stay equal to
        // them, since a dialog recognises its standard buttons by number and not by text.
        ButtonRow(1, "OK");
        ButtonRow(2, "Cancel");
    }
    void OkCancelApply() {
        OkCancel();
        ButtonRow(235, "Apply");
    }

    DialogBox& Box() { return box_; }

private:
    // The position to return to when a group box ends: the surrounding container and its next free
    // cell.
    struct Spot {
        uint32_t container;
        int row;
        int column;
    };

    // Gives a new control the current cell and moves on by its span: at column 3 a span of 2 fills
    // columns 3 and 4, and the next control gets column 5. Nothing checks whether a cell is taken,
    // which is what lets Back() lay two controls over each other.
    DialogControl& Place(DialogControl& c, int span) {
        c.container = container_;
        c.row = row_;
        c.column = column_;
        c.columnSpan = span;
        column_ += span;
        return c;
    }
    // The counter belongs to the Builder, so numbering starts again at 0xF000 for each load. These
    // numbers are unique within one box but not between boxes, and they shift when an unnamed
    // control is added earlier in a template, so code should not look a control up by them.
    uint32_t Unnamed() { return nextUnnamed_++; }

    DialogBox& box_;
    uint32_t container_ = 0;
    int row_ = 0;
    int column_ = 0;
    // A stack, so group boxes can be nested: each EndGroup returns to the container that was
    // current when its Group was called.
    std::vector<Spot> outer_;
    uint32_t nextUnnamed_ = kUnnamed;
};

// One length in feet and inches, or in centimetres: the caption names the feet edit, and
// each unit caption the edit before it.
void LengthRow(Builder& b, uint32_t captionId, const char* caption, uint32_t feet, uint32_t feetUnit,
               uint32_t inches, uint32_t inchesUnit, uint32_t metric, uint32_t metricUnit) {
    // With 0 there is no caption and the feet edit moves to column 0, which leaves six cells in
    // the row instead of seven. The caption text is not read then, so it may be null.
    if (captionId) b.Label(captionId, caption, feet);
    b.Edit(feet);
    b.Label(feetUnit, "ft.", feet);
    b.Edit(inches);
    b.Label(inchesUnit, "in.", inches);
    b.Edit(metric);
    b.Label(metricUnit, "cm", metric);
    b.Row();
}

void LengthEntry(Builder& b) {
    b.Caption("Kivora");
    // Seven cells is the width of a full LengthRow: the caption, then three edits with a unit
    // after each.
    b.Text(211, "", 7);
    b.Row();
}

void LenWidHgt(Builder& b) {
    LengthEntry(b);
    LengthRow(b, 226, "Length", 212, 218, 213, 216, 214, 219);
    LengthRow(b, 227, "Width", 229, 230, 231, 232, 234, 236);
    LengthRow(b, 228, "Height", 221, 223, 222, 224, 225, 233);
    b.OkCancelApply();
}

void Preferences(Builder& b) {
    b.Caption("Kivora Preferences");
    b.Tabs(300);
    b.Row();
    b.Text(377);
    // Added before the standard buttons, so it comes first among the buttons of the box.
    b.ButtonRow(236, "Restore Defaults");
    b.OkCancelApply();
}

// A page field: its caption, then its edit. The page fills the caption in.
void PageField(Builder& b, uint32_t captionId, uint32_t edit) {
    b.Label(captionId, "", edit);
    b.Edit(edit);
    b.Row();
}

constexpr const char* kDefaultMaterialsNote =
    "The materials of new objects are those of an object on which \"Make Default\" was "
    "chosen from its right-click menu.";

// Lays out five columns, and the spans of each row are chosen to end there: 1+1+1+1+1 in the first
// row, one skipped cell and 4 in the second, 3+2 in the third and 1+4 in the last. A further
// column means widening the spans below it. It opens no group of its own, so it can fill either a
// bare box or the group that the caller has open.
void MaterialFields(Builder& b) {
    b.Label("Scale X%", 251);
    b.Edit(251);
    b.Label(256, "Y%", 252);
    b.Edit(252);
    b.Picture(249, 120, 20, 23, 33);
    b.Row();
    b.Skip();
    b.Check(254, "&Constrain Proportions", 4);
    b.Row();
    b.Label("&Reflectivity% (0/none - 100/mirror)", 250, 3);
    b.Edit(250, 2);
    b.Row();
    b.Label("Material", 255);
    b.Edit(255, 4).readOnly = true;
    b.Row();
}

// Stacks three group boxes in one column; the Row() after the first two EndGroup calls puts the
// next box below instead of beside. `counter` adds the backsplash row and nothing else. The window
// caption is left to the caller.
void SlabFields(Builder& b, bool counter) {
    b.Group(299, "Slab Properties");
    b.Field(295, "Height", 270);
    b.Row();
    b.Field(296, "Thickness", 285);
    b.Row();
    if (counter) {
        b.Field(297, "Backsplash Height", 271);
        b.Row();
    }
    b.EndGroup();
    b.Row();
    b.Group(333, "Material Properties");
    MaterialFields(b);
    b.EndGroup();
    b.Row();
    b.Group(334, "Wall Label");
    b.Field("&Label:", 281);
    b.Row();
    b.Field("&Name:", 282);
    b.Button(3, "Add Data");
    b.Row();
    b.Label("&Label / Name:", 290);
    // The reference is used at once, before another control is added. The other callers do the
    // same, so none of them depends on it staying valid while the box grows.
    DialogControl& data = b.Edit(290, 2);
    data.multiline = true;
    data.readOnly = true;
    b.EndGroup();
    b.OkCancelApply();
}

// A colour: its swatch (new above old), then a slider and a number for each component.
void ColourControls(Builder& b, uint32_t swatch, int left, std::initializer_list<uint32_t> sliders,
                    std::initializer_list<uint32_t> edits) {
    // The span of 3 covers the three columns below: name, slider and number.
    b.Picture(swatch, left, 10, 60, 40, 3);
    b.Row();
    const char* names[] = {"Red", "Green", "Blue"};
    // Both lists are read in step with the three names and without a check of their length, so
    // each needs at least three numbers, in the order red, green, blue. That order need not be
    // ascending: the sky passes sliders 385, 383, 384, so 385 is red.
    auto slider = sliders.begin();
    auto edit = edits.begin();
    for (const char* name : names) {
        b.Label(name, *edit);
        b.Slider(*slider++);
        b.Edit(*edit++);
        b.Row();
    }
}

// A row of pictures with the radio buttons under them that they choose.
void PictureRadios(Builder& b, std::initializer_list<std::pair<uint32_t, uint32_t>> pictureRadio,
                   std::initializer_list<const char*> texts, int group, int top) {
    // The pictures start 40 apart and are 36 wide, which leaves a gap of 4: six of them start at
    // 10, 50, 90, 130, 170 and 210.
    int x = 10;
    for (const auto& [picture, radio] : pictureRadio) {
        Shows(b.Picture(picture, x, top, 36, 36));
        x += 40;
    }
    b.Row();
    auto text = texts.begin();
    // The second pass over the same pairs puts each radio button in the column of its picture, one
    // row down. `texts` is read without a check, so it needs at least as many entries as there are
    // pairs.
    for (const auto& [picture, radio] : pictureRadio) b.Radio(radio, *text++, group);
    b.Row();
}

}  // namespace

// Answers false for an unknown number and leaves the box as it was. A new template needs only a
// case here that ends with true.
bool LoadDialogTemplate(uint32_t id, DialogBox& box) {
    // The initialiser of a local static runs once, so the pictures are handed over on the first
    // load, even when that load then fails for an unknown number. This happens before any control
    // that refers to a picture is added.
    static const bool imagesSet = [] {
        const std::vector<platform::DialogImage>& images = DialogImages();
        platform::SetDialogImages(images.data(), images.size());
        return true;
    }();
    static_cast<void>(imagesSet);
    Builder b{box};
    switch (id) {
        case 562:  // one length
            LengthEntry(b);
            LengthRow(b, 0, nullptr, 212, 218, 213, 216, 214, 219);
            b.OkCancel();
            return true;
        case 566:  // length, width and height
            LenWidHgt(b);
            return true;
        case 561: {  // print options, laid out a row each
            b.Caption("Print");
            // These controls go straight to the box, not through the Builder, so they get no cell,
            // container or button row from here.
            box.Add(ControlKind::Button, 1, "Print");
            box.Add(ControlKind::Button, 2, "Cancel");
            box.Add(ControlKind::Button, 3, "Printer...");
            // The third value keeps three choices apart: what to print (1), its size (2) and its
            // position (3). With one shared number, choosing a size would clear the choice of
            // floors.
            const struct {
                uint32_t id;
                const char* text;
                int group;
            } radios[] = {{202, "All Floors (blueprint)", 1}, {203, "Current View", 1},
                          {204, "Current Floor (blueprint)", 1}, {206, "Full Width", 2},
                          {207, "Thumbnail", 2}, {208, "Half Width", 2}, {210, "Left", 3},
                          {211, "Centered", 3}, {212, "Right", 3}};
            for (const auto& radio : radios)
                box.Add(ControlKind::RadioButton, radio.id, radio.text).group = radio.group;
            box.Add(ControlKind::CheckBox, 236, "Hide Grid");
            return true;
        }
        case 611:
            Preferences(b);
            return true;
        // Templates 613 to 623 are pages: they set no caption and add nothing to the row of
        // buttons, which the Preferences box (611) has itself.
        case 613:  // General
            b.Check(302, "Enable Snap To");
            b.Row();
            b.Check(303, "Auto-hide Menu");
            b.Row();
            b.Check(304, "Show Tips and Ideas at Startup");
            b.Row();
            b.Check(306, "Always Get Objects and Materials Online");
            b.Row();
            b.Check(578, "Disable Orbit Crosshairs");
            b.Row();
            b.Button(308, "Default Text Settings...");
            return true;
        case 614:  // Auto Save
            b.Check(310, "Enable Auto Save", 2);
            b.Row();
            b.Field("Minutes between saves", 309);
            return true;
        case 615:  // Measurements
            b.Radio(311, "US", 1);
            // Both radio buttons share this row so that they line up with the two columns of the
            // page fields below.
            b.Radio(314, "Metric", 1);
            b.Row();
            PageField(b, 316, 312);
            PageField(b, 317, 313);
            b.Check(315, "Show Fractions with US Measurements", 2);
            return true;
        case 616:  // Speed
            b.Check(320, "Turn off shadows and reflections below 4 frames per second");
            b.Row();
            b.Check(321, "Update shadows as lights move");
            return true;
        case 617:  // Walls
            PageField(b, 295, 270);
            PageField(b, 331, 329);
            PageField(b, 330, 328);
            b.Note(kDefaultMaterialsNote, 2);
            return true;
        case 618:  // Blueprint Mode
            b.Check(318, "Show Spotlights", 2);
            b.Row();
            b.Check(466, "Show Dimensions", 2);
            b.Row();
            PageField(b, 324, 327);
            PageField(b, 325, 326);
            return true;
        case 619:  // Floors
            PageField(b, 296, 285);
            b.Check(319, "Add floor when walls linked", 2);
            b.Row();
            b.Note(kDefaultMaterialsNote, 2);
            return true;
        case 620:  // Roofs
        // Both pages have the same controls. PageField leaves the caption empty, so the page that
        // is opened supplies its own text.
        case 621:  // Countertops
            PageField(b, 332, 247);
            b.Note(kDefaultMaterialsNote, 2);
            return true;
        case 622: {  // Advanced: each value with this machine's own beside it
            const struct {
                const char* caption;
                uint32_t edit;
                uint32_t machine;
            } rows[] = {{"Offset Units", 322, 381},       {"Factor", 323, 382},
                        {"Depth Offset Units", 324, 380}, {"Factor", 325, 383},
                        {"Depth Map Width", 326, 378},    {"Height", 327, 379},
                        {"Spotlight Cone Size (36)", 328, 0}};
            for (const auto& row : rows) {
                b.Field(row.caption, row.edit);
                // A 0 in the last column means that the value has no machine text beside it. Such
                // a row ends after two cells, while the others fill three, the span of the note
                // below.
                if (row.machine) b.Text(row.machine);
                b.Row();
            }
            b.Note("Caution: these values change how shadows and surfaces are drawn. The "
                   "values in brackets are those this computer started with.",
                   3);
            return true;
        }
        case 623:  // About
            b.Picture(376, 10, 10, 175, 65);
            b.Row();
            b.Note("Version 1.1.0");
            b.Row();
            b.Note("Kivora, the 3D home design editor.");
            return true;
        case 580: {  // New plan: a picture button for each way to start
            b.Caption("Kivora New Project");
            b.Button(243, "Blank");
            b.Button(245, "Room Wizard");
            b.Button(244, "Building Wizard");
            b.Row();
            // The choice the buttons make; it does not show.
            for (uint32_t radio : {238u, 239u, 240u}) b.Radio(radio, "", 1).visible = false;
            // The number 2 makes this button the standard Cancel. The box has no OK, and the three
            // picture buttons have numbers of their own.
            b.ButtonRow(2, "Cancel");
            return true;
        }
        case 694:  // Move entire plan
            b.Caption("Kivora Move Entire Plan");
            b.Picture(415, 10, 10, 200, 200, 2);
            b.Row();
            b.Field("Nudge amount", 312);
            b.ButtonRow(1, "OK");
            return true;
        case 608:  // Text entry
            b.Caption("Kivora Text");
            // The title of the group box serves as the caption of the edit inside, which therefore
            // needs no label.
            b.Group("Text").labelFor = 277;
            b.Edit(277).columnSpan = 1;
            b.EndGroup();
            b.ButtonRow(236, "Properties");
            b.OkCancelApply();
            return true;
        case 664:  // Light
            b.Caption("Kivora Light Properties");
            b.Group(416, "Size");
            Shows(b.Picture(371, 10, 10, 337, 93, 2));
            b.Row();
            b.Field("Size", 364);
            b.EndGroup();
            b.Group("Intensity / Color");
            // Six cells are the three caption and edit pairs of the row below, so the picture
            // spans all of them.
            Shows(b.Picture(374, 10, 170, 337, 48, 6));
            b.Row();
            b.Field("Red", 366);
            b.Field("Green", 367);
            b.Field("Blue", 368);
            b.EndGroup();
            b.Row();
            b.Group(417, "Focus");
            Shows(b.Picture(373, 10, 110, 337, 49, 2));
            b.Row();
            b.Field("Focus", 365);
            b.EndGroup();
            b.Group(418, "Shadow Quality");
            Shows(b.Picture(375, 10, 230, 337, 118, 2));
            b.Row();
            b.Label("Shadow Size", 369);
            b.DropList(369, true);
            b.EndGroup();
            b.OkCancelApply();
            return true;
        case 678:  // Sky
            b.Caption("Kivora Sky Properties");
            b.Group("Sky Color");
            ColourControls(b, 382, 10, {385, 383, 384}, {364, 365, 366});
            b.EndGroup();
            b.Group("Horizon Color");
            ColourControls(b, 387, 60, {386, 388, 389}, {367, 368, 369});
            b.EndGroup();
            b.Row();
            // The span of 2 stretches this box under the two colour boxes, which stand side by
            // side in the row above.
            b.Group("Rotation", 2);
            b.Field("Rotation Speed (0 = No rotation)", 370);
            b.Radio(257, "Counter Clockwise", 1);
            b.Radio(259, "Clockwise", 1);
            b.EndGroup();
            b.ButtonRow(5, "Restore Default Colors");
            b.OkCancelApply();
            return true;
        case 692:  // Fog
            b.Caption("Kivora Fog Properties");
            b.Check(351, "Enable Fog", 2);
            b.Row();
            b.Group(413, "Type");
            b.Radio(257, "Fog", 1);
            b.Row();
            b.Radio(258, "Haze", 1);
            b.Row();
            b.Radio(259, "Distant Fog", 1);
            b.EndGroup();
            b.Group(414, "Color");
            ColourControls(b, 397, 10, {394, 395, 396}, {391, 392, 393});
            b.EndGroup();
            b.Row();
            b.Group(411, "Density", 2);
            // Pairs run from thinnest to thickest, and the text list must keep the same order. The
            // radio numbers are not consecutive, since 264 is followed by 266, so the choice
            // cannot be worked out as an offset from 260.
            PictureRadios(b, {{404, 260}, {405, 261}, {406, 262}, {407, 263}, {408, 264}, {409, 266}},
                          {"Thinnest", "Thin", "Medium", "Thick", "Thicker", "Thickest"}, 2, 100);
            b.EndGroup();
            b.Row();
            b.Group(412, "Brightness", 2);
            PictureRadios(b, {{403, 272}, {402, 271}, {401, 270}, {400, 269}, {399, 268}, {398, 267}},
                          {"Darkest", "Dark", "Dim", "Medium", "Light", "White"}, 3, 160);
            b.EndGroup();
            b.OkCancelApply();
            return true;
        case 598:  // Material
            b.Caption("Kivora Material Properties");
            MaterialFields(b);
            b.OkCancelApply();
            return true;
        case 609:  // Wall, floor, ceiling, roof
            b.Caption("Kivora Wall Properties");
            SlabFields(b, false);
            return true;
        case 610:  // Counter
            b.Caption("Kivora Counter Properties");
            SlabFields(b, true);
            // SlabFields has just given this caption the text "Height", and the counter replaces
            // it. The call has to follow SlabFields, because control 295 does not exist before.
            b.Box().SetText(295, "&Height Above Ground");
            return true;
        case 607:  // Column
            b.Caption("Kivora Column Properties");
            b.Check(266, "Column &Capital Visible", 2);
            b.Row();
            b.Check(267, "Column &Base Beam Visible", 2);
            b.Row();
            b.Group("Support Beam", 2);
            b.Check(268, "&Support Beam Visible", 2);
            b.Row();
            b.Field(273, "Height Above Ground", 270);
            b.Row();
            b.Field(274, "Width", 271);
            b.Row();
            b.Field(275, "Overhang", 272);
            b.EndGroup();
            b.OkCancelApply();
            return true;
        case 606:  // Molding
            b.Caption("Kivora Molding Properties");
            b.Group("Shape", 2);
            // The eight shapes are one choice: they keep group 1 across all four rows.
            b.Radio(257, "Re&ctangle", 1);
            b.Radio(259, "Half Oval", 1);
            b.Row();
            b.Radio(260, "Triangle (flat side)", 1);
            b.Radio(261, "Oval (log)", 1);
            b.Row();
            b.Radio(262, "Sq&uare Tube", 1);
            b.Radio(263, "Triangle (flat bottom)", 1);
            b.Row();
            b.Radio(264, "Rounded Rectangle", 1);
            b.Radio(267, "Other", 1);
            b.EndGroup();
            b.Row();
            b.Field(297, "Horizontal Radius", 265);
            b.Row();
            b.Field(298, "Vertical Radius", 266);
            b.OkCancelApply();
            return true;
        case 624: {  // Stairs
            b.Caption("Kivora Stair Properties");
            b.Picture(338, 10, 10, 200, 149);
            b.Group("Steps");
            // One of the two captions shows: the unit setting chooses.
            b.Label(346, "Staircase Height", 270);
            // Puts the second caption in column 0 as well, so that the edit follows in column 1
            // whichever caption shows. The template hides neither of them.
            b.Back();
            b.Label(347, "Staircase Height in centimeters", 270);
            b.Edit(270, 2);
            b.Row();
            b.Field("Step Depth", 340);
            b.Check(345, "Keep");
            b.Picture(349, 220, 10, 10, 10);
            b.Row();
            b.Field("Step Overhang", 272, 2);
            b.Row();
            b.Field("Step Thickness", 285, 2);
            b.Row();
            b.Note("Step Front");
            b.Radio(336, "Square", 1);
            b.Radio(337, "Round", 1);
            b.Row();
            b.Check(344, "Show Risers");
            b.Text(348, "", 3);
            b.EndGroup();
            b.Row();
            b.Group("Supports", 2);
            b.Check(359, "Show Supports", 2);
            b.Label(356, "Support Thickness", 286, 2);
            // Goes back by 2 because the caption before it spans two cells; Back() has to match
            // the span of the control that it returns to. Both captions then fill columns 2 and 3,
            // and the edit takes column 4.
            b.Back(2);
            b.Label(357, "Support Thickness in centimeters", 286, 2);
            b.Edit(286);
            b.Row();
            // Each support: its picture, as it is shown (on) or left out (off), over its
            // check box.
            const struct {
                uint32_t on;
                uint32_t off;
                uint32_t check;
                const char* text;
            } supports[] = {{358, 350, 351, "Left"},
                            {364, 360, 352, "Quarter"},
                            {365, 361, 353, "Middle"},
                            {366, 362, 354, "Three-quarter"},
                            {367, 363, 355, "Right"}};
            int x = 10;
            for (const auto& support : supports) {
                Shows(b.Picture(support.on, x, 180, 48, 32));
                // The picture for "off" shares the cell and the rectangle of the picture for "on".
                // The column therefore advances by one for each support, and the five check boxes
                // of the next row stand under their pictures in columns 0 to 4.
                b.Back();
                Shows(b.Picture(support.off, x, 180, 48, 32));
                x += 60;
            }
            b.Row();
            for (const auto& support : supports) b.Check(support.check, support.text);
            b.EndGroup();
            b.OkCancelApply();
            return true;
        }
        case 701:  // An object left where it may not stay
            b.Caption("Invalid Move");
            b.Note("Object out of bounds or intersecting another.");
            // These are the standard OK and Cancel under other texts: Delete ends the dialog with
            // 1 and Undo with 2. Swapping the numbers would turn every cancelled dialog, including
            // one answered by the default runner, into a deletion.
            b.ButtonRow(1, "Delete");
            b.ButtonRow(2, "Undo");
            return true;
        case 596:  // Text properties
            b.Caption("Kivora Text Properties");
            b.Field(332, "Text thickness", 247);
            b.Row();
            b.Button(248, "Font Settings");
            b.Button(249, "Edit Text");
            b.OkCancelApply();
            return true;
        default:
            return false;
    }
}
