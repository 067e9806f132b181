/*
 * Builds a complete editor control around a local server and a host window, and takes it down
 * again in a fixed order. The constructor sets up the environment, then the server, the class
 * factory and the object, fills in the control's start settings, and creates its window last. The
 * other methods post messages or note changes and pump the calling thread's queue until a
 * condition holds, while frames come from the render thread.
 */
#include "support/LiveControl.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "control/BaseControl.h"
#include "platform/Input.h"
#include "render/Window.h"

LiveControl::LiveControl(int width, int height, const std::string& domain, const std::string& plan,
                         const std::string& state)
    : temporaryEnv_("TMPDIR", temporary_.Path()) {
    // Set after TMPDIR was pointed at the test's own folder, so these values win, and before the
    // control is made.
    if (!state.empty()) {
        const std::string folder = state.back() == '/' ? state : state + "/";
        stateTemporary_ = folder + "tmp/";
        std::error_code ignored;
        std::filesystem::create_directories(stateTemporary_, ignored);
        std::filesystem::create_directories(folder + "registry/", ignored);
        stateRegistryEnv_.emplace("KIVORA_REGISTRY_DIR", folder + "registry/");
        stateTemporaryEnv_.emplace("TMPDIR", stateTemporary_);
    }
    server_.Start();
    factory_ = CDuzazododiza::MakeFactory();
    platform::RegisterClassFactory(CDuzazododiza::kClassId, factory_.Get());
    platform::CreateInstance(CDuzazododiza::kClassId, &object_);
    control = dynamic_cast<CDuzazododiza*>(theControl());
    // Leaves `window` unset, so Started() answers false and PumpUntilRunning fails at once instead
    // of using a null control.
    if (!object_ || !control) return;
    if (domain.empty())
        std::snprintf(control->contentDomain, sizeof control->contentDomain, "http://%s",
                      server_.Address().c_str());
    else
        std::snprintf(control->contentDomain, sizeof control->contentDomain, "%s", domain.c_str());
    // The domain and the plan have to be in place before CreateObjectWindow, which begins the
    // control's start. snprintf cuts an overlong value to the field and still terminates it.
    if (!plan.empty())
        std::snprintf(control->planName, sizeof control->planName, "%s", plan.c_str());
    platform::WindowCreateInfo host;
    host.width = width;
    host.height = height;
    host_ = platform::CreateWindow(host);
    object_->CreateObjectWindow(host_, width, height, &window);
}

LiveControl::~LiveControl() {
    // Keys and buttons that a test left down are up for the next one.
    for (int key : {platform::VK_LBUTTON, platform::VK_RBUTTON, platform::VK_MBUTTON,
                    platform::VK_SHIFT, platform::VK_CONTROL, platform::VK_LEFT, platform::VK_UP,
                    platform::VK_RIGHT, platform::VK_DOWN})
        platform::SetKeyState(key, false);
    // The test may have destroyed the window already, or it was never made. The window goes before
    // the object and the host after both; the server and the folders are members, so they outlast
    // this whole body.
    if (platform::IsWindow(window)) platform::DestroyWindow(window);
    object_.Reset();
    platform::DestroyWindow(host_);
    platform::RevokeClassFactory(CDuzazododiza::kClassId);
}

bool LiveControl::PumpUntilRunning() {
    // Started() comes first because the condition dereferences `control`. The render lock is taken
    // anew for each check and released before pumping goes on, so the render thread can make
    // progress in between.
    return Started() && PumpUntil([&] {
               control->LockRender();
               const bool running = control->IsRunning() && control->mainWindow &&
                                    control->mainWindow->deviceContext;
               control->UnlockRender();
               return running;
           });
}

// An empty queue does not mean a new frame: to see the effect drawn, call WaitForPasses
// afterwards.
void LiveControl::Post(uint32_t message, platform::WParam wParam, platform::LParam lParam) {
    platform::PostMessage(window, message, wParam, lParam);
    platform::PumpUntilIdle();
}

void LiveControl::Mouse(uint32_t message, int x, int y, platform::WParam buttons) {
    Post(message, buttons, platform::MakeLParam(x, y));
}

bool LiveControl::AnswersAMessage() {
    // Shared with the posted call, so a call made after this method gave up still writes to a live
    // flag.
    auto handled = std::make_shared<std::atomic<bool>>(false);
    // A call the window never made stays: the window may still make it later.
    auto* note = new std::function<void()>([handled] { *handled = true; });
    platform::PostMessage(window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                          reinterpret_cast<platform::LParam>(note));
    if (!PumpUntil([&] { return handled->load(); })) return false;
    // Reached only once the call has run; the window's handler must not delete the function
    // itself.
    delete note;
    return true;
}

bool LiveControl::WaitForPasses(int passes) {
    // The loop draws only what may have changed: every pass waited for is given a change.
    for (int pass = 0; pass < passes; ++pass) {
        // Read before the change is noted; read afterwards, it might already include the frame
        // being waited for, and the wait would need one more that nothing asks for.
        const uint64_t frames = control->mainFramesPresented;
        control->NoteViewChange();
        if (!PumpUntil([&] { return control->mainFramesPresented > frames; })) return false;
    }
    return true;
}
