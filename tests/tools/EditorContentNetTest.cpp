#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "building/Column.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "control/Defaults.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "render/LightSource.h"
#include "slabs/ParametricDoor.h"
#include "slabs/ParametricWindowFrame.h"
#include "slabs/Skylight.h"
#include "slabs/SlabMolding.h"
#include "support/PlanStreams.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// Every piece of content the editor names is on the built content server: what its
// default settings name, what the plan it starts with holds (the sky, the sun and the
// spot light, the ground with its grass and its pond's water), what its objects load as
// they are made, and every item of the starter catalogue. Each is fetched from the
// server, and every address that a description fetched names in turn is fetched too.
namespace editor_content_net_test {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Keys that give the folder of a list's picture and material files, and the keys of
// those files.
bool IsFolderKey(const std::string& key) {
    return key == "textureurlwithoutdomain" || key == "materialurlwithoutdomain" ||
           key == "bumpmapurlwithoutdomain";
}

// The addresses a key-data tree names: values of keys that end in "withoutDomain" (paths
// on the content domain) and of the other keys that hold "URL": whole addresses, or
// files in the folder that the list, or a list around it, gives.
void NamedIn(const KeyDataList& list, std::string folder, std::vector<std::string>& out) {
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember())
        if (m->IsElement() && IsFolderKey(Lower(m->Name())))
            folder = static_cast<const KeyDataElement*>(m)->Value();
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (!m->IsElement()) {
            NamedIn(*static_cast<const KeyDataSublist*>(m)->GetChildren(), folder, out);
            continue;
        }
        const std::string key = Lower(m->Name());
        const std::string value = static_cast<const KeyDataElement*>(m)->Value();
        if (value.empty() || IsFolderKey(key)) continue;
        if (EndsWith(key, "withoutdomain") || value.rfind("http", 0) == 0)
            out.push_back(value);
        else if (key.find("url") != std::string::npos)
            out.push_back(folder + value);
    }
}

// Fetches addresses from the content server, each once, and what the descriptions among
// them name in turn; keeps those the server did not give.
class ContentWalk {
public:
    explicit ContentWalk(ContentServer& server)
        : client_("127.0.0.1", server.Port()), domain_("http://" + server.Address() + "/") {
        client_.set_connection_timeout(5);
        client_.set_read_timeout(30);
    }

    // An address of the domain, whole or as a path on it; `from` says who named it.
    void Add(std::string address, const std::string& from) {
        if (address.rfind("http", 0) == 0) {
            if (address.rfind(domain_, 0) != 0) {
                missing.push_back(address + " (not on the content domain; named by " + from + ")");
                return;
            }
            address = address.substr(domain_.size());
        }
        while (!address.empty() && address[0] == '/') address.erase(0, 1);
        if (seen_.insert(Lower(address)).second) queue_.push_back({address, from});
    }
    void AddNamedIn(const KeyDataList& list, const std::string& from) {
        std::vector<std::string> named;
        NamedIn(list, "", named);
        for (const std::string& address : named) Add(address, from);
    }

    void Walk() {
        while (!queue_.empty()) {
            const auto [path, from] = queue_.front();
            queue_.pop_front();
            const auto got = client_.Get(("/" + path).c_str());
            if (!got || got->status != 200) {
                missing.push_back(path + " (named by " + from + ")");
                continue;
            }
            ++fetched;
            if (got->body.rfind("MSCF", 0) == 0) ReadDescription(path, got->body);
        }
    }

    std::vector<std::string> missing;
    int fetched = 0;

private:
    // A cabinet that holds a description rather than geometry: what it names joins the
    // walk.
    void ReadDescription(const std::string& path, const std::string& bytes) {
        TempFolder unpacked;
        const std::string cabinet = unpacked.Path() + "packed.3c_";
        std::ofstream(cabinet, std::ios::binary) << bytes;
        char member[kCabinetPathSize] = {};
        if (!DecompressCabinet(cabinet.c_str(), unpacked.Path().c_str(), member)) {
            missing.push_back(path + " (does not unpack)");
            return;
        }
        if (EndsWith(Lower(member), ".geo")) return;
        FILE* file = std::fopen(member, "rb");
        KeyDataList description;
        const bool read = file && description.ReadBinary(file);
        if (file) std::fclose(file);
        if (!read || description.IsEmpty()) {
            missing.push_back(path + " (no description in it)");
            return;
        }
        AddNamedIn(description, path);
    }

    httplib::Client client_;
    std::string domain_;
    std::set<std::string> seen_;
    struct Named {
        std::string path;
        std::string from;
    };
    std::deque<Named> queue_;
};

TEST(EditorContentNetTest, EveryAddressTheEditorAndItsCatalogueNameIsServed) {
    TempFolder uploads;
    ContentServer server(KIVORA_CONTENT_SITE, uploads.Path());
    ASSERT_TRUE(server.Start()) << server.Problem();
    ContentWalk walk(server);

    WallScene s;
    BaseControl& control = s.control;
    std::snprintf(control.contentDomain, sizeof control.contentDomain, "http://%s",
                  server.Address().c_str());
    SetFactoryDefaults(control);

    // The default settings: every text of a state that names a content file.
    const BaseParameterState* states[] = {&control.floorState,   &control.wallState,
                                          &control.roofState,    &control.counterState,
                                          &control.fenceState,   &control.coveringState,
                                          &control.baseMoldingState, &control.globalState};
    for (const BaseParameterState* state : states)
        for (int i = 0; i < state->Counts().strings; ++i) {
            const std::string text = Lower(state->GetString(i));
            if (EndsWith(text, ".3c_") || EndsWith(text, ".ge_"))
                walk.Add(state->GetString(i), "a default setting");
        }

    // The plan a new editor starts with: its ground and its pond's water, its sky and its
    // lights, named by the editor, and the plan it saves once it has made them (a piece
    // that did not come names nothing there).
    for (const char* path : {Terrain::kGrassTexture, Terrain::kWaterTexture,
                             BaseControl::kDefaultSky, LightContent::kSun,
                             LightContent::kDefaultSpotlight})
        walk.Add(path, "the editor's new plan");
    Terrain terrain;
    terrain.LoadMaterials();
    control.terrain = &terrain;
    control.ReplaceSky(BaseControl::kDefaultSky);
    control.AddDefaultLights();
    TempFolder plans;
    KeyDataList plan;
    const std::string saved = plan_streams::Save(control, plans.Path() + "New.kvp");
    ASSERT_TRUE(plan_streams::ReadPlan(saved, plan));
    walk.AddNamedIn(plan, "the new plan");
    control.terrain = nullptr;

    // What objects load as they are made (the stairs' steps and stringers, a post's beam
    // and molding, a molding, a skylight's curbing), and the models and materials the
    // editor keeps for all its doors, windows and direction arrows.
    std::vector<std::unique_ptr<UndoableObject>> made;
    made.emplace_back(new Stairs(Vector(0, 0, 0)));
    made.emplace_back(new Column);
    made.emplace_back(new SlabMolding);
    made.emplace_back(new Skylight);
    for (const auto& object : made) {
        object->WriteKeyData();
        std::unique_ptr<KeyDataSublist> keys(object->TakeWrittenElement());
        ASSERT_NE(keys, nullptr);
        walk.AddNamedIn(*keys->GetChildren(), keys->GetName());
    }
    for (const char* path : {BaseControl::kArrowModel, ParametricDoor::kKnobPath,
                             ParametricDoor::kMaterialPath, ParametricWindowFrame::kMaterialPath})
        walk.Add(path, "the editor's shared models");

    // The starter catalogue: the items its directory lists.
    for (const CatalogueItem& item : CatalogueItems()) walk.Add(item.path, item.title);

    walk.Walk();
    std::string missing;
    for (const std::string& m : walk.missing) missing += "  " + m + "\n";
    EXPECT_TRUE(walk.missing.empty()) << "the server lacks:\n" << missing;
    // The catalogue's items, their geometry and pictures, and the editor's own content.
    EXPECT_GT(walk.fetched, static_cast<int>(CatalogueItems().size()) * 2);
}

}  // namespace
}  // namespace editor_content_net_test
