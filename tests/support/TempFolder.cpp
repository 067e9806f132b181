#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/Trace.h"

TempFolder::TempFolder() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "kivora-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The process's trace log opens in the temporary folder of the moment it is first
    // written to. Opened before a test's folder becomes the temporary folder, it lives in
    // the process's own, which outlasts every test: a log moved aside as it grows starts
    // again beside it, not in a folder a test has removed since.
    if (name_ == "TMPDIR") theTrace();
    if (const char* old = std::getenv(name)) {
        hadOld_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}
