/*
 * Carries out one drag-and-drop paint as two commands, a material and a color, that go through the
 * same steps. The constructor builds the color from the alt text and the material from the
 * description's "Material" sublist. Each drag step goes to the material first, then to the color
 * with the same arguments. Without a material the drag steps do nothing, so the color is not
 * applied alone.
 */
#include "interaction/PaintCommand.h"

#include <string>

#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "interaction/ColorCommand.h"
#include "interaction/DragDropCommand.h"
#include "interaction/MaterialCommand.h"

PaintCommand::PaintCommand(const char* altText, KeyDataList* description, const char* domain) {
    const std::string text = altText ? altText : "";
    const size_t color = text.find("color");
    // The color command gets everything from "color" to the end of the text, or an empty string
    // when the word is absent.
    color_ = std::make_unique<ColorCommand>(color == std::string::npos ? "" : text.c_str() + color);
    if (!description) return;
    const KeyDataList* item = description->GetSublist("Material");
    if (!item || item->IsEmpty()) {
        TraceWrite("Paint material could not be opened.");
        return;
    }
    material_ = std::make_unique<MaterialCommand>(description->TakeSublist("Material"),
                                                  domain ? domain : "");
    material_->SetPaint(true);
}

// Defined here because unique_ptr needs the complete command types to delete them.
PaintCommand::~PaintCommand() = default;

std::string PaintCommand::MaterialAddress(const char* altText) {
    const std::string text = altText ? altText : "";
    const size_t http = text.find("http");
    if (http == std::string::npos) return {};
    const std::string address = text.substr(http);
    // Without a ';' find gives npos and the rest is kept whole: "a;http:b;c" and "a;http:b" both
    // yield "http:b".
    return address.substr(0, address.find(';'));
}

void PaintCommand::Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    if (!material_) return;
    material_->Begin(keyState, point, effect);
    color_->Begin(keyState, point, effect);
}

void PaintCommand::DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    if (!material_) return;
    material_->DragOver(keyState, point, effect);
    color_->DragOver(keyState, point, effect);
}

void PaintCommand::Cancel() {
    if (!material_) return;
    material_->Cancel();
    color_->Cancel();
}

void PaintCommand::Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) {
    if (!material_) return;
    material_->Drop(keyState, point, effect);
    color_->Drop(keyState, point, effect);
}

bool PaintCommand::Ready(platform::ScreenPoint point) {
    // With no material there is nothing to wait for, so the answer is true.
    return !material_ || material_->Ready(point);
}

std::chrono::steady_clock::time_point PaintCommand::LastProgress() {
    return material_ ? material_->LastProgress() : std::chrono::steady_clock::time_point();
}

std::unique_ptr<DragDropCommand> PaintCommand::TakeFetch() {
    return material_ ? material_->TakeFetch() : nullptr;
}
