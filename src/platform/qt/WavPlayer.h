#pragma once

#include <QAudioSink>
#include <QBuffer>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class QObject;

namespace veltrane {

// Plays PCM WAV files held in memory through the default audio output.
// Window's thread only: the sink lives in its event loop. Each call starts a
// playback of its own, so two alerts in a row both sound; nothing waits for a
// sound to end, and with no audio device the call does nothing.
class WavPlayer {
 public:
  // context: the window's object whose thread runs the playbacks.
  explicit WavPlayer(QObject* context) : context_(context) {}
  WavPlayer(const WavPlayer&) = delete;
  WavPlayer& operator=(const WavPlayer&) = delete;

  // Returns false when the bytes are not a PCM WAV this player understands or
  // no audio output exists.
  bool Play(const std::vector<std::uint8_t>& wav);

 private:
  struct Playback {
    std::uint64_t id = 0;
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;
  };

  void Finished(std::uint64_t id);

  QObject* context_;
  std::uint64_t nextId_ = 1;
  std::list<std::unique_ptr<Playback>> playing_;
};

}  // namespace veltrane
