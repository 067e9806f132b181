#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "control/Duzazododiza.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/Dialog.h"
#include "control/dialogs/NewDialog.h"
#include "foundation/Registry.h"
#include "interaction/DragDropHandler.h"
#include "platform/Automation.h"
#include "platform/DragDrop.h"
#include "platform/FileDialog.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "render/Window.h"
#include "support/LiveControl.h"
#include "support/PngWriter.h"
#include "support/WallFixtures.h"

// A plan that gives way to another takes its drawing with it: the display lists and
// textures of its walls and its tracing picture are freed, whichever way it was replaced.
namespace replaced_plan_gl_test {
namespace {

// The walls of the plan opened over and over, each with display lists of its own.
constexpr int kWalls = 24;
constexpr int kRounds = 10;

struct LiveGlObjects {
    int lists = -1;
    int textures = -1;
};

// The display lists and textures alive in the control's OpenGL objects, counted with the
// main view's context current here. The renderer hands names out upwards and never again,
// so every live one lies below a name asked for now.
LiveGlObjects CountLive(CDuzazododiza& control) {
    RenderLockScope hold(control);
    LiveGlObjects live;
    if (!control.mainWindow) return live;
    control.mainWindow->Activate();
    if (!platform::GLContext::IsAnyCurrent()) return live;
    const GLuint topList = glGenLists(1);
    live.lists = 0;
    for (GLuint name = 1; name < topList; ++name) live.lists += glIsList(name) ? 1 : 0;
    glDeleteLists(topList, 1);
    GLuint topTexture = 0;
    glGenTextures(1, &topTexture);
    live.textures = 0;
    for (GLuint name = 1; name < topTexture; ++name) live.textures += glIsTexture(name) ? 1 : 0;
    glDeleteTextures(1, &topTexture);
    return live;
}

bool WritePicture(const std::string& path) {
    PngImage image;
    image.width = 16;
    image.height = 8;
    image.colourType = 2;
    image.rows.assign(16 * 8 * 3, 180);
    const std::vector<uint8_t> png = WritePng(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

TEST(ReplacedPlanGlTest, APlanReplacedAgainAndAgainLeavesNoDrawingBehind) {
    // No content server: the plan holds walls and a tracing picture alone, none of which
    // makes a context current for itself when it goes.
    LiveControl live(96, 72);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    const std::string folder = live.TemporaryFolder();
    const std::string plans[2] = {folder + "first.kvp", folder + "second.kvp"};
    const std::string picture = folder + "tracing.png";
    ASSERT_TRUE(WritePicture(picture));

    // Every question answered No (the drop's save question among them); the file dialogs
    // choose `chosen`; New's chooser takes a blank plan.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    std::string chosen;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* path) {
        *path = chosen;
        return true;
    });
    Dialog::SetModalRunner([](Dialog& dialog) {
        if (dynamic_cast<NewDialog*>(&dialog) && dialog.Window())
            dialog.Window()->Click(NewDialog::kBlankButton);
        return 0;
    });

    // The plan: rows of walls in front of the camera and a tracing picture under them,
    // saved twice under two names.
    {
        RenderLockScope hold(control);
        for (int i = 0; i < kWalls; ++i) {
            const double x = (i % 6) * 40.0 - 120.0, z = (i / 6) * 40.0 - 80.0;
            control.scene.Append(MakeWall(Vector(x, 0, z), Vector(x + 30.0, 0, z)));
        }
    }
    chosen = picture;
    control.PostHostMessage(147);
    ASSERT_NE(control.mainWindow->traceImage, nullptr);
    for (const std::string& plan : plans) {
        chosen = plan;
        control.SavePlanAs();
    }
    ASSERT_TRUE(live.WaitForPasses(2));

    auto menu = [&](uint32_t command) { control.PostHostMessage(command); };
    // Until the plan of that path (or an untitled one) is shown, drawn whole, and whatever
    // went with the plan before freed.
    auto shown = [&](const std::string& plan) {
        const bool running = LiveControl::PumpUntil([&] {
            RenderLockScope hold(control);
            return control.IsRunning() && plan == control.planName;
        });
        return running && live.WaitForPasses(2);
    };
    auto open = [&](const std::string& plan) {
        chosen = plan;
        menu(103);
    };
    auto drop = [&](const std::string& plan) {
        auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        data->SetFiles({plan});
        platform::ScreenPoint at{48, 36};
        control.mainWindow->ClientToScreen(at.x, at.y);
        DragDropHandler& target = *control.mainWindow->dropTarget;
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        target.DragEnter(data.Get(), platform::MK_LBUTTON, at, &effect);
        target.DragOver(platform::MK_LBUTTON, at, &effect);
        target.Drop(data.Get(), platform::MK_LBUTTON, at, &effect);
        platform::SetKeyState(platform::VK_LBUTTON, false);
    };
    struct Way {
        const char* name;
        int rounds;
        // Puts the plan in the place of the one shown; answers the name shown then.
        std::function<std::string(const std::string& plan)> replace;
    };
    const Way ways[] = {
        {"File > Open", kRounds,
         [&](const std::string& plan) {
             open(plan);
             return plan;
         }},
        {"a recent file", 3,
         [&](const std::string& plan) {
             RegistrySetString("Recent files", "recent file 8", plan.c_str());
             menu(119);
             return plan;
         }},
        {"a plan handed over by a second start", 3,
         [&](const std::string& plan) {
             platform::ScopedBstr name(plan.c_str());
             control.LoadLocalPlan(name.Get());
             return plan;
         }},
        {"a plan dropped on the view", 3,
         [&](const std::string& plan) {
             drop(plan);
             return plan;
         }},
        // The plan shown, then a blank one in its place.
        {"File > New", 3,
         [&](const std::string& plan) {
             open(plan);
             EXPECT_TRUE(shown(plan));
             menu(100);
             return std::string("Untitled");
         }},
    };
    // The plans take turns, so that each one replaces the other.
    int turn = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<LiveGlObjects> counts;
        std::string seen;
        for (int round = 0; round < way.rounds; ++round) {
            ASSERT_TRUE(shown(way.replace(plans[turn++ % 2])));
            counts.push_back(CountLive(control));
            seen += " " + std::to_string(counts.back().lists) + "/" +
                    std::to_string(counts.back().textures);
        }
        ASSERT_GE(counts[1].lists, 0) << "no context to count in";
        // After each time: the display lists and textures alive.
        EXPECT_LE(counts.back().lists, counts[1].lists) << "display lists:" << seen;
        EXPECT_LE(counts.back().textures, counts[1].textures) << "textures:" << seen;
    }
    Dialog::SetModalRunner(nullptr);
    platform::SetFileDialogResponder(nullptr);
    platform::SetMessageBoxResponder(nullptr);
}

}  // namespace
}  // namespace replaced_plan_gl_test
