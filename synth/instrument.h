// An instrument (its parameter block, 16 voices and a block buffer for
// each, LFO phase memory, ten effect slots, a silence timer and the log of
// what went non-finite) and its voices.
#pragma once
#include <cstdint>

#include "synth/constants.h"
#include "synth/non_finite_log.h"
#include "synth/stereo_buffer.h"
#include "voice/mod_matrix.h"
#include "voice/noise_generator.h"
#include "voice/voice_filter.h"
#include "wavetable/shared_spectrum.h"
#include "wavetable/unison_oscillator.h"

struct Random;
struct SynthTables;

struct Voice {
    uint8_t active;    // the key is held
    uint8_t sounding;  // noise or oscillator produced output in the last block
    uint32_t age;      // blocks rendered since the start
    float frequency;   // Hz after glide; where the next glide starts; 0 = none yet
    int32_t note;
    int32_t velocity;
    float detune;      // in (-1, 1), drawn at start
    ModMatrix mod;
    NoiseGenerator noise;
    VoiceFilter* lowpass;
    VoiceFilter* highpass;
    UnisonOscillator oscillator;

    bool idle() const { return !active && !sounding; }
    // The four filter blocks: noise lowpass, noise highpass, lowpass, highpass.
    // False when the heap refused one (those that came are kept and freed later).
    bool allocateBlocks();
    void freeBlocks();
    void reset();
    // All sound off: the voice as a freshly loaded one, its blocks kept:
    // filters, envelopes and LFOs at zero, no glide to start from.
    void silence();
    void start(int32_t note, int32_t velocity, float lfo1StartPhase, float lfo2StartPhase);
    void release();
};

struct VoiceBatch;

// The voices a block renders, in voice order, and what their first steps
// leave for the later ones.
struct BlockVoices {
    Voice* voices[VOICES_PER_INSTRUMENT];
    float velocityScales[VOICES_PER_INSTRUMENT];
    bool noiseSounding[VOICES_PER_INSTRUMENT];
    uint32_t count;
};

struct Instrument {
    float params[PARAM_COUNT];
    float lfo1Phase;
    float lfo2Phase;
    Voice voices[VOICES_PER_INSTRUMENT];
    // A block per voice being rendered (left, then right).
    alignas(16) float voiceBuffers[VOICES_PER_INSTRUMENT][2][BLOCK_FRAMES];
    BlockVoices blockVoices;
    void* effectInstances[EFFECT_SLOTS];
    int32_t effectKinds[EFFECT_SLOTS];
    float silenceTime;
    // Blocks rendered since the song was loaded: the song clock in blocks.
    uint32_t blocksRendered;
    NonFiniteLog nonFinite;
    // What one unit of this instrument's block is in 16-bit output units (the
    // mix's gain times the master scale), set by the owner of the mix before
    // each block; the runaway bound is read through it. Zero leaves only
    // infinity and NaN to the containment.
    float outputScale;
    // Each effect slot's input, kept so that a slot whose output goes
    // non-finite can pass it on instead.
    alignas(16) float slotInputLeft[BLOCK_FRAMES];
    alignas(16) float slotInputRight[BLOCK_FRAMES];
    // The spectrum the voices last built, for the next voice that needs the same.
    SharedSpectrum sharedSpectrum;

    void reset();
    uint32_t chooseVoice() const;
    void noteOn(int32_t note, int32_t velocity);
    void noteOff(int32_t note);
    // Before the block is rendered (after its notes): brings the effect slots
    // up to date if the chain will run, drawing from the synth's generator.
    void updateEffects(Random& random);
    // Whether updateEffects would change nothing (and draw nothing) for as
    // long as the parameters stay as they are.
    bool effectsSettled() const;
    // One block into output (all zeros on entry); returns the mean level
    // after the effect chain. The batch is scratch for the voices' work.
    float render(const SynthTables& tables, StereoBuffer output, VoiceBatch& batch);
    // The same in three steps, so that several instruments can share the
    // batch: each step for every instrument before the next step, the batch
    // cleared before the first, its noise bands run after the first and its
    // voice stages after the second.
    // Modulation and raw noise, the noise bands queued.
    void startBlock(const SynthTables& tables, VoiceBatch& batch);
    // Pitch and wavetables; the oscillators and voice filters queued.
    void playBlock(const SynthTables& tables, VoiceBatch& batch);
    // The voices mixed in order, the effect chain, the level.
    float finishBlock(const SynthTables& tables, StereoBuffer output);

    StereoBuffer voiceBuffer(uint32_t n) { return {voiceBuffers[n][0], voiceBuffers[n][1]}; }
    StereoBuffer slotInput() { return {slotInputLeft, slotInputRight}; }
};

// The voices a POLYPHONY value leaves for new notes: round(15 v + 1), 1 to 16.
uint32_t polyphonyOf(float v);

// A zeroed record from the process heap, or null when the heap refuses.
Instrument* allocateInstrument();
// Destroys the slot's effects, frees the voices' blocks and the record;
// the slot is null afterwards.
void freeInstrument(Instrument*& slot);
