// The data file (.VNT): one piece of work as tab-annotated text.
#pragma once

#include <cstdio>

void save_data_file(const char* file_name);
void retrieve_data_file(const char* file_name);
void skip_line(std::FILE* file);
