#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DownloadableObject.h"
#include "platform/Window.h"

class BaseCommandHandler;
class KeyDataList;

// The kinds of catalogue item a description can hold, by the command each makes.
enum class CatalogueKind {
    kNone,
    kMaterial,
    kFence,
    kColumn,
    kMolding,
    // Models set into a slab, standing on one, not symmetric about one, or a skylight.
    kInSlabModel,
    kOnSlabModel,
    kAsymmetricModel,
    kSkylightModel,
    kModel,
    kLightSource,
};

// The item a catalogue description stands for: of the kinds it holds (each a non-empty
// sublist), the one latest in the order material, fence, column, molding, model, light.
// A model's kind comes from its first key "Inslab", "Onslab" (not while `shiftMinus`:
// Shift and the minus key held), "Asymmetric" or "Skylight" that says "yes".
CatalogueKind ChooseCatalogueKind(const KeyDataList& description, bool shiftMinus);
// The class mask a slab-model drop command is made with (0 for other kinds).
uint64_t SlabModelKindMask(CatalogueKind kind);
// The name of the description's sublist of that kind ("Material", "Model" ...).
const char* CatalogueSublistName(CatalogueKind kind);
// The drop command for the item: it takes the item's sublist out of `description`.
// Null, with a trace, for a description without a known kind, or for kinds whose
// command is not available.
std::unique_ptr<BaseCommandHandler> MakeCatalogueCommand(KeyDataList& description,
                                                         const char* domain, bool shiftMinus);

// What a drag fetches from the content server before its command begins, on a thread of
// its own so that the window goes on drawing and answering meanwhile: a description (a
// catalogue item's, or the material of a paint), read from the cabinet that arrives; or a
// file (a plan, a picture) that the command then reads from the download cache, where it
// now is; or a model's description and then the geometry it names, both into the
// download cache and unpacked, so that a model made later from the description reads
// them where they are. When the fetch has ended, whatever the outcome, the thread posts
// `message` with the fetch's ticket to `window`, whose thread then waits for it (a wait
// that is over at once) and takes what came. A fetch whose server sends nothing for
// longer than its limit gives up; one that goes on receiving is not cut.
class DragDropCommand : public DownloadableObject {
public:
    enum class Content { kDescription, kFile, kModel };

    DragDropCommand(platform::WindowHandle window, uint32_t message, uintptr_t ticket,
                    Content content, std::chrono::milliseconds limit);
    ~DragDropCommand() override;

    // Starts the fetch of `address`; false, starting nothing, for an unusable address.
    bool Fetch(const char* address);
    int OnDownloadComplete() override;

    uintptr_t Ticket() const { return ticket_; }
    // Once the fetch has been waited for: whether what it was for came (a description
    // read, or a file in the cache), and whether it gave up at its limit.
    bool Arrived() const { return arrived_.load(); }
    bool TimedOut() const { return timedOut_.load(); }
    // Whether the fetch's thread has done its work (it is over, or about to be).
    bool Ended() const { return ended_.load(); }
    // The description that came (null when none); the caller owns it.
    std::unique_ptr<KeyDataList> TakeDescription();
    // The address the fetch was started with.
    const std::string& GetAddress() const { return address_; }

protected:
    platform::HRESULT OnProgress(uint64_t progress, uint64_t progressMax, uint32_t statusCode,
                                 const char* statusText) override;
    void DownloadThreadBody() override;

private:
    platform::WindowHandle window_;
    uint32_t message_;
    uintptr_t ticket_;
    Content content_;
    std::chrono::milliseconds limit_;
    std::string address_;
    // A model's fetch: its geometry is being fetched (the description has come).
    bool geometryStage_ = false;
    std::atomic<bool> arrived_{false};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> ended_{false};
    std::unique_ptr<KeyDataList> description_;
};
