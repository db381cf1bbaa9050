// One synth for a test, set up as the player does it (lists empty, tables
// built with a pinned tick, master volume 0.4), on the heap: it is large.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/synth.h"

struct SynthFixture {
    std::unique_ptr<Synth> synth;

    explicit SynthFixture(uint32_t tick = 12345);
    ~SynthFixture();
    void load(const std::vector<uint8_t>& image);
    // Renders one block; returns the PCM pointer the renderer handed out.
    int16_t* block();
};
