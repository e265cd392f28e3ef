#pragma once

// Raw interleaved 32-bit floats in the machine's byte order, as the JACK test clients play and
// record them.

#include <cstdio>
#include <string>
#include <vector>

// The whole file, refused when it is empty or not a whole number of frames of CHANNELS samples.
inline bool readRawFloats (const std::string& path, size_t channels, std::vector<float>& samples)
{
    std::FILE* file = std::fopen (path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fseek (file, 0, SEEK_END);
    const long bytes = std::ftell (file);
    std::fseek (file, 0, SEEK_SET);
    if (bytes <= 0 || bytes % static_cast<long> (channels * sizeof (float)) != 0)
    {
        std::fclose (file);
        return false;
    }
    samples.resize (static_cast<size_t> (bytes) / sizeof (float));
    const bool ok = std::fread (samples.data(), sizeof (float), samples.size(), file) == samples.size();
    std::fclose (file);
    return ok;
}

inline bool writeRawFloats (const std::string& path, const std::vector<float>& samples)
{
    std::FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite (samples.data(), sizeof (float), samples.size(), file) == samples.size();
    return std::fclose (file) == 0 && ok;
}
