#pragma once

#include "control/BaseControl.h"

// The render lock and the OpenGL contexts.
//
// Every view window has an OpenGL context of its own; the main view's is the control's
// main context. A context can be current in one thread at a time. The render thread
// makes each window's context current in turn while it draws a frame; other threads (the
// UI thread with a mouse message, a download with its result) make a window's context
// current themselves when they need OpenGL under the lock (picking, reading depth).
//
// So that the next holder of the lock, on whichever thread, can make the context it needs
// current, the lock detaches the calling thread's context whenever that thread gives up
// its last hold (BaseControl sets this as the lock's full-release hook; a full release
// before a modal box or a wait does the same). The lock is re-entrant, and inner releases
// leave the context alone: only the outermost one detaches. A scope that is the
// outermost hold therefore ends with no context current on its thread, and OpenGL work
// after it must make a context current again.

// Holds the control's render lock for a scope: the process's control by default, or
// the one given; nothing when there is no control. When it is the thread's outermost
// hold, its release detaches the thread's OpenGL context (see above).
class RenderLockScope {
public:
    RenderLockScope() : RenderLockScope(theControl()) {}
    explicit RenderLockScope(BaseControl& control) : RenderLockScope(&control) {}
    explicit RenderLockScope(BaseControl* control) : control_(control) {
        if (control_) control_->LockRender();
    }
    ~RenderLockScope() {
        if (control_) control_->UnlockRender();
    }
    RenderLockScope(const RenderLockScope&) = delete;
    RenderLockScope& operator=(const RenderLockScope&) = delete;

private:
    BaseControl* control_;
};

// Holds the render lock for a whole frame, so that the thread keeps its OpenGL context
// for the frame: the render lock scopes taken and released inside it, by the frame's own
// code or by what it calls, are inner holds and detach nothing. Its own release at the
// frame's end is the thread's last one and detaches the context as any last release does.
class FrameRenderLock {
public:
    explicit FrameRenderLock(BaseControl& control) : hold_(control) {}
    FrameRenderLock(const FrameRenderLock&) = delete;
    FrameRenderLock& operator=(const FrameRenderLock&) = delete;

private:
    RenderLockScope hold_;
};
