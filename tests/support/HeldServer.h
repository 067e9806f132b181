#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/LocalHttpServer.h"

// A content server whose answers for one address (fetched or posted to) are held back
// until the test lets them go: a download of it is on its way for as long as the test
// wants. Other addresses it serves (Serve) answer at once.
class HeldServer {
public:
    HeldServer(const std::string& path, std::string bytes) : own_(bytes), bytes_(std::move(bytes)) {
        auto answer = [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> hold(mutex_);
            ++asked_;
            askedChanged_.notify_all();
            released_.wait_for(hold, std::chrono::seconds(20), [&] { return free_; });
            if (refused_) {
                response.status = 404;
                return;
            }
            response.set_content(bytes_, "application/octet-stream");
        };
        // A post to the address (a form sent) is held as a fetch is.
        server_.Server().Get(path, answer);
        server_.Server().Post(path, answer);
    }
    ~HeldServer() {
        Release();
        server_.Stop();
    }
    // Serves `bytes` at `path` (which starts with '/') without holding them; before Start.
    void Serve(const std::string& path, std::string bytes) {
        server_.Server().Get(path, [body = std::move(bytes)](const httplib::Request&,
                                                              httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
    }
    bool Start() { return server_.Start(); }
    std::string Domain() const { return "http://" + server_.Address() + "/"; }
    // Lets the held answers go, and every later one at once.
    void Release() {
        std::lock_guard<std::mutex> hold(mutex_);
        free_ = true;
        released_.notify_all();
    }
    // Lets the held answers go with `bytes` in place of the address's own (a file that
    // came otherwise than it should), and every later one at once.
    void Give(std::string bytes) {
        std::lock_guard<std::mutex> hold(mutex_);
        bytes_ = std::move(bytes);
        free_ = true;
        released_.notify_all();
    }
    // Lets the held answers go as "not found", and every later one at once: the server
    // never gives the address.
    void Refuse() {
        std::lock_guard<std::mutex> hold(mutex_);
        refused_ = true;
        free_ = true;
        released_.notify_all();
    }
    // From now on the address's answers are held again (and give its own bytes).
    void Hold() {
        std::lock_guard<std::mutex> hold(mutex_);
        free_ = false;
        refused_ = false;
        bytes_ = own_;
    }
    // Runs `call` and answers whether it came back while the address's answer was held:
    // one that has not come back after 10 s waits for this server, whose answers are then
    // let go so that the caller can say so.
    bool ComesBack(const std::function<void()>& call) {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool stuck = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> hold(mutex);
            if (!ended.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) {
                stuck = true;
                Release();
            }
        });
        call();
        {
            std::lock_guard<std::mutex> hold(mutex);
            done = true;
        }
        ended.notify_all();
        watch.join();
        return !stuck;
    }
    // Runs `call`, which waits for the address's answer, and lets the held answers go once
    // it has run for `after`, calling `meanwhile` every few milliseconds until it is back
    // (the views kept drawing, as a download's progress keeps them). A call not back
    // within 40 s is a frozen editor, which no test can go on from: the test program
    // ends, saying `frozen`.
    void ReleaseDuring(const std::function<void()>& call, std::chrono::milliseconds after,
                       const std::function<void()>& meanwhile, const char* frozen) {
        std::atomic<bool> done{false};
        std::thread watch([&] {
            const auto start = std::chrono::steady_clock::now();
            bool released = false;
            while (!done.load()) {
                const auto waited = std::chrono::steady_clock::now() - start;
                if (!released && waited > after) {
                    Release();
                    released = true;
                }
                if (waited > std::chrono::seconds(40)) {
                    std::fprintf(stderr, "%s\n", frozen);
                    std::fflush(stderr);
                    _exit(1);
                }
                meanwhile();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        call();
        done = true;
        watch.join();
    }
    // How often the address was asked for.
    int Asked() {
        std::lock_guard<std::mutex> hold(mutex_);
        return asked_;
    }
    // Waits (with a bound) until the address was asked for `times` times.
    bool WaitUntilAsked(int times) {
        std::unique_lock<std::mutex> hold(mutex_);
        return askedChanged_.wait_for(hold, std::chrono::seconds(20),
                                      [&] { return asked_ >= times; });
    }

private:
    const std::string own_;
    std::string bytes_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable askedChanged_;
    bool free_ = false;
    bool refused_ = false;
    int asked_ = 0;
    LocalHttpServer server_;
};
