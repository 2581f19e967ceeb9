#pragma once

#include <cmath>
#include <cstdint>

// Small deterministic signal sources, so that every run of a test hears the same input.
namespace testsignals
{

class Noise
{
  public:
    explicit Noise(uint32_t seed = 12345u) : state(seed) {}

    // Uniform in [-1, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

    // Uniform in [0, 1).
    float unit() { return 0.5f * (next() + 1.0f); }

    int below(int n) { return static_cast<int>(unit() * static_cast<float>(n)) % n; }

  private:
    uint32_t state;
};

inline float sine(double hz, double rate, int64_t frame)
{
    return static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(frame) / rate));
}

} // namespace testsignals
