#pragma once

namespace kelvo
{
// Per-sample intermediates of one chunk, so the logarithms and powers run four samples at a time
// between the two recursions. Fixed size, held by the engine: nothing is allocated while running.
struct ChunkScratch
{
    static constexpr int size = 512; // a multiple of 4

    alignas (16) float input0[size] {}; // inputs times the input gain, non-finite ones as 0,
    alignas (16) float input1[size] {}; // for whole groups of four
    alignas (16) float detector[size] {}; // mean square, or peak for FET
    alignas (16) float target[size] {}; // gain reduction the curve asks for, dB
    alignas (16) float envelope[size] {}; // gain reduction applied, dB
    alignas (16) float average[size] {}; // automatic gain's running average, dB
};
} // namespace kelvo
