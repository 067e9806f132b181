// The plans a person made before a scenario's start, written by this process with the
// editor's own objects.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "control/PlanFiles.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "platform/MessageBox.h"
#include "slabs/Floor.h"
#include "support/E2EScenario.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreams.h"
#include "support/WallFixtures.h"

namespace e2e {

std::string Scenario::EarlierPlan(const std::string& name) const {
    // The empty plan is the build tree's; the plans made from it are this process's.
    if (name == "empty") return built_.work + "plans/empty.kvp";
    return built_.work + "plans-" + std::to_string(getpid()) + "/" + name + ".kvp";
}

bool Scenario::WriteEarlierPlan(
    const std::string& path, const std::function<std::vector<UndoableObject*>(WallScene&)>& make) {
    const std::string base = EarlierPlan("empty");
    {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        std::filesystem::create_directories(std::filesystem::path(base).parent_path(), error);
    }
    // Saved once per build tree, by the first scenario that wants it.
    TreeLock lock(built_.work + "plans.lock");
    if (!FileExists(base)) {
        if (!ChooseMenuItem("File", "Save As...") || !AnswerSaveDialog(base)) return false;
        if (!WaitForPlan(base, [](const PlanFile&) { return true; }).read) {
            ADD_FAILURE() << "the empty plan was not saved";
            return false;
        }
    }
    KeyDataList plan;
    if (!plan_streams::ReadPlan(base, plan)) {
        ADD_FAILURE() << "the empty plan " << base << " does not read";
        return false;
    }
    // Nothing of this process shows on the screen.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
    {
        WallScene s;
        for (UndoableObject* object : make(s)) {
            object->WriteKeyData();
            KeyDataSublist* element = object->TakeWrittenElement();
            if (!element) continue;
            // A plan has one terrain: one made here takes the place of the empty plan's.
            if (element->Name() == "Terrain") {
                if (BaseKeyDataElement* own = plan.FindByName("Terrain")) plan.DeleteNode(own);
                plan.Append(element);
            } else {
                plan.Prepend(element);
            }
        }
    }
    platform::SetMessageBoxResponder(nullptr);
    const std::string stream = path + ".stream";
    FILE* file = std::fopen(stream.c_str(), "wb");
    if (!file) {
        ADD_FAILURE() << "cannot write " << stream;
        return false;
    }
    const bool written = plan.WriteBinary(file) && std::fputc(kPlanStreamEnd, file) != EOF;
    std::fclose(file);
    const char* files[] = {stream.c_str()};
    const bool packed = written && CreateCabinet(1, files, path.c_str());
    std::remove(stream.c_str());
    EXPECT_TRUE(packed) << "the plan " << path << " was not written";
    return packed;
}

bool Scenario::WriteWallAndFloorPlan(const std::string& path) {
    return WriteEarlierPlan(path, [](WallScene& s) {
        Wall* wall = s.Add(Vector(-160, 0, 150), Vector(160, 0, 150), 108.0, 8.0);
        wall->SetColor(1.0, 0.0, 1.0, 1.0);
        // Its top on the level (1.0), its outline half its thickness below.
        Floor* floor = RectangularFloor(-200, -200, 200, 200, 1.0);
        floor->SetColor(1.0, 1.0, 0.0, 1.0);
        s.control.scene.Append(floor);
        return std::vector<UndoableObject*>{wall, floor};
    });
}

}  // namespace e2e
