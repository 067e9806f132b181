#pragma once

#include "foundation/LinkedList.h"

class Bitmap;

// The control's texture bitmaps, shared by URL: every material naming the same address,
// in any letter case, draws with one Bitmap (the path of a local picture, "file:///...",
// counts in its own case). The list owns its bitmaps; one appended stays for the life of
// the control.
class TextureList : public LinkedList {
public:
    // Only bitmaps are taken in; anything else is refused with a trace and destroyed.
    void Prepend(LinkedListObject* node) override;
    void Append(LinkedListObject* node) override;

    // The first bitmap listed under `url` ignoring letter case (but for a local
    // picture's path), or null: the address it was asked for, whichever host its picture
    // came from (a plan's pieces of a server that moved are fetched from the content
    // server of now, and every material naming the old address shares that one picture).
    // Walks the list under its lock.
    Bitmap* FindByName(const char* url) const;
};
