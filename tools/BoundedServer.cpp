#include "BoundedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Requests one connection may send before it is closed.
constexpr int kRequestsPerConnection = 100;
// Connections answered 503 wait this long for the client to finish sending before they
// are closed, so that the answer is not cut off; at most this many wait at once. Other
// refused requests wait while their client goes on sending, up to the longer time.
constexpr auto kLingerTime = std::chrono::milliseconds(5000);
constexpr auto kLongestLinger = std::chrono::milliseconds(30000);
constexpr size_t kMaxLingering = 256;
constexpr size_t kReadStep = 16 << 10;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` (or hung up) before the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int ms = RemainingMs(deadline);
        if (ms == 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, ms);
        if (n > 0) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Sends all of `size` bytes before the deadline.
bool SendAll(int fd, const char* data, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

std::string PlainResponse(int status, const std::string& text) {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

// Reads and drops what the client still sends after the server has said its last word
// (while it keeps sending, for a while and a number of bytes at most): closing with
// unread bytes would reset the connection and could take the answer with it.
void Linger(int fd, size_t maxBytes) {
    shutdown(fd, SHUT_WR);
    const auto last = Clock::now() + kLongestLinger;
    char sink[kReadStep];
    size_t dropped = 0;
    while (dropped < maxBytes && WaitFor(fd, POLLIN, std::min(last, Clock::now() + kLingerTime))) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return;
        dropped += static_cast<size_t>(n);
    }
}

// The request line and headers of one request, as far as the connection bounds them.
struct Head {
    size_t skipped = 0;  // empty lines before the request line
    size_t length = 0;   // bytes up to and with the empty line
    std::string method;
    bool hasBody = false;
    bool lengthTooLarge = false;
    bool malformed = false;
};

bool HeaderIs(const std::string& line, const char* name, std::string* value) {
    const size_t n = std::strlen(name);
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.c_str(), name, n) != 0) return false;
    size_t from = n + 1;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    size_t to = line.size();
    while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t' || line[to - 1] == '\r')) --to;
    *value = line.substr(from, to - from);
    return true;
}

// Looks at what arrived of a request. -1: more is needed; 0: the head is whole (in
// `head`); else the status to refuse it with.
int ParseHead(const std::string& bytes, const BoundedServer::Limits& limits, Head* head) {
    size_t at = 0;
    // Empty lines before a request are allowed and ignored.
    while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
    head->skipped = at;
    int lines = 0;
    std::vector<std::string> fields;
    for (;;) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            if (bytes.size() > limits.maxHeadBytes) return 431;
            return -1;
        }
        if (end + 1 > limits.maxHeadBytes) return 431;
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        if (line.empty()) break;
        if (++lines > limits.maxHeaderLines + 1) return 431;
        fields.push_back(std::move(line));
    }
    head->length = at;
    if (fields.empty()) return 400;
    head->method = fields[0].substr(0, fields[0].find(' '));
    std::string value;
    for (size_t i = 1; i < fields.size(); ++i) {
        if (HeaderIs(fields[i], "Transfer-Encoding", &value)) head->hasBody = true;
        if (HeaderIs(fields[i], "Content-Length", &value)) {
            if (value.empty() || value.size() > 19 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return 400;
            const unsigned long long length = std::stoull(value);
            if (length > 0) head->hasBody = true;
            if (length > limits.maxBodyBytes) head->lengthTooLarge = true;
        }
    }
    return 0;
}

// The stream cpp-httplib reads a request from and writes its response to: first what
// the connection already received, then the socket, within the request's times.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, std::string* carry, Clock::time_point readDeadline,
                     std::chrono::milliseconds writeTime, size_t maxSocketBytes)
        : fd_(fd),
          carry_(carry),
          readDeadline_(readDeadline),
          writeTime_(writeTime),
          maxSocketBytes_(maxSocketBytes) {}

    bool is_readable() const override {
        return taken_ < carry_->size() || WaitFor(fd_, POLLIN, readDeadline_);
    }
    bool is_writable() const override { return WaitFor(fd_, POLLOUT, WriteDeadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (taken_ < carry_->size()) {
            const size_t n = std::min(size, carry_->size() - taken_);
            std::memcpy(ptr, carry_->data() + taken_, n);
            taken_ += n;
            return static_cast<ssize_t>(n);
        }
        if (socketBytes_ >= maxSocketBytes_) {
            overLimit_ = true;
            return -1;
        }
        for (;;) {
            if (!WaitFor(fd_, POLLIN, readDeadline_)) {
                timedOut_ = true;
                return -1;
            }
            const ssize_t n =
                recv(fd_, ptr, std::min(size, maxSocketBytes_ - socketBytes_), MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n > 0) socketBytes_ += static_cast<size_t>(n);
            return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!writeStarted_) {
            writeStarted_ = true;
            writeDeadline_ = Clock::now() + writeTime_;
        }
        if (!SendAll(fd_, ptr, size, writeDeadline_)) {
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // What the request left unread, for the next request of the connection.
    std::string Leftover() const { return carry_->substr(taken_); }
    bool Broken() const { return overLimit_ || timedOut_ || failed_; }
    bool OverLimit() const { return overLimit_; }
    bool TimedOut() const { return timedOut_; }

private:
    Clock::time_point WriteDeadline() const {
        return writeStarted_ ? writeDeadline_ : Clock::now() + writeTime_;
    }
    template <class Lookup>
    void Address(Lookup lookup, std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ip.clear();
        port = -1;
        if (lookup(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = "";
        if (address.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int fd_;
    std::string* carry_;
    size_t taken_ = 0;
    Clock::time_point readDeadline_;
    std::chrono::milliseconds writeTime_;
    bool writeStarted_ = false;
    Clock::time_point writeDeadline_{};
    size_t maxSocketBytes_;
    size_t socketBytes_ = 0;
    bool overLimit_ = false;
    bool timedOut_ = false;
    bool failed_ = false;
};

// The request the calling thread answers now, for ReadBody.
thread_local ConnectionStream* t_stream = nullptr;
thread_local bool t_closeAfter = false;

}  // namespace

BoundedServer::BoundedServer(const Limits& limits) : limits_(limits) {
    // The body cap is applied as the body arrives (ReadBody); the library's own check
    // would read an over-long body to its end first.
    set_payload_max_length(std::numeric_limits<size_t>::max());
}

BoundedServer::~BoundedServer() {
    Stop();
}

bool BoundedServer::Start(const std::string& host, int port) {
    if (Running()) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    listenFd_ = fd;
    port_ = ntohs(address.sin_port);
    stopping_ = false;
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void BoundedServer::Stop() {
    if (!Running()) return;
    stopping_ = true;
    const char wake = 1;
    if (::write(wakeFds_[1], &wake, 1) < 0) {
        // The accept thread also sees the flag within its next wait.
    }
    acceptThread_.join();
    {
        std::lock_guard<std::mutex> guard(workersMutex_);
        for (Worker& worker : workers_)
            if (worker.fd >= 0) shutdown(worker.fd, SHUT_RDWR);
    }
    ReapWorkers(true);
    close(listenFd_);
    close(wakeFds_[0]);
    close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    port_ = 0;
}

void BoundedServer::ReapWorkers(bool all) {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> guard(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& worker : finished) worker.thread.join();
}

void BoundedServer::Accept() {
    struct Lingering {
        int fd;
        Clock::time_point until;
    };
    std::vector<Lingering> lingering;
    const std::string busy = PlainResponse(503, "The server is busy; try again shortly.\n");
    while (!stopping_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        int timeout = 1000;  // finished connections are reaped at least this often
        for (const Lingering& l : lingering) {
            fds.push_back({l.fd, POLLIN, 0});
            timeout = std::min(timeout, RemainingMs(l.until) + 1);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (stopping_) break;
        ReapWorkers(false);

        // Those answered 503 go once the client has finished or their time is up.
        for (size_t i = 0; i < lingering.size();) {
            char sink[kReadStep];
            ssize_t n;
            while ((n = recv(lingering[i].fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
            }
            const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
            if (ended || Clock::now() >= lingering[i].until) {
                close(lingering[i].fd);
                lingering[i] = lingering.back();
                lingering.pop_back();
            } else {
                ++i;
            }
        }

        for (;;) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            if (active_ >= limits_.maxConnections) {
                const bool sent = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                                  static_cast<ssize_t>(busy.size());
                if (sent && lingering.size() < kMaxLingering) {
                    shutdown(fd, SHUT_WR);
                    lingering.push_back({fd, Clock::now() + kLingerTime});
                } else {
                    close(fd);
                }
                continue;
            }
            ++active_;
            std::lock_guard<std::mutex> guard(workersMutex_);
            workers_.emplace_back();
            Worker* worker = &workers_.back();
            worker->fd = fd;
            worker->thread = std::thread([this, worker] { Serve(worker); });
        }
    }
    for (const Lingering& l : lingering) close(l.fd);
}

void BoundedServer::CloseConnection(Worker* worker) {
    std::lock_guard<std::mutex> guard(workersMutex_);
    close(worker->fd);
    worker->fd = -1;
    worker->done = true;
    --active_;
}

void BoundedServer::Serve(Worker* worker) {
    const int fd = worker->fd;
    std::string carry;
    bool linger = false;
    for (int served = 0; served < kRequestsPerConnection && !stopping_; ++served) {
        // The request line and headers: the first byte within the idle time, all of
        // them within the head's time from the first. A connection opened ahead of its
        // first request (as browsers do), or kept between requests, waits the idle time:
        // a client sends on it in the belief that it is open, and one closed sooner by
        // the server ends that request with no answer at all.
        const auto start = Clock::now();
        const auto idleDeadline = start + limits_.idleTime;
        auto headDeadline = start + limits_.headTime;
        Head head;
        int verdict = ParseHead(carry, limits_, &head);
        while (verdict < 0 && !stopping_) {
            if (!WaitFor(fd, POLLIN, carry.empty() ? idleDeadline : headDeadline)) {
                verdict = carry.empty() ? 0 : 408;
                break;
            }
            char bytes[kReadStep];
            const ssize_t n = recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            if (carry.empty()) headDeadline = Clock::now() + limits_.headTime;
            carry.append(bytes, static_cast<size_t>(n));
            verdict = ParseHead(carry, limits_, &head);
        }
        if (verdict != 0 || head.length == 0) {
            if (verdict > 0) {
                const std::string answer = PlainResponse(verdict, "The request was refused.\n");
                SendAll(fd, answer.data(), answer.size(), Clock::now() + limits_.writeTime);
                linger = true;
            }
            break;
        }

        carry.erase(0, head.skipped);
        head.length -= head.skipped;

        // What is refused before the library sees it: a body where none is taken, and
        // a body longer than the cap by its own word.
        int refusal = 0;
        if (head.method != "POST" && head.method != "GET" && head.method != "HEAD")
            refusal = 405;
        else if (head.method != "POST" && head.hasBody)
            refusal = 400;
        else if (head.lengthTooLarge)
            refusal = 413;
        if (refusal) {
            const std::string answer = PlainResponse(
                refusal, refusal == 413 ? "The body is larger than the server takes.\n"
                                        : "The request was refused.\n");
            SendAll(fd, answer.data(), answer.size(), Clock::now() + limits_.writeTime);
            linger = head.hasBody;
            break;
        }

        // The body as sent may carry chunk framing around the capped bytes; no more than
        // twice the cap is read from the socket for one request.
        const size_t headBytes = std::min(carry.size(), head.length);
        const size_t bodyBytesAtHand = carry.size() - headBytes;
        const size_t maxSocketBytes = 2 * limits_.maxBodyBytes > bodyBytesAtHand
                                          ? 2 * limits_.maxBodyBytes - bodyBytesAtHand
                                          : 0;
        ConnectionStream stream(fd, &carry, Clock::now() + limits_.bodyTime, limits_.writeTime,
                                maxSocketBytes);
        t_stream = &stream;
        t_closeAfter = false;
        bool closed = false;
        const bool last = served + 1 == kRequestsPerConnection || stopping_;
        const bool answered = process_request(stream, last, closed, [](httplib::Request&) {});
        t_stream = nullptr;
        if (!answered || closed || stream.Broken() || t_closeAfter) {
            linger = t_closeAfter || stream.OverLimit();
            break;
        }
        carry = stream.Leftover();
    }
    if (linger && !stopping_) Linger(fd, 2 * limits_.maxBodyBytes);
    CloseConnection(worker);
}

bool BoundedServer::ReadBody(const httplib::ContentReader& reader, std::string* body,
                             httplib::Response& response) const {
    body->clear();
    bool tooLarge = false;
    const bool whole = reader([&](const char* data, size_t size) {
        if (size > limits_.maxBodyBytes - body->size()) {
            tooLarge = true;
            return false;
        }
        body->append(data, size);
        return true;
    });
    if (whole && !tooLarge) return true;
    body->clear();
    body->shrink_to_fit();
    t_closeAfter = true;
    if (t_stream && t_stream->OverLimit()) tooLarge = true;
    const bool late = !tooLarge && t_stream && t_stream->TimedOut();
    response.status = tooLarge ? 413 : late ? 408 : 400;
    response.set_content(tooLarge ? "The body is larger than the server takes.\n"
                         : late   ? "The body did not arrive in time.\n"
                                  : "The body could not be read.\n",
                         "text/plain");
    return false;
}
