// The graphics mode, the order of the axis ranges, and the scatter chart of
// the data points (drawn, or only analysed for the automatic axis values).
#include "plot/graphics_mode.h"

#include <array>
#include <new>
#include <utility>

#include "platform/chart/chart.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "plot/plot_menu.h"
#include "state/state.h"

namespace {

// Preference order for select_graphics_mode: the first mode that the display accepts is kept. A
// display that accepts only modes 6 and 8 ends in 6, because 6 stands earlier in the list.
constexpr std::array<GraphicsMode, 4> kProbeOrder{GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES,
                                                  GFX_HERC_MONO};

// A range typed as 10 to 2 becomes 2 to 10; equal ends stay as they are.
void order_range(ChartAxis& axis) {
  if (axis.scale_min > axis.scale_max) {
    std::swap(axis.scale_min, axis.scale_max);
  }
}

// The record's switches follow the plot settings before every chart.
void copy_plot_settings() {
  const PlotSettings& settings = app_state.plot_settings;
  chart_environment.x_axis.autoscale_on = settings.autoscale;
  chart_environment.y_axis.autoscale_on = settings.autoscale;
  chart_environment.x_axis.grid_on = settings.grid;
  chart_environment.y_axis.grid_on = settings.grid;
  chart_environment.x_axis.range_type = settings.log_x != 0 ? RANGE_LOG : RANGE_LINEAR;
  chart_environment.y_axis.range_type = settings.log_y != 0 ? RANGE_LOG : RANGE_LINEAR;
}

// Only for automatic values: draw_chart skips it when autoscale is off, so that factors typed in
// the menu survive.
void reset_scale_factors() {
  chart_environment.x_axis.scale_factor = 1.0F;
  chart_environment.y_axis.scale_factor = 1.0F;
}

// Signed 16 bits hold up to 32767, and the limit of 1500 points keeps the count well below that.
std::int16_t point_count_for_chart() {
  return static_cast<std::int16_t>(app_state.data.point_count);
}

}  // namespace

// Returns 1 with the mode set, video_config filled and the screen cleared, or 0 with graphics_mode
// at 0. A stored mode is entered again without trying the others.
std::int16_t select_graphics_mode() {
  if (app_state.graphics_mode != 0) {
    // The mode is entered once through the graphics layer; there is no
    // video BIOS here that would need a second setting of mode 17.
    if (gfx_set_video_mode(app_state.graphics_mode) == 0) {
      // With 0 stored, the next call goes through kProbeOrder instead of repeating the refused
      // mode.
      app_state.graphics_mode = 0;
      return 0;
    }
  } else {
    for (const GraphicsMode mode : kProbeOrder) {
      if (gfx_set_video_mode(mode) != 0) {
        app_state.graphics_mode = mode;
        break;
      }
    }
    if (app_state.graphics_mode == 0) {
      return 0;
    }
  }
  // Read after the mode is set, since allocate_screen_image takes the screen's width and height
  // from it.
  gfx_get_video_config(&app_state.video_config);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  return 1;
}

std::int16_t start_graphics() {
  if (select_graphics_mode() == 0) {
    return 0;
  }
  chart_init();
  // This overwrites chart_environment, so it belongs to start-up; before each chart it would wipe
  // the user's titles and axis values.
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  return 1;
}

bool allocate_screen_image() {
  const VideoConfig& config = app_state.video_config;
  // The corners are inclusive: 640 by 480 pixels give 639 and 479.
  const auto right = static_cast<std::int16_t>(config.pixels_across - 1);
  const auto bottom = static_cast<std::int16_t>(config.pixels_down - 1);
  const std::int32_t size = gfx_image_size(0, 0, right, bottom);
  app_state.screen_image_size = static_cast<std::uint16_t>(size);
  // Room can be lacking in two ways, a refusal here or bad_alloc from assign, and both end in the
  // same clean-up. screen_image_size keeps the computed size either way, so an empty screen_image
  // is the sign of failure.
  bool allocated = dos_heap_available(static_cast<std::size_t>(size));
  if (allocated) {
    try {
      app_state.screen_image.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    app_state.screen_image.clear();
    return false;
  }
  // Writes through a bare pointer, so the vector must already have its full size.
  gfx_get_image(0, 0, right, bottom, app_state.screen_image.data());
  return true;
}

void order_axis_ranges() {
  order_range(chart_environment.x_axis);
  order_range(chart_environment.y_axis);
}

void draw_chart() {
  copy_plot_settings();
  select_graphics_mode();
  if (app_state.plot_settings.autoscale != 0) {
    reset_scale_factors();
  }
  chart_scatter(&chart_environment, app_state.data.x_values.data(), app_state.data.y_values.data(),
                point_count_for_chart());
}

void analyze_chart() {
  select_graphics_mode();
  copy_plot_settings();
  reset_scale_factors();
  chart_analyze_scatter(&chart_environment, app_state.data.x_values.data(),
                        app_state.data.y_values.data(), point_count_for_chart());
  // The analysis has left its results in chart_environment; back in text mode, the menu drawn
  // below shows them.
  gfx_set_video_mode(GFX_TEXT_C80);
  gfx_wrap_on(0);
  draw_plot_information_menu();
}
