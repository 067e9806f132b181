#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interaction/BaseCommandHandler.h"

class ColorCommand;
class MaterialCommand;

// A paint: a material from the content server, then a colour on top of it. The drop
// target fetches the material's description first (off the window's thread) and makes
// the command from what came; a paint whose material could not be fetched or read does
// nothing at all.
class PaintCommand : public BaseCommandHandler {
public:
    // `altText` holds the material's address (up to the next ';') and the colour text
    // from "color" on; `description` is what the address brought (its "Material" sublist
    // is taken; null when nothing came) and `domain` the host it came from.
    PaintCommand(const char* altText, KeyDataList* description, const char* domain);
    ~PaintCommand() override;

    // The address of the material in a paint's alt text ("http..." up to the next ';');
    // empty when it names none.
    static std::string MaterialAddress(const char* altText);

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void Cancel() override;
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    bool Ready(platform::ScreenPoint point) override;
    std::unique_ptr<DragDropCommand> TakeFetch() override;
    std::chrono::steady_clock::time_point LastProgress() override;

    ColorCommand* GetColorCommand() const { return color_.get(); }
    MaterialCommand* GetMaterialCommand() const { return material_.get(); }

private:
    std::unique_ptr<ColorCommand> color_;
    std::unique_ptr<MaterialCommand> material_;
};
