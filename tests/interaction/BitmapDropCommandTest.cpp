/*
 * Checks how a dropped picture's address is built from the page it came from, and that a picture
 * dropped on nothing becomes the window's trace image. The first test needs only the command
 * itself; the second applies two commands to a running control and then steps through its undo
 * list, so its order of drops matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "interaction/BitmapDropCommand.h"
#include "interaction/TraceImageModel.h"
#include "support/RunningControl.h"

namespace {

TEST(BitmapDropCommandTest, PicturesAreFetchedFromTheirPagesOrFiles) {
    // With a page, a relative source replaces the part after the page's last slash, so
    // dir/page.aspx and pics/plan.jpg give dir/pics/plan.jpg, and the result is in lower case. A
    // source with its own scheme ignores the page. A null or empty page means a local path, which
    // keeps its case.
    struct Case {
        const char* page;
        const char* image;
        const char* url;
    } cases[] = {
        // A source from the root keeps the base's '/': the slash stands twice.
        {"http://h/dir/page.aspx", "/pics/Plan.JPG", "http://h//pics/plan.jpg"},
        {"http://h/dir/page.aspx", "pics/plan.jpg", "http://h/dir/pics/plan.jpg"},
        {"https://h:8080/a/b/c.htm", "/x.png", "https://h:8080//x.png"},
        {"http://host", "x.png", "http://host/x.png"},
        {"http://host", "/x.png", "http://host//x.png"},
        {"page", "x.png", "page/x.png"},
        {"http://h/dir/page.aspx", "HTTP://Other/x.png", "http://other/x.png"},
        {nullptr, "/home/u/Plan.png", "file:///home/u/Plan.png"},
        {"", "/home/u/plan.png", "file:///home/u/plan.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitmapDropCommand(c.page, c.image).ImageURL(), c.url) << c.image;
}

TEST(BitmapDropCommandTest, APictureDroppedWhereNothingIsBecomesTheTraceImage) {
    RunningControl running;
    BitmapDropCommand(nullptr, "/plans/ground.png").ApplyToHits({});
    ASSERT_NE(running.window.traceImage, nullptr);
    EXPECT_STREQ(running.window.traceImage->GetImageURL(), "file:///plans/ground.png");

    // A second picture takes its place; undo brings the first back, redo the second.
    BitmapDropCommand(nullptr, "/plans/upper.png").ApplyToHits({});
    ASSERT_NE(running.window.traceImage, nullptr);
    EXPECT_STREQ(running.window.traceImage->GetImageURL(), "file:///plans/upper.png");
    BaseControl& control = *running.control;
    ASSERT_TRUE(control.Undo());
    ASSERT_NE(running.window.traceImage, nullptr) << "undo left no trace image";
    EXPECT_STREQ(running.window.traceImage->GetImageURL(), "file:///plans/ground.png");
    ASSERT_TRUE(control.Redo());
    ASSERT_NE(running.window.traceImage, nullptr);
    EXPECT_STREQ(running.window.traceImage->GetImageURL(), "file:///plans/upper.png");
    running.window.DeleteTraceImage();
}

}  // namespace
