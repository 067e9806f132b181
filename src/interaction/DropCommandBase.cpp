/*
 * Takes a drop from its prompt to the pick and leaves the restyling to ApplyToHits, which can
 * build file addresses only while the keys last.
 */
#include "interaction/DropCommandBase.h"

#include <cstdio>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"

DropCommandBase::DropCommandBase(KeyDataList* keys, const char* domain, uint32_t beginPrompt)
    : BaseCommandHandler(keys), beginPrompt_(beginPrompt) {
    // A null host becomes empty text, and one longer than the buffer is cut to fit, terminator
    // included.
    std::snprintf(domain_, sizeof domain_, "%s", domain ? domain : "");
}

void DropCommandBase::Begin(uint32_t, platform::ScreenPoint, uint32_t*) {
    Prompt(beginPrompt_, ActiveMouseWindow());
}

void DropCommandBase::Drop(uint32_t, platform::ScreenPoint point, uint32_t*) {
    BaseControl* control = theControl();
    if (control) {
        control->SetRenderEnabled(true);
        RenderLockScope hold(control);
        ApplyToHits(PickAt(point));
    }
    // Reached without a control too; from here on AddressOf gives an empty string.
    keys_.reset();
}

std::string DropCommandBase::AddressOf(const char* key) const {
    const char* relative = keys_ ? keys_->GetString(key) : nullptr;
    // Released keys, a null value and an empty one all end here, so a bare host is not returned as
    // an address.
    if (!relative || !*relative) return std::string();
    return std::string("http://") + domain_ + "/" + relative;
}
