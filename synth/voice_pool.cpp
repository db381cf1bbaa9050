// The instrument's pool of 16 voices: allocation, reset and freeing of the
// record, voice choice (first idle voice within the polyphony, else the
// oldest), note on and note off.
#include <initializer_list>

#include "effects/effect_chain.h"
#include "platform/tick.h"
#include "support/maths.h"
#include "support/memory.h"
#include "support/random.h"
#include "synth/instrument.h"
#include "synth/param_id.h"

Instrument* allocateInstrument() {
    auto* instrument = static_cast<Instrument*>(heapAllocate(sizeof(Instrument)));
    // The record is zeroed so every pointer and count starts null or zero; a failed allocation
    // returns null as it is.
    if (instrument) zeroMemory(instrument, sizeof(Instrument));
    return instrument;
}

// The slot is taken by reference so it ends null, even when it was already empty; effects go
// before the voices' filter blocks.
void freeInstrument(Instrument*& slot) {
    if (slot) {
        destroyEffectSlots(*slot);
        for (int32_t v = int32_t(VOICES_PER_INSTRUMENT) - 1; v >= 0; --v) slot->voices[v].freeBlocks();
        heapFree(slot);
    }
    slot = nullptr;
}

bool Voice::allocateBlocks() {
    noise.lowpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
    noise.highpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
    lowpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
    highpass = static_cast<VoiceFilter*>(allocateAligned(sizeof(VoiceFilter)));
    // False if any of the four failed; the ones that succeeded stay set for freeBlocks to release.
    return noise.lowpass && noise.highpass && lowpass && highpass;
}

void Voice::freeBlocks() {
    freeAligned(lowpass);
    freeAligned(highpass);
    freeAligned(noise.lowpass);
    freeAligned(noise.highpass);
}

// Empties the effect slots and resets each voice; the voices' filter blocks stay allocated.
void Instrument::reset() {
    lfo2Phase = 0.0f;
    lfo1Phase = 0.0f;
    for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
        effectInstances[n] = nullptr;
        effectKinds[n] = 0;
    }
    for (Voice& voice : voices) voice.reset();
    sharedSpectrum.clear();
}

void Voice::reset() {
    active = 0;
    sounding = 0;
    oscillator.reset();
    noise.seed();
}

// Unlike reset, this also clears age, frequency, modulation and the contents of each filter block
// that exists.
void Voice::silence() {
    reset();
    age = 0;
    frequency = 0.0f;
    zeroMemory(&mod, sizeof mod);
    for (VoiceFilter* filter : {noise.lowpass, noise.highpass, lowpass, highpass}) {
        if (filter) zeroMemory(filter, sizeof(VoiceFilter));
    }
}

// round(15 v + 1), limited to the 16 voices the pool has.
uint32_t polyphonyOf(float v) {
    // v = 0 gives 1 voice and v = 1 gives 16; anything that rounds outside 1..16 is clamped.
    int32_t n = roundToInt(v * 15.0f + 1.0f);
    if (n < 1) return 1;
    if (n > int32_t(VOICES_PER_INSTRUMENT)) return VOICES_PER_INSTRUMENT;
    return uint32_t(n);
}

uint32_t Instrument::chooseVoice() const {
    uint32_t n = polyphonyOf(params[POLYPHONY]);
    // The first idle voice among the first n wins, so a voice past the polyphony is never chosen.
    for (uint32_t i = 0; i < n; ++i) {
        if (voices[i].idle()) return i;
    }
    uint32_t oldest = 0;
    // With all n busy, the voice with the largest age is taken, the lowest index on a tie.
    for (uint32_t i = 1; i < n; ++i) {
        if (voices[i].age > voices[oldest].age) oldest = i;
    }
    return oldest;
}

void Instrument::noteOn(int32_t note, int32_t velocity) {
    uint32_t i = chooseVoice();
    // Below 0.5 an LFO carries on from the instrument's running phase; otherwise it restarts at 0.
    float lfo1Start = params[LFO1_RETRIGGER] < 0.5f ? lfo1Phase : 0.0f;
    float lfo2Start = params[LFO2_RETRIGGER] < 0.5f ? lfo2Phase : 0.0f;
    voices[i].start(note, velocity, lfo1Start, lfo2Start);
}

void Instrument::noteOff(int32_t note) {
    // Releases every active voice on that note, so repeated notes all go off together.
    for (Voice& voice : voices) {
        if (voice.note == note && voice.active) voice.release();
    }
}

void Voice::start(int32_t newNote, int32_t newVelocity, float lfo1StartPhase, float lfo2StartPhase) {
    // Seeded from the tick count, so the detune drawn below differs between runs.
    Random local = {tickCount()};
    note = newNote;
    velocity = newVelocity;
    uint32_t u = local.next();
    age = 0;
    active = 1;
    detune = float(u) * 4.6566129e-10f * 2.0f - 1.0f;
    mod.start(lfo1StartPhase, lfo2StartPhase);
    oscillator.reset();
    noise.seed();
}

void Voice::release() {
    active = 0;
    mod.release();
}
