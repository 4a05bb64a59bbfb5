/*
 * Opens libheif at run time and fills a table of its functions, all or nothing: one missing symbol
 * discards the table.
 */
#include "codecs/HeifLibrary.h"

#include <dlfcn.h>
#include <memory>

namespace {

std::unique_ptr<HeifLibrary> load()
{
    // The library the headers belong to, by its version's name; never unloaded.
    void* handle = ::dlopen(VANTIRO_LIBHEIF_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    auto library = std::make_unique<HeifLibrary>();
    bool whole = true;
// A single name gives the member, its type and the symbol looked up, so the three cannot drift
// apart.
#define VANTIRO_HEIF_RESOLVE(name)                                                                           \
    library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                             \
    whole = whole && library->name != nullptr;
    VANTIRO_HEIF_FUNCTIONS(VANTIRO_HEIF_RESOLVE)
#undef VANTIRO_HEIF_RESOLVE
    if (!whole) {
        ::dlclose(handle);
        return nullptr;
    }
    return library;
}

} // namespace

const HeifLibrary* heifLibrary()
{
    // Concurrent first callers wait for the same load. A null result is kept as well, so a failed
    // load is not tried again.
    static const std::unique_ptr<HeifLibrary> library = load();
    return library.get();
}
