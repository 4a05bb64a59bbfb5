/*
 * Searches folders for the plug-in, opens it and fills the public entry-point pointers, which may
 * be called only while the library is loaded. load() and the destructor both go through unload(),
 * so loading again first drops the earlier library. A file that cannot be opened lets the search
 * go on; one that opens but lacks a required entry point ends it.
 */
#include "codecs/PluginLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {
template <class F> F lookUp(void* handle, const char* name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}
} // namespace

PluginLibrary::~PluginLibrary()
{
    unload();
}

void PluginLibrary::unload()
{
    // These pointers lead into the library's code, so none may outlast the dlclose below.
    IsSupported = nullptr;
    GetPictureInfo = nullptr;
    GetPicture = nullptr;
    GetPreview = nullptr;
    GetArchiveInfo = nullptr;
    GetFile = nullptr;
    if (m_handle != nullptr)
        dlclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

bool PluginLibrary::load(const QStringList& dirs)
{
    unload();
    for (const QString& dir : dirs) {
        // A relative folder would be resolved against the current directory.
        if (dir.isEmpty() || QDir::isRelativePath(dir))
            continue;
        const QString candidate = QDir(dir).filePath(QString::fromLatin1(fileName));
        if (!QFileInfo(candidate).isFile())
            continue;
        // A path with a "/" makes dlopen take exactly this file, without any search.
        void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        // RTLD_NOW resolves all undefined symbols at once, so a library with an unresolvable one
        // fails here, not in a later call.
        if (handle == nullptr)
            continue;
        m_handle = handle;
        m_path = candidate;
        IsSupported = lookUp<SPI_IsSupported>(handle, "IsSupported");
        GetPictureInfo = lookUp<SPI_GetPictureInfo>(handle, "GetPictureInfo");
        GetPicture = lookUp<SPI_GetPicture>(handle, "GetPicture");
        GetPreview = lookUp<SPI_GetPreview>(handle, "GetPreview");
        GetArchiveInfo = lookUp<SPI_GetArchiveInfo>(handle, "GetArchiveInfo");
        GetFile = lookUp<SPI_GetFile>(handle, "GetFile");
        if (IsSupported == nullptr || GetPicture == nullptr) {
            unload();
            return false;
        }
        return true;
    }
    return false;
}
