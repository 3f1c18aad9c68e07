#pragma once

#include "experiment/InputFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

// JSON files named on the command line (shard files, summaries), read as untrusted input.

// A JSON input whose text is not complete JSON: the parser's words, "parse error at line 3,
// column 1: syntax error while parsing ...", as one line.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The JSON document in Path, checked as RequireInputFile does and parsed with Callback
// (the parser's callback: it sees every event, may drop a value, and may raise to stop).
// Raises InputFileError when the file cannot be read and JsonSyntaxError when its text is
// not complete JSON.
[[nodiscard]] nlohmann::ordered_json
ReadJsonInput(const std::string& Path, std::uintmax_t Limit,
              const nlohmann::ordered_json::parser_callback_t& Callback);
