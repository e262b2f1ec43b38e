/*
 * Reads and writes the JSON of service answers without throwing. A bad body, a missing field or a
 * field of another kind gives a discarded value, empty text or null.
 */
#include "shares/ServiceJson.h"

namespace trevolin {

// With exceptions off, bad input yields a discarded value that fails is_object.
Json ParseJson(const Bytes& body) { return Json::parse(body.str(), nullptr, false); }

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string CodeField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // An integer code such as -9 becomes "-9", so number and text codes compare alike.
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

std::string StringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json* ObjectField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace trevolin
