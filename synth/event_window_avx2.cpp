// The event window eight times at a time (see event_window.h).
#include "support/avx2_build.h"
#include "synth/event_window.h"

#if QUILLMOOR_AVX2_BUILT
#include <immintrin.h>

AVX2_CODE uint32_t nextInWindowAvx2(const NoteEvent* events, uint32_t start, uint32_t count, float from,
                                    float to) {
    const __m256 low = _mm256_set1_ps(from);
    const __m256 high = _mm256_set1_ps(to);
    uint32_t j = start;
    for (; j + 8 <= count; j += 8) {
        // Four events fill 32 bytes; their times are lanes 0, 2, 4 and 6.
        const __m256 first = _mm256_loadu_ps(&events[j].time);
        const __m256 second = _mm256_loadu_ps(&events[j + 4].time);
        // Events 0, 1, 4, 5 | 2, 3, 6, 7, then the middle quarters swapped
        // into event order.
        const __m256 mixed = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 times = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), 0xD8));
        const __m256 inside =
            _mm256_and_ps(_mm256_cmp_ps(low, times, _CMP_LE_OQ), _mm256_cmp_ps(times, high, _CMP_LT_OQ));
        const int mask = _mm256_movemask_ps(inside);
        if (mask) return j + uint32_t(__builtin_ctz(unsigned(mask)));
    }
    // The last events one by one, as the plain form takes them.
    return nextInWindowPlain(events, j, count, from, to);
}
#endif
