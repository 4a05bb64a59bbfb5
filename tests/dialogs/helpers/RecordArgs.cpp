// A stand-in for an external application: writes the arguments it was started with, one per
// line, to the file named by VANTIRO_RECORD_ARGS. The file appears complete or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* target = std::getenv("VANTIRO_RECORD_ARGS");
    if (!target)
        return 2;
    const std::string partial = std::string(target) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return std::rename(partial.c_str(), target) == 0 ? 0 : 4;
}
