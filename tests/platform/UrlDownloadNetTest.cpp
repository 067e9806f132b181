#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/UrlDownload.h"
#include "support/LocalHttpServer.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using platform::HRESULT;

namespace {

// Records every step; answers E_ABORT at the step named by `abortAt`.
class StepRecorder : public platform::IDownloadStatusCallback {
public:
    HRESULT QueryInterface(const platform::Guid&, void** out) override {
        *out = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    HRESULT OnStartBinding() override {
        steps.push_back("start");
        return abortAt == "start" ? platform::E_ABORT : platform::S_OK;
    }
    HRESULT OnProgress(uint64_t progress, uint64_t max, uint32_t code, const char*) override {
        steps.push_back("progress " + std::to_string(code));
        lastProgress = progress;
        lastMax = max;
        return abortAt == "data" && code == platform::kDownloadData ? platform::E_ABORT
                                                                    : platform::S_OK;
    }
    HRESULT OnStopBinding(HRESULT result, const char*) override {
        steps.push_back("stop");
        stopResult = result;
        return platform::S_OK;
    }

    std::string abortAt;
    std::vector<std::string> steps;
    uint64_t lastProgress = 0, lastMax = 0;
    HRESULT stopResult = 1;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UrlDownloadNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Server().Get("/big.bin", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.set_content(body_, "application/octet-stream");
        });
        server_.Server().Get("/gone", [this](const httplib::Request&, httplib::Response& res) {
            ++hits_;
            res.status = 404;
            res.set_content("error page", "text/html");
        });
        ASSERT_TRUE(server_.Start());
    }
    std::string Url(const std::string& path) const { return "http://" + server_.Address() + path; }
    // Only the target: no part-written file stays beside it.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder folder_;
    std::string body_ = std::string(3 << 20, 'k');
    std::atomic<int> hits_{0};
    LocalHttpServer server_;
};

TEST_F(UrlDownloadNetTest, NamedFileIsReplacedWholeAndEveryStepIsReported) {
    const std::string target = folder_.Path() + "out.bin";
    std::ofstream(target) << "old";
    StepRecorder steps;
    ASSERT_TRUE(platform::DownloadUrlToFile(Url("/big.bin"), target, &steps));
    EXPECT_EQ(ReadWhole(target), body_);
    ASSERT_GE(steps.steps.size(), 4u);
    EXPECT_EQ(steps.steps.front(), "start");
    EXPECT_EQ(steps.steps[steps.steps.size() - 2],
              "progress " + std::to_string(platform::kDownloadEndData));
    EXPECT_EQ(steps.steps.back(), "stop");
    EXPECT_EQ(steps.stopResult, platform::S_OK);
    EXPECT_EQ(steps.lastProgress, body_.size());
    EXPECT_EQ(steps.lastMax, body_.size());

    // A failed or stopped download leaves the old file as it was.
    for (const char* abortAt : {"", "start", "data"}) {
        SCOPED_TRACE(abortAt);
        std::ofstream(target) << "old";
        StepRecorder failing;
        failing.abortAt = abortAt;
        const std::string url = *abortAt ? Url("/big.bin") : Url("/gone");
        std::string error;
        EXPECT_FALSE(platform::DownloadUrlToFile(url, target, &failing, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(failing.steps.back(), "stop");
        EXPECT_EQ(failing.stopResult, *abortAt ? platform::E_ABORT : platform::E_FAIL);
        EXPECT_EQ(ReadWhole(target), "old");
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"out.bin"});
    }
}

TEST_F(UrlDownloadNetTest, OnlyPlainHttpAddressesAreFetched) {
    TempFolder cache;
    ScopedEnv env("KIVORA_URL_CACHE", cache.Path());
    const std::string port = std::to_string(server_.Port());
    for (const std::string& url :
         {"https://127.0.0.1:" + port + "/big.bin", "ftp://127.0.0.1:" + port + "/big.bin",
          "http://user@127.0.0.1:" + port + "/big.bin", std::string("http:///big.bin"),
          "http://127.0.0.1:" + port + "@evil/big.bin", std::string("http://"),
          std::string("/etc/passwd")}) {
        std::string cached;
        StepRecorder steps;
        EXPECT_FALSE(platform::DownloadUrlToCache(url, &cached, &steps)) << url;
        EXPECT_TRUE(cached.empty());
        EXPECT_EQ(steps.steps.back(), "stop");
    }
    EXPECT_EQ(hits_.load(), 0);
    EXPECT_TRUE(fs::is_empty(cache.Path()));
}

// A dropped picture file is read where it lies, whatever the process's reach: the file
// itself is the cache file, and nothing is copied. Every other local address fails at
// once: a host, a way round through "." or "..", a file that is not a regular one (a
// pipe must not hold the reader), is empty or is no picture.
TEST_F(UrlDownloadNetTest, OnlyLocalPictureFilesAreReadAndWhereTheyLie) {
    TempFolder cache, files;
    ScopedEnv env("KIVORA_URL_CACHE", cache.Path());
    const std::string dir = files.Path();
    std::ofstream(dir + "my plan.png", std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n", 8) << "rest";
    std::ofstream(dir + "photo.JPG", std::ios::binary) << "\xff\xd8\xff\xe0 rest";
    std::ofstream(dir + "notes.png", std::ios::binary) << "not a picture";
    std::ofstream(dir + "empty.png", std::ios::binary);
    fs::create_directory(dir + "folder.png");
    ASSERT_EQ(mkfifo((dir + "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(dir + "photo.JPG", dir + "link.jpg");
    const std::string path = dir.substr(1);  // without its leading '/'
    struct Case {
        std::string url;
        std::string read;  // the file answered; empty where the address fails
    };
    const Case cases[] = {
        {"file:///" + path + "my plan.png", dir + "my plan.png"},
        {"FILE:///" + path + "photo.JPG", dir + "photo.JPG"},
        {"file:///" + path + "link.jpg", dir + "link.jpg"},
        {"file:///" + path + "missing.png", ""},
        {"file:///" + path + "notes.png", ""},
        {"file:///" + path + "empty.png", ""},
        {"file:///" + path + "folder.png", ""},
        {"file:///" + path + "pipe.png", ""},
        {"file:///" + path + "folder.png/../photo.JPG", ""},
        {"file:///" + path + "./photo.JPG", ""},
        {"file://localhost/" + path + "photo.JPG", ""},
        {"file://server/" + path + "photo.JPG", ""},
        {"file://" + path + "photo.JPG", ""},
        {"file:/" + path + "photo.JPG", ""},
        {"file:" + dir + "photo.JPG", ""},
        {"file:///", ""},
        {dir + "photo.JPG", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"javascript:alert(1)", ""},
        {"ftp://127.0.0.1/" + path + "photo.JPG", ""},
    };
    const platform::RequestReach before =
        platform::SetRequestReach(platform::RequestReach::kNoHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string cached, error;
        StepRecorder steps;
        EXPECT_EQ(platform::DownloadUrlToCache(c.url, &cached, &steps, &error), !c.read.empty())
            << error;
        EXPECT_EQ(cached, c.read);
        EXPECT_EQ(steps.steps.back(), "stop");
        if (c.read.empty()) {
            EXPECT_FALSE(error.empty());
            EXPECT_NE(steps.stopResult, platform::S_OK);
        } else {
            EXPECT_EQ(
                steps.steps,
                (std::vector<std::string>{
                    "start", "progress " + std::to_string(platform::kDownloadCacheFileAvailable),
                    "stop"}));
            EXPECT_EQ(steps.stopResult, platform::S_OK);
        }
        // A local file is never fetched into a named file either.
        EXPECT_FALSE(platform::DownloadUrlToFile(c.url, cache.Path() + "copy", nullptr));
    }
    platform::SetRequestReach(before);
    EXPECT_TRUE(fs::is_empty(cache.Path()));
    EXPECT_EQ(ReadWhole(dir + "notes.png"), "not a picture");
}

// A pipe or a device at a local address, or a link to one, is refused from what the path
// names before anything is opened (opening a device may act on it, a pipe may hold the
// reader): the pipe sees no open, by the address's reader nor by the file reader.
TEST_F(UrlDownloadNetTest, NoPipeOrDeviceIsOpenedForALocalAddress) {
    TempFolder files;
    const std::string dir = files.Path();
    ASSERT_EQ(mkfifo((dir + "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(dir + "pipe.png", dir + "link.png");
    fs::create_symlink("/dev/zero", dir + "zero.png");
    const int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(inotify_add_watch(opens, (dir + "pipe.png").c_str(), IN_OPEN), 0);
    for (const std::string& path :
         {dir + "pipe.png", dir + "link.png", dir + "zero.png", std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        std::string cached, error;
        EXPECT_FALSE(platform::DownloadUrlToCache("file://" + path, &cached, nullptr, &error));
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(platform::ReadFileBytes(path.c_str(), 1 << 20, bytes));
    }
    char events[4096];
    EXPECT_LT(read(opens, events, sizeof events), 0) << "the pipe was opened";
    close(opens);
}

// A process that reaches only its own servers on the loopback address (a test) refuses
// every other host at once, without a name lookup; one that reaches none (a fuzz target)
// refuses its own too. A request through a proxy reaches the proxy.
TEST_F(UrlDownloadNetTest, RequestsBeyondTheProcesssReachAreRefusedWithoutTraffic) {
    using platform::RequestReach;
    const std::string port = std::to_string(server_.Port());
    struct Case {
        RequestReach reach;
        std::string host, proxy;
        bool sent;
    };
    const Case cases[] = {
        {RequestReach::kLoopbackOnly, "127.0.0.1:" + port, "", true},
        {RequestReach::kLoopbackOnly, "localhost:" + port, "", true},
        {RequestReach::kLoopbackOnly, "content.kivora.example", "", false},
        {RequestReach::kLoopbackOnly, "10.255.255.1:" + port, "", false},
        {RequestReach::kLoopbackOnly, "content.kivora.example", server_.Address(), true},
        {RequestReach::kLoopbackOnly, "127.0.0.1:" + port, "10.255.255.1:3128", false},
        {RequestReach::kNoHost, "127.0.0.1:" + port, "", false},
        {RequestReach::kEveryHost, "127.0.0.1:" + port, "", true},
    };
    const RequestReach before = platform::SetRequestReach(RequestReach::kEveryHost);
    for (const Case& c : cases) {
        platform::SetRequestReach(c.reach);
        platform::HttpRequest request;
        request.host = c.host;
        request.proxy = c.proxy;
        request.path = "/big.bin";
        request.connectTimeoutMs = 2000;
        const int hits = hits_.load();
        const platform::HttpResponse response = platform::SendHttpRequest(request);
        EXPECT_EQ(response.replied, c.sent) << c.host << " through " << c.proxy;
        // (The server serves no whole addresses: what comes through it as a proxy is
        // answered, but not from the file.)
        if (c.proxy.empty()) EXPECT_EQ(hits_.load() - hits, c.sent ? 1 : 0) << c.host;
        if (c.sent) continue;
        EXPECT_EQ(response.errorCode, ECONNREFUSED) << c.host;
        EXPECT_EQ(response.error.rfind(platform::kRequestRefused, 0), 0u) << response.error;
    }
    // A download from beyond the reach fails the same way and leaves nothing behind.
    platform::SetRequestReach(RequestReach::kNoHost);
    TempFolder cache;
    ScopedEnv env("KIVORA_URL_CACHE", cache.Path());
    std::string cached, why;
    EXPECT_FALSE(platform::DownloadUrlToCache(Url("/big.bin"), &cached, nullptr, &why));
    EXPECT_EQ(why.rfind(platform::kRequestRefused, 0), 0u) << why;
    EXPECT_TRUE(fs::is_empty(cache.Path()));
    platform::SetRequestReach(before);
}

}  // namespace
