/*
 * Pins down the numbers the vector class gives for arithmetic, normals, rotations, intersections,
 * projection and gradients, and how it is stored in key lists. Most tests walk a table of cases
 * and fill the target beforehand with a marker such as 7, 8 or 9, so a value left alone can be
 * told from one computed. Where w matters it is checked separately, because the comparison helpers
 * look at x, y and z only. Exact comparison is used where rounding must not show, and a small
 * tolerance elsewhere.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/KeyDataList.h"
#include "geometry/Vector.h"

namespace {

constexpr double kVectorPi = 3.14159265358979323846;
// An absolute tolerance, fit for the small values used here: a quarter turn leaves a residue near
// 6e-17 because the cosine of the rounded angle is not quite 0.
constexpr double kVectorTolerance = 1e-12;

void ExpectNear(const Vector& actual, const Vector& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, kVectorTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kVectorTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kVectorTolerance) << what;
}

// Compares without tolerance, though -0.0 still equals 0.0.
void ExpectExactly(const Vector& actual, double x, double y, double z, const char* what) {
    EXPECT_EQ(actual.x, x) << what;
    EXPECT_EQ(actual.y, y) << what;
    EXPECT_EQ(actual.z, z) << what;
}

TEST(Vector, ConstructionSettingAndArithmetic) {
    Vector v(1, 2, 3);
    EXPECT_EQ(v.w, 1.0);
    v.Set(4, 5, 6, 7);
    EXPECT_EQ(v.w, 7.0);
    Vector copy;
    copy.Set(v);
    EXPECT_TRUE(copy.Equals(v));
    EXPECT_EQ(copy.w, 1.0) << "Set from another vector makes a point";

    v.Negate();
    ExpectExactly(v, -4, -5, -6, "Negate");
    EXPECT_EQ(v.w, -7.0) << "Negate turns w too";

    Vector a(1, 0, 0), b(0, 1, 0);
    // The result overwrites an operand, so the inputs must be read before anything is stored. If
    // a.x were set to 0 first, z would come out as 0 * 1 - 0 * 0 = 0 instead of 1.
    a.Cross(a, b);
    ExpectExactly(a, 0, 0, 1, "Cross into one of its own arguments");

    Vector p(1, 10, 1), q(4, -20, 5);
    // The offsets are 3 in x and 4 in z, giving 5; the 30 in y would show at once.
    EXPECT_DOUBLE_EQ(p.HorizontalDistance(q), 5.0) << "y is ignored";
    EXPECT_DOUBLE_EQ(Vector(0, 0, 0).Distance(Vector(2, 3, 6)), 7.0);
    Vector m = p.Midpoint(q);
    ExpectExactly(m, 2.5, -5, 3, "Midpoint");
    EXPECT_EQ(m.w, 1.0);

    Vector s(1, 2, 3);
    s.ScaleComponents(2, 3, 4);
    s.Subtract(Vector(1, 1, 1));
    s.SubtractOffset(1, 1, 1);
    // Scaling gives (2, 6, 12), and taking away (1, 1, 1) twice leaves (0, 4, 10).
    ExpectExactly(s, 0, 4, 10, "ScaleComponents, Subtract, SubtractOffset");
}

TEST(Vector, NormalizeIsExactOnAxesAndLeavesZeroAlone) {
    struct Case {
        Vector in;
        Vector out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 5, 0}, {0, 1, 0}},
        {{-3, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1e-150}, {0, 0, 1}},
        {{3, 4, 0}, {0.6, 0.8, 0}},
        // Overflowing length: the vector is left as it is rather than turned to NaN.
        {{1e200, 1e200, 0}, {1e200, 1e200, 0}},
    };
    // The case of 1e-150 squares to 1e-300, which a double still holds, so so short a vector is
    // normalised; 1e200 squares to infinity.
    for (const Case& c : cases) {
        Vector v = c.in;
        v.Normalize();
        EXPECT_NEAR(v.x, c.out.x, 1e-15);
        EXPECT_NEAR(v.y, c.out.y, 1e-15);
        EXPECT_NEAR(v.z, c.out.z, 1e-15);
    }
    Vector axis(0, 5, 0);
    axis.Normalize();
    ExpectExactly(axis, 0, 1, 0, "axis-aligned result is exact");
}

TEST(Vector, PolygonNormals) {
    struct Case {
        const char* what;
        std::vector<Vector> points;
        Vector normal;
    } cases[] = {
        {"square counter-clockwise", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"square clockwise", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, -1}},
        {"triangle in the x-z plane", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 0}},
        {"collinear triangle", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        {"collinear run of four", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 0, 0}},
        {"concave L on the floor",
         {{0, 0, 0}, {0, 0, 2}, {1, 0, 2}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}},
         {0, 1, 0}},
        {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"long thin tilted quad",
         {{0, 0, 0}, {100, 0, 0}, {100, 1, 1}, {0, 1, 1}},
         {0, -std::sqrt(0.5), std::sqrt(0.5)}},
    };
    for (const Case& c : cases) {
        // Starts at 7 so that the zero normal expected of degenerate polygons has to be written,
        // not merely left over.
        Vector n(7, 7, 7);
        // The normal points to the side from which the corners run counter-clockwise. The L has a
        // corner that turns the other way, and the repeated corner gives an edge of no length;
        // neither may flip or spoil the result. For the tilted quad, edges (100, 0, 0) and (0, 1,
        // 1) give (0, -100, 100), which normalises to (0, -0.707, 0.707).
        n.PolygonNormal(c.points.data(), static_cast<int>(c.points.size()));
        ExpectNear(n, c.normal, c.what);
    }
}

TEST(Vector, PlaneNormalClearsResidueBeforeNormalising) {
    // The cross product is (0.00025, 0, -2): its small x part is dropped.
    Vector points[] = {{0, 0, 0}, {-2, 0, -0.00025}, {-2, 1, -0.00025}};
    Vector n;
    n.PlaneNormalFromPoints(points);
    // Had the x part survived, dividing by the length of about 2 would leave 0.000125 there and
    // fail this exact check.
    ExpectExactly(n, 0, 0, -1, "residue cleared");
}

TEST(Vector, RotationsByNinetyDegrees) {
    struct Case {
        int axis;
        Vector in;
        Vector out;
    } cases[] = {
        {0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {1, 0, 0}}, {1, {1, 0, 0}, {0, 0, -1}},
        {2, {1, 0, 0}, {0, 1, 0}}, {3, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Vector v = c.in;
        // Starting w at 0 shows whether the call wrote it: a turn about axis 0, 1 or 2 sets it to
        // 1, while index 3 leaves the whole vector alone.
        v.w = 0.0;
        v.RotateAboutAxisIndex(kVectorPi / 2, c.axis);
        ExpectNear(v, c.out, "RotateAboutAxisIndex");
        EXPECT_EQ(v.w, c.axis <= 2 ? 1.0 : 0.0);
    }

    // About an arbitrary unit axis the turn is the other way round.
    Vector v(1, 0, 0);
    // Axis index 2 takes +x to +y for the same angle; here +x goes to -y. Swapping one method for
    // the other therefore needs the angle's sign changed.
    v.RotateAboutAxis(kVectorPi / 2, Vector(0, 0, 1));
    ExpectNear(v, {0, -1, 0}, "RotateAboutAxis about z");
    Vector d(1, 1, 0);
    // A third of a turn about the diagonal moves the axes round in a ring. In this direction x
    // goes to z and y goes to x, so (1, 1, 0) becomes (1, 0, 1).
    d.RotateAboutAxis(2 * kVectorPi / 3,
                      Vector(1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)));
    ExpectNear(d, {1, 0, 1}, "RotateAboutAxis about the diagonal");

    // Carrying a plane's normal n onto +z: axis (-n.y, n.x, 0), angle acos(n.z).
    Vector n(0, 0.6, 0.8);
    // For this n the axis is (-0.6, 0, 0), at right angles to both n and +z. It has to be
    // normalised before use, and would be zero if n already lay along z.
    Vector k(-n.y, n.x, 0);
    k.Normalize();
    n.RotateAboutAxis(std::acos(n.z), k);
    ExpectNear(n, {0, 0, 1}, "plane normal onto +z");
}

TEST(Vector, IntersectLinePlane) {
    // A point and a normal give the plane y = 1.
    Vector floorPoint(0, 1, 0), up(0, 1, 0);
    struct Case {
        const char* what;
        Vector p1, p2;
        bool hits;
        Vector result;
    } cases[] = {
        {"through the plane", {2, 3, 4}, {2, -1, 4}, true, {2, 1, 4}},
        {"beyond the segment", {0, 5, 0}, {1, 3, 0}, true, {2, 1, 0}},
        {"parallel", {0, 2, 0}, {5, 2, 5}, false, {9, 9, 9}},
        {"inside the plane", {0, 1, 0}, {5, 1, 5}, false, {9, 9, 9}},
        {"points coincide", {3, 3, 3}, {3, 3, 3}, false, {9, 9, 9}},
        // So nearly parallel that the meeting point is not representable.
        {"nearly parallel", {0, 2, 0}, {1e300, std::nextafter(2.0, 0.0), 0}, false, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        Vector v(9, 9, 9);
        v.w = 0.0;
        // The line has no ends: from y 5 to y 3 it drops 2 a step, so y 1 is met at step 2, at (2,
        // 1, 0). In the nearly parallel case y falls by about 2e-16 a step, so some 4.5e15 steps
        // of 1e300 in x would overflow. A miss must leave all four components as they were.
        EXPECT_EQ(v.IntersectLinePlane(c.p1, c.p2, floorPoint, up), c.hits) << c.what;
        ExpectNear(v, c.result, c.what);
        EXPECT_EQ(v.w, c.hits ? 1.0 : 0.0) << c.what;
    }
}

TEST(Vector, IntersectPlaneAlongDirection) {
    Vector plane(0, 1, 0);
    // The plane is held as a normal with w as offset, so its points satisfy y + w = 0.
    plane.w = -2;  // y = 2
    struct Case {
        const char* what;
        Vector direction;
        bool hits;
        double t;
        Vector result;
    } cases[] = {
        {"down to the plane", {0, 1, 0}, true, 3, {1, 2, 1}},
        {"against a longer direction", {0, -2, 0}, true, -1.5, {1, 2, 1}},
        {"slanted", {1, 1, 0}, true, 3, {-2, 2, 1}},
        {"parallel", {1, 0, 0}, false, 0, {1, 5, 1}},
        {"zero direction", {0, 0, 0}, false, 0, {1, 5, 1}},
    };
    for (const Case& c : cases) {
        Vector p(1, 5, 1);
        // Set to the opposite of the expected answer, so the call has to write the flag on a miss
        // as well.
        bool hit = !c.hits;
        // The point moves by minus t times the direction: from y 5 along (0, 1, 0), t = 3 leads
        // down to 2, and along (0, -2, 0) it takes t = -1.5. On a miss t is 0 and the point stays.
        EXPECT_DOUBLE_EQ(p.IntersectPlaneAlongDirection(plane, c.direction, &hit), c.t) << c.what;
        EXPECT_EQ(hit, c.hits) << c.what;
        ExpectNear(p, c.result, c.what);
    }
}

TEST(Vector, ProjectOntoLine) {
    Vector a(0, 0, 0), b(4, 0, 0);
    struct Case {
        const char* what;
        Vector point, lineEnd;
        double t;
        Vector foot;
    } cases[] = {
        {"between the ends", {1, 3, 0}, b, 0.25, {1, 0, 0}},
        {"beyond b", {6, 0, -2}, b, 1.5, {6, 0, 0}},
        {"before a", {-2, 1, 1}, b, -0.5, {-2, 0, 0}},
        {"line of one point", {5, 5, 5}, a, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector foot(9, 9, 9);
        foot.w = 0;
        // t is the share of the way from a to the line's end and is not clamped: for x 6 it is 6 *
        // 4 / 16 = 1.5. A line of one point would divide by zero, so it gives t 0 and a itself as
        // the foot.
        EXPECT_DOUBLE_EQ(c.point.ProjectOntoLine(a, c.lineEnd, foot), c.t) << c.what;
        ExpectNear(foot, c.foot, c.what);
        EXPECT_EQ(foot.w, 1.0);
    }
}

TEST(Vector, TriangleGradientFollowsU) {
    Vector positions[] = {{1, 1, 1}, {3, 1, 1}, {1, 4, 1}};
    struct Case {
        const char* what;
        Vector coords[3];
        Vector gradient;
    } cases[] = {
        {"u along the first edge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 0, 0}},
        {"u along the second edge", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 3, 0}},
        {"u stretched twice", {{5, 5, 0}, {7, 5, 0}, {5, 6, 0}}, {1, 0, 0}},
        {"collinear coordinates keep the old value", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {8, 8, 8}},
        {"determinant below 1e-5", {{0, 0, 0}, {0.001, 0, 0}, {0, 0.001, 0}}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        Vector g(8, 8, 8);
        // The result is the change of position per unit of u, not of u per unit of length: u
        // rising by 1 over an edge of 2 gives 2, and rising by 2 gives 1. With steps of 0.001 the
        // determinant is 1e-6, too small to divide by, so the old value stays.
        g.TriangleGradient(positions, c.coords);
        ExpectNear(g, c.gradient, c.what);
    }
}

TEST(Vector, ChildListRoundTripKeepsSixDecimals) {
    KeyDataList list;
    Vector written(1.25, -3.12345678, 1e6 / 3);
    written.w = 0.0;
    written.WriteChild(list, "Position");

    const KeyDataList* child = list.GetSublist("Position");
    ASSERT_EQ(child->GetCount(), 3u) << "w is not stored";
    const char* keys[] = {"X", "Y", "Z"};
    int i = 0;
    for (auto* member = child->GetFirstMember(); member; member = member->GetNextMember()) {
        EXPECT_STREQ(member->GetName(), keys[i++]);
    }
    EXPECT_STREQ(child->GetString("X"), "1.250000");

    Vector read(9, 9, 9);
    // Neither the stored vector's 0 nor the usual 1, so a write to w from either would show.
    read.w = 5;
    // The name differs in case from the one written, so the lookup must ignore case.
    read.ReadChild(list, "position");
    ExpectExactly(read, 1.25, -3.123457, 333333.333333, "round trip");
    EXPECT_EQ(read.w, 5.0) << "w is not read";
}

TEST(Vector, ReadingKeepsWhatTheListDoesNotHold) {
    KeyDataList list;
    list.AddSublist("Empty");
    KeyDataList* partial = list.AddSublist("Partial");
    partial->AddString("Y", "2.5");
    partial->AddString("Z", "1e999");
    list.AddString("Element", "1");
    struct Case {
        const char* name;
        Vector expected;
    } cases[] = {
        {"Missing", {7, 8, 9}},
        {"Empty", {7, 8, 9}},
        {"Element", {7, 8, 9}},    // an element, not a child list
        {"Partial", {7, 2.5, 9}},  // no X; Z beyond the double range
    };
    for (const Case& c : cases) {
        Vector v(7, 8, 9);
        v.ReadChild(list, c.name);
        ExpectExactly(v, c.expected.x, c.expected.y, c.expected.z, c.name);
    }

    KeyDataList flat;
    flat.AddString("x", "-4");
    flat.AddString("Z", "not a number");
    Vector v(7, 8, 9);
    v.Read(flat);
    // The lower-case key is found. Text that is no number reads as 0, unlike a number out of
    // range, which keeps the old value.
    ExpectExactly(v, -4, 8, 0, "Read on the list itself");
}

}  // namespace
