#include "host/window/window_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWantedRate = 48000;
// 5 ms at 48 kHz: the tone ends within one buffer of its time.
constexpr Uint16 kBufferSamples = 240;

// ALSA's library writes every failed probe to standard error ("ALSA lib
// confmisc.c:855:(parse_card) cannot find card '0'" and a dozen more lines)
// when SDL tries it on a machine without sound. SDL loads that library at run
// time; loading it here first (the handle is kept, so it stays loaded) lets
// it be given an error handler that keeps quiet. Without the library there
// is nothing to silence.
void quiet_alsa_error(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                      const char* /*format*/, ...) {}

void silence_alsa_messages() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
      return false;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto* set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler != nullptr) {
      set_handler(&quiet_alsa_error);
    }
    return true;
  }();
  static_cast<void>(done);
}

// Said once a process: the beep has nowhere to go.
void tell_no_sound() {
  static bool told = false;
  if (!told) {
    told = true;
    std::fputs("quorvex: no sound device; the beep is silent\n", stderr);
  }
}

}  // namespace

void SquareWave::start(std::uint32_t frequency_hz) {
  if (!on_ || length_ >= 0) {
    on_ = true;
    phase_ = 0;
    played_ = 0;
    length_ = -1;
  }
  frequency_hz_ = frequency_hz;
}

void SquareWave::stop_after(std::int64_t samples) {
  if (!on_) {
    return;
  }
  length_ = std::max<std::int64_t>(samples, 0);
  if (played_ >= length_) {
    on_ = false;
  }
}

void SquareWave::fill(std::int16_t* samples, int count) {
  const auto rate = static_cast<std::uint64_t>(sample_rate_);
  // Above half the sample rate the wave cannot be formed: the tone is silent.
  const bool audible = frequency_hz_ > 0 && 2ULL * frequency_hz_ <= rate;
  for (int i = 0; i < count; ++i) {
    if (on_ && length_ >= 0 && played_ >= length_) {
      on_ = false;
    }
    if (!on_) {
      samples[i] = 0;
      continue;
    }
    ++played_;
    if (!audible) {
      samples[i] = 0;
      continue;
    }
    samples[i] = phase_ < rate ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase_ += 2ULL * frequency_hz_;
    if (phase_ >= 2 * rate) {
      phase_ -= 2 * rate;
    }
  }
}

SpeakerOutput::~SpeakerOutput() { close(); }

bool SpeakerOutput::open() {
  if (available_) {
    return true;
  }
  silence_alsa_messages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    tell_no_sound();
    return false;
  }
  if (!open_device()) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    tell_no_sound();
    return false;
  }
  available_ = true;
  return true;
}

bool SpeakerOutput::open_device() {
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kBufferSamples;
  wanted.callback = &SpeakerOutput::callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    return false;
  }
  if (obtained.freq != sample_rate_) {
    sample_rate_ = obtained.freq;
    wave_ = SquareWave(sample_rate_);
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SpeakerOutput::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (available_) {
    available_ = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SpeakerOutput::set(bool on, std::uint32_t frequency_hz, std::int64_t now_ms) {
  if (!available_) {
    return;
  }
  if (device_ == 0 && (!on || !open_device())) {
    on_ = false;  // closed while silent; a tone that finds no device again is silent
    return;
  }
  SDL_LockAudioDevice(device_);
  if (on) {
    if (!on_) {
      tone_start_ms_ = now_ms;
    }
    wave_.start(frequency_hz);
  } else if (on_) {
    wave_.stop_after((now_ms - tone_start_ms_) * sample_rate_ / 1000);
    off_ms_ = now_ms;
  }
  on_ = on;
  SDL_UnlockAudioDevice(device_);
}

void SpeakerOutput::idle(std::int64_t now_ms) {
  if (device_ == 0 || on_ || now_ms - off_ms_ < kCloseAfterMs) {
    return;
  }
  SDL_LockAudioDevice(device_);
  const bool sounding = wave_.sounding();
  SDL_UnlockAudioDevice(device_);
  if (!sounding) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

std::int64_t SpeakerOutput::next_change_ms() const {
  return device_ != 0 && !on_ ? off_ms_ + kCloseAfterMs : -1;
}

void SpeakerOutput::callback(void* self, Uint8* stream, int length) {
  auto* output = static_cast<SpeakerOutput*>(self);
  output->wave_.fill(reinterpret_cast<std::int16_t*>(stream),
                     length / static_cast<int>(sizeof(std::int16_t)));
}
