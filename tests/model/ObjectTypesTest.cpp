/*
 * Checks the 64-bit type masks and the integer kind codes by which objects say what they are. The
 * first four tests work on the mask constants alone: their exact values, the bits that related
 * classes have in common, the reach of the model bit as a filter, and the bit positions that stay
 * free. The last two build real objects through a template that fills in missing behaviour, and
 * ask them through their own methods. Masks grow by inclusion: a related class carries the bits of
 * the other class plus one of its own, so a test for the other's bits finds both.
 */
#include <gtest/gtest.h>

#include "building/Column.h"
#include "building/DormerWall.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "building/Stairs.h"
#include "building/Terrain.h"
#include "building/TerrainNode.h"
#include "building/Wall.h"
#include "model/ObjectTypes.h"
#include "slabs/Counter.h"
#include "slabs/Dormer.h"
#include "slabs/ParametricDoor.h"
#include "slabs/ShaftHole.h"
#include "slabs/ShaftSide.h"
#include "slabs/Skylight.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabMolding.h"

namespace {

using namespace TypeMask;

struct MaskCase {
    const char* name;
    uint64_t mask;
    // Written as a plain number and not put together from other constants, so a bit that moves is
    // noticed even when the masks built on it move along.
    uint64_t expected;
};

// The values show how the masks are nested. An object in a slab is 0x40014, which is 0x40004 of
// the slab child model plus 0x10; the asymmetric one adds 0x2000000, and the skylight adds
// 0x100000000 to that, which gives 0x102040014.
TEST(ObjectTypes, MasksHaveTheirTableValues) {
    const MaskCase cases[] = {
        {"BaseSlab", kBaseSlab, 0x1},
        {"EditableSlabChild", kEditableSlabChild, 0x2},
        {"BaseModel", kBaseModel, 0x4},
        {"Model", kModelObject, 0xC},
        {"InSlabObject", kInSlabObject, 0x40014},
        {"OnSlabObject", kOnSlabObject, 0x40024},
        {"Wall", kWall, 0x41},
        {"Floor", kFloor, 0x81},
        {"Roof", kRoof, 0x101},
        {"SlabHole", kSlabHole, 0x402},
        {"SlabCovering", kSlabCovering, 0x802},
        {"SlabChildModel", kSlabChildModel, 0x40004},
        {"LightSource", kLightSource, 0x40000C},
        {"AsymmetricSlabObject", kAsymmetricSlabObject, 0x2040014},
        {"Counter", kCounter, 0x4000001},
        {"TraceImageModel", kTraceImageModel, 0x1000000C},
        {"Skylight", kSkylight, 0x102040014},
        {"Dormer", kDormer, 0x200000402},
        {"DormerWall", kDormerWall, 0x400000041},
        {"Column", kColumn, 0x1080000000},
        {"ShaftSide", kShaftSide, 0x20000000001},
        {"ShaftHole", kShaftHole, 0x40000000402},
        {"BlueprintIcon", kBlueprintIconObject, 0x200000000000},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(c.mask, c.expected) << c.name;
}

TEST(ObjectTypes, EachMaskCarriesTheBitsOfTheClassesItSharesBehaviourWith) {
    struct Sharing {
        const char* name;
        uint64_t mask;
        uint64_t shared;
    };
    const Sharing cases[] = {
        {"Wall/slab", kWall, kBaseSlab},
        {"Floor/slab", kFloor, kBaseSlab},
        {"Roof/slab", kRoof, kBaseSlab},
        {"Counter/slab", kCounter, kBaseSlab},
        {"ShaftSide/slab", kShaftSide, kBaseSlab},
        {"DormerWall/wall", kDormerWall, kWall},
        {"Model/model", kModelObject, kBaseModel},
        {"LightSource/Model", kLightSource, kModelObject},
        {"TraceImageModel/Model", kTraceImageModel, kModelObject},
        {"SlabChildModel/model", kSlabChildModel, kBaseModel},
        {"InSlabObject/SlabChildModel", kInSlabObject, kSlabChildModel},
        {"OnSlabObject/SlabChildModel", kOnSlabObject, kSlabChildModel},
        {"AsymmetricSlabObject/InSlabObject", kAsymmetricSlabObject, kInSlabObject},
        {"Skylight/AsymmetricSlabObject", kSkylight, kAsymmetricSlabObject},
        {"SlabHole/slab child", kSlabHole, kEditableSlabChild},
        {"SlabCovering/slab child", kSlabCovering, kEditableSlabChild},
        {"Dormer/SlabHole", kDormer, kSlabHole},
        {"ShaftHole/SlabHole", kShaftHole, kSlabHole},
        {"Column/Fence", kColumn, kFence},
    };
    // All of the shared bits must be there, so the result is compared with the shared mask and not
    // just with zero. For the dormer, 0x200000402 & 0x402 gives 0x402 again.
    for (const Sharing& c : cases) EXPECT_EQ(c.mask & c.shared, c.shared) << c.name;

    // Wall 0x41 and floor 0x81 meet in the slab bit 0x1. A nonzero result against the whole wall
    // mask therefore does not prove a wall; that takes the wall's own bit or a comparison with the
    // full mask.
    EXPECT_EQ(kFloor & kWall, 0x1u);
    // A counter is 0x4000001, a slab without the floor's own bit, so code that looks for that bit
    // passes counters over.
    EXPECT_EQ(kCounter & TypeBit::kFloor, 0u);
}

TEST(ObjectTypes, HiddenModelBitHidesModelsButNotWalls) {
    // One common bit is enough to hide an object. The base model's mask is 0x4 and nothing more,
    // so the filter has to contain 0x4 to reach it, and every other mask in the first loop carries
    // that bit too.
    const uint64_t hidden = TypeBit::kModel;
    for (uint64_t mask : {kBaseModel, kModelObject, kLightSource, kSlabChildModel, kInSlabObject})
        EXPECT_NE(mask & hidden, 0u) << std::hex << mask;
    for (uint64_t mask : {kWall, kFloor, kStairs, kFence, kTerrain})
        EXPECT_EQ(mask & hidden, 0u) << std::hex << mask;
}

// The list is kept by hand: a new mask is covered only once it is added here. The base model needs
// no entry, because its 0x4 is part of the model's 0xC.
TEST(ObjectTypes, UnusedBitsBelongToNoClass) {
    const uint64_t all[] = {kBaseSlab,
                            kEditableSlabChild,
                            kModelObject,
                            kInSlabObject,
                            kOnSlabObject,
                            kWall,
                            kFloor,
                            kRoof,
                            kSlabHole,
                            kSlabCovering,
                            kOutlinePoint,
                            kPart,
                            kOutlineEdgeObject,
                            kPartGroupObject,
                            kSlabChildModel,
                            kGroupObject,
                            kGridObject,
                            kRotationHandleObject,
                            kLightSource,
                            kDimensionObject,
                            kTextObject,
                            kAsymmetricSlabObject,
                            kCounter,
                            kTraceImageModel,
                            kStairs,
                            kStep,
                            kFence,
                            kSkylight,
                            kDormer,
                            kDormerWall,
                            kRoofGroup,
                            kColumn,
                            kMolding,
                            kTerrainNode,
                            kTerrain,
                            kCameraIndicatorIcon,
                            kShaftSide,
                            kShaftHole,
                            kParametricInSlabObject,
                            kBlueprintIconObject};
    uint64_t used = 0;
    for (uint64_t mask : all) used |= mask;
    // The one is made 64 bits wide before the shift, since bit 44 lies beyond a 32-bit int.
    for (int bit : {9, 13, 17, 27, 44}) EXPECT_EQ(used & (uint64_t{1} << bit), 0u) << bit;
    // This holds in one direction only: each listed bit must be in kAllTypes, while kAllTypes may
    // have bits that no listed class uses.
    EXPECT_EQ(used & ~kAllTypes, 0u);
}

// Fills in what the declared classes leave to their own behaviour, so that the masks and
// kind codes they answer can be read from real objects. Not every class declares each of
// these, so they cannot all be marked as overrides.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsuggest-override"
template <class T>
class Answering : public T {
public:
    using T::T;
    // The using declaration does not bring in the base's default constructor, so it is declared
    // here, and the constraint withdraws it for a class that has none.
    Answering() requires std::is_default_constructible_v<T> = default;
    // A stub overrides a virtual only if the signatures match exactly; otherwise it is just one
    // more member. Without the override keyword the compiler does not report a mismatch, so a
    // changed signature in a base class must be followed here by hand.
    void Render() {}
    void Translate(const Vector&) {}
    void WriteKeyData() {}
    bool ReadKeyData(KeyDataList&) { return false; }
    void BeginUndoStep() {}
    void EndUndoStep() {}
    void CancelUndoStep() {}
    UndoableObject* DuplicateAndOffset() { return nullptr; }
    void ApplyState() {}
    BaseParameterState* GetState() { return nullptr; }
    // This is not the mask under test. GetTypeMask and GetKindCode have no stub here, so their
    // answers come from T.
    uint64_t GetStateTypeMask() const { return 0; }
    void RecomputeBounds() {}
};
#pragma GCC diagnostic pop

template <class T, class... Args>
std::pair<uint64_t, int> Answers(Args... args) {
    // With an empty pack this still defines an object. Writing the empty parentheses out by hand
    // would declare a function instead.
    Answering<T> object(args...);
    int kind = -1;
    // The call is compiled only for classes derived from TopLevelObject, so the others need no
    // GetKindCode and keep the -1.
    if constexpr (std::is_base_of_v<TopLevelObject, T>) kind = object.GetKindCode();
    return {object.GetTypeMask(), kind};
}

TEST(ObjectTypes, DeclaredClassesAnswerTheirMasksAndKindCodes) {
    using Answer = std::pair<uint64_t, int>;
    EXPECT_EQ(Answers<Wall>(), Answer(0x41, 3));
    // A dormer wall shares kind code 3 with the wall, as a shaft side shares 2 with the roof; only
    // the mask tells such a pair apart.
    EXPECT_EQ(Answers<DormerWall>(), Answer(0x400000041, 3));
    EXPECT_EQ(Answers<Floor>(), Answer(0x81, 1));
    EXPECT_EQ(Answers<Counter>(), Answer(0x4000001, 10));
    EXPECT_EQ(Answers<Roof>(), Answer(0x101, 2));
    // Declared as a local so that its address stays valid for as long as the shaft side built from
    // it exists.
    Skylight skylight;
    EXPECT_EQ(Answers<ShaftSide>(&skylight, 0), Answer(0x20000000001, 2));
    EXPECT_EQ(Answers<RoofGroup>(), Answer(0x800000000, 21));
    EXPECT_EQ(Answers<Stairs>(), Answer(0x20000000, 18));
    EXPECT_EQ(Answers<Fence>(), Answer(0x80000000, 23));
    EXPECT_EQ(Answers<Column>(), Answer(0x1080000000, 26));
    EXPECT_EQ(Answers<Terrain>(), Answer(0x8000000000, 28));
    EXPECT_EQ(Answers<TerrainNode>(), Answer(0x4000000000, -1));
    EXPECT_EQ(Answers<SlabCovering>(), Answer(0x802, -1));
    EXPECT_EQ(Answers<Dormer>(), Answer(0x200000402, -1));
    EXPECT_EQ(Answers<ShaftHole>(), Answer(0x40000000402, -1));
    EXPECT_EQ(Answers<SlabMolding>(), Answer(0x2000000000, -1));
    EXPECT_EQ(Answers<ParametricDoor>(nullptr), Answer(0x80000000000, -1));
}

TEST(ObjectTypes, SlabsAnswerTheirLockFlagAsRenderables) {
    Answering<Wall> wall;
    // Asking through the base reference shows that the flag set on the wall is the one seen by
    // code that knows only renderables.
    const RenderableObject& renderable = wall;
    EXPECT_FALSE(renderable.IsLocked());
    wall.SetLocked(true);
    EXPECT_TRUE(renderable.IsLocked());
}

}  // namespace
