#pragma once

#include "processor/ParameterTable.h"

#include <cstddef>
#include <utility>

// The parameter ids by name, as the table spells them, for code that names one parameter.
namespace kelvo::ids
{
namespace detail
{
constexpr const char* idAt (std::size_t index) noexcept
{
    return parameters::table[index].id;
}

template <typename Indices>
struct InOrder;

template <std::size_t... index>
struct InOrder<std::index_sequence<index...>>
{
    static constexpr const char* ids[] = { idAt (index)... };
};
} // namespace detail

inline constexpr const char* mode = detail::idAt (parameters::index::mode);
inline constexpr const char* input = detail::idAt (parameters::index::input);
inline constexpr const char* threshold = detail::idAt (parameters::index::threshold);
inline constexpr const char* ratio = detail::idAt (parameters::index::ratio);
inline constexpr const char* attack = detail::idAt (parameters::index::attack);
inline constexpr const char* release = detail::idAt (parameters::index::release);
inline constexpr const char* knee = detail::idAt (parameters::index::knee);
inline constexpr const char* makeup = detail::idAt (parameters::index::makeup);
inline constexpr const char* mix = detail::idAt (parameters::index::mix);
inline constexpr const char* hpf = detail::idAt (parameters::index::hpf);
inline constexpr const char* autoRel = detail::idAt (parameters::index::autoRel);
inline constexpr const char* autoGain = detail::idAt (parameters::index::autoGain);

// Every id in host index order, as a plain array that any index type reads.
inline constexpr auto& all = detail::InOrder<std::make_index_sequence<parameters::count>>::ids;
} // namespace kelvo::ids
