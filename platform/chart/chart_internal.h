// Shared between the files of the chart library.
#pragma once

bool chart_initialized();
