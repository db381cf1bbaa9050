/*
 * Builds and compares prints of instruments. settleOpeningEffects creates each instrument's
 * effects in slot order and records its parameters and notes. It also records the generator state
 * before those effects were created, and whether they drew from the generator. rendersAs then
 * decides whether two prints render alike.
 */
#include "synth/song_print.h"

#include <cstring>

#include "synth/instrument.h"
#include "synth/synth.h"

static bool sameEvents(const std::vector<NoteEvent>& a, const std::vector<NoteEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The time's bits: the block an event falls in depends on nothing else.
        if (std::memcmp(&a[i].time, &b[i].time, sizeof(float)) != 0 || a[i].note != b[i].note ||
            a[i].velocity != b[i].velocity)
            return false;
    }
    return true;
}

bool InstrumentPrint::rendersAs(const InstrumentPrint& other) const {
    if (present != other.present) return false;
    // Two absent instruments count as alike.
    if (!present) return true;
    if (std::memcmp(params, other.params, sizeof params) != 0) return false;
    if (!sameEvents(events, other.events)) return false;
    // Equal parameters make equal effect slots, so both draw or neither does.
    return !draws || randomBefore == other.randomBefore;
}

void settleOpeningEffects(Synth& synth, SongPrint& print) {
    print.bpm = synth.bpm;
    print.instrumentCount = synth.instrumentCount;
    print.settled = true;
    for (uint32_t k = 0; k < MAX_INSTRUMENTS; ++k) {
        InstrumentPrint& p = print.instruments[k];
        Instrument* instrument = synth.instruments[k];
        p.present = instrument != nullptr;
        p.events.clear();
        // This state includes every draw made by the slots before this one.
        p.randomBefore = synth.random.state;
        p.draws = false;
        if (!instrument) continue;
        std::memcpy(p.params, instrument->params, sizeof p.params);
        if (k < synth.instrumentCount) {
            const EventList& list = synth.eventLists[k];
            // Notes are copied only for slots below instrumentCount; the others keep an empty
            // list.
            p.events.assign(list.at<NoteEvent>(0), list.at<NoteEvent>(0) + list.count);
        }
        instrument->updateEffects(synth.random);
        p.draws = synth.random.state != p.randomBefore;
        // A single unsettled instrument leaves the whole print unsettled.
        print.settled = print.settled && instrument->effectsSettled();
    }
}
