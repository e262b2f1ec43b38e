#pragma once

// Reading the JSON a net disk's share API answers, and writing what it is sent.

#include <nlohmann/json.hpp>
#include <string>

#include "text/Text.h"

namespace trevolin {

using Json = nlohmann::json;

// The header lines of a request with a JSON body, as Quark and Aliyun take it.
inline const Text kJsonBodyHeaders =
    "Content-Type: application/json;charset=UTF-8\r\nAccept: application/json";

// The body as JSON; a discarded value when it is none.
[[nodiscard]] Json ParseJson(const Bytes& body);
// Compact, with what is no UTF-8 replaced.
[[nodiscard]] std::string Dump(const Json& value);

// An answer code as text: numbers and names alike; empty when `object` has
// no such field or it is neither.
[[nodiscard]] std::string CodeField(const Json& object, const char* key);
// A text field; empty when it is missing or no text.
[[nodiscard]] std::string StringField(const Json& object, const char* key);
// An object field; null when it is missing or no object.
[[nodiscard]] const Json* ObjectField(const Json& object, const char* key);

}  // namespace trevolin
