/*
 * Checks that the last release of the control's render lock also detaches the GL context current
 * on that thread, while inner releases leave it attached. Each round makes a context current,
 * takes and releases the lock, and asks which context is current. Two tests do this with an OSMesa
 * context, the third with one of the platform layer.
 */
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <thread>

#include "control/RenderLockScope.h"
#include "platform/GLContext.h"
#include "support/GlTestContext.h"
#include "support/TestControl.h"

TEST(BaseControlGlTest, LastReleaseOfTheRenderLockDetachesTheContext) {
    ScopedProgramFolder folder;
    TestControl control;
    GlTestContext gl(8, 8);
    ASSERT_TRUE(gl.IsValid()) << gl.Error();

    // The hold count goes 2, 1, 0: the context survives the first release and is gone after the
    // second.
    control.LockRender();
    control.LockRender();
    control.UnlockRender();
    EXPECT_NE(OSMesaGetCurrentContext(), nullptr);  // still held once
    control.UnlockRender();
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);

    // A full release detaches too; with no context current it does nothing.
    ASSERT_TRUE(gl.MakeCurrent());
    // The release above detached the context, so it had to be made current again before this
    // round.
    control.LockRender();
    EXPECT_EQ(control.ReleaseRenderLockFully(), 1);
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
    control.LockRender();
    control.UnlockRender();
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr);
}

TEST(BaseControlGlTest, FrameRenderLockKeepsTheContextThroughInnerScopes) {
    ScopedProgramFolder folder;
    TestControl control;
    GlTestContext gl(8, 8);
    ASSERT_TRUE(gl.IsValid()) << gl.Error();

    {
        FrameRenderLock frame(control);
        {
            // This scope raises the count from 1 to 2 and its end brings it back to 1, so the
            // frame still holds the lock and the context.
            RenderLockScope inner(control);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        EXPECT_NE(OSMesaGetCurrentContext(), nullptr) << "an inner release keeps it";
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr) << "the frame's release is the last";

    ASSERT_TRUE(gl.MakeCurrent());
    {
        RenderLockScope plain(control);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    EXPECT_EQ(OSMesaGetCurrentContext(), nullptr) << "a scope's last release detaches it";
}

TEST(BaseControlGlTest, LastReleaseDetachesAContextOfThePlatformLayer) {
    ScopedProgramFolder folder;
    TestControl control;
    platform::PixelFormatRequest request;
    request.drawToWindow = false;
    request.drawToOffScreen = true;
    request.doubleBuffer = false;
    const int format = platform::ChoosePixelFormat(request);
    ASSERT_GT(format, 0);
    auto buffer = platform::GLDrawable::CreateOffScreen(format, 8, 8);
    auto context = platform::GLContext::Create(format);
    ASSERT_TRUE(buffer && context);
    ASSERT_TRUE(context->MakeCurrent(*buffer));

    control.LockRender();
    control.UnlockRender();
    EXPECT_EQ(platform::GLContext::Current(), nullptr);
    // Free for another thread to make it current there.
    bool madeCurrentElsewhere = false;
    // A GL context can be current on one thread at a time, so this succeeds if the release above
    // really let it go. The thread detaches it before ending, and the join comes before the result
    // is read.
    std::thread([&] {
        madeCurrentElsewhere = context->MakeCurrent(*buffer);
        platform::GLContext::DetachCurrent();
    }).join();
    EXPECT_TRUE(madeCurrentElsewhere);
}
