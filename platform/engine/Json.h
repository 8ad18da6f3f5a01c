#pragma once
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace pe {

using Json = nlohmann::json;

class World;
// Looks up an object by a script path in `world` (see World::FindPath).
GameObject* FindPathIn(const World& world, const std::string& path);

// Parses one JSON value, refusing (nullopt and `error`) text that is not JSON or that nests
// arrays and objects deeper than `maxDepth`. The depth is checked before anything is built,
// so a line of a million brackets costs one pass over it and no stack.
inline std::optional<Json> ParseLimited(std::string_view text, int maxDepth, std::string* error) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) {
        if (error) *error = "nested deeper than " + std::to_string(maxDepth) + " levels";
        return std::nullopt;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not JSON";
    return std::nullopt;
  }
  return j;
}

// A JSON number as an integer of T: a whole number within T's range (5 and 5.0, not 2.7,
// 1e20 or -1e10 for a 32-bit field). False with `err` otherwise, leaving `v` alone.
template <class T>
bool IntegerFromJson(const Json& j, T& v, std::string* err) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  using L = std::numeric_limits<T>;
  auto outOfRange = [&] {
    if (err) *err = "expected a whole number from " + std::to_string(L::min()) + " to " + std::to_string(L::max());
    return false;
  };
  if (!j.is_number()) {
    if (err) *err = "expected a number";
    return false;
  }
  if (j.is_number_unsigned()) {
    const std::uint64_t u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(L::max())) return outOfRange();
    v = static_cast<T>(u);
  } else if (j.is_number_integer()) {
    const std::int64_t i = j.get<std::int64_t>();
    if constexpr (L::is_signed) {
      if (i < static_cast<std::int64_t>(L::min()) || i > static_cast<std::int64_t>(L::max())) return outOfRange();
    } else {
      if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(L::max())) return outOfRange();
    }
    v = static_cast<T>(i);
  } else {
    const double d = j.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d)) {
      if (err) *err = "expected a whole number";
      return false;
    }
    // T's range is [-2^digits, 2^digits) or [0, 2^digits): both ends are exact doubles.
    const double top = std::ldexp(1.0, L::digits);
    if (d >= top || d < (L::is_signed ? -top : 0.0)) return outOfRange();
    v = static_cast<T>(d);
  }
  return true;
}

// A JSON number as a float: false with `err` for a value beyond the float range.
inline bool FloatFromJson(const Json& j, float& v, std::string* err) {
  if (!j.is_number()) {
    if (err) *err = "expected a number";
    return false;
  }
  const double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) {
    if (err) *err = "a number beyond the float range";
    return false;
  }
  v = static_cast<float>(d);
  return true;
}

// How a field's value crosses into and out of the automation script. Objects are given by
// their path (null when gone) in the world of the behaviour being set; colours as
// [r,g,b,a]; vectors as arrays.
template <class T, class Enable = void>
struct JsonConv;

template <class T>
struct JsonConv<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  static Json To(const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(v)) return nullptr;
    }
    return v;
  }
  static bool From(const Json& j, T& v, const World&, std::string* err) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!j.is_boolean()) return (*err = "expected a boolean", false);
      v = j.get<bool>();
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      return IntegerFromJson(j, v, err);
    } else if constexpr (std::is_same_v<T, float>) {
      return FloatFromJson(j, v, err);
    } else {
      if (!j.is_number()) return (*err = "expected a number", false);
      v = j.get<T>();
      return true;
    }
  }
};

template <>
struct JsonConv<std::string> {
  static Json To(const std::string& v) { return v; }
  static bool From(const Json& j, std::string& v, const World&, std::string* err) {
    if (!j.is_string()) return (*err = "expected a string", false);
    v = j.get<std::string>();
    return true;
  }
};

template <class V, int N>
struct FloatsConv {
  static Json To(const V& v) {
    const float* f = reinterpret_cast<const float*>(&v);
    Json a = Json::array();
    for (int i = 0; i < N; ++i) a.push_back(f[i]);
    return a;
  }
  static bool From(const Json& j, V& v, const World&, std::string* err) {
    if (!j.is_array() || j.size() != static_cast<size_t>(N)) return (*err = "expected an array of " + std::to_string(N) + " numbers", false);
    float* f = reinterpret_cast<float*>(&v);
    float tmp[N];
    for (int i = 0; i < N; ++i)
      if (!FloatFromJson(j[i], tmp[i], err)) return false;
    for (int i = 0; i < N; ++i) f[i] = tmp[i];
    return true;
  }
};
template <> struct JsonConv<Vec2> : FloatsConv<Vec2, 2> {};
template <> struct JsonConv<Vec3> : FloatsConv<Vec3, 3> {};
template <> struct JsonConv<Vec4> : FloatsConv<Vec4, 4> {};
template <> struct JsonConv<Color> : FloatsConv<Color, 4> {};

template <class T, size_t N>
struct JsonConv<std::array<T, N>> {
  static Json To(const std::array<T, N>& v) {
    Json a = Json::array();
    for (auto& e : v) a.push_back(JsonConv<T>::To(e));
    return a;
  }
  static bool From(const Json& j, std::array<T, N>& v, const World& world, std::string* err) {
    if (!j.is_array() || j.size() != N) return (*err = "expected an array of " + std::to_string(N), false);
    std::array<T, N> tmp = v;
    for (size_t i = 0; i < N; ++i)
      if (!JsonConv<T>::From(j[i], tmp[i], world, err)) return false;
    v = tmp;
    return true;
  }
};

template <class T>
struct JsonConv<std::vector<T>> {
  static Json To(const std::vector<T>& v) {
    Json a = Json::array();
    for (auto& e : v) a.push_back(JsonConv<T>::To(e));
    return a;
  }
  static bool From(const Json& j, std::vector<T>& v, const World& world, std::string* err) {
    if (!j.is_array()) return (*err = "expected an array", false);
    std::vector<T> tmp(j.size());
    for (size_t i = 0; i < j.size(); ++i)
      if (!JsonConv<T>::From(j[i], tmp[i], world, err)) return false;
    v = std::move(tmp);
    return true;
  }
};

template <class T>
struct JsonConv<Ref<T>> {
  static Json To(const Ref<T>& r) {
    T* p = r.get();
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<GameObject, T>) {
      return p->Path();
    } else {
      return p->owner()->Path();
    }
  }
  static bool From(const Json& j, Ref<T>& r, const World& world, std::string* err) {
    if (j.is_null()) return (r = Ref<T>(), true);
    if (!j.is_string()) return (*err = "expected an object path", false);
    GameObject* o = FindPathIn(world, j.get<std::string>());
    if (!o) return (*err = "no object at " + j.get<std::string>(), false);
    if constexpr (std::is_base_of_v<GameObject, T>) {
      r = Ref<T>(o);
    } else {
      T* c = o->Get<T>();
      if (!c) return (*err = "the object has no such component", false);
      r = Ref<T>(c);
    }
    return true;
  }
};

template <class T>
struct JsonConv<std::optional<T>> {
  static Json To(const std::optional<T>& v) { return v ? JsonConv<T>::To(*v) : Json(nullptr); }
  static bool From(const Json& j, std::optional<T>& v, const World& world, std::string* err) {
    if (j.is_null()) return (v.reset(), true);
    T t{};
    if (!JsonConv<T>::From(j, t, world, err)) return false;
    v = t;
    return true;
  }
};

// Shared assets (clips, sprites, controllers) show their name and cannot be set by a script.
template <class T>
struct JsonConv<std::shared_ptr<T>> {
  static Json To(const std::shared_ptr<T>& p) { return p ? Json(p->name) : Json(nullptr); }
  static bool From(const Json&, std::shared_ptr<T>&, const World&, std::string* err) {
    *err = "this field cannot be set from a script";
    return false;
  }
};

}  // namespace pe
