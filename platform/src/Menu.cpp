/*
 * Holds a menu as a tree of items, where each submenu is owned by its item, and runs it to get the
 * user's choice. Lookups and changes by id go down through the submenus. Track asks the installed
 * chooser first and the display only without one, then checks the answer against the tree. One
 * mutex guards the chooser and the last menu's position.
 */
#include "platform/Menu.h"

#include "Display.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex chooserMutex;
MenuChooser& CurrentChooser() {
    static MenuChooser chooser;
    return chooser;
}
// Where the last menu opened.
int lastTrackX = 0;
int lastTrackY = 0;

}  // namespace

void Menu::AppendItem(uint32_t id, std::string text, bool checked, bool greyed) {
    MenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    item.greyed = greyed;
    items_.push_back(std::move(item));
}

void Menu::AppendSeparator() {
    MenuItem item;
    item.separator = true;
    items_.push_back(std::move(item));
}

Menu& Menu::AppendSubmenu(std::string text) {
    MenuItem item;
    item.text = std::move(text);
    item.submenu = std::make_unique<Menu>();
    items_.push_back(std::move(item));
    // The reference survives later appends, which move the owning pointer and not the submenu
    // itself; Clear ends it.
    return *items_.back().submenu;
}

void Menu::Clear() {
    items_.clear();
}

// Searches depth first and returns the first match. The pointer holds only until the items change.
const MenuItem* Menu::FindItem(uint32_t id) const {
    for (const MenuItem& item : items_) {
        if (item.IsCommand() && item.id == id) return &item;
        if (item.submenu) {
            if (const MenuItem* found = item.submenu->FindItem(id)) return found;
        }
    }
    return nullptr;
}

bool Menu::CanChoose(uint32_t id) const {
    const MenuItem* item = FindItem(id);
    return item && !item->greyed;
}

bool Menu::CheckItem(uint32_t id, bool checked) {
    bool found = false;
    for (MenuItem& item : items_) {
        if (item.IsCommand() && item.id == id) {
            item.checked = checked;
            found = true;
        }
        // The search goes on after a match, so every item with this id is changed, in submenus
        // too.
        if (item.submenu && item.submenu->CheckItem(id, checked)) found = true;
    }
    return found;
}

bool Menu::EnableItem(uint32_t id, bool enabled) {
    bool found = false;
    for (MenuItem& item : items_) {
        if (item.IsCommand() && item.id == id) {
            item.greyed = !enabled;
            found = true;
        }
        if (item.submenu && item.submenu->EnableItem(id, enabled)) found = true;
    }
    return found;
}

uint32_t Menu::Track(int screenX, int screenY, MenuNeighbours* neighbours) const {
    if (neighbours) neighbours->landed = -1;
    MenuChooser chooser;
    {
        std::lock_guard<std::mutex> guard(chooserMutex);
        // Copied so that it runs without the lock: a chooser may then call SetMenuChooser or
        // LastTrackedMenuPoint without a deadlock.
        chooser = CurrentChooser();
        lastTrackX = screenX;
        lastTrackY = screenY;
    }
    uint32_t chosen = 0;
    if (chooser)
        chosen = chooser(*this);
    else if (display::Active())
        chosen = display::TrackMenu(*this, screenX, screenY, neighbours);
    // 0 means nothing was chosen. An unknown or greyed id from the chooser or the display also
    // becomes 0.
    return chosen != 0 && CanChoose(chosen) ? chosen : 0;
}

void LastTrackedMenuPoint(int& screenX, int& screenY) {
    std::lock_guard<std::mutex> guard(chooserMutex);
    screenX = lastTrackX;
    screenY = lastTrackY;
}

// An empty chooser hands Track back to the display.
void SetMenuChooser(MenuChooser chooser) {
    std::lock_guard<std::mutex> guard(chooserMutex);
    CurrentChooser() = std::move(chooser);
}

}  // namespace platform
