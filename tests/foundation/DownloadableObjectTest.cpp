/*
 * Exercises how download addresses are taken apart, joined and refused, how progress is reported,
 * and how a downloaded description becomes a key tree. No network is needed: the tests call
 * OnProgress and the completion hook themselves and watch the results in the slots and detail list
 * of a recording control. The fixture sends trace output to a temporary file, so that a test can
 * also check why a call was refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/KeyDataList.h"
#include "foundation/ServerCommandFile.h"
#include "foundation/Trace.h"
#include "platform/Thread.h"
#include "platform/UrlDownload.h"
#include "support/RecordingControl.h"
#include "support/TempFolder.h"

namespace {

// Counts hook calls; fetches nothing in these tests.
class CountingDownload : public DownloadableObject {
public:
    // Cancels while this class's hook still exists; after this destructor a virtual call would no
    // longer reach it.
    ~CountingDownload() override { CancelDownload(); }
    // Gives a nonzero result from the first call on, since zero is how a hook reports failure.
    int OnDownloadComplete() override { return ++hooks; }
    // Sets the address without starting a download, which lets a test call OnProgress directly.
    void SetURL(const char* address) { url = address; }
    int hooks = 0;
};

// Another base before the download part, so that the object's address and its download
// part's address differ.
struct Padding {
    virtual ~Padding() = default;
    double filler[3] = {};
};
class CompositeDownload : public Padding, public CountingDownload {};

// Blanks before the scheme are skipped, backslashes count as slashes, and letter case is kept. A
// numeric port stays part of the host, while "host:abc" loses everything from the colon.
TEST(HostPart, IsTheHostWithOrWithoutTheScheme) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://content.example/3d/chair.cab", "content.example"},
        {"HTTP://Content.Example/x", "Content.Example"},
        {"content.example/3d/chair.cab", "content.example"},
        {"http://127.0.0.1:8080/x.cab", "127.0.0.1:8080"},
        {"http://host:abc/x", "host"},
        {"  http://host", "host"},
        {"http:\\\\host\\x", "host"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HostPartOf(c.address), c.host) << c.address;
}

TEST(RelativeAddresses, JoinTheListsDomainToThePath) {
    for (const char* key : {"URLwithoutDomain", "URLWithoutDomain", "urlWithoutDomain",
                            "TextureURLwithoutDomain", "columnCapURLWithoutDomain"})
        EXPECT_TRUE(IsRelativeURLKey(key)) << key;
    // The cast is needed because a bare nullptr beside string literals would leave the list
    // without one common element type.
    for (const char* key :
         {"URL", "URLwithDomain", "withoutDomain", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(IsRelativeURLKey(key)) << (key ? key : "null");

    KeyDataList list;
    list.AddString("TextureURLwithoutDomain", "tex/wood.jpg");
    list.AddString("URL", "http://elsewhere/x");
    // Starts with old text so that a refusal has to clear the buffer, not merely leave it.
    char out[DownloadableObject::kTextSize] = "stale";
    EXPECT_FALSE(ResolveRelativeURL(list, "TextureURLwithoutDomain", out, sizeof out));
    EXPECT_STREQ(out, "");

    list.AddString("Domain", "content.example:8080");
    ASSERT_TRUE(ResolveRelativeURL(list, "TextureURLwithoutDomain", out, sizeof out));
    EXPECT_STREQ(out, "http://content.example:8080/tex/wood.jpg");
    // Only relative keys are joined.
    EXPECT_FALSE(ResolveRelativeURL(list, "URL", out, sizeof out));

    // An address that does not fit is refused whole, never cut.
    char small[24];
    // The joined address is 40 characters and a terminator, too much for 24 bytes.
    EXPECT_FALSE(ResolveRelativeURL(list, "TextureURLwithoutDomain", small, sizeof small));
    EXPECT_STREQ(small, "");
}

class DownloadUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace_ = std::tmpfile();
        SetTraceWriteFile(trace_);
    }
    void TearDown() override {
        // Tracing is turned off before the file is closed; otherwise a later trace call would
        // write to a closed FILE.
        SetTraceWriteFile(nullptr);
        std::fclose(trace_);
    }
    // Flushes before reading, as a stream requires between writing and reading. Reading to the end
    // leaves the position there, so later trace output is appended.
    std::string Traced() {
        std::fflush(trace_);
        std::rewind(trace_);
        std::string text;
        char chunk[512];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, trace_)) text.append(chunk, n);
        return text;
    }

    ScopedProgramFolder programFolder_;
    RecordingControl control_;
    FILE* trace_ = nullptr;
};

TEST_F(DownloadUnitTest, ProgressIsAClampedPercentageOfTheFollowedDownload) {
    CompositeDownload download;
    const char* address = "http://content.example/3d/chair.cab";
    // Slot 2 names the followed download and slot 16 receives its percentage. OnProgress writes
    // slot 16 when the object's own address matches slot 2.
    control_.globalState.SetString(2, address);
    download.SetURL(address);

    // 2^40 does not fit 32 bits, so narrowing the sizes on the way would lose the 50 percent.
    const uint64_t big = uint64_t{1} << 40;
    // 300 of 200 would be 150 and is clamped to 100. The cache file status gives 1 whatever the
    // sizes, where 10 of 200 would be 5. A maximum of 0 cannot be divided by, so the slot is left
    // alone.
    const struct {
        uint64_t progress, max;
        uint32_t status;
        double expected;  // -1: left as it was
    } cases[] = {
        {50, 200, platform::kDownloadData, 25.0},
        {big, 2 * big, platform::kDownloadData, 50.0},
        {300, 200, platform::kDownloadData, 100.0},
        {10, 200, platform::kDownloadCacheFileAvailable, 1.0},
        {10, 0, platform::kDownloadData, -1},
    };
    for (const auto& c : cases) {
        // A value outside 0 to 100, so an untouched slot can be told from any percentage.
        control_.globalState.SetDouble(16, -5.0);
        // Not the normal priority, so that putting back a fixed Normal instead of the former
        // priority would be noticed.
        platform::SetCurrentThreadPriority(platform::ThreadPriority::BelowNormal);
        EXPECT_EQ(download.OnProgress(c.progress, c.max, c.status, "/cache/x"), platform::S_OK);
        EXPECT_DOUBLE_EQ(control_.globalState.GetDouble(16), c.expected < 0 ? -5.0 : c.expected)
            << c.progress << "/" << c.max;
        // The raised priority never outlives the call, whatever way it leaves.
        EXPECT_EQ(platform::CurrentThreadPriority(), platform::ThreadPriority::BelowNormal);
        EXPECT_EQ(download.GetLastStatus(), c.status);
    }
    // The loop changed the priority of the test's own thread, which later tests share.
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
    EXPECT_STREQ(download.GetCacheFileName(), "/cache/x");

    // The detail goes to the download part's identity, not the whole object's address.
    ASSERT_FALSE(control_.details.empty());
    EXPECT_EQ(control_.details.back().second, download.ProgressOwnerId());
    EXPECT_NE(download.ProgressOwnerId(), reinterpret_cast<intptr_t>(&download));
    // 200 is the maximum of the earlier cases; the last call, with a maximum of 0, did not put a 0
    // in its place.
    EXPECT_DOUBLE_EQ(control_.details.back().first, 200.0);

    // Another download leaves the followed value alone.
    control_.globalState.SetString(2, "http://content.example/other.cab");
    control_.globalState.SetDouble(16, 7.0);
    // 100 of 100 would store 100 if this download were still the followed one.
    download.OnProgress(100, 100, platform::kDownloadData, nullptr);
    EXPECT_DOUBLE_EQ(control_.globalState.GetDouble(16), 7.0);

    // A cancelled download is told to stop.
    download.Cancel();
    EXPECT_EQ(download.OnProgress(1, 2, platform::kDownloadData, nullptr), platform::E_ABORT);
}

TEST_F(DownloadUnitTest, RefusedAddressesFetchNothing) {
    CountingDownload download;
    control_.Run();
    // 323 characters in all, refused by both the immediate and the queued way of starting.
    const std::string longAddress = "http://content.example/" + std::string(300, 'a');
    EXPECT_FALSE(download.StartDownload(""));
    EXPECT_FALSE(download.StartDownload(nullptr));
    EXPECT_FALSE(download.DownloadNow(longAddress.c_str()));
    EXPECT_FALSE(download.StartDownload(longAddress.c_str()));
    EXPECT_FALSE(download.IsPending());
    EXPECT_EQ(download.hooks, 0);
    const std::string traced = Traced();
    EXPECT_NE(traced.find("urlp is empty"), std::string::npos);
    EXPECT_NE(traced.find("url too long"), std::string::npos);
    // The over-long address is not kept, not even cut.
    EXPECT_STREQ(download.GetURL(), "");
}

TEST_F(DownloadUnitTest, WaitingWithNothingPendingLeavesTheRenderLockAlone) {
    CountingDownload download;
    // Locked twice, so that giving up or taking back just one level would show as a count other
    // than 2.
    control_.LockRender();
    control_.LockRender();
    EXPECT_EQ(download.WaitForDownload(), 0);
    EXPECT_EQ(control_.RenderLock().CountForCurrentThread(), 2);
    control_.UnlockRender();
    control_.UnlockRender();
}

TEST_F(DownloadUnitTest, AttachPathToDomainPutsOneSlashBetweenDomainAndPath) {
    // A slash or backslash at the joint is merged or supplied as needed. An empty path gives an
    // empty address, not the bare domain.
    const struct {
        const char* domain;
        const char* path;
        const char* expected;
    } cases[] = {
        {"http://content.example/", "/3d/a.cab", "http://content.example/3d/a.cab"},
        {"http://content.example/", "3d/a.cab", "http://content.example/3d/a.cab"},
        {"http://content.example/", "\\3d/a.cab", "http://content.example/3d/a.cab"},
        {"http://content.example", "/3d/a.cab", "http://content.example/3d/a.cab"},
        {"http://127.0.0.1:8080", "3d/a.cab", "http://127.0.0.1:8080/3d/a.cab"},
        {"http://content.example/", "", ""},
    };
    char buffer[DownloadableObject::kTextSize];
    for (const auto& c : cases) {
        std::snprintf(control_.contentDomain, sizeof control_.contentDomain, "%s", c.domain);
        EXPECT_STREQ(control_.AttachPathToDomain(c.path, buffer, sizeof buffer), c.expected)
            << c.domain << " + " << c.path;
    }
    EXPECT_STREQ(control_.AttachPathToDomain(nullptr, buffer, sizeof buffer), "");
    char small[16];
    // The last domain of the table is still set: 23 characters plus 8 do not fit in 16 bytes, so
    // the result is empty rather than cut.
    EXPECT_STREQ(control_.AttachPathToDomain("3d/a.cab", small, sizeof small), "");
    EXPECT_EQ(control_.AttachPathToDomain("3d/a.cab", nullptr, 0), nullptr);
}

TEST(ServerCommandFileTest, ReadingReplacesTheTreeAndAMissingFileLeavesNone) {
    TempFolder folder;
    const std::string path = folder.Path() + "desc.bin";
    KeyDataList written;
    written.AddString("Name", "chair");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(written.WriteBinary(file));
    std::fclose(file);

    ServerCommandFile description;
    EXPECT_TRUE(description.IsCompressed());
    ASSERT_TRUE(description.ReadFile(path.c_str()));
    ASSERT_NE(description.GetKeyData(), nullptr);
    EXPECT_STREQ(description.GetKeyData()->GetString("Name"), "chair");
    ASSERT_TRUE(description.ReadFile(path.c_str()));  // the first tree is freed, not leaked
    // Still one member after two reads, so the second read replaced the tree instead of adding to
    // it.
    EXPECT_EQ(description.GetKeyData()->GetCount(), 1u);

    // No decompressed file (a failed extraction) is a failure for the hook.
    EXPECT_EQ(description.OnDownloadComplete(), 0);
    // The failed hook also drops the tree read before, so callers must expect null here after a
    // failure.
    EXPECT_EQ(description.GetKeyData(), nullptr);
    EXPECT_FALSE(description.ReadFile((folder.Path() + "missing.bin").c_str()));
}

TEST(UrlCache, FileNamesComeFromAHashOfTheWholeAddress) {
    TempFolder cache;
    ScopedEnv env("KIVORA_URL_CACHE", cache.Path());
    const std::string a = platform::UrlCacheFileName("http://h/../../etc/passwd");
    const std::string b = platform::UrlCacheFileName("http://h/../../etc/passwd2");
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // leading folder.
    EXPECT_EQ(a.rfind(cache.Path(), 0), 0u);
    // No slash after the folder means that the dots and slashes of an address cannot lead out of
    // it.
    EXPECT_EQ(a.find('/', cache.Path().size()), std::string::npos);
    EXPECT_EQ(a.find("passwd"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, platform::UrlCacheFileName("http://h/../../etc/passwd"));
}

}  // namespace
