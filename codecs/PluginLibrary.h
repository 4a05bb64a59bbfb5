#pragma once

// Loading the image plug-in (codecs/SusiePlugin.h): dlopen of "IFJPEGX.SPI" from the given
// folders in order, and the look-up of its six entry points. Only absolute folders are
// searched, never the current directory. The library stays loaded for the life of the object,
// which is one decode. Any thread; the system counts loads, so two threads may each hold one.

#include "codecs/SusiePlugin.h"

#include <QString>
#include <QStringList>

class PluginLibrary {
public:
    static constexpr const char* fileName = "IFJPEGX.SPI";

    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library from the first folder of dirs that holds it and looks up the entry
    // points. False when no folder holds a loadable library, or when the library found lacks
    // IsSupported or GetPicture (it is unloaded again: a plug-in that cannot decode counts as
    // absent).
    bool load(const QStringList& dirs);
    bool isLoaded() const { return m_handle != nullptr; }
    // The file loaded, for messages and tests.
    const QString& path() const { return m_path; }

    // The entry points, in look-up order; null where the library lacks one.
    SPI_IsSupported IsSupported = nullptr;
    SPI_GetPictureInfo GetPictureInfo = nullptr;
    SPI_GetPicture GetPicture = nullptr;
    SPI_GetPreview GetPreview = nullptr;
    SPI_GetArchiveInfo GetArchiveInfo = nullptr;
    SPI_GetFile GetFile = nullptr;

private:
    void unload();

    void* m_handle = nullptr;
    QString m_path;
};
