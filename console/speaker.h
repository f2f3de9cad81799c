// The speaker tone and the busy delay it waits with.
#pragma once

#include <cstdint>

void beep_tone(std::uint16_t duration_ms, std::uint16_t frequency_hz);
void wait_milliseconds(std::int32_t milliseconds);
