#pragma once
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace pe {

using Json = nlohmann::json;

class World;
// Looks up an object by a script path in `world` (see World::FindPath).
GameObject* FindPathIn(const World& world, const std::string& path);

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
    } else {
      if (!j.is_number()) return (*err = "expected a number", false);
    }
    v = j.get<T>();
    return true;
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
    for (int i = 0; i < N; ++i) {
      if (!j[i].is_number()) return (*err = "expected numbers", false);
      f[i] = j[i].get<float>();
    }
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
