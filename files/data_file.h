// The data file (.VNT): one piece of work as tab-annotated text, read and
// written through the core's codec (core/data_file.h).
#pragma once

#include "core/data_file.h"
#include "state/state.h"

void save_data_file(const char* file_name);
// 0 when the work was read, -1 when it showed "Error retrieving file.".
int retrieve_data_file(const char* file_name);

// The work that a data file holds, taken from the program's state: the
// titles and axis values of the chart record, the fit and plot settings and
// the points.
DataFileRecord data_file_record(const AppState& state, const ChartEnvironment& env);
// Puts a work read from a data file in place of the state's.
void take_data_file_record(DataFileRecord record, AppState& state, ChartEnvironment& env);
