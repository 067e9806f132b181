// Feeds arbitrary bytes to the plan-stream reader and to what an open reads of its output
// before anything is made: the download count and the dropped-plan count. A stream read
// as whole must write back and read as whole again. It stops there, so it runs many
// inputs a second; plan_file goes on to the objects the loader makes of the elements.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "control/BaseControl.h"
#include "control/PlanFiles.h"
#include "foundation/KeyDataList.h"

namespace {

bool ReadStream(const uint8_t* data, size_t size, KeyDataList& list) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) std::abort();
    const bool whole = ReadPlanStream(file, list);
    std::fclose(file);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDataList plan;
    const bool whole = ReadStream(data, size, plan);
    if (BaseControl::CountDownloads(plan) < 0) std::abort();
    if (CountPlanContents(plan).counted < 0) std::abort();
    if (!whole) return 0;
    char* bytes = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&bytes, &length);
    if (!out || !plan.WriteBinary(out) || std::fputc(kPlanStreamEnd, out) == EOF) std::abort();
    std::fclose(out);
    KeyDataList again;
    if (!ReadStream(reinterpret_cast<const uint8_t*>(bytes), length, again)) std::abort();
    std::free(bytes);
    return 0;
}
