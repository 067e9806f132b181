#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "support/TempFolder.h"

namespace {

constexpr const char* kName = "TestApplication{1}";

class SingleInstanceTest : public ::testing::Test {
protected:
    TempFolder runtime_;
    ScopedEnv env_{"KIVORA_RUNTIME_DIR", runtime_.Path()};
};

// Hands a record over from another thread while this thread serves its messages.
bool HandOverServed(const std::string& text, uint32_t kind = 10) {
    auto sent = std::async(std::launch::async, [&] {
        return platform::HandOverToFirstCopy(kName, kind, text.c_str(),
                                             static_cast<uint32_t>(text.size() + 1));
    });
    while (sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        platform::PumpUntilIdle();
    return sent.get();
}

TEST_F(SingleInstanceTest, OneCopyHoldsTheLockAndTakesTheRecordsOfLaterOnes) {
    auto first = std::make_unique<platform::SingleInstance>(kName);
    ASSERT_TRUE(first->IsFirst());
    EXPECT_FALSE(platform::SingleInstance(kName).IsFirst());
    // Before the first copy serves, a later one finds nobody to take its record.
    EXPECT_FALSE(platform::HandOverToFirstCopy(kName, 10, "x", 2));

    std::vector<std::pair<uintptr_t, std::string>> received;
    platform::WindowCreateInfo info;
    info.proc = [&](platform::WindowHandle w, uint32_t message, platform::WParam wParam,
                    platform::LParam lParam) -> platform::LResult {
        if (message == platform::WM_COPYDATA) {
            const auto* data = reinterpret_cast<const platform::CopyData*>(lParam);
            received.emplace_back(data->data,
                                  std::string(static_cast<const char*>(data->bytes), data->size));
            return 1;
        }
        return platform::DefaultWindowProc(w, message, wParam, lParam);
    };
    const platform::WindowHandle window = platform::CreateWindow(info);
    ASSERT_TRUE(first->ServeHandOvers(window));
    EXPECT_TRUE(HandOverServed("\"/plans/a b.kvp\""));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 10u);
    EXPECT_EQ(received[0].second, std::string("\"/plans/a b.kvp\"", 17));

    // Records that are empty or too long are not sent.
    const std::string lengthy(platform::kMaxHandOverBytes, 'x');
    EXPECT_FALSE(HandOverServed(lengthy));
    EXPECT_FALSE(platform::HandOverToFirstCopy(kName, 10, "", 0));
    EXPECT_EQ(received.size(), 1u);

    // Once the window is gone nobody takes them.
    platform::DestroyWindow(window);
    EXPECT_FALSE(HandOverServed("late.kvp"));
    first->StopServing();
    EXPECT_FALSE(platform::HandOverToFirstCopy(kName, 10, "x", 2));

    first.reset();
    EXPECT_TRUE(platform::SingleInstance(kName).IsFirst());
}

// A socket's file name holds at most 107 bytes; the runtime folder's path may be longer
// (no XDG_RUNTIME_DIR and a long TMPDIR) and hand-overs still work.
TEST(SingleInstanceLongRuntimeFolder, LaterCopiesStillHandOver) {
    TempFolder base;
    std::string runtime = base.Path();
    while (runtime.size() < 199) runtime += "deep-runtime-folder/";
    runtime.resize(199);
    runtime += '/';
    ASSERT_EQ(runtime.size(), 200u);
    ASSERT_TRUE(platform::MakeFolders(runtime));
    ScopedEnv env("KIVORA_RUNTIME_DIR", runtime);

    platform::SingleInstance first(kName);
    ASSERT_TRUE(first.IsFirst());
    std::vector<std::string> received;
    platform::WindowCreateInfo info;
    info.proc = [&](platform::WindowHandle w, uint32_t message, platform::WParam wParam,
                    platform::LParam lParam) -> platform::LResult {
        if (message == platform::WM_COPYDATA) {
            const auto* data = reinterpret_cast<const platform::CopyData*>(lParam);
            received.emplace_back(static_cast<const char*>(data->bytes), data->size);
            return 1;
        }
        return platform::DefaultWindowProc(w, message, wParam, lParam);
    };
    const platform::WindowHandle window = platform::CreateWindow(info);
    std::string problem;
    ASSERT_TRUE(first.ServeHandOvers(window, &problem)) << problem;
    EXPECT_FALSE(first.ServeHandOvers(window, &problem));
    EXPECT_FALSE(problem.empty()) << "a refusal says why";
    EXPECT_TRUE(HandOverServed("long.kvp"));
    EXPECT_EQ(received, std::vector<std::string>{std::string("long.kvp", 9)});
    {
        // Another runtime folder is another copy's: its later copies do not reach this one.
        ScopedEnv other("KIVORA_RUNTIME_DIR", base.Path());
        EXPECT_TRUE(platform::SingleInstance(kName).IsFirst());
        EXPECT_FALSE(platform::HandOverToFirstCopy(kName, 10, "x", 2));
    }
    first.StopServing();
    platform::DestroyWindow(window);
}

TEST_F(SingleInstanceTest, ARecordIsTakenOnceWhileTheWindowAsksAQuestion) {
    platform::SingleInstance first(kName);
    ASSERT_TRUE(first.IsFirst());
    // The window takes a while over the record and serves its messages meanwhile, as a
    // question about unsaved changes does.
    int received = 0;
    platform::WindowCreateInfo info;
    info.proc = [&](platform::WindowHandle w, uint32_t message, platform::WParam wParam,
                    platform::LParam lParam) -> platform::LResult {
        if (message != platform::WM_COPYDATA)
            return platform::DefaultWindowProc(w, message, wParam, lParam);
        // A record sent again while the first one is handled is counted, not waited on.
        if (++received > 1) return 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
        while (std::chrono::steady_clock::now() < until) {
            platform::PumpUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 1;
    };
    const platform::WindowHandle window = platform::CreateWindow(info);
    ASSERT_TRUE(first.ServeHandOvers(window));
    EXPECT_TRUE(HandOverServed("plan.kvp"));
    EXPECT_EQ(received, 1);
    first.StopServing();
    platform::DestroyWindow(window);
}

}  // namespace
