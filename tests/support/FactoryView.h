#pragma once

#include "control/Defaults.h"
#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "support/GlTestContext.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

// A view window with the factory defaults on an OpenGL context of the window's size, as
// the editor has it after start-up: the control's main, active and current window, with
// nothing in the scene. Settings and program files go to folders of their own.
struct FactoryView {
    FactoryView(int width, int height)
        : gl{width, height}, window([](int) { return new MouseHandler; }) {
        control.contentDomain[0] = 0;
        SetFactoryDefaults(control);
        window.OnSize({0, 0, width, height});
        window.InitCameraPresets();
        control.initialised = 1;
        control.mainWindow = control.activeWindow = control.currentWindow = &window;
    }
    ~FactoryView() {
        control.scene.DeleteAll();
        control.mainWindow = control.activeWindow = control.currentWindow = nullptr;
    }
    FactoryView(const FactoryView&) = delete;
    FactoryView& operator=(const FactoryView&) = delete;

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    TestControl control;
    GlTestContext gl;
    Window window;
};
