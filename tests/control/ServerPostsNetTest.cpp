/*
 * Runs the control's requests against a local HTTP server and compares what arrives there. One
 * handler takes GET and POST on every path and stores a copy of each request under a mutex, since
 * the server calls it on threads of its own; the tests read the copies back under the same lock.
 * Before each test the control's content domain is set to the server's address and the user ID to
 * 42, which then turns up in the queries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "control/Duzazododiza.h"
#include "control/ServerPosts.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "support/LocalHttpServer.h"
#include "support/Pump.h"
#include "support/TempFolder.h"

namespace {

struct Received {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
};

class ServerPostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> hold(mutex);
            // The form body is parsed into the parameters too; the query is the target's.
            const size_t mark = request.target.find('?');
            // Without a question mark the query must be set empty by hand: npos + 1 wraps round to
            // 0, and substr would return the whole target.
            const std::string query =
                mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
            received.push_back({request.method, request.path, query, request.body});
            response.set_content("ok", "text/plain");
        };
        // Both handlers are in place before the server starts, so no request can arrive without
        // being recorded.
        server.Server().Post(".*", record);
        server.Server().Get(".*", record);
        ASSERT_TRUE(server.Start());
        control = new CDuzazododiza;  // its one reference is the fixture's
        std::snprintf(control->contentDomain, sizeof control->contentDomain, "%s",
                      server.Address().c_str());
        SetUserID("42");
    }
    // Runs before the fixture's members are destroyed, so the control is released while the server
    // still stands.
    void TearDown() override { control->Release(); }

    // Returns a copy, so a test can look through it while the handler goes on adding.
    std::vector<Received> Requests() {
        std::lock_guard<std::mutex> hold(mutex);
        return received;
    }

    ScopedRegistry registry;
    LocalHttpServer server;
    CDuzazododiza* control = nullptr;
    std::mutex mutex;
    std::vector<Received> received;
};

TEST_F(ServerPostsTest, EmptySceneBillOfMaterialsIsTheFrameAlone) {
    // The two bytes C3 A9 are one UTF-8 character, code 233, and must arrive as the single
    // reference &#233;, with the ampersand escaped too.
    std::snprintf(control->planName, sizeof control->planName, "%s", "/plans/caf\xC3\xA9 & co.kvp");
    control->floorState.SetDouble(9, 12.5);
    control->wallState.SetDouble(5, 96.0);
    control->globalState.SetBoolean(7, true);
    // The post is finished when the call returns, so the request is read without waiting.
    EXPECT_EQ(control->PostPlanXML(), platform::S_OK);

    const std::vector<Received> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/kvrQueryEntrance.aspx");
    EXPECT_EQ(requests[0].query, "billMat=1&userID=42");
    EXPECT_EQ(requests[0].body,
              "<?xml version='1.0' ?><plan><defaultsList>"
              "<groundHeight default=\"12.5000\" /><wallHeight default=\"96.0000\" />"
              "</defaultsList><fileInformation name=\"/plans/caf&#233; &amp; co.kvp\" "
              "metric=\"y\" /></plan>");
}

TEST_F(ServerPostsTest, PreviousTraceSendsItsHeadAndTailThenGoes) {
    const std::string errorPath = theTrace().ErrorPath();
    ASSERT_FALSE(errorPath.empty());
    // The log lives in the temporary folder of whichever test first wrote to it; an
    // earlier test of this program may have removed that folder since.
    const std::filesystem::path folder = std::filesystem::path(errorPath).parent_path();
    // True only if the folder was missing and has been made here; Unmake then removes just what
    // this test added, even when an assertion ends it early.
    const bool made = std::filesystem::create_directories(folder);
    struct Unmake {
        std::filesystem::path folder;
        bool made;
        ~Unmake() {
            std::error_code ec;
            if (made) std::filesystem::remove_all(folder, ec);
        }
    } unmake{folder, made};
    std::string log;
    for (int i = 0; i < 300; ++i) log += static_cast<char>('a' + i % 26);
    // The unnamed stream closes at the end of the statement, so the log is complete on disk before
    // the upload reads it.
    std::ofstream(errorPath, std::ios::binary) << log;

    control->UploadPreviousTrace(true);
    std::vector<Received> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "errPost=1&userID=42&fileName=Kivora_trace.txt");
    // The head is the first 256 bytes; the tail may be up to 1024, so it takes all 300, and the
    // body has 556.
    EXPECT_EQ(requests[0].body, log.substr(0, 256) + log) << "a short log is its own tail";
    EXPECT_FALSE(std::ifstream(errorPath).good());

    // Without the upload the file still goes; a missing file does nothing.
    std::ofstream(errorPath, std::ios::binary) << log;
    control->UploadPreviousTrace(false);
    // The call before has removed the file, so even with the upload asked for nothing is sent and
    // the count stays 1.
    control->UploadPreviousTrace(true);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_FALSE(std::ifstream(errorPath).good());
}

TEST_F(ServerPostsTest, LongTraceSendsItsLast1024Bytes) {
    TempFolder folder;
    const std::string path = folder.Path() + "long.err";
    std::string log(5000, 'x');
    log.replace(0, 4, "HEAD");
    log.replace(log.size() - 4, 4, "TAIL");
    std::ofstream(path, std::ios::binary) << log;
    std::string body;
    ASSERT_TRUE(ReadTraceUploadBody(path.c_str(), &body));
    // Of 5000 bytes the head covers 0 to 255 and the tail starts at 3976, giving a body of 1280.
    // The words at both ends tell the two parts from the filling.
    EXPECT_EQ(body, log.substr(0, 256) + log.substr(log.size() - 1024));
    EXPECT_FALSE(ReadTraceUploadBody((folder.Path() + "none").c_str(), &body));
}

TEST_F(ServerPostsTest, UserStatusAsksTheServerAndFailuresAreQuiet) {
    // Asked on a thread of its own.
    control->QueryUserStatus();
    ASSERT_TRUE(PumpUntil([&] { return !Requests().empty(); }));
    // Joining the workers first means that none can add a request while the count is checked.
    control->CancelAndJoinWorkers();
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].method, "GET");
    EXPECT_EQ(Requests()[0].path, "/GetUserStatus.aspx");

    RefusingPort refusing;
    // A refused connection comes back as false.
    EXPECT_FALSE(PostToServer(refusing.Address().c_str(), "kvrQueryEntrance.aspx", "x"));
}

}  // namespace
