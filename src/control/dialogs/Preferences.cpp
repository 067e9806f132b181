/*
 * Runs the settings dialog from one table, kSettings, whose row i belongs to values[i] and
 * fields[i]. LoadValues copies the states into values, FillPage shows the rows of the current
 * page, and CopyControl and ClampSetting bring edits back into values. StoreValues then writes
 * every row to its state, including rows of pages that were not opened. Pages are built on demand
 * by ShowPage, and their messages arrive in PageProcedure, which makes the page the current window
 * while its controls are used.
 */
#include "control/dialogs/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "control/BaseControl.h"
#include "control/Defaults.h"
#include "control/dialogs/DialogTemplates.h"
#include "control/Resources.h"
#include "interaction/Text.h"

using platform::DialogBox;
using platform::HighWord;
using platform::LowWord;
using Kind = Preferences::Kind;
using Setting = Preferences::Setting;

namespace {

constexpr uint32_t kUnitsUs = 311;
constexpr uint32_t kUnitsMetric = 314;
constexpr uint32_t kTextSettings = 308;
constexpr uint32_t kLogo = 376;
constexpr int kMetricSwitch = 7;
constexpr int kGridSpacing = 12;
constexpr double kDefaultGridSpacing = 12.0;
// Depth offsets whose change asks every object to rebuild its display data.
constexpr int kDepthOffsetFactor = 4;
constexpr int kDepthOffsetUnits = 5;

struct PageEntry {
    const char* title;
    uint32_t pageTemplate;
};
// The order must match the Page enum: the index of a tab here is compared with Setting::page and
// with kAdvanced and kAbout.
constexpr PageEntry kPages[] = {
    {"General", 613},        {"Auto Save", 614}, {"Measurements", 615}, {"Speed", 616},
    {"Blueprint Mode", 618}, {"Walls", 617},     {"Floors", 619},       {"Roofs", 620},
    {"Countertops", 621},    {"Advanced", 622},  {"About", 623},
};

// Control ids repeat between pages (247 is on both Roofs and Countertops), so a row is found by
// page and id together. A slot number has meaning only with its kind: 'G' 7 is read as a boolean
// for Units, as an integer for Minutes and as a double for the Number row 322. Length rows need a
// caption, because FillPage passes it on directly.
constexpr Setting kSettings[] = {
    {Preferences::kGeneral, 302, Kind::Check, 'G', 3, false, 0, 0, 0, nullptr},
    {Preferences::kGeneral, 303, Kind::Check, 'G', 1, false, 0, 0, 0, nullptr},
    {Preferences::kGeneral, 304, Kind::Tips, 'G', 0, false, 0, 0, 0, nullptr},
    {Preferences::kGeneral, 306, Kind::Check, 'G', 19, false, 0, 0, 0, nullptr},
    {Preferences::kGeneral, 578, Kind::Check, 'G', 21, false, 0, 0, 0, nullptr},
    {Preferences::kAutoSave, 310, Kind::Check, 'G', 20, false, 0, 0, 0, nullptr},
    {Preferences::kAutoSave, 309, Kind::Minutes, 'G', 7, true, 1, 120, 0, nullptr},
    {Preferences::kMeasurements, kUnitsMetric, Kind::Units, 'G', kMetricSwitch, false, 0, 0, 0,
     nullptr},
    {Preferences::kMeasurements, 312, Kind::Length, 'G', 3, true, 0, 3000, 316, "Nudge Amount "},
    {Preferences::kMeasurements, 313, Kind::Length, 'G', kGridSpacing, true, 0, 600, 317,
     "Grid Spacing"},
    {Preferences::kMeasurements, 315, Kind::Check, 'G', 25, false, 0, 0, 0, nullptr},
    {Preferences::kSpeed, 320, Kind::Check, 'G', 22, false, 0, 0, 0, nullptr},
    {Preferences::kSpeed, 321, Kind::Check, 'G', 13, false, 0, 0, 0, nullptr},
    {Preferences::kBlueprint, 318, Kind::Check, 'G', 2, false, 0, 0, 0, nullptr},
    {Preferences::kBlueprint, 466, Kind::Check, 'G', 4, false, 0, 0, 0, nullptr},
    {Preferences::kBlueprint, 327, Kind::Length, 'G', 0, true, 0, 3000, 324, "Window Height"},
    {Preferences::kBlueprint, 326, Kind::Length, 'G', 1, true, 0, 3000, 325,
     "On-wall Object Height (for example, cabinets)"},
    {Preferences::kWalls, 270, Kind::Length, 'W', 5, true, 0.01, 3000, 295,
     "Default Wall Height (also determines floor height spacing measured from base floor "
     "when pressing number key)"},
    {Preferences::kWalls, 329, Kind::Length, 'W', 9, true, 0.01, 1200, 331,
     "Exterior Wall Thickness"},
    {Preferences::kWalls, 328, Kind::Length, 'W', 10, true, 0.01, 1200, 330,
     "Interior Wall Thickness "},
    {Preferences::kFloors, 285, Kind::Length, 'F', 0, true, 0.01, 1200, 296, "Thickness"},
    {Preferences::kFloors, 319, Kind::Check, 'G', 5, false, 0, 0, 0, nullptr},
    {Preferences::kRoofs, 247, Kind::Length, 'R', 0, true, 0.01, 3000, 332, "Thickness"},
    {Preferences::kCountertops, 247, Kind::Length, 'C', 0, true, 0.01, 3000, 332, "Thickness"},
    {Preferences::kAdvanced, 322, Kind::Number, 'G', 7, false, 0, 0, 0, nullptr},
    {Preferences::kAdvanced, 323, Kind::Number, 'G', 6, false, 0, 0, 0, nullptr},
    {Preferences::kAdvanced, 324, Kind::Number, 'G', kDepthOffsetUnits, false, 0, 0, 0, nullptr},
    {Preferences::kAdvanced, 325, Kind::Number, 'G', kDepthOffsetFactor, false, 0, 0, 0, nullptr},
    {Preferences::kAdvanced, 326, Kind::DepthMap, 'G', 8, true, 0, 2048, 0, nullptr},
    {Preferences::kAdvanced, 327, Kind::DepthMap, 'G', 9, true, 0, 2048, 0, nullptr},
    {Preferences::kAdvanced, 328, Kind::Number, 'G', 11, true, 1, 180, 0, nullptr},
};
constexpr size_t kSettingCount = std::size(kSettings);

// The newest dialog alive; each one remembers its predecessor in previousActive, so nested dialogs
// form a chain.
Preferences* activePreferences = nullptr;

bool IsBoolean(Kind kind) {
    return kind == Kind::Check || kind == Kind::Units;
}
// Kinds in neither this group nor IsBoolean are kept as doubles, apart from Tips, which LoadValues
// and StoreValues handle first.
bool IsInteger(Kind kind) {
    return kind == Kind::Minutes || kind == Kind::DepthMap;
}

// A depth-map size: within 0..max, then the nearest power of two on a log scale.
double DepthMapSize(double value, double max) {
    // A value that isn't finite counts as 0, and anything under 1 gives 0, which also keeps log2
    // away from zero. For example, 700 has a log2 of about 9.45 and becomes 512, while 1000 has
    // about 9.97 and becomes 1024. With the table's maximum of 2048, itself a power of two,
    // rounding can't go past the limit.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, max) : 0.0;
    if (v < 1.0) return 0.0;
    return std::pow(2.0, std::floor(std::log2(v) + 0.5));
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatInteger(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d)", value);
    return text;
}

}  // namespace

Preferences::Preferences(BaseControl& control)
    : LengthDialog(&control, kTemplate),
      control(control),
      values(kSettingCount, 0.0),
      previousActive(activePreferences) {
    // Every row gets a field, even a check box, so that fields and values share the index of
    // kSettings. Rows without a caption pass an empty string instead of null.
    for (const Setting& setting : kSettings)
        fields.push_back(LengthField::Single(setting.control, setting.captionId,
                                             setting.caption ? setting.caption : ""));
    activePreferences = this;
}

Preferences::~Preferences() {
    // Only the newest dialog hands the pointer back; one destroyed out of order leaves the active
    // dialog in place.
    if (activePreferences == this) activePreferences = previousActive;
}

Preferences* Preferences::Active() {
    return activePreferences;
}

// Any letter other than W, F, R or C selects the global state.
BaseParameterState& Preferences::StateOf(const Setting& setting) const {
    switch (setting.state) {
        case 'W':
            return control.wallState;
        case 'F':
            return control.floorState;
        case 'R':
            return control.roofState;
        case 'C':
            return control.counterState;
        default:
            return control.globalState;
    }
}

void Preferences::LoadValues() {
    for (size_t i = 0; i < kSettingCount; ++i) {
        const Setting& setting = kSettings[i];
        BaseParameterState& state = StateOf(setting);
        if (setting.kind == Kind::Tips) {
            values[i] = TipsShownAtStartup() ? 1.0 : 0.0;
        } else if (IsBoolean(setting.kind)) {
            values[i] = state.GetBoolean(setting.slot) ? 1.0 : 0.0;
        } else if (IsInteger(setting.kind)) {
            values[i] = state.GetInteger(setting.slot);
        } else {
            values[i] = state.GetDouble(setting.slot);
        }
    }
}

// Writes all the copies, then refreshes the objects once after the loop, when every state has its
// new value. An integer that can't be converted, or a double that isn't finite, is skipped and the
// state keeps what it had.
void Preferences::StoreValues() {
    bool depthOffsetChanged = false;
    for (size_t i = 0; i < kSettingCount; ++i) {
        const Setting& setting = kSettings[i];
        BaseParameterState& state = StateOf(setting);
        if (setting.kind == Kind::Tips) {
            SetTipsShownAtStartup(values[i] != 0.0);
        } else if (IsBoolean(setting.kind)) {
            state.SetBoolean(setting.slot, values[i] != 0.0);
        } else if (IsInteger(setting.kind)) {
            if (auto number = IntegerFromNumber(values[i])) state.SetInteger(setting.slot, *number);
        } else {
            // The comparison has to come before SetDouble, since afterwards the old and new values
            // would be equal and the rebuild would be missed.
            if (setting.state == 'G' &&
                (setting.slot == kDepthOffsetFactor || setting.slot == kDepthOffsetUnits) &&
                state.GetDouble(setting.slot) != values[i])
                depthOffsetChanged = true;
            if (std::isfinite(values[i])) state.SetDouble(setting.slot, values[i]);
        }
    }
    control.RefreshTypedObjects();
    if (depthOffsetChanged) control.RebuildDisplayData();
}

// Tab and template are added in step, so a tab's index is also its index in pageTemplates. Pages
// past kMaxPages are ignored.
void Preferences::AddPage(const char* title, uint32_t pageTemplate) {
    if (pageCount >= kMaxPages) return;
    if (window) window->AddItem(kTabs, title);
    pageTemplates[pageCount++] = pageTemplate;
}

void Preferences::ShowUnitsNote() {
    SetItemText(kUnitsNote, ControlStrings().Load(IsMetric() ? 307 : 306));
}

int Preferences::OnInitDialog() {
    pageCount = 0;
    LoadValues();
    for (const PageEntry& entry : kPages) AddPage(entry.title, entry.pageTemplate);
    // SetPage accepts any number, so an index outside the pages falls back to the first one before
    // it is used.
    if (pageIndex < 0 || pageIndex >= pageCount) pageIndex = 0;
    if (window) window->Select(kTabs, pageIndex);
    ShowPage();
    ShowUnitsNote();
    return 0;
}

// Builds a new page for the selected tab, or for the current pageIndex when the selection is out
// of range. It is also used to show the same page again after values changed, because the new page
// is filled from the copies.
void Preferences::ShowPage() {
    if (!window || pageCount == 0) return;
    const int selected = window->GetSelection(kTabs);
    if (selected >= 0 && selected < pageCount) pageIndex = selected;
    // The old page may be the one whose procedure is running now, as when a units button is
    // clicked, so it is kept alive here. The page retired before it is destroyed by this
    // assignment.
    retiredPage = std::move(page);
    page = std::make_unique<DialogBox>();
    DialogBox* box = page.get();
    LoadDialogTemplate(pageTemplates[pageIndex], *box);
    box->SetProcedure([this, box](uint32_t message, platform::WParam wParam,
                                  platform::LParam lParam) -> platform::LResult {
        // PageProcedure works on the current page, so a message still reaching a retired page is
        // dropped rather than applied to its successor.
        if (box != page.get()) return 0;
        return PageProcedure(message, wParam, lParam);
    });
    // Sent once the page is stored and its procedure is set, because the check above would drop it
    // otherwise and the controls would stay unfilled.
    box->Send(platform::WM_INITDIALOG);
    // The tab control shows the page from now on.
    window->AttachPage(kTabs, box);
}

platform::LResult Preferences::PageProcedure(uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
    const uint32_t id = LowWord(wParam);
    const unsigned notification = HighWord(wParam);
    if (message == platform::WM_COMMAND) {
        if (notification == platform::EN_KILLFOCUS) {
            // Leaving any field checks all the limited settings of the page, not just the one
            // left.
            ValidateFields();
            return 0;
        }
        if (notification == platform::EN_SETFOCUS) {
            if (platform::DialogControl* field = page->Find(id)) field->textSelected = true;
            return 0;
        }
        if (notification == platform::BN_CLICKED && (id == kUnitsUs || id == kUnitsMetric)) {
            // A change of units is applied at once, and every length shown again in it.
            for (size_t i = 0; i < kSettingCount; ++i)
                if (kSettings[i].kind == Kind::Units) values[i] = id == kUnitsMetric ? 1.0 : 0.0;
            // This stores every copy, so edits waiting on other pages take effect along with the
            // units. Loading again then brings the copies in line with what the states kept.
            StoreValues();
            LoadValues();
            ShowPage();
            ShowUnitsNote();
            return 0;
        }
        if (notification == platform::BN_CLICKED && id == kTextSettings) {
            CreateDefaultTextFont();
            return 0;
        }
    }
    // The item helpers below work on the current window, so the page is pushed for them and popped
    // at the end. The branches above return before this point; ValidateFields pushes the page
    // itself, and ShowUnitsNote addresses the dialog's own control.
    PushWindow(page.get());
    if (message == platform::WM_INITDIALOG) {
        FillPage();
    } else if (message == platform::WM_COMMAND) {
        CopyControl(id, notification);
    } else if (message == platform::WM_PAINT && pageIndex == kAbout) {
        const platform::Rect logo = GetItemRect(kLogo);
        PaintBitmap(logo.left, logo.top, 673, 675);
    }
    PopWindow();
    return 0;
}

// Shows the copies, not the states, so unsaved edits survive a change of page. A grid spacing of
// -1 is replaced in the copy too, so the next StoreValues saves 12; if its page is never shown, -1
// stays.
void Preferences::FillPage() {
    for (size_t i = 0; i < kSettingCount; ++i) {
        const Setting& setting = kSettings[i];
        if (setting.page != pageIndex) continue;
        switch (setting.kind) {
            case Kind::Check:
            case Kind::Tips:
                CheckItem(setting.control, values[i] != 0.0);
                break;
            case Kind::Units:
                CheckItem(kUnitsUs, values[i] == 0.0);
                CheckItem(kUnitsMetric, values[i] != 0.0);
                break;
            case Kind::Length:
                // The grid spacing is stored as -1 until the user sets one.
                if (setting.state == 'G' && setting.slot == kGridSpacing && values[i] == -1.0)
                    values[i] = kDefaultGridSpacing;
                fields[i].SetCaption(*this, setting.caption);
                fields[i].Show(*this, values[i]);
                break;
            default:
                SetItemNumber(setting.control, values[i]);
                break;
        }
    }
    if (pageIndex == kAdvanced) {
        // These texts come straight from the global state and have no row in kSettings, so they
        // are shown but never copied back.
        const GlobalState& g = control.globalState;
        SetItemText(378, FormatInteger(g.GetInteger(5)));
        SetItemText(379, FormatInteger(g.GetInteger(6)));
        SetItemText(380, Format("(%1.0f)", g.GetDouble(18)));
        SetItemText(381, Format("(%1.0f)", g.GetDouble(20)));
        SetItemText(382, Format("(%1.0f)", g.GetDouble(19)));
        SetItemText(383, Format("(%1.0f)", g.GetDouble(17)));
    }
}

// Takes over a change as it happens, without applying limits, so a half-typed number isn't
// corrected under the person's hands. Units buttons don't match here, since PageProcedure deals
// with them earlier.
void Preferences::CopyControl(uint32_t id, unsigned notification) {
    for (size_t i = 0; i < kSettingCount; ++i) {
        const Setting& setting = kSettings[i];
        if (setting.page != pageIndex || setting.control != id) continue;
        if (notification == platform::BN_CLICKED &&
            (setting.kind == Kind::Check || setting.kind == Kind::Tips)) {
            values[i] = IsItemChecked(id) ? 1.0 : 0.0;
        } else if (notification == platform::EN_CHANGE) {
            if (setting.kind == Kind::Length)
                values[i] = fields[i].Read(*this);
            else if (IsInteger(setting.kind))
                values[i] = std::trunc(GetItemNumber(id));
            else if (setting.kind == Kind::Number)
                values[i] = GetItemNumber(id);
        }
        return;
    }
}

void Preferences::ClampSetting(size_t i) {
    const Setting& setting = kSettings[i];
    if (!setting.limited) return;
    switch (setting.kind) {
        case Kind::Length:
            fields[i].Validate(*this, setting.min, setting.max);
            values[i] = fields[i].Read(*this);
            break;
        case Kind::Minutes:
            ClampField(setting.control, setting.min, setting.max);
            values[i] = std::trunc(GetItemNumber(setting.control));
            break;
        case Kind::DepthMap:
            // Only the maximum is taken from the table; DepthMapSize supplies the lower bound of 0
            // itself.
            values[i] = DepthMapSize(GetItemNumber(setting.control), setting.max);
            SetItemNumber(setting.control, values[i]);
            break;
        case Kind::Number:
            ClampField(setting.control, setting.min, setting.max);
            values[i] = GetItemNumber(setting.control);
            break;
        default:
            break;
    }
}

// Covers only the page shown, as the controls of other pages don't exist; without a page there is
// nothing to check.
int Preferences::ValidateFields() {
    if (!page) return 0;
    PushWindow(page.get());
    for (size_t i = 0; i < kSettingCount; ++i)
        if (kSettings[i].page == pageIndex) ClampSetting(i);
    PopWindow();
    return 0;
}

int Preferences::OnCommand(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == platform::WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const platform::NotifyHeader*>(lParam);
        if (header->id == kTabs && header->code == platform::TCN_SELCHANGE) ShowPage();
        return 0;
    }
    if (message == platform::WM_COMMAND && LowWord(wParam) == kRestoreDefaults &&
        HighWord(wParam) == platform::BN_CLICKED) {
        // This call works on the control rather than on the copies, so they are loaded again
        // afterwards, which replaces edits not yet stored.
        ResetToDefaults(control);
        LoadValues();
        ShowPage();
        ShowUnitsNote();
    }
    return 0;
}

// The values are stored before the base class is called, so the owner finds the new ones in its
// states. The page is rebuilt in between from the copies.
int Preferences::NotifyOwner() {
    StoreValues();
    ShowPage();
    return Dialog::NotifyOwner();
}
