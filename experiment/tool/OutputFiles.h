#pragma once

#include <string>
#include <utility>
#include <vector>

// The checks a model's tool makes of its outputs before anything runs, so that a run never
// ends without a place for what it gives.  Each raises UsageError (experiment/tool/Options.h)
// naming the option.

// Path + ".part", where a checkpoint is first written, can be created and Path is no
// directory; leaves nothing behind.
void RequireWritable(const std::string& Path);

// Makes the report's directory Dir (with its parents) unless it exists; refuses when that
// fails or Dir is not a directory.
void PrepareReportDir(const std::string& Dir);

// No two of Outputs (each an option and its path; empty and "-" never count) name one file.
void RequireDistinct(const std::vector<std::pair<std::string, std::string>>& Outputs);
