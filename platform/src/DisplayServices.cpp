// The layer's side of the display module's further entry points (DisplayServices.h).

#include "DisplayServices.h"

#include <dlfcn.h>

#include <string>

#include "DisplayBackend.h"

namespace platform::display {
namespace {

constexpr const char* kModuleName = "libkivora_display.so";

// The module sits beside the layer's own library.
std::string ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) {
        const std::string self = info.dli_fname;
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos) return self.substr(0, slash + 1) + kModuleName;
    }
    return kModuleName;
}

const Services* Find() {
    // Only once the display module runs: the table comes from the module already loaded.
    if (!Module()) return nullptr;
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!module) return nullptr;
    using Entry = const Services* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "KivoraDisplayServices"));
    const Services* services = entry ? entry() : nullptr;
    // The module stays loaded for the life of the process; this reference goes.
    dlclose(module);
    return services;
}

}  // namespace

const Services* ModuleServices() {
    static const Services* const services = Find();
    return services;
}

}  // namespace platform::display
