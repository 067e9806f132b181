#include "render/TextureList.h"

#include <strings.h>

#include <cstring>

#include "foundation/Trace.h"
#include "render/Bitmap.h"

namespace {

bool AdmitBitmap(LinkedListObject* node) {
    if (!node || dynamic_cast<Bitmap*>(node)) return true;
    TraceWrite("Only bitmaps go into the texture list");
    if (!node->GetOwner()) delete node;
    return false;
}

// Addresses on a server are shared whatever their letter case; the paths of local
// pictures ("file:///...") are not: two files whose names differ only in case are two
// pictures.
bool SameAddress(const char* a, const char* b) {
    const bool local = strncasecmp(a, "file://", 7) == 0;
    if (local != (strncasecmp(b, "file://", 7) == 0)) return false;
    return local ? std::strcmp(a + 7, b + 7) == 0 : strcasecmp(a, b) == 0;
}

}  // namespace

void TextureList::Prepend(LinkedListObject* node) {
    if (AdmitBitmap(node)) LinkedList::Prepend(node);
}

void TextureList::Append(LinkedListObject* node) {
    if (AdmitBitmap(node)) LinkedList::Append(node);
}

Bitmap* TextureList::FindByName(const char* url) const {
    if (!url) return nullptr;
    Lock();
    Bitmap* found = nullptr;
    for (LinkedListObject* node = GetHead(); node && !found; node = node->GetNext()) {
        auto* bitmap = static_cast<Bitmap*>(node);
        if (SameAddress(bitmap->GetListedURL(), url)) found = bitmap;
    }
    Unlock();
    return found;
}
