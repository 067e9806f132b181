#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "building/Terrain.h"
#include "building/Wall.h"
#include "support/E2EScenario.h"
#include "support/WallFixtures.h"

// A person opens a furnished plan by its name and leaves the editor alone: in 3D, with a
// pond beside the house, and in the Blueprint, with the dimensions between a wall's door
// and window, with the lights on and with "Full CPU Throttle" unticked, the program
// sleeps; what the person does next shows at once.
namespace idle_e2e_test {
namespace {

using e2e::Ms;

class IdleE2eTest : public e2e::Scenario {
protected:
    // CPU time of the program (all its threads) over `length`, in seconds per second.
    double CoresOver(Ms length) const {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(length);
        return (CpuSeconds() - before) * 1000.0 / static_cast<double>(length.count());
    }
    // Whether the program, left alone, sleeps: it uses at most a tenth of a core (an
    // editor that draws its view again and again takes a whole one). What a start or a
    // change leaves to finish may take a moment on a busy machine: the program has 20 s
    // to come to rest, four seconds at a time; one that keeps working never does.
    bool Sleeps(const char* state) {
        Settle();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        double cores = CoresOver(Ms(4000));
        while (cores >= 0.1 && std::chrono::steady_clock::now() < end) cores = CoresOver(Ms(4000));
        EXPECT_LT(cores, 0.1) << state << ": the editor left alone keeps working";
        return cores < 0.1;
    }

    // A wall with a door and a window before the first view's eye, and a pond dug into
    // the ground beside the point it looks at.
    bool WriteFurnishedPlan(const std::string& path) {
        std::unique_ptr<Terrain> ground;
        return WriteEarlierPlan(path, [&](WallScene& s) {
            Wall* wall = s.Add(Vector(-160, 0, 150), Vector(160, 0, 150), 108.0, 8.0);
            SetIntoSlab(wall, Vector(-100, 0, 150), 36, 80, InSlabObject::kDoor);
            SetIntoSlab(wall, Vector(20, 40, 150), 48, 36);
            wall->SetSelected(false);
            ground = std::make_unique<Terrain>();
            for (int row = 27; row < 30; ++row)
                for (int column = 20; column < 23; ++column)
                    ground->RaiseNode(row * Terrain::kNodesPerRow + column, -40.0);
            return std::vector<UndoableObject*>{wall, ground.get()};
        });
    }

private:
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(Pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The fields after the program's name, which stands in parentheses: the 14th and
        // 15th of the line are its user and system time in clock ticks.
        const size_t end = text.rfind(')');
        if (end == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double ticks = 0.0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};

TEST_F(IdleE2eTest, AFurnishedPlanLeftAloneSleepsAndAChangeShowsAtOnce) {
    ASSERT_TRUE(Start());
    const std::string plan = EarlierPlan("pond-and-openings");
    ASSERT_TRUE(WriteFurnishedPlan(plan));
    ASSERT_TRUE(ExitWithoutSaving());
    ASSERT_TRUE(StartAgain({plan}));
    ASSERT_TRUE(WaitForOpenedPlan("pond-and-openings"));
    ASSERT_TRUE(CloseHints());
    KeepShot("3d");
    EXPECT_TRUE(Sleeps("3D with a pond"));

    ClickIntoView();
    screen_.Key("l");
    KeepShot("3d-lit");
    EXPECT_TRUE(Sleeps("3D with the lights on"));

    ASSERT_TRUE(ShowView("Blueprint"));
    KeepShot("blueprint");
    EXPECT_TRUE(Sleeps("the Blueprint with dimensions between a door and a window"));

    ASSERT_TRUE(ChooseMenuItem("View", "Display", "Full CPU Throttle"));
    EXPECT_TRUE(Sleeps("the Blueprint, 100 ms a pass"));
    EXPECT_TRUE(ShowView("3D Perspective")) << "the view does not change";
    EXPECT_TRUE(Sleeps("3D, 100 ms a pass"));
    EXPECT_TRUE(CloseHints() && ExitWithoutSaving());
}

}  // namespace
}  // namespace idle_e2e_test
