#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// Everything known about the twelve parameters, in host index order: the processor's layout,
// its settings record, kelvo-render's options and --list-params, the presets and the LV2 ports
// all read this one table. Free of framework types, so build tools and the renderer's command
// line can read it too. Saved states and hosts refer to the ids and the order: never change them.
namespace kelvo::parameters
{
enum class Kind
{
    choice,
    number,
    toggle
};

enum class Unit
{
    none,
    decibels,
    milliseconds,
    percent,
    hertz
};

// How a value reads as text in the processor (see ParameterText.h).
enum class ValueText
{
    choiceName,
    decibels,
    ratio,
    attack,
    wholeNumber,
    oneDecimal,
    highPass,
    onOff
};

struct Parameter
{
    const char* id;
    const char* name; // the display name hosts show
    Kind kind;
    float minimum, maximum;
    float interval; // 0: continuous; otherwise values snap to steps from the minimum
    float skew;     // 1: linear
    float defaultValue;
    Unit unit;
    ValueText text;
    const char* option;      // kelvo-render's option that sets it
    const char* optionValue; // the option's value as its usage text names it
    // A choice's names by index, choiceCount() of them; null for the other kinds.
    const char* const* choices = nullptr;
};

// The mode's choices, by CompressorMode index.
inline constexpr std::array<const char*, 3> modeNames { "VCA", "Opto", "FET" };

inline constexpr std::array<Parameter, 12> table { {
    { "mode", "Modo", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, Unit::none, ValueText::choiceName, "--mode", "vca|opto|fet", modeNames.data() },
    { "input", "Input", Kind::number, -18.0f, 18.0f, 0.0f, 1.0f, 0.0f, Unit::decibels, ValueText::decibels, "--input", "DB" },
    { "threshold", "Umbral", Kind::number, -60.0f, 0.0f, 0.0f, 1.0f, -18.0f, Unit::decibels, ValueText::decibels, "--threshold", "DB" },
    { "ratio", "Ratio", Kind::number, 1.0f, 30.0f, 0.0f, 1.0f, 4.0f, Unit::none, ValueText::ratio, "--ratio", "N" },
    { "attack", "Ataque", Kind::number, 0.01f, 200.0f, 0.001f, 0.3f, 10.0f, Unit::milliseconds, ValueText::attack, "--attack", "MS" },
    { "release", "Release", Kind::number, 5.0f, 2000.0f, 0.5f, 0.3f, 120.0f, Unit::milliseconds, ValueText::wholeNumber, "--release", "MS" },
    { "knee", "Knee", Kind::number, 0.0f, 24.0f, 0.0f, 1.0f, 6.0f, Unit::decibels, ValueText::oneDecimal, "--knee", "DB" },
    { "makeup", "Ganancia", Kind::number, -6.0f, 24.0f, 0.0f, 1.0f, 0.0f, Unit::decibels, ValueText::decibels, "--makeup", "DB" },
    { "mix", "Mix", Kind::number, 0.0f, 100.0f, 0.0f, 1.0f, 100.0f, Unit::percent, ValueText::wholeNumber, "--mix", "PERCENT" },
    { "hpf", "HPF detector", Kind::number, 0.0f, 300.0f, 1.0f, 1.0f, 0.0f, Unit::hertz, ValueText::highPass, "--hpf", "HZ" },
    { "autoRel", "Auto release", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, Unit::none, ValueText::onOff, "--auto-release", "on|off" },
    { "autoGain", "Auto ganancia", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, Unit::none, ValueText::onOff, "--auto-gain", "on|off" },
} };

inline constexpr std::size_t count = table.size();

// The host index of a parameter id, or count when there is none.
constexpr std::size_t indexOf (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return i;
    return table.size();
}

// How many values a choice offers: its values are the indices 0 to its maximum. 0 for the other kinds.
constexpr std::size_t choiceCount (const Parameter& parameter) noexcept
{
    return parameter.kind == Kind::choice ? static_cast<std::size_t> (parameter.maximum) + 1 : 0;
}

// A choice's names by index, for a loop over them; empty for the other kinds.
struct ChoiceNames
{
    const char* const* names;
    std::size_t count;

    constexpr std::size_t size() const noexcept { return count; }
    constexpr const char* operator[] (std::size_t i) const noexcept { return names[i]; }
    constexpr const char* const* begin() const noexcept { return names; }
    constexpr const char* const* end() const noexcept { return names + count; }
};

constexpr ChoiceNames choiceNames (const Parameter& parameter) noexcept
{
    return { parameter.choices, parameter.choices != nullptr ? choiceCount (parameter) : 0 };
}

// The unit label a host shows beside the value ("" for none).
constexpr const char* unitLabel (Unit unit) noexcept
{
    switch (unit)
    {
        case Unit::decibels: return "dB";
        case Unit::milliseconds: return "ms";
        case Unit::percent: return "%";
        case Unit::hertz: return "Hz";
        case Unit::none: break;
    }
    return "";
}

// Host indices by name, for code that reads one parameter.
namespace index
{
inline constexpr std::size_t mode = indexOf ("mode");
inline constexpr std::size_t input = indexOf ("input");
inline constexpr std::size_t threshold = indexOf ("threshold");
inline constexpr std::size_t ratio = indexOf ("ratio");
inline constexpr std::size_t attack = indexOf ("attack");
inline constexpr std::size_t release = indexOf ("release");
inline constexpr std::size_t knee = indexOf ("knee");
inline constexpr std::size_t makeup = indexOf ("makeup");
inline constexpr std::size_t mix = indexOf ("mix");
inline constexpr std::size_t hpf = indexOf ("hpf");
inline constexpr std::size_t autoRel = indexOf ("autoRel");
inline constexpr std::size_t autoGain = indexOf ("autoGain");
} // namespace index

namespace check
{
constexpr std::array<std::size_t, count> indices { index::mode, index::input, index::threshold, index::ratio,
                                                   index::attack, index::release, index::knee, index::makeup,
                                                   index::mix, index::hpf, index::autoRel, index::autoGain };

// A misspelt id above gives count, and then two names share an index or one is out of range.
constexpr bool everyParameterHasItsIndex() noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if (indices[i] >= count)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (indices[i] == indices[j])
                return false;
    }
    return true;
}

constexpr bool everyChoiceHasItsNames() noexcept
{
    for (const auto& parameter : table)
        if ((parameter.kind == Kind::choice) != (parameter.choices != nullptr))
            return false;
    return choiceCount (table[index::mode]) == modeNames.size();
}
} // namespace check

static_assert (check::everyParameterHasItsIndex(), "every parameter has its index");
static_assert (check::everyChoiceHasItsNames(), "every choice names each of its values");
} // namespace kelvo::parameters
