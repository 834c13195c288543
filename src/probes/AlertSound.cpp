#include "probes/AlertSound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltrane {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBits = 16;

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

// One struck bell: a few inharmonic partials, each fading at its own rate,
// with a soft 4 ms attack so that the strike does not click.
struct Strike {
  double start;      // seconds
  double frequency;  // of the fundamental, Hz
  double leftGain;
  double rightGain;
};

double BellSample(double frequency, double t) {
  struct Partial {
    double ratio, level, decay;
  };
  static constexpr Partial kPartials[] = {
      {1.0, 1.0, 2.2}, {2.0, 0.45, 3.4}, {2.76, 0.30, 4.6}, {5.40, 0.12, 7.5}, {0.5, 0.18, 1.6}};
  double value = 0;
  for (const Partial& p : kPartials)
    value +=
        p.level * std::exp(-p.decay * t) * std::sin(2 * std::numbers::pi * frequency * p.ratio * t);
  double attack = std::min(1.0, t / 0.004);
  return value * attack;
}

std::vector<std::uint8_t> MakeChime() {
  // A rising fifth, A5 then E6, the second from the other side.
  static constexpr Strike kStrikes[] = {{0.0, 880.0, 0.9, 0.6}, {0.28, 1318.5, 0.6, 0.9}};
  std::vector<double> left(kAlertSoundFrames), right(kAlertSoundFrames);
  double peak = 0;
  for (std::uint32_t i = 0; i < kAlertSoundFrames; ++i) {
    double t = static_cast<double>(i) / kRate;
    double l = 0, r = 0;
    for (const Strike& s : kStrikes) {
      if (t < s.start) continue;
      double v = BellSample(s.frequency, t - s.start);
      l += v * s.leftGain;
      r += v * s.rightGain;
    }
    // The last 60 ms fade to silence so that playback ends without a click.
    double remaining = static_cast<double>(kAlertSoundFrames - i) / kRate;
    double fade = std::min(1.0, remaining / 0.06);
    left[i] = l * fade;
    right[i] = r * fade;
    peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  }
  const double scale = peak > 0 ? 0.55 * 32767 / peak : 0;

  std::vector<std::uint8_t> wav;
  wav.reserve(kAlertSoundFileBytes);
  PutTag(wav, "RIFF");
  PutLe(wav, kAlertSoundFileBytes - 8, 4);
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);  // PCM
  PutLe(wav, kChannels, 2);
  PutLe(wav, kRate, 4);
  PutLe(wav, kRate * kChannels * kBits / 8, 4);
  PutLe(wav, kChannels * kBits / 8, 2);
  PutLe(wav, kBits, 2);
  PutTag(wav, "data");
  PutLe(wav, kAlertSoundDataBytes, 4);
  for (std::uint32_t i = 0; i < kAlertSoundFrames; ++i) {
    for (double v : {left[i], right[i]}) {
      auto sample =
          static_cast<std::int16_t>(std::lround(std::clamp(v * scale, -32767.0, 32767.0)));
      PutLe(wav, static_cast<std::uint16_t>(sample), 2);
    }
  }
  return wav;
}

}  // namespace

const std::vector<std::uint8_t>& AlertSoundWav() {
  static const std::vector<std::uint8_t> wav = MakeChime();
  return wav;
}

}  // namespace veltrane
