#pragma once

// The small text files of the system: /proc and /sys.

#include <string>

// The whole text of path, up to about 1 MB; empty when the file does not open. Any thread.
std::string readSystemFile(const std::string& path);
