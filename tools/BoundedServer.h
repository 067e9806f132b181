#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// An HTTP server whose every connection is bounded, on cpp-httplib's parsing, routing and
// responses (its Get/Post handlers are registered as usual).
//
// The connections are its own: one thread each, at most `maxConnections` at once; a
// connection beyond that is answered "503 Service Unavailable" at once and closed. Each
// request must send its request line and headers within `headTime` (408 when it started
// and did not finish), in at most `maxHeadBytes` and `maxHeaderLines` lines (431), and its
// body within `bodyTime`; each response must be taken by the client within `writeTime`.
// A connection that sends nothing for `idleTime` (before its first request, or between
// requests) is closed.
//
// Only POST takes a body: at most `maxBodyBytes`, counted as the bytes arrive, whether
// they come with a length, in chunks or compressed (where the inflated bytes count too).
// A POST that says it is longer is answered 413 before its body is read; one that turns
// out longer is stopped at the cap by ReadBody. Other methods with a body are refused
// (405 for methods other than GET and HEAD, else 400).
class BoundedServer : public httplib::Server {
public:
    struct Limits {
        int maxConnections = 64;
        std::chrono::milliseconds headTime{10000};
        std::chrono::milliseconds bodyTime{60000};
        std::chrono::milliseconds writeTime{60000};
        // Longer than the clients keep a connection they may still send on.
        std::chrono::milliseconds idleTime{75000};
        size_t maxHeadBytes = 16 << 10;
        int maxHeaderLines = 100;
        size_t maxBodyBytes = 4 << 20;
    };

    explicit BoundedServer(const Limits& limits);
    ~BoundedServer() override;
    BoundedServer(const BoundedServer&) = delete;
    BoundedServer& operator=(const BoundedServer&) = delete;

    // Listens on `host` at `port` (0 for any) and serves on threads of its own; false
    // when the port cannot be bound or the server runs already.
    bool Start(const std::string& host, int port);
    // Closes every connection (a request being answered is cut off) and waits for their
    // threads.
    void Stop();
    bool Running() const { return acceptThread_.joinable(); }
    int Port() const { return port_; }
    const Limits& GetLimits() const { return limits_; }

    // For a POST handler: reads the whole body into `body`. False, with `response` set
    // (413 past the cap, 408 past the body's time, 400 for a body that does not read) and
    // the connection closed after it, when it could not be read whole; `body` is then
    // empty.
    bool ReadBody(const httplib::ContentReader& reader, std::string* body,
                  httplib::Response& response) const;

private:
    struct Worker {
        std::thread thread;
        int fd = -1;
        bool done = false;
    };

    void Accept();
    void Serve(Worker* worker);
    void CloseConnection(Worker* worker);
    void ReapWorkers(bool all);

    Limits limits_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> active_{0};
    std::thread acceptThread_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
};
