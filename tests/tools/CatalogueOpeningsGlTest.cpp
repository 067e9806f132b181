/*
 * Starts a content server inside the test process, downloads the door's and the window's
 * descriptions from it and drops both into one wall. The fixture keeps the GL context, the server
 * and the wall scene alive together. Drop takes a catalogue item from its address to an object set
 * into the wall, and the test then checks its opening, its texture addresses and the keys the wall
 * writes. The server must run before the control gets its content domain, and both must be in
 * place before a drop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "foundation/KeyDataList.h"
#include "foundation/ServerCommandFile.h"
#include "interaction/DragDropCommand.h"
#include "interaction/SlabChildModelCommand.h"
#include "model/ModelGeometry.h"
#include "render/Material.h"
#include "slabs/InSlabObject.h"
#include "support/GlTestContext.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// The catalogue's door and window, fetched from the content server and dropped into a
// wall through the drop command the editor builds for them.
namespace catalogue_openings_gl_test {
namespace {

class CatalogueOpeningsGlTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs. The server starts
    // first because its address goes into the content domain, which ends in a slash.
    void SetUp() override {
        ASSERT_TRUE(gl.IsValid()) << gl.Error();
        ASSERT_TRUE(server_.Start());
        std::snprintf(s.control.contentDomain, sizeof s.control.contentDomain, "http://%s/",
                      server_.Address().c_str());
        GeometryReader::SetContextActivator([this] { gl.MakeCurrent(); });
    }
    void TearDown() override {
        // This runs while the context and the scene still exist, since the members go only after
        // TearDown. The activator holds this fixture's pointer and so must not outlast it.
        s.control.deletedObjects.DeleteAll();
        GeometryReader::SetContextActivator(nullptr);
    }

    // The slash is added here, so a path comes without one in front.
    std::string Url(const std::string& path) const {
        return "http://" + server_.Address() + "/" + path;
    }

    // The item dragged over the wall's inside face and dropped with its origin at (x, y)
    // on the wall's mid-plane; answers what was set into the wall.
    InSlabObject* Drop(const CatalogueItem& item, Wall* wall, double x, double y) {
        ServerCommandFile description;
        EXPECT_TRUE(description.DownloadNow(Url(item.path).c_str()));
        if (!description.GetKeyData()) return nullptr;
        // The command ends with this function while the caller goes on using the object, so the
        // object has to outlive it.
        std::unique_ptr<BaseCommandHandler> command =
            MakeCatalogueCommand(*description.GetKeyData(), server_.Address().c_str(), false);
        auto* slabCommand = dynamic_cast<SlabChildModelCommand*>(command.get());
        EXPECT_NE(slabCommand, nullptr) << "a door or window goes into a slab";
        if (!slabCommand) return nullptr;
        command->Begin(0, platform::ScreenPoint{}, nullptr);
        auto* object = dynamic_cast<InSlabObject*>(slabCommand->GetModel());
        if (!object) return nullptr;
        Part* face = wall->GetSurface(BaseSlab::kInsideSurface);
        slabCommand->DragOverHits({wall, face, face}, 10, 10, false, nullptr);
        // Placing it after the drag makes the position the test's own, whatever the drag at (10,
        // 10) gave.
        object->PlaceAtPoint(Vector(x, y, 0), false);
        EXPECT_TRUE(object->IsPositionValid());
        slabCommand->DropOn(nullptr);
        return object;
    }

    // Members are built in this order and destroyed in reverse: each folder exists before the
    // variable or server that uses it, and the context outlasts the scene.
    GlTestContext gl{64, 64};
    TempFolder temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
    TempFolder cache_;
    ScopedEnv cacheEnv_{"KIVORA_URL_CACHE", cache_.Path()};
    TempFolder uploads_;
    ContentServer server_{KIVORA_CONTENT_SITE, uploads_.Path()};
    WallScene s;
};

TEST_F(CatalogueOpeningsGlTest, TheDoorAndTheWindowGoIntoAWallAndIntoItsKeys) {
    struct Case {
        const char* title;
        int type;
        const char* typeName;
        double width;
        double height;
        double x;
        double y;
    };
    const Case cases[] = {{"Door", InSlabObject::kDoor, "door", 36.0, 81.5, 20.0, 0.5},
                          {"Window", InSlabObject::kWindow, "window", 36.0, 48.0, 120.0, 36.0}};
    Wall* wall = s.Add(Vector(0, 0, 0), Vector(240, 0, 0), 108.0, 8.0);
    int found = 0;
    for (const CatalogueItem& item : CatalogueItems()) {
        if (item.section != "Doors and Windows") continue;
        for (const Case& c : cases) {
            if (item.title != c.title) continue;
            SCOPED_TRACE(c.title);
            ++found;
            InSlabObject* object = Drop(item, wall, c.x, c.y);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->GetInSlabType(), c.type);
            EXPECT_TRUE(wall->GetInSlabList().Contains(object));
            // The opening is the outline the model gives, where it was put.
            const BoundingBox& cut = object->Opening().GetBoundingBox();
            // The width is compared as a magnitude, so the outline may run either way along x; the
            // height has to come out positive.
            EXPECT_NEAR(std::fabs(cut.max.x - cut.min.x), c.width, 1e-6);
            EXPECT_NEAR(cut.max.y - cut.min.y, c.height, 1e-6);
            EXPECT_NEAR(cut.min.y, c.y, 1e-6);
            // Its textures and colours come from the same server.
            for (uint32_t i = 0; i < object->materialCount; ++i) {
                const std::string texture = object->materials[i].GetTextureURL();
                if (!texture.empty()) {
                    // Finding the prefix at position 0 means the address starts with it.
                    EXPECT_EQ(texture.rfind(Url("catalogue/textures/"), 0), 0u);
                }
            }
        }
    }
    // A missing title would give 1 and one listed twice would give 3.
    EXPECT_EQ(found, 2);

    // The wall's keys hold both, each with its kind and its catalogue address.
    wall->WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(wall->TakeWrittenElement());
    std::string text;
    element->GetChildren()->WriteXML(text);
    for (const char* expected : {"inslabtype=\"door\"", "inslabtype=\"window\"",
                                 "catalogue/doors/door_geo.3c_", "catalogue/windows/window_geo.3c_"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

}  // namespace
}  // namespace catalogue_openings_gl_test
