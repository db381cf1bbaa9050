// A small LV2 host on lilv for the plugin's tests: it loads the bundle from
// the build tree, maps URIs, logs what the plugin says, runs the worker
// between cycles (as hosts do that answer after run()) and plays MIDI into
// an instance buffer by buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

struct MidiMessage {
    uint64_t frame;  // from the start of the stream
    uint8_t bytes[3];
};

struct TestWorld {
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<std::string> uris;
    std::string log;  // everything the plugin logged
    LV2_URID_Map map = {};
    LV2_URID_Unmap unmap = {};
    LV2_Log_Log logFeature = {};

    ~TestWorld() { release(); }
    // The bundle quillmoor.lv2 of the build tree, with the LV2 vocabularies installed beside lilv.
    bool load(std::string& error);
    void release();
    LV2_URID urid(const char* uri);
};

const uint32_t HOST_QUEUE_BYTES = 1 << 16;

// One fixed-size queue of messages, so scheduling from run() allocates nothing.
struct MessageQueue {
    uint8_t bytes[HOST_QUEUE_BYTES];
    uint32_t used = 0;
    bool push(uint32_t size, const void* data);
};

struct TestInstance {
    TestWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    bool offerWorker = true;
    std::vector<float> controls;  // one value per port index; only control ports are read
    float latency = -1.0f;
    std::vector<float> left, right;      // the current buffer
    std::vector<float> outLeft, outRight;  // everything played so far
    alignas(16) uint8_t midiBuffer[1 << 16];
    uint64_t streamFrame = 0;
    size_t nextMessage = 0;
    MessageQueue jobs, responses;
    LV2_Worker_Schedule schedule = {};
    // Allocations and frees the plugin made inside its run() and work_response().
    uint64_t allocationsInRun = 0;
    // The last run()'s processor time on this thread, in nanoseconds.
    uint64_t lastRunNanoseconds = 0;

    ~TestInstance() { release(); }
    // Instantiates at the given rate; false (with the log in world) when refused.
    bool create(TestWorld& w, double rate = 44100.0, bool withWorker = true);
    void release();
    uint32_t portIndex(const char* symbol) const;
    void setControl(const char* symbol, float value);
    void setParamBytes(const uint8_t bytes[110]);
    bool setSeed(uint32_t seed);
    void activate();
    // Runs `frames` frames, sending the messages due in them at their frames.
    void run(uint32_t frames, const std::vector<MidiMessage>& messages);
    // Runs buffers of `bufferFrames` until `total` frames have been played.
    void play(uint64_t total, uint32_t bufferFrames, const std::vector<MidiMessage>& messages);
};

// The player's 16-bit sample of a plugin output sample.
int16_t toPcm16(float sample);
// Interleaves the played output as 16-bit frames, from `skip` frames on.
std::vector<int16_t> pcmFrom(const TestInstance& plugin, uint64_t skip, uint64_t frames);
