#pragma once

#include <cmath>

namespace kelvo::render
{
// Fields of the WAV, AIFF, W64 and CAF headers that Kelvo checks itself before a library reads
// them: little- and big-endian integers, and AIFF's 80-bit extended sample rate.
inline unsigned le16 (const unsigned char* b)
{
    return b[0] | static_cast<unsigned> (b[1]) << 8;
}
inline unsigned long long le32 (const unsigned char* b)
{
    return le16 (b) | static_cast<unsigned long long> (le16 (b + 2)) << 16;
}
inline unsigned long long le64 (const unsigned char* b)
{
    return le32 (b) | le32 (b + 4) << 32;
}
inline unsigned long long be32 (const unsigned char* b)
{
    return static_cast<unsigned long long> (b[0]) << 24 | static_cast<unsigned long long> (b[1]) << 16 | static_cast<unsigned> (b[2]) << 8 | b[3];
}
inline unsigned long long be64 (const unsigned char* b)
{
    return be32 (b) << 32 | be32 (b + 4);
}

inline double aiffExtended (const unsigned char* b)
{
    const int exponent = static_cast<int> ((b[0] & 0x7fu) << 8 | b[1]);
    const auto mantissa = be64 (b + 2);
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    return std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
}
} // namespace kelvo::render
