#include "synth/non_finite_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/effect_registry.h"
#include "synth/constants.h"
#include "synth/instrument.h"
#include "synth/mixing.h"
#include "synth/param_id.h"
#include "synth/synth.h"

void NonFiniteLog::record(uint32_t block, int32_t firstCause, float setting0, float setting1) {
    if (drops++ != 0) return;
    firstBlock = block;
    cause = firstCause;
    settings[0] = setting0;
    settings[1] = setting1;
}

void NonFiniteLog::recordEffect(uint32_t block, int32_t slot, int32_t kind) {
    if (drops == 0) {
        effectSlot = slot;
        effectKind = kind;
    }
    record(block, CAUSE_EFFECT, 0.0f, 0.0f);
}

// A voice filter's setting: the corner it sets and the resonance it holds.
static void describeFilter(const char* which, const NonFiniteLog& log, int32_t mode, char* text,
                           uint32_t size) {
    const float resonance = filterResonance(log.settings[1]);
    std::snprintf(text, size, "its %s runs away at resonance x%.2f%s and cutoff %.0f Hz", which,
                  double(resonance), log.settings[1] > resonance ? " (the filter's limit)" : "",
                  double(filterCornerHz(log.settings[0], mode)));
}

static double volumeDecibels(float volume) {
    const double gain = double(gainFromParam(volume));
    return gain > 0.0 ? 20.0 * std::log10(gain) : -INFINITY;
}

void describeNonFiniteCause(const NonFiniteLog& log, const float* params, char* text,
                            uint32_t size) {
    const double b = log.settings[1];
    switch (log.cause) {
        case CAUSE_LOWPASS:
            describeFilter("lowpass", log, FILTER_LOWPASS, text, size);
            return;
        case CAUSE_HIGHPASS:
            describeFilter("highpass", log, FILTER_HIGHPASS, text, size);
            return;
        case CAUSE_NOISE_BAND:
            std::snprintf(text, size,
                          "its noise band-pass runs away at %.0f / %.0f Hz and bandwidth x%.2f",
                          double(filterCornerHz(log.settings[0], FILTER_HIGHPASS)),
                          double(filterCornerHz(log.settings[0], FILTER_LOWPASS)), b);
            return;
        case CAUSE_VOICE:
            std::snprintf(text, size, "a voice's oscillator or noise ran away");
            return;
        case CAUSE_VOLUME:
            std::snprintf(text, size, "its volume of %+.1f dB takes its voices past the bound",
                          volumeDecibels(log.settings[0]));
            return;
        case CAUSE_VOICE_SUM:
            std::snprintf(text, size, "its voices together overflow at volume %+.1f dB",
                          volumeDecibels(log.settings[0]));
            return;
        case CAUSE_EFFECT: {
            int32_t kind =
                log.effectKind > 0 && log.effectKind < EFFECT_KIND_COUNT ? log.effectKind : 0;
            char setting[96] = "";
            if (kind != EFFECT_NONE) EFFECT_KINDS[kind].cause(params, setting, sizeof setting);
            std::snprintf(text, size, "its %s in slot %d runs away at %s",
                          kind == EFFECT_NONE ? "effect" : EFFECT_KINDS[kind].label,
                          int(log.effectSlot), setting);
            return;
        }
        default:
            std::snprintf(text, size, "cause unknown");
    }
}

// The most of a name a warning quotes.
static const uint32_t QUOTED_NAME_BYTES = 60;

bool nonFiniteWarning(const NonFiniteLog& log, const float* params, uint32_t slot, const char* name,
                      uint32_t sampleRate, char* text, uint32_t size) {
    if (log.drops == 0) return false;
    char cause[160];
    describeNonFiniteCause(log, params, cause, sizeof cause);
    double seconds = double(log.firstBlock) * BLOCK_FRAMES / double(sampleRate);
    uint64_t centiseconds = uint64_t(std::floor(seconds * 100.0));
    unsigned minutes = unsigned(centiseconds / 6000);
    unsigned wholeSeconds = unsigned(centiseconds / 100 % 60);
    unsigned hundredths = unsigned(centiseconds % 100);
    char who[QUOTED_NAME_BYTES + 32];
    if (name && name[0]) {
        // Cut on a character's first byte, never inside one.
        uint32_t quoted = uint32_t(std::strlen(name));
        const bool cut = quoted > QUOTED_NAME_BYTES;
        if (cut) {
            quoted = QUOTED_NAME_BYTES;
            while (quoted > 0 && (uint8_t(name[quoted]) & 0xC0) == 0x80) --quoted;
        }
        std::snprintf(who, sizeof who, "instrument '%.*s%s' (%u)", int(quoted), name,
                      cut ? "\u2026" : "", slot);
    } else {
        std::snprintf(who, sizeof who, "instrument %u", slot);
    }
    int written = std::snprintf(text, size,
                                "warning: %s ran away at %u:%02u.%02u (%s); its "
                                "sound was dropped there",
                                who, minutes, wholeSeconds, hundredths, cause);
    auto append = [&](const char* format, uint32_t count) {
        if (written < 0 || uint32_t(written) >= size) return;
        int more = std::snprintf(text + written, size - uint32_t(written), format, count,
                                 count == 1 ? "" : "s");
        if (more > 0) written += more;
    };
    if (log.drops > 1) append(" and %u more time%s", log.drops - 1);
    if (log.voicesEnded > 0) append(", %u voice%s ended", log.voicesEnded);
    return true;
}

uint32_t printNonFiniteWarnings(const Synth& synth, std::FILE* stream, const char* const* names,
                                uint32_t nameCount) {
    uint32_t written = 0;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        const Instrument* instrument = synth.instruments[k];
        if (!instrument) continue;
        char line[400];
        const char* name = names && k < nameCount ? names[k] : nullptr;
        if (nonFiniteWarning(instrument->nonFinite, instrument->params, k, name, synth.tables.sampleRate,
                             line, sizeof line)) {
            std::fprintf(stream, "%s\n", line);
            written += 1;
        }
    }
    return written;
}
