// The block routines the synth's stages share: the parameter-to-gain curve,
// the stereo mix-add, the 16-bit conversion and the mean absolute level.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

// (2v)^2 up to 0.5, then a line of slope 20: 0.5 -> 1, 1.0 -> 11.
float gainFromParam(float v);
// dst += src * gainFromParam(v), both channels, `frames` frames.
void mixAdd(StereoBuffer dst, StereoBuffer src, uint32_t frames, float v);
// dst += src * gain in eight lanes where the processor has them (the same
// sums: each sample is one product and one addition either way).
void mixAddAvx2(StereoBuffer dst, StereoBuffer src, uint32_t frames, float gain);
// 512 frames to interleaved 16-bit: scale, clamp (NaN -> -32768), round to even.
void convertToPcm16(StereoBuffer src, int16_t* dst, float scale);
// The same frame by frame, the reference for the vector form.
void convertToPcm16Plain(StereoBuffer src, int16_t* dst, float scale);
void meanAbsLevel(StereoBuffer src, float* left, float* right);
