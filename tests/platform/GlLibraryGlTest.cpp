// The renderer's library is mapped only once a program draws: asking whether a context
// is current, or letting go of none, keeps it out; making a context brings it in, and
// OpenGL's calls then reach it.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/OwnProcess.h"

namespace {

constexpr const char* kInnerVariable = "KIVORA_GL_LIBRARY_INNER";

}  // namespace

TEST(GlLibraryGlTest, TheRendererIsLoadedOnFirstUse) {
    // A process of its own, so that no test before has drawn.
    int status = 0;
    EXPECT_TRUE(RunTestInOwnProcess("GlLibraryGlTest.Inner_LoadsWhenAContextIsMade",
                                    {std::string(kInnerVariable) + "=1"}, &status))
        << "the inner test failed (status " << status << ")";
}

// Run by the test above in a process of its own.
TEST(GlLibraryGlTest, Inner_LoadsWhenAContextIsMade) {
    if (!std::getenv(kInnerVariable)) GTEST_SKIP() << "run by the test above";
    ASSERT_FALSE(LibraryMapped("libOSMesa")) << "mapped before anything drew";
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    EXPECT_EQ(OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0), GL_TRUE);
    ASSERT_FALSE(LibraryMapped("libOSMesa")) << "asking what is current loaded the renderer";

    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(LibraryMapped("libOSMesa"));
    std::array<unsigned char, 4 * 4 * 4> pixels{};
    ASSERT_TRUE(OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, 4, 4));
    EXPECT_EQ(OSMesaGetCurrentContext(), context);
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<unsigned char, 4> read{};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read[0], 255);
    EXPECT_EQ(read[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
    OSMesaDestroyContext(context);
}
