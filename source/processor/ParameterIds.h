#pragma once

// Parameter ids, in host index order. Saved states and hosts refer to them: never rename.
namespace kelvo::ids
{
inline constexpr const char* mode = "mode";
inline constexpr const char* input = "input";
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* knee = "knee";
inline constexpr const char* makeup = "makeup";
inline constexpr const char* mix = "mix";
inline constexpr const char* hpf = "hpf";
inline constexpr const char* autoRel = "autoRel";
inline constexpr const char* autoGain = "autoGain";

inline constexpr const char* all[] = { mode, input, threshold, ratio, attack, release,
                                       knee, makeup, mix, hpf, autoRel, autoGain };
} // namespace kelvo::ids
