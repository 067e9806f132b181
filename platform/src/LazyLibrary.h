#pragma once

// A shared library the layer loads the first time a service needs it, not at every
// process start: its entry points are bound by name into a table of the service's own.
// A service lists its entries once, as LIST(X) expanding to X(function, member) each:
//
//   KIVORA_LAZY_TABLE(Table, LIST)           // a member per function, and `error`
//   const Table& Lib() {
//       return LoadedOnce<Table>("the library", {"libx.so.1"},
//                                [](LazyLibrary& from, Table& into) { LIST(KIVORA_LAZY_BIND) });
//   }
#include <dlfcn.h>

#include <initializer_list>
#include <string>

#define KIVORA_LAZY_ENTRY(function, member) decltype(&function) member = nullptr;
#define KIVORA_LAZY_BIND(function, member) from.Bind(#function, into.member);
#define KIVORA_LAZY_TABLE(Table, LIST)                                    \
    struct Table {                                                        \
        LIST(KIVORA_LAZY_ENTRY)                                           \
        std::string error; /* why it cannot be used; empty when it can */ \
    };

namespace platform {

class LazyLibrary {
public:
    // Opens the first of `names` that loads; `what` names the library in the error.
    LazyLibrary(const char* what, std::initializer_list<const char*> names) : what_(what) {
        for (const char* name : names) {
            handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) return;
        }
        const char* why = dlerror();
        error_ = std::string(what_) + " could not be loaded: " + (why ? why : "not found");
    }

    // Binds `entry` to the library's `name`; a missing one makes the library unusable.
    template <class F>
    void Bind(const char* name, F& entry) {
        entry = handle_ == nullptr ? nullptr : reinterpret_cast<F>(dlsym(handle_, name));
        if (entry == nullptr && error_.empty()) error_ = std::string(what_) + " lacks " + name;
    }

    // Whether it loaded with every entry point bound; else Error() says why.
    bool Usable() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    const char* what_;
    void* handle_ = nullptr;
    std::string error_;
};

// The service's table, loaded on the first call in the process from the first of `names`
// that loads. `bind` binds the entries (and may start the library once they are bound);
// the table's `error` then says why it cannot be used, or is empty.
template <class Table, class Bind>
const Table& LoadedOnce(const char* what, std::initializer_list<const char*> names, Bind bind) {
    static const Table library = [&] {
        Table into;
        LazyLibrary from(what, names);
        bind(from, into);
        into.error = from.Error();
        return into;
    }();
    return library;
}

}  // namespace platform
