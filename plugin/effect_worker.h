// Effects are made and destroyed off the audio thread. When a kind port
// changes, run() takes the slot's old effect out of the chain at once (the
// slot passes sound through) and sends it with the new kind to the worker,
// which destroys the one and creates the other; the new effect joins the
// chain when the worker's answer reaches run().
#pragma once
#include <cstdint>

#include <lv2/worker/worker.h>

#include "synth/constants.h"
#include "synth/non_finite_log.h"

struct PluginInstance;

struct EffectWork {
    uint32_t slot;
    int32_t createKind;  // 0: only destroy
    void* retired;       // may be null
    int32_t retiredKind;
};

struct EffectDelivery {
    uint32_t slot;
    int32_t kind;
    void* effect;  // null when the heap refused
};

// A runaway, for the worker to write to the host's log (which run() may not
// write to): the instrument's log and parameters as they were, so that the
// cause is put into words off the audio thread. The tag tells it from an
// effect job.
const uint32_t RUNAWAY_REPORT_TAG = 0x52554E41u;
struct RunawayReport {
    uint32_t tag;
    NonFiniteLog log;
    float params[PARAM_COUNT];
};

// True when the worker took the job.
bool scheduleEffectWork(PluginInstance& plugin, const EffectWork& work);
bool scheduleRunawayReport(PluginInstance& plugin, const RunawayReport& report);

extern const LV2_Worker_Interface EFFECT_WORKER;
