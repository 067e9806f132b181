/*
 * Stores single values and whole sets of texts under the current user's product key, and reads
 * single values back. The calls that get or set one value go through OpenKey, which checks the
 * names, builds the full path and creates the key; they then use the store and path it gave them.
 * Deleting a key and replacing its values need the path alone and skip that step. No state is kept
 * here between calls, and failure is reported as false, except by GetUserID, which answers with a
 * text in every case.
 */
#include "foundation/Registry.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/Trace.h"
#include "platform/RegistryStore.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryType;

constexpr const char* kProductKey = "Software\\Kivora\\";
// The product key counts too: its 16 characters leave 243 for the subkey.
constexpr size_t kMaxKeyPath = 259;
// Applied on reading as well as writing, so a longer text already in the store is also cut.
constexpr size_t kMaxText = 259;
constexpr size_t kMaxUserId = 63;

// The product key joined with `subkey`, or false when the result would be too long
// (it is never cut, which would name another key).
bool BuildKeyPath(const char* subkey, std::string& path) {
    if (!PRECONDITION(subkey != nullptr, "Registry subkey is NULL")) return false;
    path = kProductKey;
    path += subkey;
    // On refusal `path` still holds the overlong text, so callers must go by the result.
    return PRECONDITION(path.size() <= kMaxKeyPath, "Registry key path too long");
}

// Opens (creating it when missing) the key of `subkey`, as every access does.
std::shared_ptr<RegistryStore> OpenKey(const char* subkey, const char* name, std::string& path) {
    // Checked before the key is created, so a null name leaves no empty key behind.
    if (!PRECONDITION(name != nullptr, "Registry value name is NULL")) return nullptr;
    if (!BuildKeyPath(subkey, path)) return nullptr;
    auto store = RegistryStore::ForCurrentUser();
    if (!store->CreateKey(RegistryRoot::CurrentUser, path)) return nullptr;
    return store;
}

}  // namespace

bool RegistrySetDouble(const char* subkey, const char* name, double value) {
    std::string path;
    auto store = OpenKey(subkey, name, path);
    if (!store) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    unsigned char bytes[8];
    // Shifting puts the low byte first on any machine: 1.0 has the bits 0x3FF0000000000000 and is
    // stored as six zero bytes, then F0, 3F.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return store->SetValue(RegistryRoot::CurrentUser, path, name, RegistryType::Binary, bytes,
                           sizeof bytes);
}

bool RegistryGetDouble(const char* subkey, const char* name, double* value) {
    if (!PRECONDITION(value != nullptr, "Registry output is NULL")) return false;
    *value = 0.0;
    std::string path;
    auto store = OpenKey(subkey, name, path);
    if (!store) return false;
    const auto v = store->GetValue(RegistryRoot::CurrentUser, path, name);
    if (!v || v->data.size() != 8) return false;
    uint64_t bits = 0;
    // The cast widens the byte before the shift; an int cannot be shifted by 32 or more.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(v->data[i]) << (8 * i);
    *value = std::bit_cast<double>(bits);
    return true;
}

bool RegistrySetString(const char* subkey, const char* name, const char* text) {
    // Refused before OpenKey, so no key is created and an earlier value of this name stays.
    if (!text || !*text) return false;
    std::string path;
    auto store = OpenKey(subkey, name, path);
    if (!store) return false;
    const size_t length = strnlen(text, kMaxText);
    return store->SetValue(RegistryRoot::CurrentUser, path, name, RegistryType::String, text,
                           length);
}

bool RegistryGetString(const char* subkey, const char* name, char* buffer, size_t size) {
    // A size of zero must be refused here, as `size - 1` below would wrap round to a huge limit.
    if (!PRECONDITION(buffer != nullptr && size > 0, "Registry output buffer is NULL"))
        return false;
    std::string path;
    auto store = OpenKey(subkey, name, path);
    if (!store) return false;
    const auto v = store->GetValue(RegistryRoot::CurrentUser, path, name);
    if (!v) return false;
    // The stored bytes carry no terminator; whatever their length, the text ends at
    // the first zero, at the read limit or at the caller's buffer.
    const char* data = reinterpret_cast<const char*>(v->data.data());
    size_t length = v->data.empty() ? 0 : strnlen(data, v->data.size());
    if (length > kMaxText) length = kMaxText;
    // With a buffer of 4 and "kitchen" stored, the length drops from 7 to 3 and the caller gets
    // "kit" and the terminator.
    if (length > size - 1) length = size - 1;
    if (length > 0) std::memcpy(buffer, data, length);
    buffer[length] = '\0';
    return true;
}

// An empty subkey passes the checks and names the product key itself, so everything stored under
// it is then the target.
bool RegistryDeleteKey(const char* subkey) {
    std::string path;
    if (!BuildKeyPath(subkey, path)) return false;
    return RegistryStore::ForCurrentUser()->DeleteKey(RegistryRoot::CurrentUser, path);
}

bool RegistryReplaceStrings(const char* subkey,
                            const std::vector<std::pair<std::string, std::string>>& values) {
    std::string path;
    if (!BuildKeyPath(subkey, path)) return false;
    std::vector<platform::RegistryValue> stored;
    for (const auto& [name, text] : values) {
        // Skipping a text drops any value stored under its name, since the list replaces them all.
        if (text.empty()) continue;
        platform::RegistryValue value;
        value.name = name;
        value.type = RegistryType::String;
        value.data.assign(text.begin(), text.begin() + static_cast<long>(strnlen(text.c_str(), kMaxText)));
        stored.push_back(std::move(value));
    }
    return RegistryStore::ForCurrentUser()->ReplaceValues(RegistryRoot::CurrentUser, path, stored);
}

std::string GetUserID() {
    char id[kMaxUserId + 1] = {};
    if (!RegistryGetString("\\", "UID", id, sizeof id)) {
        POSTCONDITION(false, "UserID doesn't exist in registry");
        return "0";
    }
    return id;
}

bool SetUserID(const char* id) {
    return RegistrySetString("\\", "UID", id);
}
