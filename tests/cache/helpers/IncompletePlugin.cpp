// A plug-in module that lacks GetPicture: the host must count it as absent.
#include "codecs/SusiePlugin.h"

extern "C" __attribute__((visibility("default"))) int32_t IsSupported(const char*, int32_t)
{
    return 1;
}
