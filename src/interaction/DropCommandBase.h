#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interaction/BaseCommandHandler.h"

class PickableObject;

// The common ground of the catalogue drops that restyle what they are dropped on: Begin
// shows the command's prompt, a drag over the view changes nothing, Cancel lets the
// item's keys go, and Drop picks at the point under the render lock and hands the hits
// to ApplyToHits before letting the keys go. The item's files are addressed on the
// item's host.
class DropCommandBase : public BaseCommandHandler {
public:
    // Takes ownership of `keys`; `domain` is the item's host, `beginPrompt` the string
    // Begin shows.
    DropCommandBase(KeyDataList* keys, const char* domain, uint32_t beginPrompt);

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t, platform::ScreenPoint, uint32_t*) override {}
    void Cancel() override { keys_.reset(); }
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;

    // The work of Drop on the objects of a pick (top-level object first, the innermost
    // part last); the caller holds the render lock. True when something was restyled.
    virtual bool ApplyToHits(const std::vector<PickableObject*>& hits) = 0;

    const char* GetDomain() const { return domain_; }

protected:
    // "http://<domain>/<relative>" of the key's value; empty without the key.
    std::string AddressOf(const char* key) const;

private:
    char domain_[kTextSize] = {};
    uint32_t beginPrompt_ = 0;
};
