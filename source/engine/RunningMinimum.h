#pragma once

#include <cstddef>
#include <vector>

namespace kelvo
{
// The smallest of the last `length` values pushed, in constant time per value on average: a
// queue of the values that can still become the smallest (each smaller than every value pushed
// after it), oldest first, in a ring of `length` slots. The oldest leaves before a new one comes
// in, so the ring holds at most `length` even when every value is larger than the one before.
// prepare() allocates; reset() and push() do not.
class RunningMinimum
{
public:
    void prepare (int length)
    {
        size = length > 0 ? length : 1;
        values.assign (static_cast<std::size_t> (size), 1.0);
        times.assign (static_cast<std::size_t> (size), 0);
        reset();
    }

    void reset() noexcept
    {
        head = count = 0;
        time = 0;
    }

    // Takes one value; returns the smallest of it and the length - 1 before it.
    double push (double value) noexcept
    {
        if (count > 0 && times[static_cast<std::size_t> (head)] <= time - size)
        {
            head = wrapped (head + 1);
            --count;
        }
        while (count > 0 && values[static_cast<std::size_t> (wrapped (head + count - 1))] >= value)
            --count;
        const auto slot = static_cast<std::size_t> (wrapped (head + count));
        values[slot] = value;
        times[slot] = time;
        ++count;
        ++time;
        return values[static_cast<std::size_t> (head)];
    }

private:
    // i modulo size; the ring's indices are never a whole size over.
    int wrapped (int i) const noexcept { return i >= size ? i - size : i; }

    std::vector<double> values;
    std::vector<long long> times;
    int size = 1, head = 0, count = 0;
    long long time = 0;
};
} // namespace kelvo
