#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/Window.h"

namespace platform {

// Dialog boxes as models: a caption and a list of controls, each found by its id, with
// its text, states, entries and position. Code fills and reads them; the user's part
// is played through the action members (Click, Type, Focus ...), which change the
// controls as the display would and hand the resulting notification to the box's
// procedure. Without a display that is all a dialog is; the display implementation
// shows the same model.

// Notification codes in the high word of WM_COMMAND's wParam (the control id is the
// low word).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned BN_DOUBLECLICKED = 5;
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;
inline constexpr unsigned CBN_SELCHANGE = 1;
// WM_NOTIFY of a tab control whose selection changed; lParam points to a NotifyHeader.
inline constexpr int TCN_SELCHANGE = -551;
// Scroll codes of WM_HSCROLL (low word of wParam; the high word holds the position for
// the two thumb codes); lParam holds the slider's control id.
inline constexpr unsigned SB_THUMBPOSITION = 4;
inline constexpr unsigned SB_THUMBTRACK = 5;
inline constexpr unsigned SB_ENDSCROLL = 8;

inline constexpr WParam MakeWParam(unsigned low, unsigned high) {
    return static_cast<WParam>((high & 0xFFFF) << 16 | (low & 0xFFFF));
}

class DialogBox;

struct NotifyHeader {
    uint32_t id = 0;
    int code = 0;
};

enum class ControlKind {
    Static,
    Picture,
    Group,
    Button,
    CheckBox,
    RadioButton,
    Edit,
    DropList,
    Slider,
    Tabs
};

struct DialogControl {
    uint32_t id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
    Rect rect;  // in the dialog's client coordinates
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    // Radio buttons with the same group number exclude each other (0: a group of one).
    int group = 0;
    // Entries of a drop-down list (kept sorted as text when `sorted`) or tab titles.
    std::vector<std::string> items;
    bool sorted = false;
    int selection = -1;
    // Slider position and range.
    int position = 0;
    int rangeMin = 0;
    int rangeMax = 100;
    // The picture a picture control, a button or a check box shows (a bitmap id of
    // SetDialogImages, 0 for none); a button shows its text below it.
    uint32_t bitmap = 0;
    // The whole text is selected (an edit that got the focus): typing replaces it.
    bool textSelected = false;
    // An edit that shows its text as hidden characters (a password).
    bool password = false;
    // An edit of several lines (lines end with CR LF), and one the person reads only.
    bool multiline = false;
    bool readOnly = false;

    // --- where it shows ----------------------------------------------------------------
    // A template lays its controls out on a grid: the grid of the box itself, or of the
    // group box whose id is `container` (0: the box). `row` and `column` count from 0 and
    // the control spans `columnSpan` columns; kButtonRow puts a button in the box's row
    // of buttons at the bottom. A control without a place (row kNoPlace) gets a row of
    // its own below the placed ones (a caption shares it with the field that follows),
    // and OK, Cancel and Apply go to the row of buttons.
    static constexpr int kNoPlace = -1;
    static constexpr int kButtonRow = -2;
    uint32_t container = 0;
    int row = kNoPlace;
    int column = 0;
    int columnSpan = 1;
    // A caption names the field `labelFor`: the person reads it as that field's label,
    // and its access key moves the keyboard there.
    uint32_t labelFor = 0;
    // What a tab control shows of its selected tab: that page's own box (kept by the
    // caller while it is attached).
    DialogBox* page = nullptr;
};

// What the box drew: a bitmap (with its mask, 0 for none) or a filled rectangle.
struct DialogPaint {
    int x = 0;
    int y = 0;
    uint32_t bitmap = 0;
    uint32_t mask = 0;
    Rect rect;
    uint32_t colour = 0;  // 0x00BBGGRR for a fill
    bool fill = false;
};

class DialogBox {
public:
    using Procedure = std::function<LResult(uint32_t message, WParam wParam, LParam lParam)>;

    DialogBox() = default;
    DialogBox(const DialogBox&) = delete;
    DialogBox& operator=(const DialogBox&) = delete;

    // --- the template -------------------------------------------------------------
    void SetCaption(std::string text) { caption_ = std::move(text); }
    const std::string& GetCaption() const { return caption_; }
    // Adds a control (a second control with the same id replaces nothing: lookups find
    // the first).
    DialogControl& Add(ControlKind kind, uint32_t id, std::string text = {}, Rect rect = {});
    DialogControl* Find(uint32_t id);
    const DialogControl* Find(uint32_t id) const;
    const std::vector<DialogControl>& Controls() const { return controls_; }

    // --- what code does to the controls (no notification) ------------------------------
    bool SetText(uint32_t id, const std::string& text);
    // Empty for a control the box does not have.
    std::string GetText(uint32_t id) const;
    bool Enable(uint32_t id, bool enable);
    bool IsEnabled(uint32_t id) const;
    bool Show(uint32_t id, bool show);
    bool IsVisible(uint32_t id) const;
    // Checking a radio button clears the others of its group.
    bool Check(uint32_t id, bool checked);
    bool IsChecked(uint32_t id) const;
    // Appends an entry (in text order for a sorted list); answers its index or -1.
    int AddItem(uint32_t id, const std::string& text);
    // -1 clears the selection; an index past the entries is refused.
    bool Select(uint32_t id, int index);
    int GetSelection(uint32_t id) const;
    // The selected entry's text; empty when nothing is selected.
    std::string GetSelectedText(uint32_t id) const;
    // Kept within the slider's range.
    bool SetPosition(uint32_t id, int position);
    int GetPosition(uint32_t id) const;
    // Shows `page` (null for none) in the tab control `id` as the content of its selected
    // tab; the page keeps its own controls and procedure.
    bool AttachPage(uint32_t id, DialogBox* page);
    DialogBox* GetPage(uint32_t id) const;
    // Paint records, oldest first.
    void Paint(const DialogPaint& paint) { paints_.push_back(paint); }
    const std::vector<DialogPaint>& Paints() const { return paints_; }
    void ClearPaints() { paints_.clear(); }
    // The control that has the focus (0 for none).
    uint32_t GetFocus() const { return focus_; }
    // A box that opens in the middle of the screen's work area, kept above every other
    // window, rather than over the window it belongs to.
    void SetCentredOnScreen(bool centred) { centredOnScreen_ = centred; }
    bool IsCentredOnScreen() const { return centredOnScreen_; }

    // --- the procedure and the end of a modal run --------------------------------------
    void SetProcedure(Procedure procedure) { procedure_ = std::move(procedure); }
    LResult Send(uint32_t message, WParam wParam = 0, LParam lParam = 0);
    // Ends the modal run with `code`.
    void End(int code);
    bool IsEnded() const { return ended_; }
    int GetEndCode() const { return endCode_; }

    // --- the user's part -------------------------------------------------------------
    // Moves the focus: an edit losing it reports EN_KILLFOCUS, an edit getting it
    // EN_SETFOCUS. A control that is missing, hidden or disabled cannot take it; 0 takes
    // the focus away from the box (to another window).
    bool Focus(uint32_t id);
    // Clicks a button, check box or radio button (which changes its check as the display
    // would) and reports BN_CLICKED. Refused for missing, hidden or disabled controls.
    bool Click(uint32_t id);
    // Focuses an edit, replaces its text and reports EN_CHANGE.
    bool Type(uint32_t id, const std::string& text);
    // Chooses an entry of a drop-down list and reports CBN_SELCHANGE.
    bool Choose(uint32_t id, int index);
    // Drags a slider's thumb to a position (SB_THUMBTRACK, then SB_THUMBPOSITION).
    bool Slide(uint32_t id, int position);
    // Chooses a tab and reports TCN_SELCHANGE.
    bool ChooseTab(uint32_t id, int index);
    // A mouse message (button down, up, double-click, move) at a client point.
    LResult Mouse(uint32_t message, int x, int y);
    // Enter presses the default button (OK), Escape cancels.
    LResult PressEnter() { return Command(1, BN_CLICKED); }
    LResult PressEscape() { return Command(2, BN_CLICKED); }

private:
    DialogControl* Usable(uint32_t id);
    LResult Command(uint32_t id, unsigned code) {
        return Send(WM_COMMAND, MakeWParam(id, code), 0);
    }

    std::string caption_;
    std::vector<DialogControl> controls_;
    std::vector<DialogPaint> paints_;
    uint32_t focus_ = 0;
    Procedure procedure_;
    bool ended_ = false;
    int endCode_ = 0;
    bool centredOnScreen_ = false;
};

// Shows the box modally on the display, driven by its procedure, until it ends; answers
// its end code. The box opens whole on the screen above the program's windows: centred
// in the work area when it asks for that (SetCentredOnScreen), else centred over
// `owner` (a view inside the main window: over that view), or with kNoWindow over the
// program's window that has the keyboard, else its main one. Without a display a box
// cannot be shown: -1, and the box is left as it was (its caller answers for the user).
int RunDialogBox(DialogBox& box, WindowHandle owner = kNoWindow);

// The pictures that boxes show (on pictures, buttons, and painted): images in an encoded
// file (PNG), each a rectangle of a sheet, found by bitmap id. The caller keeps the table
// and the sheets alive; a second table replaces the first.
struct DialogImage {
    uint32_t id = 0;
    const uint8_t* sheet = nullptr;
    size_t sheetSize = 0;
    Rect area;  // within the sheet
};
void SetDialogImages(const DialogImage* table, size_t count);
// The image of a bitmap id; null when there is none.
const DialogImage* FindDialogImage(uint32_t id);

// What the display shows of the boxes that run now, as a person sees it (for checks):
// each box's caption, place on the screen and the screen's work area around it, and
// every control that shows (the selected page's included) with its text as it reads,
// the text of the caption that names it, its place on the screen and whether it shows a
// picture. Empty without a display.
struct ShownControl {
    uint32_t id = 0;
    ControlKind kind = ControlKind::Static;
    std::string text;
    std::string label;
    Rect rect;  // on the screen
    bool picture = false;
    bool checked = false;
};
struct ShownDialog {
    std::string caption;
    Rect rect;    // the box's window on the screen
    Rect screen;  // the work area of the screen it shows on
    std::vector<ShownControl> controls;
};
std::vector<ShownDialog> DescribeShownDialogs();

}  // namespace platform
