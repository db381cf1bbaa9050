/*
 * Owns one Synth for a test, set up and torn down in a fixed order around a pinned tick count.
 */
#include "support/synth_fixture.h"

#include "platform/tick.h"
#include "support/random.h"
#include "song/note_event.h"
#include "synth/instrument.h"

SynthFixture::SynthFixture(uint32_t tick) : synth(new Synth()) {
    // The tick is pinned before init, so everything init builds sees the same tick on every run.
    pinTickCount(tick);
    // Each event list is sized for NoteEvent before init runs.
    for (EventList& list : synth->eventLists) list.init(sizeof(NoteEvent));
    synth->init();
    synth->masterVolume = 0.4f;
}

SynthFixture::~SynthFixture() {
    // The synth returns to a single render thread before its instruments are cleared.
    synth->setRenderThreads(1);
    synth->clearInstruments();
    for (EventList& list : synth->eventLists) list.release();
    // The tick is unpinned last, after the synth is torn down.
    unpinTickCount();
}

void SynthFixture::load(const std::vector<uint8_t>& image) {
    synth->loadSong(image.data(), uint32_t(image.size()));
}

int16_t* SynthFixture::block() {
    // When nothing renders, as while stopped, the pointer stays null.
    int16_t* pcm = nullptr;
    synth->renderBlock(&pcm);
    return pcm;
}
