#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "building/BaseMolding.h"
#include "building/Column.h"
#include "building/Fence.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "control/ServerPosts.h"
#include "foundation/KeyDataList.h"
#include "slabs/Counter.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "support/BuildingFixtures.h"
#include "support/FloorFixtures.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace bill_of_materials_test {
namespace {

// An element of a strictly read XML document: attributes and child elements, no text.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<Element> children;
};

// Reads a document of elements and attributes only, as the server reads the bill: any
// text between tags other than blanks, any tag that does not close, any attribute
// without a quoted value is an error (`error` says where).
class StrictXml {
public:
    explicit StrictXml(const std::string& text) : s_(text) {}

    bool Read(Element& root, std::string& error) {
        Blanks();
        if (s_.compare(i_, 5, "<?xml") == 0) {
            const size_t end = s_.find("?>", i_);
            if (end == std::string::npos) return Fail("unclosed declaration", error);
            i_ = end + 2;
        }
        Blanks();
        if (!ReadElement(root, error)) return false;
        Blanks();
        if (i_ != s_.size()) return Fail("text after the root element", error);
        return true;
    }

private:
    bool Fail(const std::string& what, std::string& error) {
        error = what + " at " + std::to_string(i_) + ": \"" + s_.substr(i_, 60) + "\"";
        return false;
    }
    void Blanks() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    std::string Name() {
        const size_t start = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' ||
                                  s_[i_] == '-' || s_[i_] == ':' || s_[i_] == '.'))
            ++i_;
        return s_.substr(start, i_ - start);
    }
    bool ReadElement(Element& e, std::string& error) {
        if (i_ >= s_.size() || s_[i_] != '<') return Fail("text where an element belongs", error);
        ++i_;
        e.name = Name();
        if (e.name.empty()) return Fail("element without a name", error);
        for (;;) {
            Blanks();
            if (s_.compare(i_, 2, "/>") == 0) {
                i_ += 2;
                return true;
            }
            if (i_ < s_.size() && s_[i_] == '>') {
                ++i_;
                break;
            }
            const std::string key = Name();
            if (key.empty()) return Fail("bad attribute", error);
            Blanks();
            if (i_ >= s_.size() || s_[i_] != '=') return Fail("attribute without a value", error);
            ++i_;
            Blanks();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return Fail("unquoted value", error);
            const char quote = s_[i_++];
            const size_t end = s_.find(quote, i_);
            if (end == std::string::npos) return Fail("unclosed value", error);
            if (e.attributes.count(key)) return Fail("attribute twice", error);
            e.attributes[key] = s_.substr(i_, end - i_);
            i_ = end + 1;
        }
        for (;;) {
            Blanks();
            if (s_.compare(i_, 2, "</") == 0) {
                i_ += 2;
                if (Name() != e.name) return Fail("closing tag of another element", error);
                Blanks();
                if (i_ >= s_.size() || s_[i_] != '>') return Fail("unclosed closing tag", error);
                ++i_;
                return true;
            }
            if (i_ >= s_.size()) return Fail("element not closed", error);
            e.children.emplace_back();
            if (!ReadElement(e.children.back(), error)) return false;
        }
    }

    const std::string& s_;
    size_t i_ = 0;
};

// The attribute's value, or "" when the element has none.
std::string Attribute(const Element& e, const char* name) {
    const auto found = e.attributes.find(name);
    return found == e.attributes.end() ? std::string() : found->second;
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

// The roof plane rises 2 for every 3 along z: a free plane, as a copy of a grouped one
// stands.
Roof* MakeFreeRoof() {
    auto* roof = new Roof(false);
    auto at = [](double x, double z) { return Vector(x, 200.0 + z * 2.0 / 3.0, z); };
    const Vector nodes[4] = {at(500, 0), at(800, 0), at(800, 240), at(500, 240)};
    for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
    roof->GetOutline().ComputeNormal();
    roof->AllocateRoofArrays();
    const Vector dormer[4] = {at(600, 30), at(680, 30), at(680, 90), at(600, 90)};
    EXPECT_NE(roof->AddDormer(dormer), nullptr);
    return roof;
}

}  // namespace

// Every object of a plan writes one element of its own kind, with its measures, inside
// the plan element; nothing stands loose between the tags.
TEST(BillOfMaterialsTest, APlanOfEveryKindIsOneElementPerObjectWithItsMeasures) {
    WallScene s;
    BaseControl& control = s.control;
    Wall* wall = s.Add(Vector(0, 0, 0), Vector(200, 0, 0), 100.0);
    control.scene.Append(RectangularFloor(0, 0, 200, 150, 11.0));
    control.scene.Append(ShapeAsRectangle(new Counter(Vector(20, 36, 20)), 20, 20, 80, 50, 36.0));
    const Vector corners[4] = {Vector(0, 100, 160), Vector(200, 100, 160), Vector(200, 100, -10),
                               Vector(0, 100, -10)};
    auto* group = new RoofGroup(corners, 40.0, 9.0, 9.0, 9.0, true, false, 30.0);
    control.scene.Append(group);
    control.scene.Append(MakeFreeRoof());
    control.scene.Append(StraightStairs(0, 300, 120, 336));
    control.scene.Append(WithPosts(new Fence, {Vector(-50, 0, 0), Vector(-50, 0, 100)}));
    control.scene.Append(WithPosts(new Column(true), {Vector(-80, 0, 0)}));
    ASSERT_GE(group->CountPlanes(), 3) << "both slopes and the left hip";
    (void)wall;

    // The kinds each object writes, in scene order; a roof group is written by its
    // planes and writes nothing itself.
    std::multiset<std::string> expected;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        if (dynamic_cast<RoofGroup*>(node)) continue;
        if (dynamic_cast<Counter*>(node))
            expected.insert("counter");
        else if (dynamic_cast<Floor*>(node))
            expected.insert("floor");
        else if (dynamic_cast<Wall*>(node))
            expected.insert("wall");
        else if (dynamic_cast<Roof*>(node))
            expected.insert("roof");
        else if (dynamic_cast<Stairs*>(node))
            expected.insert("stairs");
        else if (dynamic_cast<Column*>(node))
            expected.insert("column");
        else if (dynamic_cast<Fence*>(node))
            expected.insert("fence");
        else
            ADD_FAILURE() << "an object of no expected kind";
    }

    const std::string xml = BuildBillOfMaterials(control);
    Element plan;
    std::string error;
    ASSERT_TRUE(StrictXml(xml).Read(plan, error)) << error;
    ASSERT_EQ(plan.name, "plan");
    std::multiset<std::string> written;
    for (const Element& e : plan.children) {
        if (e.name == "defaultsList" || e.name == "fileInformation") continue;
        written.insert(e.name);
        SCOPED_TRACE(e.name);
        if (e.name == "wall" || e.name == "floor" || e.name == "counter" || e.name == "roof") {
            for (const char* measure : {"area", "thickness", "height"}) {
                ASSERT_TRUE(e.attributes.count(measure)) << measure;
                EXPECT_TRUE(IsNumber(e.attributes.at(measure))) << measure;
            }
            EXPECT_GT(std::strtod(e.attributes.at("area").c_str(), nullptr), 0.0);
            // A wall tells how high it stands (it stands on the ground here).
            if (e.name == "wall") EXPECT_EQ(e.attributes.at("height"), "100.0000");
            bool nodes = false;
            for (const Element& child : e.children) nodes = nodes || child.name == "nodeList";
            EXPECT_TRUE(nodes);
        } else if (e.name == "stairs") {
            EXPECT_TRUE(IsNumber(Attribute(e, "stepCount")));
            EXPECT_TRUE(IsNumber(Attribute(e, "stepHeight")));
        } else {
            EXPECT_TRUE(IsNumber(Attribute(e, "postCount")));
            EXPECT_TRUE(IsNumber(Attribute(e, "length")));
        }
    }
    EXPECT_EQ(written, expected);
    // The dormer is written inside its roof's hole list.
    bool dormer = false;
    for (const Element& e : plan.children)
        for (const Element& list : e.children)
            if (e.name == "roof" && list.name == "holeList")
                for (const Element& child : list.children) dormer = dormer || child.name == "dormer";
    EXPECT_TRUE(dormer);
}

}  // namespace bill_of_materials_test
