// What every block of the chain is prepared with, and the engine's fixed limits.
#pragma once

namespace quorvane
{
// The most channels the engine processes; a buffer's further channels pass untouched.
constexpr int maxChannels = 8;

// Each block's prepare() takes this one record and allocates everything its process() uses.
struct Setup
{
    double sampleRate = 44100.0;
    int maxBlock = 512;   // the most base-rate samples one process call hands the block
    int channels = 2;     // 1..maxChannels
    int oversampling = 0; // the mode to start in: 0 off, 1..3 = 2x, 4x, 8x
};
} // namespace quorvane
