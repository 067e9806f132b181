#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "interaction/MouseHandler.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/ParametricDoor.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabHole.h"
#include "support/ContentServer.h"
#include "support/FloorFixtures.h"
#include "support/HeldServer.h"
#include "support/LiveControl.h"
#include "support/PlanStreams.h"
#include "support/TempFolder.h"

// Children of a floor drawn and edited in the editor as it runs for a person: its render
// thread draws the floor, walking the floor's children as it draws, while the release of a
// drag ends the undo step that writes the floor's keys, children and all.
namespace slab_child_live_gl_test {
namespace {

constexpr uint32_t kUndoCommand = 200;
constexpr uint32_t kRedoCommand = 201;
constexpr uint32_t kOverheadCommand = 303;
constexpr uint32_t kFitPlanCommand = 323;
constexpr uint32_t kCutHoleCommand = 481;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Where world point `p` shows in the main view (y from the top).
void ScreenOf(LiveControl& live, const Vector& p, int& x, int& y) {
    Window& view = *live.control->mainWindow;
    RenderLockScope hold(*live.control);
    GLint viewport[4];
    for (int i = 0; i < 4; ++i) viewport[i] = view.viewportCache[i];
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, view.modelViewCache.get(), view.projectionCache.get(), viewport, &wx,
               &wy, &wz);
    x = static_cast<int>(std::lround(wx));
    y = static_cast<int>(std::lround(viewport[3] - wy - 1));
}

// A press, moves in small steps and the release, with the button held as the mouse
// holds it.
void Drag(LiveControl& live, int x0, int y0, int x1, int y1) {
    live.Mouse(platform::WM_MOUSEMOVE, x0, y0);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    live.Mouse(platform::WM_LBUTTONDOWN, x0, y0, platform::MK_LBUTTON);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i)
        live.Mouse(platform::WM_MOUSEMOVE, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps,
                   platform::MK_LBUTTON);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    live.Mouse(platform::WM_LBUTTONUP, x1, y1);
}

// The id of the command of that text in the menu or its submenus; 0 when none.
uint32_t CommandOf(const platform::Menu& menu, const std::string& command) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const platform::MenuItem& item = menu.GetItem(i);
        if (item.IsCommand() && item.text == command) return item.id;
        if (item.submenu)
            if (const uint32_t id = CommandOf(*item.submenu, command)) return id;
    }
    return 0;
}

// A right click whose menu answers the command of that text.
void RightClick(LiveControl& live, int x, int y, const std::string& command) {
    platform::SetMenuChooser(
        [&](const platform::Menu& menu) -> uint32_t { return CommandOf(menu, command); });
    live.Mouse(platform::WM_MOUSEMOVE, x, y);
    live.Mouse(platform::WM_RBUTTONDOWN, x, y, platform::MK_RBUTTON);
    live.Mouse(platform::WM_RBUTTONUP, x, y);
    platform::SetMenuChooser(nullptr);
}

// The values that only one of two plans holds (up to a dozen each way), for a failure.
std::string Differ(const std::vector<std::string>& now, const std::vector<std::string>& expected) {
    const std::multiset<std::string> a(now.begin(), now.end()), b(expected.begin(), expected.end());
    std::string out;
    int shown = 0;
    for (const std::string& line : a)
        if (!b.count(line) && shown++ < 12) out += "  now:      " + line + "\n";
    shown = 0;
    for (const std::string& line : b)
        if (!a.count(line) && shown++ < 12) out += "  expected: " + line + "\n";
    return out;
}

// Ids the editor numbers as it makes objects (a child made again by redo is numbered anew).
const plan_streams::KeysAside kNumbered{{"transactionObjectId", "objectId"}, false};

class SlabChildLiveGlTest : public ::testing::Test {
protected:
    SlabChildLiveGlTest() : live(kWidth, kHeight) {}
    void SetUp() override {
        // The hint a drawing tool shows the first time is answered.
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Yes; });
        ASSERT_TRUE(live.PumpUntilRunning());
        CDuzazododiza& control = *live.control;
        {
            RenderLockScope hold(control);
            // The drawn bars stay hidden: clicks reach the scene.
            control.globalState.SetBoolean(1, true);
            floor = RectangularFloor(-100, -80, 100, 80, 5.0);
            control.scene.Append(floor);
            // A covering and a hole, so that the floor's children are several.
            const double top = floor->GetTop();
            const Vector area[4] = {Vector(-60, top, -50), Vector(40, top, -50),
                                    Vector(40, top, 50), Vector(-60, top, 50)};
            covering =
                floor->CreateCovering(area, 4, floor->GetSurface(BaseSlab::kInsideSurface), false);
            const Vector hole[4] = {Vector(60, top, -20), Vector(80, top, -20), Vector(80, top, 20),
                                    Vector(60, top, 20)};
            opening = floor->CreateHole(hole, 4);
            control.SelectAll(false);
        }
        control.HandleCommand(kOverheadCommand);
        control.HandleCommand(kFitPlanCommand);
        ASSERT_TRUE(live.WaitForPasses(2));
    }

    void TearDown() override { platform::SetMessageBoxResponder(nullptr); }

    // The door's wood (a material of one colour) on a content server that holds it back
    // until the test lets it go, the control's content coming from there, and the point
    // of the view where the hole shows (its menu shows the door).
    void ServeTheDoorsWood() {
        KeyDataList wood;
        KeyDataList* colour = wood.AddSublist("Material")->AddSublist("Color");
        colour->AddDouble("Red", 0.7);
        colour->AddDouble("Green", 0.5);
        colour->AddDouble("Blue", 0.3);
        woodCache.emplace();
        woodServer.emplace(std::string("/") + ParametricDoor::kMaterialPath,
                           woodCache->TreeCabinet(wood));
        ASSERT_TRUE(woodServer->Start());
        {
            RenderLockScope hold(*live.control);
            std::snprintf(live.control->contentDomain, sizeof live.control->contentDomain, "%s",
                          woodServer->Domain().c_str());
        }
        ASSERT_NE(opening, nullptr);
        ScreenOf(live, Vector(70, floor->GetTop(), 0), holeX, holeY);
    }

    // The whole plan as the editor saves it, once it has drawn what changed, without its
    // ids, the control's global state (the plan's name, whether it changed) and the types the views
    // hide, which the object undo list does not take back.
    std::vector<std::string> Plan() {
        live.WaitForPasses(1);
        RenderLockScope hold(*live.control);
        std::vector<std::string> plan = plan_streams::WholePlan(
            plan_streams::Save(*live.control, folder.Path() + "Plan.kvp"), kNumbered);
        std::erase_if(plan, [](const std::string& line) {
            return line.rfind("/globalState/", 0) == 0 || line.rfind("/RenderState/int64s", 0) == 0;
        });
        return plan;
    }

    TempFolder folder;
    LiveControl live;
    Floor* floor = nullptr;
    SlabCovering* covering = nullptr;
    SlabHole* opening = nullptr;
    // With the door's wood served: the test's own download cache (and the cabinets), the
    // server, and where the hole shows.
    std::optional<ContentServer> woodCache;
    std::optional<HeldServer> woodServer;
    int holeX = 0, holeY = 0;
};

// A drag on the floor (a texture drag on its covering, or a hole drawn across it) is one
// undo step that holds all it changed: undo gives back the whole plan before it, redo the
// plan after it, each round while the render thread draws the floor. The step's end, at the
// release, writes the floor's keys with its children; it once walked them with the floor's
// one shared place in its child lists while the render thread walked them too, so that the
// record missed a child: redo took the covering out of the floor, and a hole drawn (a
// covering and a dormer end their drawing the same way) changed the plan with no undo step
// that held it.
TEST_F(SlabChildLiveGlTest, ADragOnTheFloorIsUndoneAndRedoneWholeWhileTheViewDraws) {
    CDuzazododiza& control = *live.control;
    const double top = floor->GetTop();
    struct Case {
        const char* what;
        // Chooses the tool with the pointer at the drag's start.
        std::function<void(int x, int y)> choose;
        // The drags, one a round, as {x0, y0, x1, y1} in the view.
        std::vector<std::array<int, 4>> drags;
    };
    // A drag between two points of the floor's top.
    auto across = [&](const Vector& from, const Vector& to) {
        std::array<int, 4> drag{};
        ScreenOf(live, from, drag[0], drag[1]);
        ScreenOf(live, to, drag[2], drag[3]);
        return drag;
    };
    std::array<int, 4> scale{};
    ScreenOf(live, Vector(-10, top, 0), scale[0], scale[1]);
    scale[2] = scale[0] + 24;
    scale[3] = scale[1];
    const Case cases[] = {
        // Again and again at one place of the covering.
        {"Scale Material on the covering",
         [&](int x, int y) { RightClick(live, x, y, "Scale Material"); },
         std::vector<std::array<int, 4>>(12, scale)},
        // At four places clear of the covering and the hole.
        {"Cut Hole",
         [&](int, int) { control.HandleCommand(kCutHoleCommand); },
         {across(Vector(46, top, -76), Vector(94, top, -52)),
          across(Vector(46, top, -48), Vector(94, top, -24)),
          across(Vector(46, top, 24), Vector(94, top, 48)),
          across(Vector(46, top, 50), Vector(94, top, 74))}},
    };
    for (const Case& c : cases) {
        for (size_t round = 0; round < c.drags.size(); ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            const auto [x0, y0, x1, y1] = c.drags[round];
            control.SwitchToSelectionMode();
            const std::vector<std::string> before = Plan();
            const int groups = control.GetUndoList().ClosedGroups();
            c.choose(x0, y0);
            Drag(live, x0, y0, x1, y1);
            control.SwitchToSelectionMode();
            const std::vector<std::string> after = Plan();
            ASSERT_NE(after, before) << "the drag changed nothing";
            ASSERT_EQ(control.GetUndoList().ClosedGroups(), groups + 1) << Differ(after, before);
            control.HandleCommand(kUndoCommand);
            const std::vector<std::string> undone = Plan();
            EXPECT_TRUE(undone == before) << "undo\n" << Differ(undone, before);
            control.HandleCommand(kRedoCommand);
            const std::vector<std::string> redone = Plan();
            EXPECT_TRUE(redone == after) << "redo\n" << Differ(redone, after);
        }
    }
}

// Undo of Show Door ends the door while its wood is still on its way from the content
// server, as the render thread draws the floor. The door's end gives up the render lock while
// its materials' downloads end, and the render thread that took it drew the hole's door,
// whose parts had already gone; the hole now lets go of its door before the door ends.
TEST_F(SlabChildLiveGlTest, UndoOfShowDoorWhileItsWoodIsOnItsWayDrawsOnlyTheHole) {
    CDuzazododiza& control = *live.control;
    ASSERT_NO_FATAL_FAILURE(ServeTheDoorsWood());
    HeldServer& server = *woodServer;
    const std::vector<std::string> before = Plan();
    RightClick(live, holeX, holeY, "Show Door");
    {
        RenderLockScope hold(control);
        ASSERT_NE(dynamic_cast<ParametricDoor*>(opening->GetDoorOrWindow()), nullptr)
            << "the menu showed no door";
    }
    ASSERT_TRUE(server.WaitUntilAsked(1)) << "the door asked for no wood";

    // The views keep drawing while the undo waits for the downloads, which are let go
    // after a while.
    server.ReleaseDuring([&] { control.HandleCommand(kUndoCommand); },
                         std::chrono::milliseconds(400), [&] { control.NoteViewChange(); },
                         "undo of Show Door froze the editor");
    server.Release();

    {
        RenderLockScope hold(control);
        EXPECT_EQ(opening->GetDoorOrWindow(), nullptr) << "undo kept the door";
    }
    const std::vector<std::string> undone = Plan();
    EXPECT_TRUE(undone == before) << Differ(undone, before);
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
}

// A door shown while its wood is held back by the content server, the wood perhaps turned,
// then all of it undone and redone before the wood comes. Nothing waits for the wood (a redo
// that waited stopped the editor for as long as the server took), and the plan saved after
// the redo is the plan saved before the undo: it names the wood as it comes, by its address.
// Once the wood is in, the plan is the one the same steps make with the wood at hand; a wood
// that comes unreadable leaves the door as it was, still naming it.
TEST_F(SlabChildLiveGlTest, ADoorIsUndoneAndRedoneAsItWasWhileItsWoodIsOnItsWay) {
    CDuzazododiza& control = *live.control;
    ASSERT_NO_FATAL_FAILURE(ServeTheDoorsWood());
    HeldServer& server = *woodServer;
    const int x = holeX, y = holeY;
    const std::string turned = "90\xC2\xB0 CW";
    enum class Answer { kGiven, kUnreadable };
    struct Case {
        const char* what;
        // Commands of the door's menu after Show Door, each an undo step.
        std::vector<std::string> then;
        Answer answer;
    };
    const Case cases[] = {
        {"Show Door", {}, Answer::kGiven},
        {"Show Door, its wood turned", {turned}, Answer::kGiven},
        {"Show Door, its wood turned, the wood unreadable", {turned}, Answer::kUnreadable},
    };
    const std::vector<std::string> bare = Plan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int steps = 1 + static_cast<int>(c.then.size());
        auto act = [&] {
            const uint64_t groups = control.GetUndoList().ClosedGroups();
            RightClick(live, x, y, "Show Door");
            for (const std::string& command : c.then) RightClick(live, x, y, command);
            return control.GetUndoList().ClosedGroups() - groups;
        };
        // The steps with the wood at hand, and back.
        server.Release();
        ASSERT_EQ(act(), static_cast<uint64_t>(steps)) << "a command made no undo step";
        ASSERT_TRUE(DownloadsEnded());
        const std::vector<std::string> atHand = Plan();
        for (int i = 0; i < steps; ++i) control.HandleCommand(kUndoCommand);
        ASSERT_TRUE(DownloadsEnded());
        ASSERT_TRUE(Plan() == bare) << Differ(Plan(), bare);

        // The same with the wood held back.
        woodCache->ForgetCachedDownloads();
        server.Hold();
        const int asked = server.Asked();
        ASSERT_EQ(act(), static_cast<uint64_t>(steps)) << "a command made no undo step";
        ASSERT_TRUE(server.WaitUntilAsked(asked + 1)) << "the door asked for no wood";
        const std::vector<std::string> coming = Plan();
        EXPECT_TRUE(std::any_of(coming.begin(), coming.end(), [](const std::string& line) {
            return line.find("/ParametricDoor/frontPart/Material/commandFileURL=") !=
                   std::string::npos;
        })) << "the door does not name its wood";
        EXPECT_TRUE(server.ComesBack([&] {
            for (int i = 0; i < steps; ++i) control.HandleCommand(kUndoCommand);
            for (int i = 0; i < steps; ++i) control.HandleCommand(kRedoCommand);
        })) << "undo and redo waited for the wood";
        const std::vector<std::string> redone = Plan();
        EXPECT_TRUE(redone == coming) << "redone while the wood comes\n" << Differ(redone, coming);

        if (c.answer == Answer::kGiven)
            server.Release();
        else
            server.Give(woodCache->Cabinet("wood.bin", "no material"));
        ASSERT_TRUE(DownloadsEnded());
        const std::vector<std::string> in = Plan();
        const std::vector<std::string>& expected = c.answer == Answer::kGiven ? atHand : coming;
        EXPECT_TRUE(in == expected) << "once the wood came\n" << Differ(in, expected);
        for (int i = 0; i < steps; ++i) control.HandleCommand(kUndoCommand);
        ASSERT_TRUE(DownloadsEnded());
    }
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
}

// A door shown and its wood, once in, turned; both undone, then redone while the content
// server holds the wood, which the door made again by the redo asks for anew. The turn's
// record was taken with the wood in and names none: the part it turned comes back at once
// as it was, naming no wood on its way (a plan or a copy that named it would have the wood
// read over the part's keys when opened or pasted). Once the wood is in, the plan is the
// one before the undo.
TEST_F(SlabChildLiveGlTest, APartTurnedOnceItsWoodCameIsRedoneAsItWasWhileTheWoodIsAskedAnew) {
    CDuzazododiza& control = *live.control;
    ASSERT_NO_FATAL_FAILURE(ServeTheDoorsWood());
    HeldServer& server = *woodServer;
    const int x = holeX, y = holeY;
    server.Release();
    RightClick(live, x, y, "Show Door");
    ASSERT_TRUE(DownloadsEnded());
    const uint64_t groups = control.GetUndoList().ClosedGroups();
    RightClick(live, x, y, "90\xC2\xB0 CW");
    ASSERT_EQ(control.GetUndoList().ClosedGroups(), groups + 1) << "the turn made no undo step";
    const std::vector<std::string> turned = Plan();
    // The lines of the part turned.
    std::string part;
    for (const std::string& line : turned) {
        const size_t at = line.find("/Material/textureRotation=");
        if (at != std::string::npos && line.find("/ParametricDoor/") != std::string::npos &&
            line.compare(at + 26, std::string::npos, "0.000000") != 0)
            part = line.substr(0, at + 1);
    }
    ASSERT_FALSE(part.empty()) << "no part of the door turned";
    auto linesOf = [&](const std::vector<std::string>& plan) {
        std::vector<std::string> lines;
        for (const std::string& line : plan)
            if (line.rfind(part, 0) == 0) lines.push_back(line);
        return lines;
    };
    for (int i = 0; i < 2; ++i) control.HandleCommand(kUndoCommand);
    ASSERT_TRUE(DownloadsEnded());

    woodCache->ForgetCachedDownloads();
    server.Hold();
    for (int i = 0; i < 2; ++i) control.HandleCommand(kRedoCommand);
    const std::vector<std::string> redone = Plan();
    EXPECT_TRUE(linesOf(redone) == linesOf(turned))
        << "the part turned, redone while the wood comes\n"
        << Differ(linesOf(redone), linesOf(turned));

    server.Release();
    ASSERT_TRUE(DownloadsEnded());
    const std::vector<std::string> in = Plan();
    EXPECT_TRUE(in == turned) << "once the wood came\n" << Differ(in, turned);
    for (int i = 0; i < 2; ++i) control.HandleCommand(kUndoCommand);
    ASSERT_TRUE(DownloadsEnded());
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
}

}  // namespace
}  // namespace slab_child_live_gl_test
