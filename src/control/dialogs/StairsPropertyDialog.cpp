/*
 * Runs the staircase dialog and works out which controls the user changed. The setters keep a
 * value twice: in a public member for the owner, and in shown as the baseline for comparison.
 * OnInitDialog replays the baseline through the setters once the controls exist. Clicks then alter
 * the controls alone, until NotifyOwner reads them, lists the ids that differ in changed and makes
 * the new values the baseline. The pictures are painted from the state of the checks, the focus
 * and the mouse.
 */
#include "control/dialogs/StairsPropertyDialog.h"

#include <algorithm>
#include <cmath>

#include "control/LengthFormat.h"

namespace {

// The on and off pictures of each support check.
constexpr uint32_t kSupportPictures[5][2] = {
    {358, 350}, {364, 360}, {365, 361}, {366, 362}, {367, 363}};

LengthField WithUnitCaptions(uint32_t edit, uint32_t inches, uint32_t metric) {
    LengthField field = LengthField::Single(edit);
    field.inchesLabel = inches;
    field.metricLabel = metric;
    return field;
}

}  // namespace

StairsPropertyDialog::StairsPropertyDialog(DialogOwner* owner)
    : LengthDialog(owner, kTemplate),
      heightField(WithUnitCaptions(kStairHeight, 346, 347)),
      depthField(LengthField::Single(kStepDepth)),
      supportField(WithUnitCaptions(kSupportThickness, 356, 357)) {}

void StairsPropertyDialog::SetStepDepth(double inches) {
    stepDepth = static_cast<float>(inches);
    // The exact double is kept for comparison because the float copy differs from it: 7.1 as a
    // float is about 7.0999999 and would later pass for a change.
    shown.stepDepth = inches;
    if (window) depthField.Show(*this, inches);
}

void StairsPropertyDialog::SetStepOverhang(double inches) {
    stepOverhang = static_cast<float>(inches);
    shown.stepOverhang = inches;
    if (!window) return;
    SetItemNumber(kOverhang, inches);
    // Takes back what the edit really yields, so digits lost in its text belong to the baseline
    // and do not count as the user's change in NotifyOwner. SetStepThickness does the same.
    shown.stepOverhang = GetItemNumber(kOverhang);
}

void StairsPropertyDialog::SetStepThickness(double inches) {
    stepThickness = static_cast<float>(inches);
    shown.stepThickness = inches;
    if (!window) return;
    SetItemNumber(kThickness, inches);
    shown.stepThickness = GetItemNumber(kThickness);
}

void StairsPropertyDialog::SetStairHeight(double inches) {
    stairHeight = static_cast<float>(inches);
    shown.stairHeight = inches;
    if (window) heightField.Show(*this, inches);
}

void StairsPropertyDialog::SetStringerThickness(double inches) {
    supportThickness = static_cast<float>(inches);
    shown.supportThickness = inches;
    if (window) supportField.Show(*this, inches);
}

void StairsPropertyDialog::SetRounded(bool flag) {
    rounded = shown.rounded = flag;
    CheckItem(flag ? kRound : kSquare, true);
}

void StairsPropertyDialog::SetShowRiser(bool flag) {
    showRisers = shown.showRisers = flag;
    CheckItem(kShowRisers, flag);
    // The step height text is shown only together with the risers.
    ShowItem(kStepHeight, flag);
    InvalidateItemArea(kPicture);
}

void StairsPropertyDialog::SetPreserveStepDepth(bool flag) {
    preserveStepDepth = shown.preserveStepDepth = flag;
    CheckItem(kLock, flag);
    // A locked depth cannot be typed over, though NotifyOwner still reads the disabled edit.
    EnableItem(kStepDepth, !flag);
    InvalidateItemArea(kLockPicture);
}

void StairsPropertyDialog::SetShowStringers(bool flag) {
    showSupports = shown.showSupports = flag;
    CheckSupports(flag);
}

// Leaves showSupports and shown alone, so a click that comes through here still differs from the
// baseline when NotifyOwner compares. SetShowStringers updates both before calling it.
void StairsPropertyDialog::CheckSupports(bool flag) {
    CheckItem(kShowSupports, flag);
    for (int i = 0; i < 5; ++i) EnableItem(kFirstSupport + i, flag);
    // 356 and 357 are the unit labels the constructor gave to supportField; they are greyed along
    // with the edit.
    for (uint32_t id : {kSupportThickness, 356u, 357u}) EnableItem(id, flag);
}

// index must be 0 to 4: it addresses both support arrays, the picture table and the control at
// kFirstSupport + index.
void StairsPropertyDialog::SetSupport(int index, bool flag) {
    supports[index] = shown.supports[index] = flag;
    CheckSupport(index, flag);
}

void StairsPropertyDialog::CheckSupport(int index, bool flag) {
    CheckItem(kFirstSupport + index, flag);
    ShowSupportPicture(index);
}

void StairsPropertyDialog::ShowSupportPicture(int index) {
    // Read from the check and not from supports, so the picture is right after a click too.
    // CheckSupport therefore sets the check first.
    const bool on = IsItemChecked(kFirstSupport + index);
    ShowItem(kSupportPictures[index][0], on);
    ShowItem(kSupportPictures[index][1], !on);
}

void StairsPropertyDialog::ShowStepHeight(double inches) {
    stepHeight = static_cast<float>(inches);
    // The member stays in inches and the text alone is converted: 7 becomes 17.78 centimeters. The
    // unit is the one in force at this call.
    const std::string text = IsMetric() ? "(" + FormatNumber(inches * 2.54) + " centimeters)"
                                        : "(" + FormatNumber(inches) + " inches)";
    SetItemText(kStepHeight, text);
}

int StairsPropertyDialog::OnInitDialog() {
    // The lengths as given, not as their float copies keep them.
    const Shown given = shown;
    // The same setters that stored the values now find a window and fill the controls; for
    // overhang and thickness they also renew the baseline from the edits.
    SetStairHeight(given.stairHeight);
    SetStepDepth(given.stepDepth);
    SetStepOverhang(given.stepOverhang);
    SetStepThickness(given.stepThickness);
    SetStringerThickness(given.supportThickness);
    SetRounded(given.rounded);
    SetShowRiser(given.showRisers);
    SetPreserveStepDepth(given.preserveStepDepth);
    SetShowStringers(given.showSupports);
    for (int i = 0; i < 5; ++i) SetSupport(i, given.supports[i]);
    ShowStepHeight(stepHeight);
    // Drops the result of an earlier run, so Changed answers false until NotifyOwner has read the
    // controls.
    changed.clear();
    return 0;
}

// kSquare is never in the list, since the step front is recorded under kRound.
bool StairsPropertyDialog::Changed(uint32_t control) const {
    return std::find(changed.begin(), changed.end(), control) != changed.end();
}

int StairsPropertyDialog::OnCommand(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == platform::WM_PAINT) {
        PaintPictures();
        return 0;
    }
    if (message == platform::WM_MOUSEMOVE) {
        const bool over = IsPointInItem(kShowRisers, platform::XFromLParam(lParam),
                                        platform::YFromLParam(lParam));
        // Repaints only when the mouse enters or leaves the check, not on every move over it.
        if (over != hoverRisers) {
            hoverRisers = over;
            InvalidateItemArea(kPicture);
        }
        return 0;
    }
    if (message != platform::WM_COMMAND) return 0;
    const uint32_t id = platform::LowWord(wParam);
    const unsigned notification = platform::HighWord(wParam);
    if (notification == platform::BN_CLICKED) {
        if (id == kShowRisers) {
            // A click changes just what is seen. The members keep their old values until
            // NotifyOwner, which is how the change is noticed.
            ShowItem(kStepHeight, IsItemChecked(kShowRisers));
        } else if (id == kLock) {
            EnableItem(kStepDepth, !IsItemChecked(kLock));
            InvalidateItemArea(kLockPicture);
        } else if (id == kShowSupports) {
            const bool on = IsItemChecked(kShowSupports);
            CheckSupports(on);
            // The main check gives all five supports its own state. If only left and right were
            // on, clearing and ticking it again leaves all five on.
            for (int i = 0; i < 5; ++i) CheckSupport(i, on);
        } else if (id >= kFirstSupport && id < kFirstSupport + 5) {
            ShowSupportPicture(static_cast<int>(id - kFirstSupport));
        }
    }
    // The picture follows every change and the field being edited.
    InvalidateItemArea(kPicture);
    return 0;
}

void StairsPropertyDialog::PaintPictures() {
    const platform::Rect picture = GetItemRect(kPicture);
    // Pointing at the riser check takes precedence over the focused field, whose picture is then
    // not drawn.
    if (hoverRisers) {
        PaintBitmap(picture.left, picture.top, 632, 0);
    } else {
        PaintBitmap(picture.left, picture.top, IsItemChecked(kShowRisers) ? 626 : 629, 0);
        // Without a window the focus is 0, which matches none of the ids. Stair height and support
        // thickness have no picture here, so the plain one stays.
        const uint32_t focus = window ? window->GetFocus() : 0;
        if (focus == kStepDepth) PaintBitmap(picture.left, picture.top, 627, 628);
        if (focus == kOverhang) PaintBitmap(picture.left, picture.top, 634, 635);
        if (focus == kThickness) PaintBitmap(picture.left, picture.top, 636, 633);
    }
    const platform::Rect lock = GetItemRect(kLockPicture);
    if (IsItemChecked(kLock))
        PaintBitmap(lock.left, lock.top, 640, 637);
    else
        PaintBitmap(lock.left, lock.top, 638, 639);
}

int StairsPropertyDialog::ValidateFields() {
    heightField.Validate(*this, 1.0, 3000.0);
    depthField.Validate(*this, 1.0, 1200.0);
    // Overhang and step thickness may go down to 0; the other three lengths start at 1.
    ClampField(kOverhang, 0.0, 24.0);
    ClampField(kThickness, 0.0, 60.0);
    supportField.Validate(*this, 1.0, 3000.0);
    return 0;
}

int StairsPropertyDialog::NotifyOwner() {
    if (window) {
        changed.clear();
        // Compares a control with its baseline at full precision, lists it if they differ and
        // moves the baseline on. After 100 becomes 108 one Apply lists the height, and a second
        // without edits does not. Narrowing to float happens outside, after the comparison.
        auto read = [this](uint32_t control, auto value, auto& before) {
            if (value != before) changed.push_back(control);
            before = value;
            return value;
        };
        stairHeight = static_cast<float>(read(kStairHeight, heightField.Read(*this), shown.stairHeight));
        stepDepth = static_cast<float>(read(kStepDepth, depthField.Read(*this), shown.stepDepth));
        stepOverhang =
            static_cast<float>(read(kOverhang, GetItemNumber(kOverhang), shown.stepOverhang));
        stepThickness =
            static_cast<float>(read(kThickness, GetItemNumber(kThickness), shown.stepThickness));
        supportThickness = static_cast<float>(
            read(kSupportThickness, supportField.Read(*this), shown.supportThickness));
        rounded = read(kRound, IsItemChecked(kRound), shown.rounded);
        showRisers = read(kShowRisers, IsItemChecked(kShowRisers), shown.showRisers);
        preserveStepDepth = read(kLock, IsItemChecked(kLock), shown.preserveStepDepth);
        showSupports = read(kShowSupports, IsItemChecked(kShowSupports), shown.showSupports);
        for (int i = 0; i < 5; ++i)
            supports[i] = read(kFirstSupport + i, IsItemChecked(kFirstSupport + i), shown.supports[i]);
    }
    return Dialog::NotifyOwner();
}
