// The block routines the synth's stages share: the parameter-to-gain curve,
// the stereo mix-add, the 16-bit conversion and the mean absolute level.
#pragma once
#include <cstdint>

#include "synth/stereo_buffer.h"

// (2v)^2 up to 0.5, then a line of slope 20: 0.5 -> 1, 1.0 -> 11.
float gainFromParam(float v);
// dst += src * gainFromParam(v), both channels, `frames` frames.
void mixAdd(StereoBuffer dst, StereoBuffer src, uint32_t frames, float v);
// 512 frames to interleaved 16-bit: scale, clamp (NaN -> -32768), round to
// even, in the form of the path in force.
void convertToPcm16(StereoBuffer src, int16_t* dst, float scale);
// The same frame by frame: the reference the kernel table's forms
// (synth/mixing_kernel.h) are held to.
void convertToPcm16Plain(StereoBuffer src, int16_t* dst, float scale);
void meanAbsLevel(StereoBuffer src, float* left, float* right);
