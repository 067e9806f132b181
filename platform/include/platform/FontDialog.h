#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The font dialog as a model. Without a display every dialog is answered by a
// responder: the one set with SetFontDialogResponder, or by default a cancel.
//
// Heights are font heights in pixels of a 96-dot-per-inch screen, as the callers keep
// them (a 12-point font is 16 pixels high); the display shows and takes point sizes.

// Flags of a font dialog: screen fonts only, the effects (the colour), outline fonts
// only, no choice of script.
inline constexpr uint32_t kFontScreenFonts = 1u << 0;
inline constexpr uint32_t kFontEffects = 1u << 1;
inline constexpr uint32_t kFontOutlineOnly = 1u << 2;
inline constexpr uint32_t kFontNoScriptChoice = 1u << 3;

struct FontDialogRequest {
    const void* owner = nullptr;  // the owner window; null for none
    std::string face;             // the face the dialog starts with
    double height = 16.0;         // its height in pixels
    uint8_t color[3] = {0, 0, 0};
    uint32_t flags = 0;
};

struct FontChoice {
    std::string face;
    double height = 0.0;  // pixels; positive
    uint8_t color[3] = {0, 0, 0};
};

// Answers the choice, or false for a cancel.
using FontDialogResponder = std::function<bool(const FontDialogRequest&, FontChoice* chosen)>;

// Shows the dialog; true with `*chosen` set when the user chose a font. A choice
// without a face or with a height that is not a positive number counts as a cancel.
// May be called from any thread.
bool ShowFontDialog(const FontDialogRequest& request, FontChoice* chosen);

// Sets the responder for every later dialog; null restores the default (cancel).
void SetFontDialogResponder(FontDialogResponder responder);

}  // namespace platform
