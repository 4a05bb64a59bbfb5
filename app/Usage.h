#pragma once

#include <QString>

// The text of --help, in English like the manual page: the options, and the kinds of picture
// with their extensions as the format table has them, those on by default and the further
// ones that [Option] Formats turns on. Lines of at most 79 characters.
QString usageText();
