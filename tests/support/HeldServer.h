#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "support/LocalHttpServer.h"

// A content server whose answers for one address are held back until the test lets them
// go: a download of it is on its way for as long as the test wants.
class HeldServer {
public:
    HeldServer(const std::string& path, std::string bytes) : bytes_(std::move(bytes)) {
        server_.Server().Get(path, [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> hold(mutex_);
            ++asked_;
            askedChanged_.notify_all();
            released_.wait_for(hold, std::chrono::seconds(20), [&] { return free_; });
            response.set_content(bytes_, "application/octet-stream");
        });
    }
    ~HeldServer() {
        Release();
        server_.Stop();
    }
    bool Start() { return server_.Start(); }
    std::string Domain() const { return "http://" + server_.Address() + "/"; }
    void Release() {
        std::lock_guard<std::mutex> hold(mutex_);
        free_ = true;
        released_.notify_all();
    }
    // Waits (with a bound) until the address was asked for `times` times.
    bool WaitUntilAsked(int times) {
        std::unique_lock<std::mutex> hold(mutex_);
        return askedChanged_.wait_for(hold, std::chrono::seconds(20),
                                      [&] { return asked_ >= times; });
    }

private:
    std::string bytes_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable askedChanged_;
    bool free_ = false;
    int asked_ = 0;
    LocalHttpServer server_;
};
