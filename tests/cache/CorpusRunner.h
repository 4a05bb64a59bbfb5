#pragma once

// Runs decode_probe (tests/cache/helpers/DecodeProbe.cpp) in child processes, several at a
// time, each under a wall-clock guard: a child that outlives it is killed and reported as
// hung. The guard only catches hangs; nothing asserts on how long a child took.

#include "cache/Decoding.h"

#include <QString>
#include <QStringList>
#include <vector>

struct ProbeRun {
    QStringList arguments; // what the probe was given (way, file, options)
    bool exited = false; // ended by itself (not by a signal, not killed by the guard)
    int exitCode = -1;
    int signal = 0; // the signal that ended it, if any
    bool hung = false; // killed by the guard
    long maxRssKb = 0; // peak resident memory of the child (its PEAK line, else getrusage)
    QString output; // its standard output and error

    // The first word of the first line that starts with OK, ERR or REFUSED; empty if none.
    QString verdict() const;
    // The rest of the output line that starts with key (e.g. "DIFF"), or empty.
    QString field(const QString& key) const;
    QString describe() const;
};

// The address-space limit given to every child (ignored by sanitizer builds, which reserve
// terabytes of shadow memory) and the free memory it is told it has.
constexpr long long probeAddressSpace = 4LL << 30;
constexpr long long probeAvailable = 2LL << 30;

// Whether this build runs under a sanitizer (slower children, larger resident sets).
bool sanitizedBuild();

// Runs one probe per argument list, at most parallel at a time; timeoutSeconds is the hang
// guard of each.
std::vector<ProbeRun> runProbes(
    const std::vector<QStringList>& argumentLists, int parallel, int timeoutSeconds);
