// Renders the first blocks of every image the check passes, as the render
// tool would, so that voices, filters, effects and the mix meet any parameter
// byte. A valid image can ask for about 1.5 GB of effects (320 slots of up to
// 4.6 MB); past a budget, further effect slots are left empty.
#include <cstddef>
#include <cstdint>

#include "effects/chorus.h"
#include "effects/distortion.h"
#include "effects/effect_chain.h"
#include "effects/effect_registry.h"
#include "effects/equaliser.h"
#include "effects/flanger.h"
#include "effects/formant_filter.h"
#include "effects/reverb.h"
#include "effects/stereo_delay.h"
#include "fuzz/fuzz_synth.h"
#include "song/song_image.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth.h"

static const uint32_t RENDERED_BLOCKS = 6;
static const uint64_t EFFECT_BUDGET_BYTES = uint64_t(48) << 20;

// What the chain will make for a slot of this kind on this instrument.
static uint64_t effectBytes(int32_t kind, const Instrument& instrument) {
    if (kind <= EFFECT_NONE || kind >= EFFECT_KIND_COUNT) return 0;
    return EFFECT_KINDS[kind].bytes(EffectReach{instrument.params, EFFECT_REACH_FLOOR});
}

// Parameters are read afresh every block but never change: the kinds asked
// for now are all the chain will ever create.
static void capEffects(Synth& synth) {
    uint64_t left = EFFECT_BUDGET_BYTES;
    for (uint32_t i = 0; i < synth.instrumentCount; ++i) {
        Instrument* instrument = synth.instruments[i];
        if (!instrument) continue;
        for (uint32_t n = 0; n < EFFECT_SLOTS; ++n) {
            float& kind = instrument->params[EFFECT_KIND_0 + n];
            uint64_t bytes = effectBytes(wantedEffectKind(kind), *instrument);
            if (bytes > left)
                kind = 0.0f;
            else
                left -= bytes;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!checkSongImage(data, size).ok) return 0;
    Synth& synth = fuzzSynth();
    synth.masterVolume = PLAYER_MASTER_VOLUME;
    synth.loadSong(data, uint32_t(size));
    capEffects(synth);
    synth.play();
    for (uint32_t b = 0; b < RENDERED_BLOCKS; ++b) {
        int16_t* pcm = nullptr;
        synth.renderBlock(&pcm);
        if (!pcm) __builtin_trap();
    }
    synth.stop();
    synth.clearInstruments();
    return 0;
}
