#pragma once

#include "experiment/files/InputFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// JSON files named on the command line (shard files, summaries), read as untrusted input.

// A JSON input whose text is not complete JSON: the parser's words, "parse error at line 3,
// column 1: syntax error while parsing ...", as one line.
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value of a JSON input that is not what its reader needs: the cause, to which the reader
// adds the file name (and the place, where it knows one).
struct JsonValueError {
    std::string Cause;
};

// Key in double quotes, printable on one line: "\"figures\"".
[[nodiscard]] std::string QuotedKey(std::string_view Key);
// Value as JSON text, printable on one line.
[[nodiscard]] std::string ShownJson(const nlohmann::ordered_json& Value);
// Object's member Key; raises JsonValueError "\"KEY\" is missing" when it has none (or
// is no object).
[[nodiscard]] const nlohmann::ordered_json& MemberOf(const nlohmann::ordered_json& Object,
                                                     const std::string& Key);

// The JSON document in Path, checked as RequireInputFile does and parsed with Callback
// (the parser's callback: it sees every event, may drop a value, and may raise to stop).
// An object or array nested NestingLimit levels deep or deeper is refused before it is
// built (JsonValueError "nested deeper than NestingLimit levels").  Raises InputFileError
// when the file cannot be read and JsonSyntaxError when its text is not complete JSON.
[[nodiscard]] nlohmann::ordered_json
ReadJsonInput(const std::string& Path, std::uintmax_t Limit, int NestingLimit,
              const nlohmann::ordered_json::parser_callback_t& Callback);
