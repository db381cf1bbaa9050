// One block of stereo float samples: the left and the right array.
#pragma once

struct StereoBuffer {
    float* left;
    float* right;
};
