// Extracts arbitrary bytes as a cabinet into a fresh temporary folder, and reads its only
// member into memory as an open does: what memory holds is what extraction wrote (where
// extraction could write it: a member name too long for the path buffer is refused
// there only).
#include "foundation/Cabinet.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "fuzzcab-XXXXXX").string();
    if (!mkdtemp(root.data())) return 0;
    const std::string cabinet = root + "/input.cab";
    if (FILE* f = std::fopen(cabinet.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        fs::create_directory(root + "/out");
        char last[kCabinetPathSize];
        const bool extracted = DecompressCabinet(cabinet.c_str(), (root + "/out/").c_str(), last);
        std::string bytes;
        if (ReadCabinetMember(cabinet.c_str(), 64u << 20, bytes) && extracted) {
            std::string written;
            if (FILE* in = std::fopen(last, "rb")) {
                char piece[4096];
                size_t n;
                while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) written.append(piece, n);
                std::fclose(in);
            }
            if (written != bytes) std::abort();
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
