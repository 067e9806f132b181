#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/BaseControl.h"
#include "control/PlanFiles.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "foundation/UndoableObject.h"
#include "support/TempFolder.h"

// Plan streams flattened to "path=value" lines, for comparing what a plan holds element
// by element.
namespace plan_streams {

// The keys a flattened tree leaves out: those named, and with `linked` every key whose
// name holds "linked". By default only the transaction ids, which a plan read back
// numbers anew.
struct KeysAside {
    std::set<std::string> names = {"transactionObjectId"};
    bool linked = false;

    bool Has(const std::string& name) const {
        return names.count(name) || (linked && name.find("linked") != std::string::npos);
    }
};

// Every value of the tree as "path=value", the keys set aside left out.
inline void Flatten(const KeyDataList& list, const std::string& path,
                    std::vector<std::string>& out, const KeysAside& aside = {}) {
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        const std::string name = path + "/" + m->Name();
        if (!m->IsElement()) {
            Flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), name, out, aside);
        } else if (!aside.Has(m->Name())) {
            out.push_back(name + "=" + static_cast<const KeyDataElement*>(m)->Value());
        }
    }
}

// Reads the plan stream inside a saved plan file; false unless it was read whole.
inline bool ReadPlan(const std::string& planFile, KeyDataList& plan) {
    TempFolder unpacked;
    char member[kCabinetPathSize];
    if (!DecompressCabinet(planFile.c_str(), unpacked.Path().c_str(), member)) return false;
    FILE* file = std::fopen(member, "rb");
    if (!file) return false;
    const bool whole = ReadPlanStream(file, plan);
    std::fclose(file);
    return whole;
}

// Writes a plan stream as a plan file, as the editor packs it; false unless written.
inline bool WritePlan(const KeyDataList& plan, const std::string& path) {
    const std::string stream = path + ".kvu";
    FILE* file = std::fopen(stream.c_str(), "wb");
    if (!file) return false;
    const bool written = plan.WriteBinary(file) && std::fputc(kPlanStreamEnd, file) != EOF;
    std::fclose(file);
    const char* files[] = {stream.c_str()};
    const bool packed = written && CreateCabinet(1, files, path.c_str());
    std::remove(stream.c_str());
    return packed;
}

// The whole plan stream inside a saved plan file, flattened.
inline std::vector<std::string> WholePlan(const std::string& planFile,
                                          const KeysAside& aside = {}) {
    std::vector<std::string> out;
    KeyDataList plan;
    if (ReadPlan(planFile, plan)) Flatten(plan, "", out, aside);
    return out;
}

// The elements named in `kinds` of the plan stream inside a saved plan file, flattened,
// in the order the plan holds them.
inline std::vector<std::string> Elements(const std::string& planFile,
                                         const std::set<std::string>& kinds,
                                         const KeysAside& aside = {}) {
    std::vector<std::string> out;
    KeyDataList plan;
    if (!ReadPlan(planFile, plan)) return out;
    for (const BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember())
        if (!m->IsElement() && kinds.count(m->Name()))
            Flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), "/" + m->Name(), out,
                    aside);
    return out;
}

// The elements named `kind` of the plan stream inside a saved plan file, flattened.
inline std::vector<std::string> PlanStream(const std::string& planFile, const char* kind) {
    return Elements(planFile, {kind});
}

// Both lists hold the same paths with the same values; numbers may differ in their last
// written digit (a plan keeps six decimals, and what is computed from values read back
// can round the other way).
inline void ExpectSameValues(const std::vector<std::string>& actual,
                             const std::vector<std::string>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        const size_t a = actual[i].find('='), e = expected[i].find('=');
        ASSERT_EQ(actual[i].substr(0, a), expected[i].substr(0, e));
        const std::string x = actual[i].substr(a + 1), y = expected[i].substr(e + 1);
        char* endX = nullptr;
        char* endY = nullptr;
        const double nx = std::strtod(x.c_str(), &endX), ny = std::strtod(y.c_str(), &endY);
        if (*endX == 0 && *endY == 0 && !x.empty())
            EXPECT_NEAR(nx, ny, 2e-6) << actual[i].substr(0, a);
        else
            EXPECT_EQ(x, y) << actual[i].substr(0, a);
    }
}

inline std::string Save(BaseControl& control, const std::string& path) {
    char buffer[BaseControl::kPathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    EXPECT_TRUE(control.WriteSceneGraphFile(buffer, sizeof buffer, false));
    return buffer;
}

// The object's element as XML text.
inline std::string Keys(UndoableObject& object) {
    object.WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(object.TakeWrittenElement());
    std::string text;
    if (element) element->GetChildren()->WriteXML(text);
    return text;
}
inline std::string Keys(UndoableObject* object) {
    return Keys(*object);
}

}  // namespace plan_streams
