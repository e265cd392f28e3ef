// The limiter's running minimum against the smallest of the last values taken one by one, on
// runs that rise, fall, repeat and jump, including rises longer than the window, which fill it.
#include <gtest/gtest.h>

#include "engine/RunningMinimum.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Sequence
{
    const char* name;
    std::function<double (int)> value; // the i-th value
};

std::vector<double> valuesOf (const Sequence& s, int count)
{
    std::vector<double> values (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t> (i)] = s.value (i);
    return values;
}

double noise (int i)
{
    // A fixed linear congruential sequence: the same values every run.
    std::uint32_t x = static_cast<std::uint32_t> (i) * 1664525u + 1013904223u;
    x ^= x >> 13;
    return static_cast<double> (x % 1000u) / 1000.0;
}

const std::vector<Sequence>& sequences()
{
    static const std::vector<Sequence> table {
        { "Rising", [] (int i) { return 0.1 + 1.0e-4 * i; } },
        { "Falling", [] (int i) { return 1.0 - 1.0e-4 * i; } },
        { "Constant", [] (int) { return 0.5; } },
        // A peak's gain recovering slowly from its crest, then the next crest: the rises last
        // several windows.
        { "SlowSawtooth", [] (int i) { return 0.2 + 0.7 * static_cast<double> (i % 1500) / 1500.0; } },
        { "Noise", noise },
        { "NoiseOverARise", [] (int i) { return 1.0e-3 * i + 0.05 * noise (i); } },
    };
    return table;
}

TEST (RunningMinimum, IsTheSmallestOfTheLastValues)
{
    for (const auto& s : sequences())
        for (const int length : { 1, 2, 7, 305 })
        {
            SCOPED_TRACE (std::string (s.name) + ", length " + std::to_string (length));
            const auto values = valuesOf (s, 5000);
            kelvo::RunningMinimum minimum;
            minimum.prepare (length);
            for (int pass = 0; pass < 2; ++pass) // and again after a reset
            {
                for (size_t i = 0; i < values.size(); ++i)
                {
                    const auto first = values.begin() + static_cast<std::ptrdiff_t> (i + 1 >= static_cast<size_t> (length) ? i + 1 - static_cast<size_t> (length) : 0);
                    const double expected = *std::min_element (first, values.begin() + static_cast<std::ptrdiff_t> (i + 1));
                    const double got = minimum.push (values[i]);
                    ASSERT_EQ (got, expected) << "value " << i << ", pass " << pass;
                }
                minimum.reset();
            }
        }
}
} // namespace
