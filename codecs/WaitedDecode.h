#pragma once

// A decode someone waits for: while one of these lives, the JPEG decodes on this thread may
// use up to `threads` threads for the same picture (codecs/JpegBandedDecode.h: the split
// decode, else up to four bands that skip); the program gives the processors it may use
// (platform/Processors.h). Without one a decode keeps to its own thread: the bands cost
// processor time besides (the split decode's walk of the coded data, the skipping bands' skips).
// The read-ahead, which nobody waits for, takes one with the processors the window leaves
// (readAheadDecodeThreads), at idle priority. The innermost scope counts.
//
// A waiter that has work of its own to do first gives `alonePixels`: a picture of fewer pixels
// takes neither bands nor the helper that maps its pages ahead of the decoder. One thread
// decodes such a picture before the waiter needs it, and helper threads would only take
// processor time from the waiter's own work.
//
// Threads: the scope is the constructing thread's own.

#include <cstdint>

// The threads the read-ahead's decode may take of `usable` processors: those the window leaves
// (two: its own thread and the paint's second row thread), 1 where fewer than two are left.
// The read-ahead runs at idle priority, and so do its helpers.
int readAheadDecodeThreads(int usable);

class WaitedDecode {
public:
    explicit WaitedDecode(int threads, std::uint64_t alonePixels = 0);
    ~WaitedDecode();
    WaitedDecode(const WaitedDecode&) = delete;
    WaitedDecode& operator=(const WaitedDecode&) = delete;
    // The threads a decode on this thread may use: 1 outside every WaitedDecode.
    static int threads();
    // Whether a picture of `pixels` pixels takes no helper thread (as above): false outside
    // every WaitedDecode.
    static bool alone(std::uint64_t pixels);

private:
    int m_outerThreads;
    std::uint64_t m_outerAlonePixels;
};
