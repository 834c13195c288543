#pragma once

#include <cstdint>
#include <vector>

namespace veltrane {

// The alert sound the program carries: a two-strike chime, made by the
// program itself, as a PCM WAV file in memory: RIFF "WAVE", a 16-byte "fmt "
// chunk (PCM, 2 channels, 44100 samples per second, 16 bits), and a "data"
// chunk of 211968 bytes (52992 frames, about 1.2 seconds); 212012 bytes in
// all. Made once, on first use; any thread.
[[nodiscard]] const std::vector<std::uint8_t>& AlertSoundWav();

inline constexpr std::uint32_t kAlertSoundFrames = 52992;
inline constexpr std::uint32_t kAlertSoundDataBytes = kAlertSoundFrames * 4;
inline constexpr std::uint32_t kAlertSoundFileBytes = kAlertSoundDataBytes + 44;

}  // namespace veltrane
