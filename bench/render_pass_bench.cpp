// One pass of the render thread with the embedded song playing: the block
// rendered by the synth and written into the looping buffer. The song is
// restarted every 20 seconds, so the figure is the mean over its opening.
#include <benchmark/benchmark.h>

#include "audio/sound_output.h"
#include "platform/posix/sound_buffer.h"
#include "platform/tick.h"
#include "song/note_event.h"
#include "synth/synth.h"

static Synth benchSynth;
static SoundBuffer benchBuffer;

static void BM_RenderPass(benchmark::State& state) {
    pinTickCount(1);
    for (EventList& events : benchSynth.eventLists) events.init(sizeof(NoteEvent));
    benchSynth.init();
    benchSynth.masterVolume = 0.4f;
    benchSynth.loadSong();
    benchSynth.play();
    benchBuffer.ring.create(OUTPUT_BUFFER_BYTES);
    SoundOutput output = {};
    output.buffer = &benchBuffer;
    output.bufferBytes = OUTPUT_BUFFER_BYTES;
    for (auto _ : state) {
        if (benchSynth.songTime > 20.0f) benchSynth.play();
        int16_t* pcm = nullptr;
        benchSynth.renderBlock(&pcm);
        output.writeBlock(pcm);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * BLOCK_FRAMES, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchBuffer.ring.release();
    unpinTickCount();
}
BENCHMARK(BM_RenderPass)->Unit(benchmark::kMicrosecond)->MinTime(5.0);
