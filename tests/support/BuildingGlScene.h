#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/Window.h"
#include "support/FactoryView.h"
#include "support/ReferenceImage.h"

// A small frame of a real view window with the factory defaults, for tests that draw
// parts of a building and compare the frame with checked-in pictures. The window is the
// control's main, active and current one; the background is plain white, without the
// drawn bars (as for an exported picture), and the grid is hidden.
class BuildingGlScene : public ::testing::Test, protected FactoryView {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    BuildingGlScene() : FactoryView(kWidth, kHeight) {
        control.globalState.SetVector(1, Vector(1, 1, 1));
        control.globalState.SetBoolean(29, true);
        window.viewFlags.SetInt64(0, TypeBit::kGrid);
    }

    // The blueprint view at 1.5 units a pixel.
    void Blueprint() {
        ASSERT_TRUE(window.SetViewMode(Window::kBlueprintView));
        window.camera.SetVector(2, Vector(96, 72, 0));
    }

    // A frame of the scene as the window draws it: only what the window's own pass draws
    // is in it (put what a test looks at into the scene).
    std::vector<uint8_t> Frame() {
        BeginFrame();
        glFinish();
        return gl.ReadPixels();
    }

    // The frame against the checked-in picture `name` under the render fixtures; a
    // differing frame is written beside it as .out.png.
    void ExpectPicture(const std::vector<uint8_t>& rgba, const std::string& name) {
        const std::string base = std::string(KIVORA_FIXTURES_DIR) + "/render/" + name;
        int differing = 0;
        EXPECT_TRUE(MatchesReferenceImage(rgba, kWidth, kHeight, base, &differing))
            << differing << " pixels differ; see " << base << ".out.png";
    }

private:
    void BeginFrame() {
        // Giving up the render lock detaches the context; take it back.
        gl.MakeCurrent();
        window.InitGLState();
        window.SetupProjection(0, 0);
        window.SetupModelView();
        window.RenderScene(0, 0);
    }
};
