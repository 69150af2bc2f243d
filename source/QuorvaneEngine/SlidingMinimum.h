// The exact sliding minimum the limiter takes over its lookahead window.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace quorvane
{
// Exact minimum of the last `window` values pushed (and of 1), in amortised O(1) per value:
// a monotonic queue of the values below 1, increasing from front to back, each tagged with
// the position it was pushed at. Values of 1 or more never lower the minimum, so they are
// not stored. Sized in prepare(); push() never allocates.
class SlidingMinimum
{
public:
    void prepare (int windowLength)
    {
        window = windowLength < 1 ? 1 : windowLength;
        values.assign ((size_t) window, 1.0f);
        stamps.assign ((size_t) window, 0);
        reset();
    }

    void reset() noexcept
    {
        front = 0;
        size = 0;
        now = 0;
    }

    float push (float value) noexcept
    {
        const uint64_t stamp = now++;

        while (size > 0 && stamps[(size_t) front] + (uint64_t) window <= stamp)
        {
            front = front + 1 == window ? 0 : front + 1;
            --size;
        }

        if (value < 1.0f)
        {
            while (size > 0 && ! (values[(size_t) wrap (front + size - 1)] < value))
                --size;

            const int slot = wrap (front + size);
            values[(size_t) slot] = value;
            stamps[(size_t) slot] = stamp;
            ++size;
        }

        return size > 0 ? values[(size_t) front] : 1.0f;
    }

    // True while nothing below 1 is held: the minimum is 1 until a lower value comes.
    bool holdsNothing() const noexcept { return size == 0; }
    // Stands for pushing n values of 1 or more while nothing is held.
    void skipOnes (int n) noexcept { now += (uint64_t) n; }

private:
    int wrap (int index) const noexcept { return index >= window ? index - window : index; }

    std::vector<float> values;
    std::vector<uint64_t> stamps;
    int window = 1, front = 0, size = 0;
    uint64_t now = 0;
};
} // namespace quorvane
