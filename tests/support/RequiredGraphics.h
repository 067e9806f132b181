#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Whether the run must have an OpenGL context and an X display: set (KIVORA_REQUIRE_GRAPHICS
// not empty and not 0) where the tests are run to prove the product, as scripts/test does.
inline bool GraphicsRequired() {
    const char* required = std::getenv("KIVORA_REQUIRE_GRAPHICS");
    return required && *required && std::strcmp(required, "0") != 0;
}

// For a test that finds no OpenGL context or no X display (`what` says which): false.
// A test run by hand on a machine without one then skips; where graphics are required
// the missing one is the test's fatal failure, recorded here (a skip then ends it as
// failed, and a fixture's SetUp that skips keeps its body from running), so that a run
// whose OpenGL or display is broken cannot pass by skipping the tests that need them.
inline bool MissingGraphics(const std::string& what) {
    if (GraphicsRequired())
        [&] {
            FAIL() << "no " << what << ", and KIVORA_REQUIRE_GRAPHICS is set: the test cannot run";
        }();
    return false;
}
