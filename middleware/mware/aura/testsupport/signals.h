#pragma once
// Test signals for the audio engine, how close a decode comes to them, and
// the level of one tone in a signal.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mwtest {

// Two tones a channel (each channel its own low pitch, one shared high
// tone), 0.5 peak, `length` samples at `rate`.
inline std::vector<std::vector<float>> TwoTones(int32_t channels, int32_t length,
                                                int32_t rate = 48000) {
  std::vector<std::vector<float>> out(static_cast<size_t>(channels));
  for (int32_t c = 0; c < channels; ++c)
    for (int32_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / rate;
      out[static_cast<size_t>(c)].push_back(
          static_cast<float>(0.3 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                             0.2 * std::sin(2 * M_PI * 1750.0 * t)));
    }
  return out;
}

// Signal-to-noise ratio in dB of decoded[0, n) against source[0, n).
inline double SnrDb(const float* source, const float* decoded, size_t n) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = source[i], d = decoded[i];
    signal += s * s;
    noise += (s - d) * (s - d);
  }
  return 10.0 * std::log10(signal / std::max(noise, 1e-20));
}

// The same of decoded[from, from + n) against source[at, at + n).
inline double SnrDb(const std::vector<float>& source, size_t at, const std::vector<float>& decoded,
                    size_t from, size_t n) {
  return SnrDb(source.data() + at, decoded.data() + from, n);
}
inline double SnrDb(const std::vector<float>& source, const float* decoded, size_t n) {
  return SnrDb(source.data(), decoded, n);
}
inline double SnrDb(const std::vector<float>& source, const std::vector<float>& decoded, size_t n) {
  return SnrDb(source.data(), decoded.data(), n);
}

// Peak amplitude of the `hz` component of x[0, n) sampled at `rate`
// (Goertzel). Exact for a tone of whole periods in the window; other tones
// leak into it by about 1 / (periods in the window).
inline double GoertzelLevel(const float* x, size_t n, double hz, double rate) {
  const double w = 2.0 * M_PI * hz / rate;
  const double k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / static_cast<double>(n);
}
inline double GoertzelLevel(const std::vector<float>& x, size_t from, size_t n, double hz,
                            double rate) {
  return GoertzelLevel(x.data() + from, n, hz, rate);
}

}  // namespace mwtest
