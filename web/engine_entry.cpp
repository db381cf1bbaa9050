// The WebAssembly engine's entry: the page (and the tests under Node) start
// the synth exactly as the player does and pull its 16-bit blocks one at a
// time. One instance plays one song: a new song gets a new instance, so the
// process-wide random generator starts where the player's does.
#include <cmath>
#include <cstdint>
#include <vector>

#include "web/engine_entry.h"

#include "platform/tick.h"
#include "song/note_event.h"
#include "song/song_image.h"
#include "synth/synth.h"

namespace {

// A render without a stated length runs to the last event plus this tail,
// as the render tool does.
const double TAIL_SECONDS = 10.0;

Synth synth;
std::vector<uint8_t> image;
uint32_t songBlocks;
bool started;

}  // namespace

Synth& quillmoorSynth() { return synth; }

uint32_t songLengthBlocks(const Synth& loaded) {
    // Rows never go back, so each list's last event is its latest.
    float lastEvent = 0.0f;
    for (uint32_t i = 0; i < loaded.instrumentCount; ++i) {
        const EventList& list = loaded.eventLists[i];
        if (list.count > 0 && list.at<NoteEvent>(list.count - 1)->time > lastEvent) {
            lastEvent = list.at<NoteEvent>(list.count - 1)->time;
        }
    }
    double seconds = double(lastEvent) + TAIL_SECONDS;
    if (!std::isfinite(seconds)) seconds = TAIL_SECONDS;  // tempo 0: nothing ever plays
    return uint32_t(std::ceil(seconds * SAMPLE_RATE / BLOCK_FRAMES));
}

extern "C" {

// Room for a song image of the given size, to be filled by the caller before
// quillmoor_start; null when the memory cannot grow that far.
uint8_t* quillmoor_song_buffer(uint32_t bytes) {
    if (started) return nullptr;
    image.resize(bytes);
    return image.data();
}

// Builds the synth as the player does, loads the song (the embedded piece
// when no image was given) and starts it, with every read of the
// millisecond clock returning tick. 1: playing; 0: the image was refused or
// this instance has started before.
int quillmoor_start(uint32_t tick) {
    if (started) return 0;
    if (image.empty()) {
        image.assign(SONG_IMAGE, SONG_IMAGE + SONG_IMAGE_BYTES);
    } else if (!checkSongImage(image.data(), image.size()).ok) {
        return 0;
    }
    started = true;
    pinTickCount(tick);
    for (EventList& list : synth.eventLists) list.init(sizeof(NoteEvent));
    synth.init();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong(image.data(), uint32_t(image.size()));

    songBlocks = songLengthBlocks(synth);
    synth.play();
    return 1;
}

// The song's length in blocks: to its last event plus ten seconds.
uint32_t quillmoor_song_blocks() { return songBlocks; }

// The next block: 512 interleaved stereo frames of signed 16 bits, the
// player's own conversion; null before a start.
const int16_t* quillmoor_render_block() {
    int16_t* pcm = nullptr;
    if (started) synth.renderBlock(&pcm);
    return pcm;
}

}  // extern "C"
