/*
 * Times GPU passes with a ring of kFrames sets of GL timestamp queries, each set holding up to
 * kMaxMarks queries. beginFrame advances to the oldest set and reads its results through collect
 * before reusing it, then records the frame start with mark(-1). Each later mark issues one
 * timestamp and remembers which pass ends there. collect charges the difference between each pair
 * of consecutive timestamps to the pass recorded at the later one. The queries are created on the
 * first beginFrame that finds timestamps available and are deleted by release, and marks made
 * while no queries exist are ignored.
 */
#include "gl/KeGlPassTimer.h"

#include <epoxy/gl.h>

namespace kolm {

KeGlPassTimer::~KeGlPassTimer() = default;

bool KeGlPassTimer::available() {
    // Checked once and then cached. The check needs a current context, since it asks the context
    // for GL 3.3 or the timer-query extension.
    if (m_available < 0)
        m_available = (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query")) ? 1 : 0;
    return m_available == 1;
}

void KeGlPassTimer::collect(int slot) {
    const int n = m_marks[slot];
    // With fewer than two marks there is no interval to measure.
    if (n < 2) return;
    GLint ready = 0;
    // Only the slot's last query is checked for a result before every query in the slot is read.
    glGetQueryObjectiv(m_queries[slot][n - 1], GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!ready) return;  // the GPU is behind: drop this frame's times rather than wait
    double times[kMaxMarks] = {};
    GLuint64 previous = 0;
    glGetQueryObjectui64v(m_queries[slot][0], GL_QUERY_RESULT, &previous);
    // The interval from the previous timestamp to this one belongs to the pass recorded at this
    // mark, converted from nanoseconds: 1000000 to 3500000 gives 2.5 ms. A pass marked twice in
    // one frame adds up both intervals.
    for (int i = 1; i < n; ++i) {
        GLuint64 t = 0;
        glGetQueryObjectui64v(m_queries[slot][i], GL_QUERY_RESULT, &t);
        const int pass = m_passOf[slot][i];
        if (pass >= 0 && pass < kMaxMarks) times[pass] += double(t - previous) / 1.0e6;
        previous = t;
    }
    // m_last is replaced whole, so a pass not marked in the newest frame that was read reads 0 ms.
    for (int p = 0; p < kMaxMarks; ++p) {
        m_last[p] = times[p];
        m_sum[p] += times[p];
    }
    ++m_summed;
}

void KeGlPassTimer::beginFrame() {
    if (!available()) return;
    if (!m_created) {
        glGenQueries(kFrames * kMaxMarks, &m_queries[0][0]);
        m_created = true;
    }
    // The slot reused here was filled kFrames beginFrame calls ago (4 with the current constant),
    // which gives the GPU that long to finish it.
    m_frame = (m_frame + 1) % kFrames;
    collect(m_frame);
    m_marks[m_frame] = 0;
    mark(-1);
}

void KeGlPassTimer::mark(int pass) {
    if (!m_created) return;
    int& n = m_marks[m_frame];
    // Marks beyond kMaxMarks in one frame are dropped without notice.
    if (n >= kMaxMarks) return;
    glQueryCounter(m_queries[m_frame][n], GL_TIMESTAMP);
    m_passOf[m_frame][n] = int8_t(pass);
    ++n;
}

double KeGlPassTimer::passMs(int pass) const { return pass >= 0 && pass < kMaxMarks ? m_last[pass] : 0.0; }

double KeGlPassTimer::passSumMs(int pass) const { return pass >= 0 && pass < kMaxMarks ? m_sum[pass] : 0.0; }

void KeGlPassTimer::resetSums() {
    for (double& s : m_sum) s = 0;
    m_summed = 0;
}

void KeGlPassTimer::release() {
    // Clearing m_created makes the next beginFrame create new queries. Clearing the mark counts
    // keeps collect from reading the deleted ones.
    if (m_created) glDeleteQueries(kFrames * kMaxMarks, &m_queries[0][0]);
    m_created = false;
    for (int& n : m_marks) n = 0;
}

}  // namespace kolm
