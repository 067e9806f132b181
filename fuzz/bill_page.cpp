// Reads arbitrary bytes as a bill of materials posted to the content server, and makes
// the list of materials of it.
#include <cstdint>
#include <string>

#include "BillOfMaterialsPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CatalogueNames names = ReadCatalogueNames(
        "catalogue/furniture/chair_geo.3c_\tFurniture\tChair\n"
        "catalogue/textures/brick.png\tMaterials\tRed Brick\n");
    BillOfMaterialsPage(std::string(reinterpret_cast<const char*>(data), size), names);
    return 0;
}
