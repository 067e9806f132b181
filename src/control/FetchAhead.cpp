#include "control/FetchAhead.h"

#include <strings.h>

#include <initializer_list>
#include <utility>

#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/ServerCommandFile.h"
#include "foundation/Trace.h"

namespace {

bool IsWhole(const std::string& address) {
    return strncasecmp(address.c_str(), "http://", 7) == 0;
}

bool NamesDescription(const std::string& address) {
    return address.find(".3c_") != std::string::npos;
}

// A fetch that ends as soon as `stop` answers true (the fetch looks at its progress often,
// also while the server sends nothing).
template <class Base>
class StoppableFetch final : public Base {
public:
    explicit StoppableFetch(const std::function<bool()>& stop) : stop_(stop) {}
    platform::HRESULT OnProgress(uint64_t progress, uint64_t progressMax, uint32_t statusCode,
                                 const char* statusText) override {
        if (stop_ && stop_()) this->Cancel();
        return Base::OnProgress(progress, progressMax, statusCode, statusText);
    }

private:
    const std::function<bool()>& stop_;
};

// A picture, or any file taken as it comes: only the cache is to hold it.
class PlainFile : public DownloadableObject {
public:
    int OnDownloadComplete() override { return 1; }
};

// "http://" + domain + "/" + prefix + path, as a material joins the parts of the
// addresses in its description.
std::string Joined(const char* domain, const char* prefix, const char* path) {
    return std::string("http://") + (domain ? domain : "") + "/" + (prefix ? prefix : "") +
           (path ? path : "");
}

// The first of the keys with a value that is not empty, or null.
const char* FirstOf(const KeyDataList& keys, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = keys.GetString(name); value && *value) return value;
    return nullptr;
}

// The pictures a material made from the description `keys` (its "Material" list, from
// the server `host`) asks for: its texture and the texture's alpha picture, and its bump
// map.
void PicturesOf(const KeyDataList& keys, const std::string& host,
                std::vector<std::string>& pictures) {
    const char* domain = keys.GetString("Domain");
    if (!domain || !*domain) domain = host.c_str();
    const char* prefix = FirstOf(keys, {"TextureURLwithoutDomain", "MaterialURLwithoutDomain"});
    if (const char* texture = FirstOf(keys, {"TextureURL", "MaterialURL"})) {
        pictures.push_back(prefix ? Joined(domain, prefix, texture) : texture);
        if (const char* alpha = FirstOf(keys, {"AlphaURL"}))
            pictures.push_back(prefix ? Joined(domain, prefix, alpha) : alpha);
    }
    const char* bump = keys.GetString("BumpMapURL");
    if (const char* bumpPrefix = keys.GetString("BumpMapURLwithoutDomain")) {
        if (bump && *bump) pictures.push_back(Joined(domain, bumpPrefix, bump));
    } else if (bump && *bump) {
        pictures.push_back(bump);
    }
}

// The geometry a model or a light made from the description `tree` (from the server
// `host`) reads: a model's joined to the description's host, a light's to the content
// domain, as each loader joins it.
void GeometryOf(const KeyDataList& tree, const std::string& host,
                std::vector<std::string>& files) {
    if (const KeyDataList* model = tree.GetSublist("Model")) {
        if (const char* relative = FirstOf(*model, {"URLwithoutDomain"}))
            files.push_back(Joined(host.c_str(), "", relative));
    }
    const KeyDataList* light = tree.GetSublist("LightSource");
    BaseControl* control = theControl();
    if (!light || !control || !control->GetContentDomain()[0]) return;
    if (const char* relative = FirstOf(*light, {"URLWithoutDomain"})) {
        char address[BaseControl::kPathSize];
        control->AttachPathToDomain(relative, address, sizeof address);
        if (address[0]) files.push_back(address);
    }
}

}  // namespace

FetchAhead::FetchAhead(BaseControl& control, std::function<bool()> stop)
    : control_(control), stop_(std::move(stop)) {}

bool FetchAhead::Fetch(const std::vector<std::string>& addresses) {
    std::vector<std::string> pictures;
    for (const std::string& given : addresses) {
        if (given.empty()) continue;
        const bool description = NamesDescription(given);
        std::string address = given;
        if (!IsWhole(address)) {
            // As a slab takes a catalogue material's path: on the content domain.
            if (!description || !control_.GetContentDomain()[0]) continue;
            char joined[BaseControl::kPathSize];
            control_.AttachPathToDomain(given.c_str(), joined, sizeof joined);
            address = joined;
        }
        if (stop_ && stop_()) return false;
        FetchOne(address, description, &pictures);
    }
    for (const std::string& picture : pictures) {
        if (!IsWhole(picture)) continue;
        if (stop_ && stop_()) return false;
        FetchOne(picture, false, nullptr);
    }
    return !(stop_ && stop_());
}

void FetchAhead::FetchOne(const std::string& address, bool description,
                          std::vector<std::string>* pictures) {
    if (address.size() >= DownloadableObject::kTextSize) return;
    for (const std::string& done : asked_)
        if (strcasecmp(done.c_str(), address.c_str()) == 0) return;
    asked_.push_back(address);
    bool came = false;
    if (description) {
        StoppableFetch<ServerCommandFile> file(stop_);
        came = file.DownloadNow(address.c_str());
        const KeyDataList* tree = file.GetKeyData();
        if (came && tree && pictures) {
            if (const KeyDataList* material = tree->GetSublist("Material"))
                PicturesOf(*material, file.GetHostPart(), *pictures);
            GeometryOf(*tree, file.GetHostPart(), *pictures);
        }
    } else {
        StoppableFetch<PlainFile> file(stop_);
        came = file.DownloadNow(address.c_str());
    }
    if (came || (stop_ && stop_())) return;
    theTrace().WriteFormat("Not fetched ahead: %.200s", address.c_str());
    unfetched_.push_back(address);
    control_.NoteUnfetched(address.c_str());
}
