/*
 * Moves effect creation and runaway reports off the audio thread through the host's LV2 worker.
 * The audio thread schedules a fixed-size message, and work later handles it on the worker side,
 * telling the two message types apart by size alone. For an effect job, work frees the retired
 * effect, creates the new one and sends it back through respond; workResponse then hands it to the
 * instance's installEffect. Without the host's worker feature, every schedule call returns false
 * and nothing is done.
 */
#include "plugin/effect_worker.h"

#include <cstring>

#include "effects/effect_registry.h"
#include "plugin/plugin_instance.h"

bool scheduleEffectWork(PluginInstance& plugin, const EffectWork& work) {
    if (!plugin.worker) return false;
    return plugin.worker->schedule_work(plugin.worker->handle, sizeof work, &work) == LV2_WORKER_SUCCESS;
}

bool scheduleRunawayReport(PluginInstance& plugin, const RunawayReport& report) {
    if (!plugin.worker) return false;
    return plugin.worker->schedule_work(plugin.worker->handle, sizeof report, &report) == LV2_WORKER_SUCCESS;
}

static LV2_Worker_Status writeRunawayReport(PluginInstance& plugin, const void* data) {
    RunawayReport report;
    std::memcpy(&report, data, sizeof report);
    // The tag rejects a message that merely has a report's size.
    if (report.tag != RUNAWAY_REPORT_TAG) return LV2_WORKER_ERR_UNKNOWN;
    char cause[200];
    describeNonFiniteCause(report.log, report.params, cause, sizeof cause);
    const uint32_t voices = report.log.voicesEnded;
    // With no ended voices only the cause is logged; otherwise the count follows, as in "1 voice"
    // or "3 voices".
    if (voices == 0) {
        lv2_log_warning(&plugin.logger, "Quillmoor: the sound ran away and was dropped (%s)\n", cause);
    } else {
        lv2_log_warning(&plugin.logger, "Quillmoor: the sound ran away and was dropped (%s); %u voice%s ended\n",
                        cause, voices, voices == 1 ? "" : "s");
    }
    return LV2_WORKER_SUCCESS;
}

// The ports reach byte 100 at most: an effect sized for it follows every knob.
static const EffectReach PORT_REACH = {nullptr, EFFECT_REACH_FLOOR};

// Only kinds strictly between EFFECT_NONE and EFFECT_KIND_COUNT index EFFECT_KINDS; anything else,
// EFFECT_NONE included, means no effect.
static bool knownKind(int32_t kind) { return kind > EFFECT_NONE && kind < EFFECT_KIND_COUNT; }

static LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                              LV2_Worker_Respond_Handle responder, uint32_t size, const void* data) {
    // Size alone picks the message type, so RunawayReport and EffectWork must never have the same
    // size.
    if (size == sizeof(RunawayReport)) {
        return writeRunawayReport(*static_cast<PluginInstance*>(handle), data);
    }
    if (size != sizeof(EffectWork)) return LV2_WORKER_ERR_UNKNOWN;
    // The audio thread never draws from the synth's generator: the worker may.
    Random& random = static_cast<PluginInstance*>(handle)->synth.random;
    // Hosts promise no alignment for the message: copy it out.
    EffectWork job;
    std::memcpy(&job, data, sizeof job);
    // A retired effect whose kind is unknown is left alone.
    if (job.retired && knownKind(job.retiredKind)) destroyEffect(job.retired);
    // A job with nothing to create only retires and sends no response.
    if (!knownKind(job.createKind)) return LV2_WORKER_SUCCESS;
    EffectDelivery delivery = {job.slot, job.createKind, EFFECT_KINDS[job.createKind].create(random, PORT_REACH)};
    LV2_Worker_Status status = respond(responder, sizeof delivery, &delivery);
    // Never delivered: nobody else will free it.
    if (status != LV2_WORKER_SUCCESS && delivery.effect) {
        destroyEffect(delivery.effect);
    }
    return status;
}

static LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* body) {
    if (size != sizeof(EffectDelivery)) return LV2_WORKER_ERR_UNKNOWN;
    EffectDelivery delivery;
    std::memcpy(&delivery, body, sizeof delivery);
    // installEffect gets the slot, kind and effect exactly as the worker made them.
    static_cast<PluginInstance*>(handle)->installEffect(delivery.slot, delivery.kind, delivery.effect);
    return LV2_WORKER_SUCCESS;
}

// The third entry, end_run, is null, so nothing runs at the end of each cycle.
const LV2_Worker_Interface EFFECT_WORKER = {work, workResponse, nullptr};
