/*
 * Runs dialogs modally from templates and routes their messages to virtual handlers. RunModal
 * builds the box, installs Procedure, sends the initial message and then waits in an installed
 * runner or the platform's own loop. Procedure ends the box when a handler answers 1. The item
 * helpers act on window and do nothing, or answer an empty value, when it is null, so derived
 * classes can call them outside a run. PushWindow points those helpers at another box while
 * Procedure keeps to runBox.
 */
#include "control/dialogs/Dialog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/dialogs/DialogOwner.h"
#include "control/dialogs/DialogTemplates.h"
#include "foundation/Trace.h"
#include "platform/MessageBox.h"

using platform::DialogBox;
using platform::HighWord;
using platform::LowWord;

namespace {

constexpr int kMetricSwitch = 7;

std::mutex runnerMutex;
Dialog::ModalRunner& Runner() {
    // Built on first use, so a runner can be installed even during static initialisation.
    static Dialog::ModalRunner runner;
    return runner;
}
// One per thread, so a dialog run on one thread is not the current one on another.
thread_local Dialog* currentDialog = nullptr;

}  // namespace

Dialog::~Dialog() {
    // Keeps Current from handing out a destroyed dialog on this thread.
    if (currentDialog == this) currentDialog = nullptr;
}

void Dialog::SetModalRunner(ModalRunner runner) {
    std::lock_guard<std::mutex> guard(runnerMutex);
    Runner() = std::move(runner);
}

Dialog* Dialog::Current() {
    return currentDialog;
}

void Dialog::SetCurrent(Dialog* dialog) {
    currentDialog = dialog;
}

bool Dialog::IsMetric() {
    BaseControl* control = theControl();
    return control && control->globalState.GetBoolean(kMetricSwitch);
}

// Answers 0 for id 0, -1 when there is no template, and otherwise the code the box ended with or,
// if it did not end, the code from the runner or loop.
int Dialog::RunModal(uint32_t id) {
    if (!PRECONDITION(id != 0, "Invalid dialog ID")) return 0;
    DialogBox box;
    if (!LoadDialogTemplate(id, box)) {
        theTrace().WriteFormat("No dialog template %u", id);
        return -1;
    }
    ModalRunner runner;
    {
        std::lock_guard<std::mutex> guard(runnerMutex);
        // Copied under the lock and called after its release, since a run lasts as long as the
        // dialog and would otherwise block SetModalRunner throughout.
        runner = Runner();
    }
    int code = 0;
    {
        BaseControl::ModalScope modal(theControl());
        // The outer values are kept so that runs can nest, even on the same dialog object, and
        // each puts back what it found.
        Dialog* previous = currentDialog;
        platform::DialogBox* outerWindow = window;
        platform::DialogBox* outerSaved = savedWindow;
        platform::DialogBox* outerBox = runBox;
        currentDialog = this;
        window = &box;
        runBox = &box;
        savedWindow = nullptr;
        box.SetProcedure(
            [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
                return Procedure(message, wParam, lParam);
            });

        box.Send(platform::WM_INITDIALOG);
        // OnInitDialog may already have ended the box by answering 1; then nothing is waited for.
        if (!box.IsEnded()) {
            if (runner) {
                code = runner(*this);
            } else if ((code = platform::RunDialogBox(
                            box, theControl() ? theControl()->DialogOwner()
                                              : platform::kNoWindow)) < 0) {
                // No one to answer the box: it is cancelled.
                box.PressEscape();
                code = kCancel;
            }
        }
        // The box's own end code wins over whatever the runner or the loop returned.
        if (box.IsEnded()) code = box.GetEndCode();

        // A page pushed over the box and never popped goes with the run.
        window = outerWindow;
        savedWindow = outerSaved;
        runBox = outerBox;
        currentDialog = previous;
    }
    return code;
}

platform::LResult Dialog::Procedure(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) {
    // runBox rather than window, so that a page pushed over the box is not the one ended.
    DialogBox* box = runBox;
    if (!box) return 0;
    auto end = [&](int code) {
        box->End(code);
        return 1;
    };
    if (message == platform::WM_INITDIALOG) {
        // The owner sets its values first, so that OnInitDialog can then show them.
        if (owner) owner->InitDialog(this);
        return OnInitDialog() == 1 ? end(0) : 0;
    }
    if (message != platform::WM_COMMAND) {
        return OnCommand(message, wParam, lParam) == 1 ? end(0) : 0;
    }
    const uint32_t id = LowWord(wParam);
    const unsigned notification = HighWord(wParam);
    // Returns before the switch, so gaining focus on a button is not taken for pressing it.
    if (notification == platform::EN_SETFOCUS) {
        if (platform::DialogControl* field = box->Find(id)) field->textSelected = true;
        return 0;
    }
    // Unless validation ends the box, a lost focus goes on to the switch, where OnCommand sees it
    // for ordinary items.
    if (notification == platform::EN_KILLFOCUS && ValidateFields() == 1) return end(id);
    int result = 0;
    switch (id) {
        case kOk:
            // OK and Apply validate first, and an answer of 1 there ends the box without notifying
            // the owner. Cancel skips validation.
            if (ValidateFields() == 1) return end(id);
            result = Apply();
            break;
        case kCancel:
            result = OnCancel();
            break;
        case kApply:
            if (ValidateFields() == 1) return end(id);
            // With the base NotifyOwner, Apply closes the box only if the owner answers 1, whereas
            // the base version of OK closes it in any case.
            result = NotifyOwner();
            break;
        default:
            result = OnCommand(message, wParam, lParam);
            break;
    }
    // A box ended by a command returns that item's id from RunModal; one ended by any other
    // message returns 0.
    return result == 1 ? end(id) : 0;
}

int Dialog::NotifyOwner() {
    return NotifyOwnerWith(kNotifyApply);
}

int Dialog::NotifyOwnerWith(int code) {
    if (!owner) return 0;
    BaseControl* control = theControl();
    // The owner's handler runs under the render lock, so the render thread cannot take that lock
    // between its changes. Without an owner the answer is 0 and the box stays open.
    if (control) control->LockRender();
    const int result = owner->OnDialogNotify(this, code);
    if (control) control->UnlockRender();
    return result;
}

void Dialog::ShowMessage(const std::string& caption, const std::string& text) {
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = platform::MessageIcon::Information;
    BaseControl* control = theControl();
    box.owner = control;
    // No parent named: the box opens above the window that has the keyboard, this dialog,
    // and gives it back to it (the control's own boxes open above the main window).
    BaseControl::ModalScope modal(control);
    platform::ShowMessageBox(box);
}

int Dialog::Apply() {
    // The owner's answer is dropped, so it cannot keep the box open.
    NotifyOwner();
    return 1;
}

void Dialog::EnableItem(uint32_t id, bool enable) {
    if (window) window->Enable(id, enable);
}

void Dialog::ShowItem(uint32_t id, bool show) {
    if (window) window->Show(id, show);
}

void Dialog::SetItemText(uint32_t id, const std::string& text) {
    if (window) window->SetText(id, text);
}

std::string Dialog::GetItemText(uint32_t id) const {
    if (!window) return {};
    std::string text = window->GetText(id);
    // Text of kTextSize characters or more is cut to kTextSize - 1.
    if (text.size() >= kTextSize) text.resize(kTextSize - 1);
    return text;
}

void Dialog::SetItemNumber(uint32_t id, double value) {
    SetItemText(id, FormatNumber(value));
}

double Dialog::GetItemNumber(uint32_t id) const {
    return ParseLength(GetItemText(id).c_str());
}

void Dialog::CheckItem(uint32_t id, bool checked) {
    if (window) window->Check(id, checked);
}

bool Dialog::IsItemChecked(uint32_t id) const {
    return window && window->IsChecked(id);
}

void Dialog::SetTitle(const std::string& text) {
    if (window) window->SetCaption(text);
}

void Dialog::SetButtonBitmap(uint32_t id, uint32_t bitmap) {
    if (!window) return;
    if (platform::DialogControl* button = window->Find(id)) button->bitmap = bitmap;
}

void Dialog::PaintBitmap(int x, int y, uint32_t bitmap, uint32_t mask) {
    if (!window) return;
    platform::DialogPaint paint;
    paint.x = x;
    paint.y = y;
    paint.bitmap = bitmap;
    paint.mask = mask;
    window->Paint(paint);
}

void Dialog::FillItemArea(const platform::Rect& rect, uint32_t colour) {
    if (!window) return;
    platform::DialogPaint paint;
    paint.rect = rect;
    paint.colour = colour;
    paint.fill = true;
    window->Paint(paint);
}

platform::Rect Dialog::GetItemRect(uint32_t id) const {
    if (!window) return {};
    const platform::DialogControl* control = window->Find(id);
    return control ? control->rect : platform::Rect{};
}

// The position is ignored; the whole item is invalidated.
void Dialog::InvalidateItemArea(uint32_t id, int, int) {
    InvalidateItemArea(id);
}

void Dialog::InvalidateItemArea(uint32_t id) {
    // The paint message is sent at once, so a paint handler that invalidates an item would come
    // back here without end; the painting flag stops that.
    if (!window || painting || !window->Find(id)) return;
    painting = true;
    window->Send(platform::WM_PAINT);
    painting = false;
}

bool Dialog::IsPointInItem(uint32_t id, int x, int y) const {
    if (!window || !window->Find(id)) return false;
    const platform::Rect r = GetItemRect(id);
    // All four edges count as inside, unlike StatusBar::Contains.
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

int Dialog::HitTestRects(uint32_t id, int count, const platform::Rect* rects, int x, int y) const {
    if (!window || !window->Find(id) || !rects) return -1;
    const platform::Rect origin = GetItemRect(id);
    // The rectangles are relative to the item's corner: with the item at (50, 20), point (60, 25)
    // is tested as (10, 5). Where rectangles overlap, the first one wins.
    const int px = x - origin.left;
    const int py = y - origin.top;
    for (int i = 0; i < count; ++i) {
        const platform::Rect& r = rects[i];
        if (px >= r.left && px <= r.right && py >= r.top && py <= r.bottom) return i;
    }
    return -1;
}

// Answers true only if the value was already in range. With limits 1 and 3000, an entry of 5000
// becomes 3000 and gives false; a value that is not finite becomes min. The text is rewritten even
// when the value fits, which puts it in the standard number format. min must not exceed max.
bool Dialog::ClampField(uint32_t id, double min, double max) {
    const double value = GetItemNumber(id);
    const double clamped = std::isfinite(value) ? std::clamp(value, min, max) : min;
    SetItemNumber(id, clamped);
    return clamped == value;
}

double Dialog::GetSliderValue(uint32_t id) const {
    // Slider positions are hundredths: 250 reads as 2.5.
    return window ? window->GetPosition(id) * 0.01 : 0.0;
}

// Only one level is kept, with a null savedWindow meaning that nothing is pushed. The caller keeps
// ownership of the other box, which must outlive its time here.
void Dialog::PushWindow(platform::DialogBox* other) {
    if (!PRECONDITION(savedWindow == nullptr, "Push repeated without a pop")) return;
    savedWindow = window;
    window = other;
}

void Dialog::PopWindow() {
    if (!PRECONDITION(savedWindow != nullptr, "Pop called without a push")) return;
    window = savedWindow;
    savedWindow = nullptr;
}
