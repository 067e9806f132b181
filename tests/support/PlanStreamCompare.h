#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "support/PlanStreams.h"

// Saving a scene and comparing plan streams, element by element, object ids aside.
namespace plan_stream {

// Ids of objects, and the path of the local copy a model's geometry was downloaded to
// (each process downloads its own).
inline const plan_streams::KeysAside kIdsAside{
    {"transactionObjectId", "id", "objectId", "DecompressedFile"}, true};

// Every value of the tree as "path=value", ids of objects and downloaded copies aside.
inline void Flatten(const KeyDataList& list, const std::string& path,
                    std::vector<std::string>& out) {
    plan_streams::Flatten(list, path, out, kIdsAside);
}

// The elements named in `kinds` of the plan stream inside a saved plan file, flattened.
inline std::vector<std::string> Elements(const std::string& planFile,
                                         const std::set<std::string>& kinds) {
    return plan_streams::Elements(planFile, kinds, kIdsAside);
}

// Both lists hold the same paths with the same values; numbers may differ in their last
// written digit.
inline void ExpectSame(const std::vector<std::string>& actual,
                       const std::vector<std::string>& expected) {
    if (actual.size() != expected.size()) {
        // The values one stream has and the other lacks, by path.
        std::multiset<std::string> only(actual.begin(), actual.end()), lacking;
        for (const std::string& e : expected) {
            auto it = only.find(e);
            if (it != only.end())
                only.erase(it);
            else
                lacking.insert(e);
        }
        std::string report;
        int shown = 0;
        for (const std::string& a : only)
            if (shown++ < 12) report += "  only now: " + a + "\n";
        shown = 0;
        for (const std::string& e : lacking)
            if (shown++ < 12) report += "  only before: " + e + "\n";
        ADD_FAILURE() << actual.size() << " values against " << expected.size() << ":\n" << report;
        return;
    }
    plan_streams::ExpectSameValues(actual, expected);
}

using plan_streams::Save;

// The object's element as XML text, ids aside.
template <class T>
std::string Keys(T& object) {
    object.WriteKeyData();
    KeyDataSublist* element = object.TakeWrittenElement();
    if (!element) return {};
    std::vector<std::string> flat;
    Flatten(*element->GetChildren(), "", flat);
    delete element;
    std::string text;
    for (const std::string& line : flat) text += line + "\n";
    return text;
}

}  // namespace plan_stream
