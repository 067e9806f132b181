#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/LocalHttpServer.h"
#include "support/TempFolder.h"

class KeyDataList;

// A content server on 127.0.0.1 with the editor's default content: the sky
// ("plansys/defaultSky/cumulus.3c_"), the sun ("plansys/gsun/sun.3c_", a directional
// light), the default spotlight ("3d/compressedfileformat/defaultspotlight.3c_"), the
// default material ("textures/finished_wood/cherry_blonde_im.3c_"), the direction arrow
// and the fence styles' models, and the box model they show ("3d/box.3c_"). Tests add
// further files before Start. Downloads of the test go to a URL cache of its own.
class ContentServer {
public:
    ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    bool Start();
    // "http://127.0.0.1:<port>/", the control's content domain.
    std::string Domain() const { return "http://" + server_.Address() + "/"; }

    // Serves the bytes at the path (which starts with '/'), in place of those served there
    // before.
    void Serve(const std::string& path, const std::string& bytes);
    // Serves a cabinet whose one member is the tree in binary form.
    void ServeTree(const std::string& path, const KeyDataList& tree);
    // A cabinet of one member with these bytes.
    std::string Cabinet(const std::string& member, const std::string& bytes);
    // A cabinet whose one member is the tree in binary form (empty when it cannot be made).
    std::string TreeCabinet(const KeyDataList& tree);
    // How often the path was asked for.
    int Requests(const std::string& path) const;
    // From now on every answer comes after a wait of `least` to `most` milliseconds, drawn
    // by a generator seeded with `seed`, as from a server far away; 0 and 0 answer at once.
    void DelayAnswers(int least, int most, uint32_t seed);
    // Empties the test's URL cache, so that the next download of each piece asks the server
    // again. Only while no download runs.
    void ForgetCachedDownloads();
    // The paths whose answers are on their way now (asked for and not yet answered).
    std::vector<std::string> Answering() const;

private:
    TempFolder build_;
    TempFolder cache_;
    ScopedEnv cacheEnv_;
    // Before the server, which stops first and may still count a request until then.
    mutable std::mutex mutex_;
    std::map<std::string, int> requests_;
    std::multiset<std::string> answering_;
    std::map<std::string, std::string> served_;
    int leastDelay_ = 0;
    int mostDelay_ = 0;
    std::mt19937 delays_;
    LocalHttpServer server_;
};
