/*
 * Keeps a dialog's controls as plain data and plays a person's actions on them. Controls are
 * looked up by id. The setters change state silently, while actions such as Click, Type and Choose
 * ask Usable first, change the state and then notify the dialog's procedure, which therefore sees
 * the new values. The procedure may end the dialog or move the focus during a notification, so
 * code that carries on afterwards checks again. Showing a dialog on the screen is left to the
 * display functions.
 */
#include "platform/DialogBox.h"

#include "Display.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

// Duplicate ids are not refused. Find returns the first control added with an id, so a later one
// with the same id cannot be reached through it.
DialogControl& DialogBox::Add(ControlKind kind, uint32_t id, std::string text, Rect rect) {
    DialogControl control;
    control.id = id;
    control.kind = kind;
    control.text = std::move(text);
    control.rect = rect;
    controls_.push_back(std::move(control));
    return controls_.back();
}

DialogControl* DialogBox::Find(uint32_t id) {
    for (DialogControl& control : controls_)
        if (control.id == id) return &control;
    return nullptr;
}

const DialogControl* DialogBox::Find(uint32_t id) const {
    for (const DialogControl& control : controls_)
        if (control.id == id) return &control;
    return nullptr;
}

bool DialogBox::SetText(uint32_t id, const std::string& text) {
    DialogControl* control = Find(id);
    if (!control) return false;
    control->text = text;
    // New text drops the selection mark, as in Type. Unlike Type, this sends no EN_CHANGE, so a
    // procedure can call it while handling EN_CHANGE without setting off another.
    control->textSelected = false;
    return true;
}

std::string DialogBox::GetText(uint32_t id) const {
    const DialogControl* control = Find(id);
    // An unknown id and an empty text both give the empty string; callers cannot tell them apart
    // here.
    return control ? control->text : std::string();
}

bool DialogBox::Enable(uint32_t id, bool enable) {
    DialogControl* control = Find(id);
    if (!control) return false;
    control->enabled = enable;
    return true;
}

bool DialogBox::IsEnabled(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control && control->enabled;
}

bool DialogBox::Show(uint32_t id, bool show) {
    DialogControl* control = Find(id);
    if (!control) return false;
    control->visible = show;
    return true;
}

bool DialogBox::IsVisible(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control && control->visible;
}

bool DialogBox::Check(uint32_t id, bool checked) {
    DialogControl* control = Find(id);
    if (!control) return false;
    // Checking a radio button clears its whole group first, itself included, and the line after
    // the loop sets it again. Group 0 means no group: such buttons do not clear one another.
    // Unchecking touches only the one button, so a group can end with none checked.
    if (checked && control->kind == ControlKind::RadioButton && control->group != 0) {
        for (DialogControl& other : controls_)
            if (other.kind == ControlKind::RadioButton && other.group == control->group)
                other.checked = false;
    }
    control->checked = checked;
    return true;
}

bool DialogBox::IsChecked(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control && control->checked;
}

int DialogBox::AddItem(uint32_t id, const std::string& text) {
    DialogControl* control = Find(id);
    if (!control) return -1;
    auto& items = control->items;
    auto at = items.end();
    // upper_bound places an equal text after those already there. It relies on the items being in
    // order already, so a sorted list must be filled through here or in sorted order.
    if (control->sorted) at = std::upper_bound(items.begin(), items.end(), text);
    // Taken before the insert, which may invalidate the iterator.
    const int index = static_cast<int>(at - items.begin());
    items.insert(at, text);
    // Keeps the same item selected when the new one lands at or before it. With items a and c and
    // selection 1, adding b to a sorted list gives index 1 and moves the selection to 2, still c.
    // A selection of -1 stays, as no index is below 0.
    if (control->selection >= index) ++control->selection;
    return index;
}

bool DialogBox::Select(uint32_t id, int index) {
    DialogControl* control = Find(id);
    // Here -1 is allowed and clears the selection; Choose, the person's action, refuses it.
    if (!control || index < -1 || index >= static_cast<int>(control->items.size())) return false;
    control->selection = index;
    return true;
}

int DialogBox::GetSelection(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control ? control->selection : -1;
}

std::string DialogBox::GetSelectedText(uint32_t id) const {
    const DialogControl* control = Find(id);
    if (!control || control->selection < 0 ||
        control->selection >= static_cast<int>(control->items.size()))
        return {};
    return control->items[static_cast<size_t>(control->selection)];
}

bool DialogBox::SetPosition(uint32_t id, int position) {
    DialogControl* control = Find(id);
    if (!control) return false;
    // std::clamp needs its lower bound not above its upper one. With rangeMin 10 and rangeMax 5
    // the upper bound becomes 10, so the position is 10.
    control->position =
        std::clamp(position, control->rangeMin, std::max(control->rangeMin, control->rangeMax));
    return true;
}

int DialogBox::GetPosition(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control ? control->position : 0;
}

bool DialogBox::AttachPage(uint32_t id, DialogBox* page) {
    DialogControl* control = Find(id);
    if (!control || control->kind != ControlKind::Tabs) return false;
    control->page = page;
    return true;
}

DialogBox* DialogBox::GetPage(uint32_t id) const {
    const DialogControl* control = Find(id);
    return control ? control->page : nullptr;
}

LResult DialogBox::Send(uint32_t message, WParam wParam, LParam lParam) {
    if (!procedure_) return 0;
    // A copy: the procedure may replace itself.
    Procedure procedure = procedure_;
    return procedure(message, wParam, lParam);
}

void DialogBox::End(int code) {
    // The first code wins: a later End, perhaps from a notification still running, changes
    // nothing.
    if (ended_) return;
    ended_ = true;
    endCode_ = code;
}

DialogControl* DialogBox::Usable(uint32_t id) {
    DialogControl* control = Find(id);
    if (!control || !control->visible || !control->enabled || ended_) return nullptr;
    return control;
}

bool DialogBox::Focus(uint32_t id) {
    // Id 0 takes the focus away from all controls. It is handled before Usable, which would look
    // for a control with that id.
    if (id == 0 && !ended_) {
        const uint32_t previous = focus_;
        const DialogControl* old = Find(previous);
        focus_ = 0;
        if (old && old->kind == ControlKind::Edit) Command(previous, EN_KILLFOCUS);
        return true;
    }
    DialogControl* control = Usable(id);
    if (!control) return false;
    // Focusing the focused control again sends no notifications.
    if (focus_ == id) return true;
    const uint32_t previous = focus_;
    const DialogControl* old = Find(previous);
    // Set before the old control is told, so that a procedure asking during EN_KILLFOCUS already
    // finds the new focus.
    focus_ = id;
    if (old && old->kind == ControlKind::Edit) Command(previous, EN_KILLFOCUS);
    // The notification may have ended the dialog or moved the focus on.
    control = Find(id);
    // Focus moved on by the procedure still counts as success; only an ended dialog gives false.
    // EN_SETFOCUS is left out in both cases.
    if (ended_ || focus_ != id || !control) return !ended_;
    if (control->kind == ControlKind::Edit) Command(id, EN_SETFOCUS);
    return true;
}

bool DialogBox::Click(uint32_t id) {
    DialogControl* control = Usable(id);
    if (!control) return false;
    if (control->kind == ControlKind::CheckBox) {
        control->checked = !control->checked;
    } else if (control->kind == ControlKind::RadioButton) {
        Check(id, true);
    }
    Command(id, BN_CLICKED);
    return true;
}

bool DialogBox::Type(uint32_t id, const std::string& text) {
    if (!Usable(id) || !Focus(id)) return false;
    // Focus may have run the procedure, so the control is looked up afresh. The kind is tested
    // only now: typing at a usable control that is no edit answers false, yet has moved the focus
    // to it.
    DialogControl* control = Find(id);
    if (!control || control->kind != ControlKind::Edit || ended_) return false;
    control->text = text;
    control->textSelected = false;
    Command(id, EN_CHANGE);
    return true;
}

bool DialogBox::Choose(uint32_t id, int index) {
    DialogControl* control = Usable(id);
    if (!control || index < 0 || index >= static_cast<int>(control->items.size())) return false;
    control->selection = index;
    Command(id, CBN_SELCHANGE);
    return true;
}

bool DialogBox::Slide(uint32_t id, int position) {
    DialogControl* control = Usable(id);
    if (!control || control->kind != ControlKind::Slider) return false;
    SetPosition(id, position);
    // Read back because SetPosition clamps: with a range of 0 to 100, sliding to 150 reports 100.
    const int at = GetPosition(id);
    // One slide sends the tracking message and then the final position. The procedure may end the
    // dialog on the first, and then the second is not sent.
    for (unsigned code : {SB_THUMBTRACK, SB_THUMBPOSITION}) {
        if (ended_) break;
        Send(WM_HSCROLL, MakeWParam(code, static_cast<unsigned>(at)), static_cast<LParam>(id));
    }
    return true;
}

bool DialogBox::ChooseTab(uint32_t id, int index) {
    DialogControl* control = Usable(id);
    if (!control || index < 0 || index >= static_cast<int>(control->items.size())) return false;
    control->selection = index;
    // The header lives on the stack and travels as a pointer in lParam, so the procedure may use
    // it only until Send returns.
    NotifyHeader header{id, TCN_SELCHANGE};
    Send(WM_NOTIFY, id, reinterpret_cast<LParam>(&header));
    return true;
}

LResult DialogBox::Mouse(uint32_t message, int x, int y) {
    if (ended_) return 0;
    return Send(message, 0, MakeLParam(x, y));
}

int RunDialogBox(DialogBox& box, WindowHandle owner) {
    // Headless there is nobody to answer the dialog, so it does not run and the result is -1.
    if (!display::Active()) return -1;
    return display::RunDialog(box, owner);
}

namespace {
std::atomic<const DialogImage*> imageTable{nullptr};
std::atomic<size_t> imageCount{0};
}  // namespace

void SetDialogImages(const DialogImage* table, size_t count) {
    imageCount.store(0);
    imageTable.store(table);
    // A null table always counts as empty, whatever count was passed.
    imageCount.store(table ? count : 0);
}

const DialogImage* FindDialogImage(uint32_t id) {
    const DialogImage* table = imageTable.load();
    const size_t count = imageCount.load();
    // Id 0 means no image and is never looked up, even if the table has such an entry.
    if (!table || id == 0) return nullptr;
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == id) return &table[i];
    return nullptr;
}

std::vector<ShownDialog> DescribeShownDialogs() {
    if (!display::Active()) return {};
    return display::DescribeDialogs();
}

}  // namespace platform
