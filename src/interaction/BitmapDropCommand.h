#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interaction/BaseCommandHandler.h"

class DragDropCommand;

// Turns a dropped picture (an image of a web page, or an image file) into the texture of
// the part it is dropped on, into a spotlight's projected picture, or, dropped where
// nothing is, into the view's trace image.
class BitmapDropCommand : public BaseCommandHandler {
public:
    static constexpr uint32_t kBeginPrompt = 287;

    // `pageURL` is the page the image came from (null or empty for a dropped file);
    // `image` the image's source on that page, or the file's path.
    BitmapDropCommand(const char* pageURL, const char* image);
    ~BitmapDropCommand() override;

    void Begin(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    void DragOver(uint32_t, platform::ScreenPoint, uint32_t*) override {}
    void Cancel() override {}
    void Drop(uint32_t keyState, platform::ScreenPoint point, uint32_t* effect) override;
    // A spot light and the trace image read a page's picture where it is dropped, with
    // the render lock held: it is fetched from the drag's beginning, and a drop on them
    // waits for it (a surface loads its picture on a thread of its own).
    bool Ready(platform::ScreenPoint point) override;
    std::unique_ptr<DragDropCommand> TakeFetch() override;
    std::chrono::steady_clock::time_point LastProgress() override;

    // The work of Drop on the objects of a pick (empty where nothing was hit); the caller
    // holds the render lock.
    void ApplyToHits(const std::vector<PickableObject*>& hits);

    // The address the picture is fetched from.
    std::string ImageURL() const;
    const std::string& GetBaseURL() const { return baseURL_; }

private:
    // False (with a trace) when the page's picture was fetched for the drop and did not
    // come: what would read it now is left as it is.
    bool PictureCame() const;

    std::unique_ptr<DragDropCommand> picture_;
    std::string image_;
    std::string pageURL_;
    std::string baseURL_;
};
