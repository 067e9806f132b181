/*
 * Builds a small set of content files as cabinets and answers HTTP requests for them from memory.
 * The constructor packs each piece through files in a build folder and hands the bytes to Serve,
 * which keeps them by path and installs one handler per path. That handler looks the bytes up when
 * a request comes, counts the request and may wait before it answers. The test's thread and the
 * server's threads share the maps, the delay range and the generator, all guarded by one mutex.
 */
#include "support/ContentServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "geometry/Vector.h"
#include "support/GeometryFile.h"

namespace {

std::string ReadWhole(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A light's command file: its model is the box; spot lights are positional, the sun
// directional.
void AddLight(KeyDataList& file, bool spot) {
    KeyDataList* light = file.AddSublist("LightSource");
    light->AddString("URLWithoutDomain", "3d/box.3c_");
    if (spot) {
        KeyDataList* positional = light->AddSublist("Positional");
        positional->AddDouble("SpotAngle", 45.0);
        positional->AddDouble("DepthMapWidth", 64.0);
        positional->AddDouble("DepthMapHeight", 64.0);
    } else {
        Vector(0.3, -1.0, 0.2).WriteChild(*light->AddSublist("Directional"), "Direction");
    }
}

}  // namespace

// The cache folder is declared before the variable that names it, so its path exists by the time
// it is used here.
ContentServer::ContentServer() : cacheEnv_("KIVORA_URL_CACHE", cache_.Path()) {
    GeometryFile box;
    box.Triangle().PartEnd().End();
    Serve("/3d/box.3c_", Cabinet("box.geo", std::string(box.bytes.begin(), box.bytes.end())));

    KeyDataList sky;
    KeyDataList* model = sky.AddSublist("Model");
    model->AddString("URLwithoutDomain", "3d/box.3c_");
    model->AddString("Name", "cumulus");
    ServeTree("/plansys/defaultSky/cumulus.3c_", sky);

    KeyDataList sun;
    AddLight(sun, false);
    ServeTree("/plansys/gsun/sun.3c_", sun);
    KeyDataList spot;
    AddLight(spot, true);
    ServeTree("/3d/compressedfileformat/defaultspotlight.3c_", spot);

    // The shared models the control loads at start: the direction arrow and the two
    // models of each fence style, all the box.
    for (const char* path :
         {"3d/compressedfileformat/gtemp/arrow.3c_", "3d/fences/deck/dkblsq/dkblsq4x42.3c_",
          "3d/fences/deck/slabdeck/slabdeck36.3c_", "3d/fences/picket/pktsprsq/pktsprsq3x42.3c_",
          "3d/fences/picket/wavepkt/wavepkt36.3c_", "3d/fences/ranch/squaresq/squaresq3x38.3c_",
          "3d/fences/ranch/ranch3r/ranch3r36.3c_", "3d/fences/picket/pktsprsq/pktsprsq3x66.3c_",
          "3d/fences/privacy/meshtopprv/meshtopprv60.3c_",
          "3d/fences/wrghtiron/ballsq/ballsq2x62.3c_",
          "3d/fences/wrghtiron/ovation/ovation60.3c_"}) {
        KeyDataList shared;
        shared.AddSublist("Model")->AddString("URLwithoutDomain", "3d/box.3c_");
        ServeTree(std::string("/") + path, shared);
    }

    KeyDataList wood;
    KeyDataList* material = wood.AddSublist("Material");
    KeyDataList* colour = material->AddSublist("Color");
    colour->AddDouble("Red", 0.75);
    colour->AddDouble("Green", 0.5);
    colour->AddDouble("Blue", 0.25);
    ServeTree("/textures/finished_wood/cherry_blonde_im.3c_", wood);
}

bool ContentServer::Start() {
    return server_.Start();
}

void ContentServer::Serve(const std::string& path, const std::string& bytes) {
    {
        // A path served again answers with its new bytes.
        std::lock_guard<std::mutex> guard(mutex_);
        // Looked up before the assignment, because operator[] would insert the path and make it
        // seem known.
        const bool known = served_.count(path) != 0;
        served_[path] = bytes;
        if (known) return;
    }
    // The path is captured by value, as the handler outlives this call. The mutex does not cover
    // adding a handler, so new paths belong before Start, while bytes of a known path can be
    // replaced later.
    server_.Server().Get(path, [this, path](const httplib::Request&, httplib::Response& res) {
        int delay = 0;
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++requests_[path];
            answering_.insert(path);
            // A copy, so that Serve can replace the bytes during the wait without touching this
            // answer.
            answer = served_[path];
            if (mostDelay_ > 0)
                delay = std::uniform_int_distribution<int>(leastDelay_, mostDelay_)(delays_);
        }
        // Slept without the lock, so that other requests, Serve and Answering go on meanwhile.
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        res.set_content(answer, "application/octet-stream");
        std::lock_guard<std::mutex> guard(mutex_);
        // Erasing by iterator takes out one entry; erasing by value would drop every request in
        // flight for this path, so two would become none instead of one.
        answering_.erase(answering_.find(path));
    });
}

void ContentServer::ServeTree(const std::string& path, const KeyDataList& tree) {
    const std::string cabinet = TreeCabinet(tree);
    // When no cabinet could be made, the path keeps whatever it served before, if anything.
    if (!cabinet.empty()) Serve(path, cabinet);
}

std::string ContentServer::TreeCabinet(const KeyDataList& tree) {
    const std::string file = build_.Path() + "tree.bin";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return std::string();
    tree.WriteBinary(out);
    std::fclose(out);
    // The file is read whole before Cabinet opens the same name in the same folder and overwrites
    // it.
    return Cabinet("tree.bin", ReadWhole(file));
}

std::string ContentServer::Cabinet(const std::string& member, const std::string& bytes) {
    const std::string path = build_.Path() + member;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the cabinet is made from them.
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string cabinet = path + ".cab";
    const char* files[] = {path.c_str()};
    if (!CreateCabinet(1, files, cabinet.c_str())) return std::string();
    return ReadWhole(cabinet);
}

void ContentServer::DelayAnswers(int least, int most, uint32_t seed) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Keeps 0 <= least <= most, which the distribution needs: -5 and 3 become 0 to 3, and 20 and
    // 10 become a fixed 20. Waits already drawn stay as they are.
    leastDelay_ = std::max(0, least);
    mostDelay_ = std::max(leastDelay_, most);
    delays_.seed(seed);
}

void ContentServer::ForgetCachedDownloads() {
    // Only the entries are removed; the folder stays, as the environment variable still names it.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cache_.Path(), error))
        std::filesystem::remove_all(entry.path(), error);
}

std::vector<std::string> ContentServer::Answering() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // A sorted snapshot, with a path repeated for each of its requests in flight.
    return std::vector<std::string>(answering_.begin(), answering_.end());
}

int ContentServer::Requests(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}
