/*
 * Fills the controls of three nested property dialogs and reads them back, each class adding
 * fields to its base. The setters store a value and touch its control only while a window exists,
 * so they may be called before the dialog opens; OnInitDialog then writes the stored values out.
 * On the way back each NotifyOwner reads its own fields into the members and calls its base, so
 * the owner is told once the whole chain has been read. OnCommand keeps dependent controls in step
 * while the user types.
 */
#include "control/dialogs/SlabCoveringPropertyDialog.h"

#include <cmath>

namespace {

// Looked for anywhere in a material's address, so it also matches behind a domain or folder
// prefix.
constexpr const char* kDefaultMaterial = "textures/plastics/whiteplasticmat.jpg";

}  // namespace

void SlabCoveringPropertyDialog::SetScale(const Vector& xy) {
    scale = xy;
    if (!window) return;
    // The edits show whole percents while the member keeps the fraction: 33.7 appears as 33.
    // NotifyOwner reads the edits, so from then on scale holds 33 even if nothing was typed.
    SetItemNumber(kScaleX, std::trunc(scale.x));
    SetItemNumber(kScaleY, std::trunc(scale.y));
}

void SlabCoveringPropertyDialog::SetReflectivity(double percent) {
    reflectivity = percent;
    if (window) SetItemNumber(kReflectivity, reflectivity);
}

void SlabCoveringPropertyDialog::SetMaterialName(const std::string& text) {
    materialName = text.substr(0, kTextSize);
    if (!window) return;
    // Just the display is replaced by the hint. materialName keeps the address, and NotifyOwner
    // does not read this control back.
    const bool plain = materialName.find(kDefaultMaterial) != std::string::npos;
    SetItemText(kMaterial, plain ? "(drag material onto it from directory)" : materialName);
}

void SlabCoveringPropertyDialog::SetConstrainProportions(bool constrain) {
    constrainProportions = constrain;
    if (!window) return;
    CheckItem(kConstrain, constrain);
    EnableItem(kScaleY, !constrain);
    EnableItem(kScaleYLabel, !constrain);
    if (constrain) {
        const double x = GetItemNumber(kScaleX);
        // The ratio comes from the edits, not from scale, so they must be filled before this call.
        // X 50 and Y 100 give 2; a zero X has no ratio and uses 1.
        aspect = x != 0.0 ? GetItemNumber(kScaleY) / x : 1.0;
    }
    InvalidateItemArea(kChain);
}

void SlabCoveringPropertyDialog::PaintChain() {
    const platform::Rect chain = GetItemRect(kChain);
    if (constrainProportions)
        PaintBitmap(chain.left, chain.top, 603, 622);
    else
        PaintBitmap(chain.left, chain.top, 600, 620);
}

int SlabCoveringPropertyDialog::OnInitDialog() {
    SetScale(scale);
    SetReflectivity(reflectivity);
    SetMaterialName(materialName);
    // Runs after SetScale because it reads the edits. The opening state follows the scale and
    // replaces what constrainProportions held: 50.2 and 50.9 both truncate to 50 and start linked,
    // 50 and 60 start free.
    SetConstrainProportions(std::trunc(scale.x) == std::trunc(scale.y));
    return 0;
}

int SlabCoveringPropertyDialog::OnCommand(uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == platform::WM_PAINT) {
        PaintChain();
        return 0;
    }
    if (message != platform::WM_COMMAND) return 0;
    const uint32_t id = platform::LowWord(wParam);
    const unsigned notification = platform::HighWord(wParam);
    if (id == kConstrain && notification == platform::BN_CLICKED) {
        SetConstrainProportions(IsItemChecked(kConstrain));
    } else if (id == kScaleX && notification == platform::EN_CHANGE && constrainProportions) {
        // Y's edit is disabled while linked, so X drives it. X 100 and Y 50 gave aspect 0.5;
        // typing 75 makes 37.5, shown as 37. The aspect is not recomputed from the truncated Y, so
        // the loss does not build up.
        SetItemNumber(kScaleY, std::trunc(GetItemNumber(kScaleX) * aspect));
    }
    return 0;
}

int SlabCoveringPropertyDialog::ValidateFields() {
    // Each scale is limited on its own, which can break a linked ratio: X 800 at aspect 2 puts
    // 1600 in Y, and that is cut to 1000.
    ClampField(kScaleX, 1.0, 1000.0);
    ClampField(kScaleY, 1.0, 1000.0);
    ClampField(kReflectivity, 0.0, 100.0);
    return 0;
}

int SlabCoveringPropertyDialog::NotifyOwner() {
    if (window) {
        scale.x = GetItemNumber(kScaleX);
        scale.y = GetItemNumber(kScaleY);
        reflectivity = GetItemNumber(kReflectivity);
    }
    return Dialog::NotifyOwner();
}

// The captions are just stored here and reach their controls in OnInitDialog, so a derived
// constructor can still change one.
BaseSlabPropertyDialog::BaseSlabPropertyDialog(DialogOwner* owner, uint32_t templateId)
    : SlabCoveringPropertyDialog(owner, templateId),
      heightField(LengthField::Single(270, 295, "Height")),
      thicknessField(LengthField::Single(285, 296, "Thickness")) {}

void BaseSlabPropertyDialog::SetHeight(double inches) {
    height = inches;
    if (window) heightField.Show(*this, inches);
}

void BaseSlabPropertyDialog::SetThickness(double inches) {
    thickness = inches;
    if (window) thicknessField.Show(*this, inches);
}

void BaseSlabPropertyDialog::SetHeightLabel(const std::string& text) {
    heightField.caption = text.substr(0, LengthField::kCaptionSize - 1);
    if (window) heightField.SetCaption(*this, heightField.caption);
}

void BaseSlabPropertyDialog::SetDataPairs(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text;
    for (const auto& [key, value] : pairs) {
        // A pair adds at least its tab, so text is empty only before the first one: breaks fall
        // between lines and none trails. An empty list clears the box.
        if (!text.empty()) text += "\r\n";
        text += key + "\t" + value;
    }
    SetDataText(text);
}

void BaseSlabPropertyDialog::SetDataText(const std::string& text) {
    dataText = text;
    if (window) SetItemText(kData, dataText);
}

int BaseSlabPropertyDialog::OnInitDialog() {
    SlabCoveringPropertyDialog::OnInitDialog();
    heightField.SetCaption(*this, heightField.caption);
    heightField.Show(*this, height);
    thicknessField.SetCaption(*this, thicknessField.caption);
    thicknessField.Show(*this, thickness);
    SetItemText(kData, dataText);
    // The label and name edits are not filled here, so the button stays grey until OnCommand finds
    // text in both.
    EnableItem(kAddData, false);
    return 0;
}

int BaseSlabPropertyDialog::OnCommand(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == platform::WM_COMMAND) {
        const uint32_t id = platform::LowWord(wParam);
        const unsigned notification = platform::HighWord(wParam);
        // A change in either edit rereads both, because the button depends on the two together.
        // The members are thus current when the button notifies the owner.
        if ((id == kLabel || id == kName) && notification == platform::EN_CHANGE) {
            label = GetItemText(kLabel);
            name = GetItemText(kName);
            EnableItem(kAddData, !label.empty() && !name.empty());
            return 0;
        }
        if (id == kAddData && notification == platform::BN_CLICKED)
            return NotifyOwnerWith(kNotifyAddData);
    }
    // Painting the chain and the linked scale live in the base, so what is not handled above has
    // to go on to it.
    return SlabCoveringPropertyDialog::OnCommand(message, wParam, lParam);
}

int BaseSlabPropertyDialog::ValidateFields() {
    heightField.Validate(*this, 1.0, 3000.0);
    thicknessField.Validate(*this, 1.0, 3000.0);
    return SlabCoveringPropertyDialog::ValidateFields();
}

int BaseSlabPropertyDialog::NotifyOwner() {
    if (window) {
        height = heightField.Read(*this);
        thickness = thicknessField.Read(*this);
    }
    return SlabCoveringPropertyDialog::NotifyOwner();
}

CounterPropertyDialog::CounterPropertyDialog(DialogOwner* owner)
    : BaseSlabPropertyDialog(owner, kTemplate),
      backsplashField(LengthField::Single(271, 297, "Backsplash Height")) {
    // The base constructor has already captioned the field, so the text is replaced in the body.
    // The ampersand makes H the keyboard mnemonic in Windows.
    heightField.caption = "&Height Above Ground";
}

void CounterPropertyDialog::SetBacksplashHeight(double inches) {
    backsplashHeight = inches;
    if (window) backsplashField.Show(*this, inches);
}

void CounterPropertyDialog::SetBacksplashLabel(const std::string& text) {
    backsplashField.caption = text.substr(0, LengthField::kCaptionSize - 1);
    if (window) backsplashField.SetCaption(*this, backsplashField.caption);
}

int CounterPropertyDialog::OnInitDialog() {
    BaseSlabPropertyDialog::OnInitDialog();
    backsplashField.SetCaption(*this, backsplashField.caption);
    backsplashField.Show(*this, backsplashHeight);
    return 0;
}

int CounterPropertyDialog::ValidateFields() {
    backsplashField.Validate(*this, 1.0, 120.0);
    return BaseSlabPropertyDialog::ValidateFields();
}

int CounterPropertyDialog::NotifyOwner() {
    // Read before the base call, because that chain ends in notifying the owner.
    if (window) backsplashHeight = backsplashField.Read(*this);
    return BaseSlabPropertyDialog::NotifyOwner();
}
