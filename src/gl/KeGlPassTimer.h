// GPU time of the passes of a frame, from GL timestamp queries: the renderer marks the boundaries
// between its passes, and the times of a frame are read a few frames later, when the GPU has
// finished it, so that no mark ever waits for the GPU. Fixed capacity; a frame allocates nothing.
#pragma once

#include <cstdint>

namespace kolm {

class KeGlPassTimer {
public:
    static constexpr int kMaxMarks = 16;  // boundaries per frame (passes + 1)
    static constexpr int kFrames = 4;     // frames in flight before their times are read

    KeGlPassTimer() = default;
    ~KeGlPassTimer();
    KeGlPassTimer(const KeGlPassTimer&) = delete;
    KeGlPassTimer& operator=(const KeGlPassTimer&) = delete;

    // False when the current context has no timestamp queries (nothing is then measured).
    bool available();
    // Starts a frame's marks; the marks of the frame kFrames earlier are read first when the GPU
    // has them (else that frame's times are dropped, never waited for).
    void beginFrame();
    // A boundary: the pass `pass` (0-based, below kMaxMarks - 1) ends here and the next begins.
    // mark(-1) is the frame's start. Marks must come in increasing pass order; passes skipped in a
    // frame count 0 ms.
    void mark(int pass);
    // GPU milliseconds of `pass` in the newest frame read; 0 before one has been read.
    double passMs(int pass) const;
    // Frames read since the last resetSums(), and the sum of `pass`'s times over them.
    int summedFrames() const { return m_summed; }
    double passSumMs(int pass) const;
    void resetSums();
    // Deletes the queries (needs the context that made them current).
    void release();

private:
    void collect(int slot);

    uint32_t m_queries[kFrames][kMaxMarks] = {};
    int8_t m_passOf[kFrames][kMaxMarks] = {};
    int m_marks[kFrames] = {};
    int m_frame = 0;
    bool m_created = false;
    int m_available = -1;  // unknown, 0 or 1
    double m_last[kMaxMarks] = {};
    double m_sum[kMaxMarks] = {};
    int m_summed = 0;
};

}  // namespace kolm
