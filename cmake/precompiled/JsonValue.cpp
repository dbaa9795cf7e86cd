// The JSON value's members, compiled once for every target whose precompiled
// header declares them as compiled elsewhere.
#include <nlohmann/json.hpp>

template class nlohmann::basic_json<>;
