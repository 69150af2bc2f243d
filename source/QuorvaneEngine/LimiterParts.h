#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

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

private:
    int wrap (int index) const noexcept { return index >= window ? index - window : index; }

    std::vector<float> values;
    std::vector<uint64_t> stamps;
    int window = 1, front = 0, size = 0;
    uint64_t now = 0;
};

// The limiter's intersample peak estimate: seven windowed-sinc interpolators (fractions
// 1/8 .. 7/8 between the samples 12 and 11 steps back), 24 taps each. The table is stored
// tap-major with a zero eighth row, so the eight sums run side by side in vector lanes.
class TruePeakInterpolator
{
public:
    static constexpr int taps = 24;
    static constexpr int rows = 7;
    static constexpr int lanes = 8;

    void computeTable();

    // newest[-j] is the sample j steps back; reads newest[-23] .. newest[0].
    float peak (const float* newest) const noexcept
    {
        float acc[lanes] {};
        for (int j = 0; j < taps; ++j)
        {
            const float x = newest[-j];
            for (int r = 0; r < lanes; ++r)
                acc[r] += table[(size_t) j][(size_t) r] * x;
        }

        float result = 0.0f;
        for (int r = 0; r < rows; ++r)
            result = std::max (result, std::abs (acc[r]));
        return result;
    }

    float tap (int row, int j) const noexcept { return table[(size_t) j][(size_t) row]; }

private:
    std::array<std::array<float, lanes>, taps> table {};
};
