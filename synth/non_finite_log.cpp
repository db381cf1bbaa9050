/*
 * Keeps the first runaway of an instrument, with its cause and two settings, and counts every
 * later one. It then turns that log into a one-line warning naming the instrument, the time and
 * the likely setting. record and recordEffect fill the log while blocks render.
 * describeNonFiniteCause builds the cause phrase, nonFiniteWarning wraps it with the time and
 * counts, and printNonFiniteWarnings writes one such line for each loaded instrument that dropped
 * sound.
 */
#include "synth/non_finite_log.h"

#include <cmath>
#include <cstdio>

#include "effects/effect_registry.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/param_id.h"
#include "synth/synth.h"

// drops counts every call, but only the first call (drops was 0 before the increment) stores the
// block, cause and settings, so the log always describes the earliest runaway.
void NonFiniteLog::record(uint32_t block, int32_t firstCause, float setting0, float setting1) {
    if (drops++ != 0) return;
    firstBlock = block;
    cause = firstCause;
    settings[0] = setting0;
    settings[1] = setting1;
}

// Slot and kind are taken only while nothing is recorded, so they match the cause that record
// keeps; the check must come before record, which increments drops.
void NonFiniteLog::recordEffect(uint32_t block, int32_t slot, int32_t kind) {
    if (drops == 0) {
        effectSlot = slot;
        effectKind = kind;
    }
    record(block, CAUSE_EFFECT, 0.0f, 0.0f);
}

namespace {

// Per effect kind: its name and the setting most likely to make it run away.
struct EffectCause {
    const char* name;
    int32_t param;  // -1: none worth naming
    const char* setting;
};

// Indexed by effect kind, so the entries must follow the kind numbering; entry 0 is the fallback
// for kinds out of range.
const EffectCause EFFECT_CAUSES[EFFECT_KIND_COUNT] = {
    {"effect", -1, ""},
    {"distortion", DISTORTION_AMOUNT, "amount"},
    {"delay", DELAY_FEEDBACK, "feedback"},
    {"chorus", CHORUS_FEEDBACK, "feedback"},
    {"flanger", FLANGER_FEEDBACK, "feedback"},
    {"reverb", REVERB_ROOM_SIZE, "room size"},
    {"formant filter", FORMANT_MIX, "mix"},
    {"equaliser", -1, ""},
};

}  // namespace

void describeNonFiniteCause(const NonFiniteLog& log, const float* params, char* text,
                            uint32_t size) {
    const double a = log.settings[0], b = log.settings[1];
    switch (log.cause) {
        // settings[0] is printed as the cutoff and settings[1] as the resonance, the reverse of
        // their print order.
        case CAUSE_LOWPASS:
            std::snprintf(text, size, "its lowpass runs away at resonance %.2f and cutoff %.2f", b,
                          a);
            return;
        case CAUSE_HIGHPASS:
            std::snprintf(text, size, "its highpass runs away at resonance %.2f and cutoff %.2f", b,
                          a);
            return;
        case CAUSE_NOISE_BAND:
            std::snprintf(
                text, size,
                "its noise band-pass runs away at noise frequency %.2f and bandwidth %.2f", a, b);
            return;
        case CAUSE_VOICE:
            std::snprintf(text, size, "a voice's oscillator or noise ran away");
            return;
        case CAUSE_VOICE_SUM:
            std::snprintf(text, size, "its voices together overflow at volume %.2f", a);
            return;
        case CAUSE_EFFECT: {
            // A kind of 0 or less, or of EFFECT_KIND_COUNT or more, falls back to entry 0, which
            // names no setting.
            int32_t kind =
                log.effectKind > 0 && log.effectKind < EFFECT_KIND_COUNT ? log.effectKind : 0;
            const EffectCause& e = EFFECT_CAUSES[kind];
            if (e.param < 0) {
                std::snprintf(text, size, "its %s in slot %d overflows", e.name,
                              int(log.effectSlot));
            } else {
                // The setting printed is the instrument's parameter as it is now, not a value
                // recorded when the runaway happened.
                std::snprintf(text, size, "its %s in slot %d runs away at %s %.2f", e.name,
                              int(log.effectSlot), e.setting, double(params[e.param]));
            }
            return;
        }
        default:
            std::snprintf(text, size, "cause unknown");
    }
}

bool nonFiniteWarning(const NonFiniteLog& log, const float* params, uint32_t slot,
                      uint32_t sampleRate, char* text, uint32_t size, const char* name) {
    if (log.drops == 0) return false;
    char cause[160];
    describeNonFiniteCause(log, params, cause, sizeof cause);
    // With BLOCK_FRAMES of 512, block 1000 at 48000 Hz is 10.666 s, which floors to 1066
    // centiseconds and prints as 0:10.66.
    double seconds = double(log.firstBlock) * BLOCK_FRAMES / double(sampleRate);
    uint64_t centiseconds = uint64_t(std::floor(seconds * 100.0));
    unsigned minutes = unsigned(centiseconds / 6000);
    unsigned wholeSeconds = unsigned(centiseconds / 100 % 60);
    unsigned hundredths = unsigned(centiseconds % 100);
    const bool named = name && name[0];
    int written = std::snprintf(text, size,
                                "warning: instrument %u%s%s%s ran away at %u:%02u.%02u (%s); its "
                                "sound was dropped there",
                                slot, named ? " (" : "", named ? name : "", named ? ")" : "", minutes,
                                wholeSeconds, hundredths, cause);
    // snprintf returns the length it wanted, so once written reaches size the text is cut off and
    // later pieces are skipped; each format takes the count, then an "s" unless the count is 1.
    auto append = [&](const char* format, uint32_t count) {
        if (written < 0 || uint32_t(written) >= size) return;
        int more = std::snprintf(text + written, size - uint32_t(written), format, count,
                                 count == 1 ? "" : "s");
        if (more > 0) written += more;
    };
    // For example, drops of 3 adds " and 2 more times".
    if (log.drops > 1) append(" and %u more time%s", log.drops - 1);
    if (log.voicesEnded > 0) append(", %u voice%s ended", log.voicesEnded);
    return true;
}

uint32_t printNonFiniteWarnings(const Synth& synth, std::FILE* stream, const char* const* names,
                                uint32_t nameCount) {
    uint32_t written = 0;
    // Empty slots are skipped, and names may be null or shorter than MAX_INSTRUMENTS. The return
    // value is the number of lines printed.
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        const Instrument* instrument = synth.instruments[k];
        if (!instrument) continue;
        char line[320];
        if (nonFiniteWarning(instrument->nonFinite, instrument->params, k, synth.tables.sampleRate,
                             line, sizeof line, names && k < nameCount ? names[k] : nullptr)) {
            std::fprintf(stream, "%s\n", line);
            written += 1;
        }
    }
    return written;
}
