#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "interaction/DragDropHandler.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "support/Pump.h"

// Pumps the window's messages until the drop target no longer waits for what its drag
// fetches from the server (a catalogue item's description, a page's picture or plan, a
// piece's geometry before it goes into a model), which comes on a thread of its own;
// false when it keeps waiting. `tick`, when given, is called before each look (a test
// whose clock stands still moves it there: a drop that waits for its command looks on a
// timer).
inline bool WaitForDragFetch(DragDropHandler& target, const std::function<void()>& tick = {}) {
    return PumpUntil([&] {
        if (tick) tick();
        return !target.IsFetching();
    });
}

// A drag played over a window's drop target as platform::PlayDrag plays it, by a person
// who waits once the drag has entered the view until what it brings has come (the
// command has begun), and only then moves on, and drops at the last point or leaves;
// then waits until the drop is made (a piece for a sub-object drops once its load is
// over).
inline uint32_t PlayFetchedDrag(platform::WindowHandle window, platform::IDataObject* data,
                                const std::vector<platform::ScreenPoint>& path, bool drop = true,
                                uint32_t allowed = platform::DROPEFFECT_COPY |
                                                   platform::DROPEFFECT_LINK,
                                const std::function<void()>& tick = {}) {
    platform::RefPtr<platform::IDropTarget> target = platform::GetDropTarget(window);
    auto* handler = dynamic_cast<DragDropHandler*>(target.Get());
    if (!handler || !data || path.empty()) return platform::DROPEFFECT_NONE;
    const bool wasDown = platform::IsKeyDown(platform::VK_LBUTTON);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    const auto keys = static_cast<uint32_t>(platform::MK_LBUTTON);
    uint32_t effect = allowed;
    handler->DragEnter(data, keys, path.front(), &effect);
    WaitForDragFetch(*handler, tick);
    for (size_t i = 1; i < path.size(); ++i) {
        effect = allowed;
        handler->DragOver(keys, path[i], &effect);
    }
    uint32_t result = platform::DROPEFFECT_NONE;
    if (drop && (effect & allowed) != 0) {
        result = allowed;
        handler->Drop(data, keys, path.back(), &result);
        WaitForDragFetch(*handler, tick);
    } else {
        handler->DragLeave();
    }
    platform::SetKeyState(platform::VK_LBUTTON, wasDown);
    return result;
}
