/*
 * Implements the test host declared beside it. TestWorld loads the build bundle through lilv and
 * backs the URID map, unmap and log features with its own URI list and log string. TestInstance
 * instantiates the plugin with those features plus an optional worker schedule, and wires its
 * ports to buffers the host owns. Each run() packs the MIDI due in that buffer into an atom
 * sequence, then times the plugin's run and counts its allocations. It then drains the worker's
 * job and response queues and appends the audio to the whole-stream output. Calls go in this
 * order: load, create, control or seed setup, activate, then run or play; the PCM helpers read the
 * collected output afterwards.
 */
#include "tests/plugin/lv2_test_host.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>

#include "synth/mixing.h"
#include "synth/param_id.h"
#include "tests/plugin/allocation_counter.h"

// A URID is the URI's position in uris plus one, so 0 is never handed out; a known URI is found by
// linear search and a new one is appended, so the third distinct URI mapped gets 3.
static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto* w = static_cast<TestWorld*>(handle);
    for (size_t i = 0; i < w->uris.size(); ++i) {
        if (w->uris[i] == uri) return LV2_URID(i + 1);
    }
    w->uris.push_back(uri);
    return LV2_URID(w->uris.size());
}

// URID n names uris[n-1]; 0 or any value past the list gives null.
static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto* w = static_cast<TestWorld*>(handle);
    return urid >= 1 && urid <= w->uris.size() ? w->uris[urid - 1].c_str() : nullptr;
}

// The message type is ignored; text longer than 1023 characters is cut to fit the buffer, while
// the returned count is the full length vsnprintf would have written.
static int logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args) {
    (void)type;
    char text[1024];
    int n = std::vsnprintf(text, sizeof text, format, args);
    static_cast<TestWorld*>(handle)->log += text;
    return n;
}

static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = logVprintf(handle, type, format, args);
    va_end(args);
    return n;
}

// Processor time of this thread: a figure that holds on a busy machine too.
static uint64_t threadNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are folded into one count, so 2 s and 5 ns give 2000000005.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Fills the feature structs with this world as their handle before any instance needs them, loads
// just the build bundle, then looks the plugin up by its URI; error is set only when the plugin is
// absent.
bool TestWorld::load(std::string& error) {
    map = {this, mapUri};
    unmap = {this, unmapUri};
    logFeature = {this, logPrintf, logVprintf};
    world = lilv_world_new();
    // lilv takes the bundle as a file URI that ends with a slash.
    std::string bundle = std::string("file://") + QUILLMOOR_LV2_BUNDLE + "/";
    LilvNode* bundleUri = lilv_new_uri(world, bundle.c_str());
    lilv_world_load_bundle(world, bundleUri);
    lilv_node_free(bundleUri);
    LilvNode* pluginUri = lilv_new_uri(world, "urn:quillmoor:instrument");
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
    lilv_node_free(pluginUri);
    if (!plugin) error = "the plugin is not in " + bundle;
    return plugin != nullptr;
}

// Clears both pointers so the destructor's later call frees nothing; plugin belongs to the world
// and goes with it.
void TestWorld::release() {
    if (world) lilv_world_free(world);
    world = nullptr;
    plugin = nullptr;
}

LV2_URID TestWorld::urid(const char* uri) { return mapUri(this, uri); }

// Each message is stored as its 32-bit size followed by its bytes, with no padding; a message that
// would overflow is refused whole and the queue is left as it was, so with 65531 bytes used a
// 2-byte message needs 6 more and fails.
bool MessageQueue::push(uint32_t size, const void* data) {
    if (used + sizeof(uint32_t) + size > HOST_QUEUE_BYTES) return false;
    std::memcpy(bytes + used, &size, sizeof size);
    std::memcpy(bytes + used + sizeof size, data, size);
    used += uint32_t(sizeof size) + size;
    return true;
}

// The plugin's schedule_work: the handle is the TestInstance set in create, and a full jobs queue
// reports no space back to the plugin.
static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* host = static_cast<TestInstance*>(handle);
    return host->jobs.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Given to work() as its respond function, so answers wait in responses until run() drains them.
static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* host = static_cast<TestInstance*>(handle);
    return host->responses.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Visits the size-prefixed messages in push order, reading each size with memcpy because entries
// are not aligned, then empties the queue in one step.
template <typename Visit>
static void drain(MessageQueue& queue, Visit visit) {
    uint32_t at = 0;
    while (at < queue.used) {
        uint32_t size;
        std::memcpy(&size, queue.bytes + at, sizeof size);
        visit(size, queue.bytes + at + sizeof size);
        at += uint32_t(sizeof size) + size;
    }
    queue.used = 0;
}

// Map and log are always offered, the worker schedule only when withWorker; otherwise the null in
// the third slot ends the list early. The worker interface is asked for either way, and run()
// drives it only when the plugin returns one.
bool TestInstance::create(TestWorld& w, double rate, bool withWorker) {
    world = &w;
    offerWorker = withWorker;
    schedule = {this, scheduleWork};
    LV2_Feature features[3] = {{LV2_URID__map, &w.map}, {LV2_LOG__log, &w.logFeature},
                               {LV2_WORKER__schedule, &schedule}};
    const LV2_Feature* list[4] = {&features[0], &features[1], withWorker ? &features[2] : nullptr, nullptr};
    instance = lilv_plugin_instantiate(w.plugin, rate, list);
    if (!instance) return false;
    worker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    // Ports used here: 0 is the MIDI atom input, 1 and 2 the audio outputs connected in run(), 3
    // the latency output, and each index from 4 reads controls[index], so entries 0 to 3 of
    // controls go unused.
    uint32_t ports = lilv_plugin_get_num_ports(w.plugin);
    controls.assign(ports, 0.0f);
    lilv_instance_connect_port(instance, 0, midiBuffer);
    lilv_instance_connect_port(instance, 3, &latency);
    for (uint32_t p = 4; p < ports; ++p) lilv_instance_connect_port(instance, p, &controls[p]);
    return true;
}

void TestInstance::release() {
    if (instance) lilv_instance_free(instance);
    instance = nullptr;
}

// UINT32_MAX marks an unknown symbol; setControl's at() then throws out_of_range.
uint32_t TestInstance::portIndex(const char* symbol) const {
    LilvNode* name = lilv_new_string(world->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(world->plugin, name);
    lilv_node_free(name);
    return port ? lilv_port_get_index(world->plugin, port) : UINT32_MAX;
}

void TestInstance::setControl(const char* symbol, float value) { controls.at(portIndex(symbol)) = value; }

// Sets each of the 110 parameter ports from its byte, unscaled (37 becomes 37.0), using the
// lowercased parameter name as the port symbol; a name with no port is skipped.
void TestInstance::setParamBytes(const uint8_t bytes[110]) {
    for (uint32_t k = 0; k < 110; ++k) {
        std::string symbol = PARAM_NAMES[k];
        for (char& c : symbol) c = char(std::tolower(c));
        uint32_t index = portIndex(symbol.c_str());
        if (index != UINT32_MAX) controls[index] = float(bytes[k]);
    }
}

struct SeedStore {
    LV2_URID key, type;
    int32_t value;
};

// Answers only the seed key, as a POD, portable 32-bit value of the stored type; any other key
// reads as absent.
static const void* retrieveSeed(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) {
    auto* store = static_cast<SeedStore*>(handle);
    if (key != store->key) return nullptr;
    *size = sizeof store->value;
    *type = store->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return &store->value;
}

// Gives the seed to the plugin through its own state restore, as a saved state holding only the
// seed; false when there is no state interface or restore does not succeed.
bool TestInstance::setSeed(uint32_t seed) {
    auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    if (!state) return false;
    SeedStore store = {world->urid("urn:quillmoor:instrument#seed"), world->urid(LV2_ATOM__Int),
                       int32_t(seed)};
    return state->restore(lilv_instance_get_handle(instance), retrieveSeed, &store, 0, nullptr) ==
           LV2_STATE_SUCCESS;
}

void TestInstance::activate() { lilv_instance_activate(instance); }

// The audio buffers are resized and reconnected on every call, since their length follows frames
// and resizing can move them.
void TestInstance::run(uint32_t frames, const std::vector<MidiMessage>& messages) {
    left.resize(frames);
    right.resize(frames);
    lilv_instance_connect_port(instance, 1, left.data());
    lilv_instance_connect_port(instance, 2, right.data());

    // The sequence is rebuilt empty each run: its size counts only the body header until events
    // are appended.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(midiBuffer);
    sequence->atom.type = world->urid(LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    // The append helper's capacity counts the body only, not the atom header.
    const uint32_t capacity = sizeof midiBuffer - sizeof(LV2_Atom);
    const LV2_URID midiType = world->urid(LV2_MIDI__MidiEvent);
    // nextMessage carries over between runs, so messages must be sorted by frame and each is sent
    // once. A message is due when its frame falls before the end of this buffer: at streamFrame
    // 1024 with 512 frames, frames below 1536 go out at offsets 0 to 511.
    for (; nextMessage < messages.size() && messages[nextMessage].frame < streamFrame + frames; ++nextMessage) {
        struct {
            LV2_Atom_Event header;
            uint8_t bytes[8];
        } event = {};
        event.header.time.frames = int64_t(messages[nextMessage].frame - streamFrame);
        event.header.body.type = midiType;
        event.header.body.size = 3;
        std::memcpy(event.bytes, messages[nextMessage].bytes, 3);
        // An event that no longer fits is dropped by the append helper.
        lv2_atom_sequence_append_event(sequence, capacity, &event.header);
    }

    // Timing and counting bracket the plugin's run alone, so the packing above is left out.
    startCountingAllocations();
    uint64_t start = threadNanoseconds();
    lilv_instance_run(instance, frames);
    lastRunNanoseconds = threadNanoseconds() - start;
    allocationsInRun += stopCountingAllocations();
    // The worker's turn between cycles; its answers reach the plugin before the next run.
    if (worker) {
        // Jobs run first and push their answers into responses; work() is left uncounted, while
        // work_response and end_run count with run().
        LV2_Handle handle = lilv_instance_get_handle(instance);
        drain(jobs, [&](uint32_t size, const uint8_t* data) { worker->work(handle, respond, this, size, data); });
        startCountingAllocations();
        drain(responses, [&](uint32_t size, const uint8_t* data) { worker->work_response(handle, size, data); });
        if (worker->end_run) worker->end_run(handle);
        allocationsInRun += stopCountingAllocations();
    }
    // These appends to the whole-stream output happen outside counting.
    outLeft.insert(outLeft.end(), left.begin(), left.end());
    outRight.insert(outRight.end(), right.begin(), right.end());
    streamFrame += frames;
}

void TestInstance::play(uint64_t total, uint32_t bufferFrames, const std::vector<MidiMessage>& messages) {
    // Plays buffers of at most bufferFrames up to total, so total 1000 with 512 runs 512 then 488;
    // a total at or below streamFrame plays nothing.
    while (streamFrame < total) {
        uint64_t frames = total - streamFrame;
        run(uint32_t(frames < bufferFrames ? frames : bufferFrames), messages);
    }
}

// Converts one sample by passing a whole 512-frame block with the sample first and silence
// elsewhere, then returns the first interleaved value, at the same scale pcmFrom uses.
int16_t toPcm16(float sample) {
    alignas(16) float left[512] = {sample};
    alignas(16) float right[512] = {};
    int16_t pcm[1024];
    convertToPcm16({left, right}, pcm, 32768.0f);
    return pcm[0];
}

std::vector<int16_t> pcmFrom(const TestInstance& plugin, uint64_t skip, uint64_t frames) {
    std::vector<int16_t> out(2 * frames);
    alignas(16) float left[512];
    alignas(16) float right[512];
    int16_t pcm[1024];
    // Works in blocks of 512 frames, filling the rest of a short last block, and any frames past
    // the played output, with silence. It copies only n interleaved frames per block, so 1300
    // frames give blocks of 512, 512 and 276.
    for (uint64_t done = 0; done < frames; done += 512) {
        uint64_t n = frames - done < 512 ? frames - done : 512;
        for (uint64_t i = 0; i < 512; ++i) {
            bool inside = i < n && skip + done + i < plugin.outLeft.size();
            left[i] = inside ? plugin.outLeft[skip + done + i] : 0.0f;
            right[i] = inside ? plugin.outRight[skip + done + i] : 0.0f;
        }
        convertToPcm16({left, right}, pcm, 32768.0f);
        std::memcpy(&out[2 * done], pcm, 2 * n * sizeof(int16_t));
    }
    return out;
}
