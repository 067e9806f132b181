/*
 * Checks the path from a pixel format request to pixels on a drawable. A request is turned into a
 * format index, a window takes that index once, a context is created for the same index, and
 * making it current on the drawable lets plain OpenGL calls draw. Results are read back after a
 * swap, a finish or a detach. The current context is state of the calling thread, so the tests
 * that make one current detach it before they end.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/GLContext.h"

using platform::GLContext;
using platform::GLDrawable;
using platform::PixelFormatDescription;
using platform::PixelFormatRequest;

namespace {

// The window format the editor asks for: double-buffered, 24 colour, 24 accumulation,
// 24 depth and 8 stencil bits.
PixelFormatRequest EditorWindowRequest() {
    // The default request already asks for a double-buffered window, so just the bit counts are
    // set here.
    PixelFormatRequest r;
    r.accumBits = 24;
    r.depthBits = 24;
    r.stencilBits = 8;
    return r;
}

int GetInt(GLenum name) {
    // OpenGL leaves the value alone when it rejects a query, so -1 shows up as a mismatch instead
    // of a stray number.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

TEST(PixelFormat, ChoosesTheLeastFormatMeetingTheRequest) {
    // The last four fields are what the chosen format must have, which may be more than was asked:
    // the editor window requests 24 accumulation bits and gets 64, while a request without any
    // gets 0.
    struct Case {
        const char* what;
        PixelFormatRequest request;
        int depth, stencil, accum;
        bool doubleBuffer;
    };
    PixelFormatRequest plain;
    PixelFormatRequest depthOnly;
    depthOnly.depthBits = 16;
    PixelFormatRequest offScreen;
    // Off-screen drawing needs all three flags changed, since the defaults describe a
    // double-buffered window.
    offScreen.drawToWindow = false;
    offScreen.drawToOffScreen = true;
    offScreen.doubleBuffer = false;
    offScreen.depthBits = 24;
    offScreen.stencilBits = 8;
    const Case cases[] = {
        {"editor window", EditorWindowRequest(), 24, 8, 64, true},
        {"nothing extra", plain, 0, 0, 0, true},
        {"16-bit depth", depthOnly, 16, 0, 0, true},
        {"off-screen buffer", offScreen, 24, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int index = platform::ChoosePixelFormat(c.request);
        // Index 0 means that no format was found; real formats count from 1.
        ASSERT_GT(index, 0);
        PixelFormatDescription d;
        ASSERT_TRUE(platform::DescribePixelFormat(index, &d));
        EXPECT_EQ(d.index, index);
        EXPECT_EQ(d.depthBits, c.depth);
        EXPECT_EQ(d.stencilBits, c.stencil);
        EXPECT_EQ(d.accumBits, c.accum);
        EXPECT_EQ(d.doubleBuffer, c.doubleBuffer);
        EXPECT_EQ(d.colorBits, 24);
        EXPECT_TRUE(d.supportOpenGL);
        EXPECT_FALSE(d.needsPalette);
        EXPECT_TRUE(d.generic) << "the software renderer";
        EXPECT_FALSE(d.accelerated);
    }
}

TEST(PixelFormat, RefusesWhatItCannotOffer) {
    PixelFormatRequest multisample = EditorWindowRequest();
    // A request that cannot be met in full gives 0 rather than a weaker format without the
    // samples.
    multisample.sampleBuffers = 1;
    multisample.samples = 4;
    EXPECT_EQ(platform::ChoosePixelFormat(multisample), 0);
    PixelFormatRequest deep;
    deep.depthBits = 32;
    EXPECT_EQ(platform::ChoosePixelFormat(deep), 0);
    PixelFormatDescription d;
    // Valid indices run from 1 to PixelFormatCount(), so this and the next check probe one step
    // outside either end.
    EXPECT_FALSE(platform::DescribePixelFormat(0, &d));
    EXPECT_FALSE(platform::DescribePixelFormat(platform::PixelFormatCount() + 1, &d));
}

TEST(GLContext, RealContextHasTheBitsItsFormatDescribes) {
    const int format = platform::ChoosePixelFormat(EditorWindowRequest());
    PixelFormatDescription d;
    ASSERT_TRUE(platform::DescribePixelFormat(format, &d));
    auto window = GLDrawable::CreateForWindow(8, 4);
    ASSERT_TRUE(window->SetPixelFormat(format));
    EXPECT_TRUE(window->SetPixelFormat(format)) << "setting the same format again is fine";
    // Picks an index that surely differs from the one already set: 2 if that was 1, otherwise 1.
    EXPECT_FALSE(window->SetPixelFormat(format == 1 ? 2 : 1)) << "a format is set once";
    auto context = GLContext::Create(format);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->MakeCurrent(*window));
    EXPECT_EQ(GLContext::Current(), context.get());
    EXPECT_EQ(GLContext::CurrentDrawable(), window.get());
    // These values come from the live context, so they compare the description with the buffers
    // that really exist.
    EXPECT_EQ(GetInt(GL_DEPTH_BITS), d.depthBits);
    EXPECT_EQ(GetInt(GL_STENCIL_BITS), d.stencilBits);
    EXPECT_EQ(GetInt(GL_ACCUM_RED_BITS), d.accumRedBits);
    EXPECT_EQ(GetInt(GL_RED_BITS), d.redBits);
    EXPECT_EQ(GetInt(GL_ALPHA_BITS), d.alphaBits);

    // Drawing lands in the rendered image; the window shows it only after the swap.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(window->PresentedPixels().empty());
    EXPECT_TRUE(window->SwapBuffers());
    const std::vector<uint8_t> shown = window->PresentedPixels();
    // 8 by 4 pixels with four bytes each make 128 bytes, in the order red, green, blue, alpha.
    ASSERT_EQ(shown.size(), 8u * 4u * 4u);
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[1], 0);
    GLContext::DetachCurrent();
    EXPECT_EQ(GLContext::Current(), nullptr);
}

TEST(GLContext, WindowBufferTakesItsNewSizeAtTheNextMakeCurrent) {
    const int format = platform::ChoosePixelFormat(PixelFormatRequest{});
    auto window = GLDrawable::CreateForWindow(4, 4);
    ASSERT_TRUE(window->SetPixelFormat(format));
    auto context = GLContext::Create(format);
    ASSERT_TRUE(context->MakeCurrent(*window));
    window->Resize(6, 0);
    EXPECT_EQ(window->Width(), 6);
    EXPECT_EQ(window->Height(), 1) << "a side below 1 counts as 1";
    // Resize changes the reported size at once, but the buffer still holds the old 4 by 4 pixels
    // until the context is made current again.
    EXPECT_EQ(window->RenderedPixels().size(), 4u * 4u * 4u);
    ASSERT_TRUE(context->MakeCurrent(*window));
    EXPECT_EQ(window->RenderedPixels().size(), 6u * 1u * 4u);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLContext::DetachCurrent();
    // Byte 21 is the green of pixel 5, the last one in the 6 by 1 row and beyond the old width of
    // 4, so the clear must have reached the new size.
    EXPECT_EQ(window->RenderedPixels()[4 * 5 + 1], 255) << "detaching finishes the drawing";
}

TEST(GLContext, AWindowPresentsItsLastPictureAgainOnlyAtItsSize) {
    const int format = platform::ChoosePixelFormat(PixelFormatRequest{});
    auto window = GLDrawable::CreateForWindow(4, 4);
    ASSERT_TRUE(window->SetPixelFormat(format));
    auto context = GLContext::Create(format);
    EXPECT_FALSE(window->PresentAgain()) << "nothing was presented yet";
    ASSERT_TRUE(context->MakeCurrent(*window));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(window->SwapBuffers());
    const std::vector<uint8_t> presented = window->PresentedPixels();
    // What is drawn after it is not presented with it.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Makes sure the red clear is complete, so that the comparison below would notice if it leaked
    // into the picture presented again.
    glFinish();
    EXPECT_TRUE(window->PresentAgain());
    EXPECT_EQ(window->PresentedPixels(), presented);
    window->Resize(6, 4);
    EXPECT_FALSE(window->PresentAgain()) << "a picture of another size";
    GLContext::DetachCurrent();
    auto offScreen = GLDrawable::CreateOffScreen(format, 4, 4);
    // The format was chosen for a window, so creating an off-screen buffer with it may yield
    // nothing; the check applies just when there is a buffer.
    if (offScreen) EXPECT_FALSE(offScreen->PresentAgain());
}

TEST(GLContext, CurrentOnOneThreadAtATime) {
    const int format = platform::ChoosePixelFormat(PixelFormatRequest{});
    auto window = GLDrawable::CreateForWindow(4, 4);
    ASSERT_TRUE(window->SetPixelFormat(format));
    auto context = GLContext::Create(format);
    ASSERT_TRUE(context->MakeCurrent(*window));

    // Starts as true so that the check below passes only if the thread ran and was refused.
    // Joining the thread before the check makes its write visible here.
    bool madeCurrentWhileHeld = true;
    std::thread([&] { madeCurrentWhileHeld = context->MakeCurrent(*window); }).join();
    EXPECT_FALSE(madeCurrentWhileHeld);

    GLContext::DetachCurrent();
    bool madeCurrentAfterDetach = false;
    GLContext* seenOnOtherThread = nullptr;
    std::thread([&] {
        madeCurrentAfterDetach = context->MakeCurrent(*window);
        seenOnOtherThread = GLContext::Current();
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The thread has to let go of the context itself: the current context is per thread, and
        // the main thread needs it free for the last MakeCurrent.
        GLContext::DetachCurrent();
    }).join();
    EXPECT_TRUE(madeCurrentAfterDetach);
    EXPECT_EQ(seenOnOtherThread, context.get());
    EXPECT_EQ(GLContext::Current(), nullptr) << "current contexts are per thread";
    // Byte 2 is the blue of the first pixel, which the other thread cleared to blue before it
    // detached.
    EXPECT_EQ(window->RenderedPixels()[2], 255);
    EXPECT_TRUE(context->MakeCurrent(*window)) << "free again after the other thread detached";
    GLContext::DetachCurrent();
}

TEST(GLContext, SharedContextSeesDisplayListsOfTheFirst) {
    const int windowFormat = platform::ChoosePixelFormat(EditorWindowRequest());
    PixelFormatRequest offRequest;
    offRequest.drawToWindow = false;
    offRequest.drawToOffScreen = true;
    offRequest.doubleBuffer = false;
    offRequest.depthBits = 24;
    offRequest.stencilBits = 8;
    const int offFormat = platform::ChoosePixelFormat(offRequest);

    auto window = GLDrawable::CreateForWindow(4, 4);
    ASSERT_TRUE(window->SetPixelFormat(windowFormat));
    auto main = GLContext::Create(windowFormat);
    ASSERT_TRUE(main->MakeCurrent(*window));
    const GLuint list = glGenLists(1);
    // An empty list is enough, because the test asks only whether the name exists in another
    // context.
    glNewList(list, GL_COMPILE);
    glEndList();

    auto buffer = GLDrawable::CreateOffScreen(offFormat, 16, 8);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(main->MakeCurrent(*buffer)) << "formats must match";
    // The second argument names the context to share lists with; the context made without it
    // serves as the counterexample.
    auto shared = GLContext::Create(offFormat, main.get());
    auto alone = GLContext::Create(offFormat);
    ASSERT_TRUE(shared && alone);
    ASSERT_TRUE(shared->MakeCurrent(*buffer));
    EXPECT_TRUE(glIsList(list));
    // OpenGL sets the viewport to the drawable's size when a context first becomes current, so
    // this shows that the 16 by 8 buffer is really attached.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    ASSERT_TRUE(alone->MakeCurrent(*buffer));
    EXPECT_FALSE(glIsList(list));
    GLContext::DetachCurrent();
}

TEST(GLContext, OffScreenBufferLimits) {
    PixelFormatRequest r;
    r.drawToWindow = false;
    r.drawToOffScreen = true;
    r.doubleBuffer = false;
    const int format = platform::ChoosePixelFormat(r);
    PixelFormatDescription d;
    ASSERT_TRUE(platform::DescribePixelFormat(format, &d));
    EXPECT_FALSE(GLDrawable::CreateOffScreen(format, 0, 8));
    // One pixel more than the width the format itself reports as its limit.
    EXPECT_FALSE(GLDrawable::CreateOffScreen(format, d.maxOffScreenWidth + 1, 1));
    EXPECT_FALSE(GLDrawable::CreateOffScreen(0, 8, 8));
    auto buffer = GLDrawable::CreateOffScreen(format, 3, 2);
    ASSERT_TRUE(buffer);
    buffer->Resize(10, 10);
    EXPECT_EQ(buffer->Width(), 3) << "an off-screen buffer keeps its size";
    // The buffer is off-screen and its format has no second image, so a swap reports failure.
    EXPECT_FALSE(buffer->SwapBuffers());
}

TEST(GLContext, ProcAddressesAndWindowSystemExtensions) {
    EXPECT_NE(platform::GetGLProcAddress("glBindProgramARB"), nullptr);
    EXPECT_EQ(platform::GetGLProcAddress(nullptr), nullptr);
    const char* ext = platform::WindowSystemExtensions();
    EXPECT_NE(std::strstr(ext, "WGL_ARB_pbuffer"), nullptr);
    EXPECT_NE(std::strstr(ext, "WGL_ARB_pixel_format"), nullptr);
    // Agrees with ChoosePixelFormat, which returns 0 for a request with sample buffers.
    EXPECT_EQ(std::strstr(ext, "multisample"), nullptr) << "only what the layer honours";
}
