// The PC speaker of the window host: a square wave through SDL audio at the
// frequency the timer is programmed with, while the speaker gate is on.
#pragma once

#include <SDL.h>

#include <cstdint>

// The wave itself, filled into buffers of 16-bit mono samples. A tone that is
// switched off lasts exactly as long as it was on, unless more of it has
// already been handed to the device.
class SquareWave {
 public:
  explicit SquareWave(int sample_rate) : sample_rate_(sample_rate) {}

  // The speaker starts, or changes pitch while it sounds.
  void start(std::uint32_t frequency_hz);
  // The speaker stops after this many samples from the start of the tone.
  void stop_after(std::int64_t samples);
  void fill(std::int16_t* samples, int count);
  [[nodiscard]] bool sounding() const { return on_; }

  static constexpr std::int16_t kAmplitude = 6000;

 private:
  int sample_rate_;
  bool on_ = false;
  std::uint32_t frequency_hz_ = 0;
  std::uint64_t phase_ = 0;   // in halves of 1/sample_rate of a period
  std::int64_t played_ = 0;   // samples of the current tone handed out so far
  std::int64_t length_ = -1;  // samples the current tone lasts, -1 while open
};

// The audio device. When none opens the speaker is silent and every call is
// a no-op. A silent speaker closes it after a while (its thread would wake
// for every buffer of silence) and opens it again for the next tone.
class SpeakerOutput {
 public:
  SpeakerOutput() = default;
  SpeakerOutput(const SpeakerOutput&) = delete;
  SpeakerOutput& operator=(const SpeakerOutput&) = delete;
  ~SpeakerOutput();

  // How long the speaker stays silent before the device is closed.
  static constexpr std::int64_t kCloseAfterMs = 1000;

  // Opens the default output device; false (and silence) when there is none.
  bool open();
  void close();
  void set(bool on, std::uint32_t frequency_hz, std::int64_t now_ms);
  // Closes the device once the speaker has been silent for kCloseAfterMs.
  void idle(std::int64_t now_ms);
  // When idle() next has something to do, -1 never.
  [[nodiscard]] std::int64_t next_change_ms() const;
  [[nodiscard]] int sample_rate() const { return available_ ? sample_rate_ : 0; }

 private:
  static void callback(void* self, Uint8* stream, int length);
  bool open_device();

  bool available_ = false;   // a device opened once: the audio subsystem is up
  std::int64_t off_ms_ = 0;  // when the speaker last went off
  SDL_AudioDeviceID device_ = 0;
  int sample_rate_ = 0;
  SquareWave wave_{48000};
  bool on_ = false;
  std::int64_t tone_start_ms_ = 0;
};
