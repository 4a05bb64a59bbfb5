// Placeholder: the JPEG decoder plug-in is filled in by the decoding subsystem.
extern "C" int IsSupported(const char*, long) { return 0; }
