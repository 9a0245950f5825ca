/*
 * Opens libsqlite3 at run time and collects the addresses of its functions in one table. Load does
 * the work; LoadSqlite keeps the result and hands out the table only when no reason for a failure
 * was noted.
 */
#include "core/sqlitelib.h"

#include <dlfcn.h>

namespace {

// The soname Debian's libsqlite3-0 installs: the package depends on it by name.
constexpr char kSoname[] = "libsqlite3.so.0";

struct Loaded {
    SqliteLibrary library;
    std::string reason;  // empty when loaded
};

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.reason = dlerror();
        return loaded;
    }
    // Keeps the first missing name as the reason; the lookups after it still run.
    bool whole = true;
#define KALVEXO_SQLITE_LOOKUP(name)                                                  \
    loaded.library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!loaded.library.name && whole) {                                             \
        whole = false;                                                               \
        loaded.reason = std::string(kSoname) + ": " + #name;                         \
    }
    KALVEXO_SQLITE_FUNCTIONS(KALVEXO_SQLITE_LOOKUP)
#undef KALVEXO_SQLITE_LOOKUP
    return loaded;
}

}  // namespace

const SqliteLibrary* LoadSqlite(std::string& reason) {
    // Load runs once, so a failure is kept for the run too and not tried again.
    static const Loaded loaded = Load();
    reason = loaded.reason;
    return loaded.reason.empty() ? &loaded.library : nullptr;
}
