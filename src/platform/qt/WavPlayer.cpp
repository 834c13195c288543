/*
 * Plays 16-bit PCM WAV clips from memory; clips may overlap. Play parses the bytes, asks the
 * default output device whether it takes the format, and keeps buffer and sink together in
 * playing_ while the sound runs. When the sink goes idle or stops, a queued call to Finished drops
 * that entry by its id.
 */
#include "platform/qt/WavPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <cstring>

namespace veltrane {
namespace {

struct PcmClip {
  QAudioFormat format;
  QByteArray samples;
};

// Takes the highest byte first, so the bytes 44 AC give 0xAC44, 44100. The caller makes sure that
// at + bytes stays within b.
std::uint32_t ReadLe(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Walks the RIFF chunks for "fmt " and "data"; anything else is skipped.
bool ParseWav(const std::vector<std::uint8_t>& wav, PcmClip& clip) {
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
      std::memcmp(wav.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    std::uint32_t size = ReadLe(wav, at + 4, 4);
    std::size_t body = at + 8;
    // A chunk claiming more than is left is cut to the end, so a truncated clip still plays and no
    // read runs past it.
    if (size > wav.size() - body) size = static_cast<std::uint32_t>(wav.size() - body);
    if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && size >= 16) {
      if (ReadLe(wav, body, 2) != 1 || ReadLe(wav, body + 14, 2) != 16) return false;
      clip.format.setChannelCount(static_cast<int>(ReadLe(wav, body + 2, 2)));
      clip.format.setSampleRate(static_cast<int>(ReadLe(wav, body + 4, 4)));
      clip.format.setSampleFormat(QAudioFormat::Int16);
      haveFormat = true;
    } else if (std::memcmp(wav.data() + at, "data", 4) == 0 && haveFormat) {
      clip.samples = QByteArray(reinterpret_cast<const char*>(wav.data() + body),
                                static_cast<qsizetype>(size));
      return true;
    }
    // Chunks are padded to even length: with body 20 and size 5 the next header is at 26.
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace

bool WavPlayer::Play(const std::vector<std::uint8_t>& wav) {
  PcmClip clip;
  if (!ParseWav(wav, clip)) return false;
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !device.isFormatSupported(clip.format)) return false;
  auto playback = std::make_unique<Playback>();
  playback->id = nextId_++;
  playback->buffer.setData(clip.samples);
  playback->buffer.open(QIODevice::ReadOnly);
  playback->sink = std::make_unique<QAudioSink>(device, clip.format);
  Playback* raw = playback.get();
  const std::uint64_t id = raw->id;
  // A sink may not be destroyed inside its own signal, so the end of a clip
  // (or a lost device) only schedules the clean-up.
  QObject::connect(raw->sink.get(), &QAudioSink::stateChanged, context_,
                   [this, id](QAudio::State s) {
                     if (s == QAudio::IdleState || s == QAudio::StoppedState)
                       QMetaObject::invokeMethod(
                           context_, [this, id] { Finished(id); }, Qt::QueuedConnection);
                   });
  playing_.push_back(std::move(playback));
  raw->sink->start(&raw->buffer);
  return true;
}

// The sink may report both idle and stopped, so this can run twice for one id; the second call
// finds nothing to remove.
void WavPlayer::Finished(std::uint64_t id) {
  playing_.remove_if([id](const std::unique_ptr<Playback>& p) { return p->id == id; });
}

}  // namespace veltrane
