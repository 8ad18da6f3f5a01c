#include "app/Script.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#include "platform/engine/Inspect.h"
#include "platform/sdl/Window.h"
#include "platform/services/Services.h"

namespace app {

using namespace pe;

namespace {
struct ScriptError {
  std::string message;
};
[[noreturn]] void Fail(const std::string& m) { throw ScriptError{m}; }

const Json& Need(const Json& cmd, const char* key) {
  if (!cmd.contains(key)) Fail(std::string("missing \"") + key + "\"");
  return cmd.at(key);
}
std::string NeedString(const Json& cmd, const char* key) {
  const Json& v = Need(cmd, key);
  if (!v.is_string()) Fail(std::string("\"") + key + "\" must be a string");
  return v.get<std::string>();
}
float NeedFloat(const Json& cmd, const char* key) {
  float f = 0;
  std::string err;
  if (!FloatFromJson(Need(cmd, key), f, &err)) Fail(std::string("\"") + key + "\": " + err);
  return f;
}
int NeedInt(const Json& cmd, const char* key) {
  int n = 0;
  std::string err;
  if (!IntegerFromJson(Need(cmd, key), n, &err)) Fail(std::string("\"") + key + "\": " + err);
  return n;
}

// Reads one line without its end into `line`. Past `max` bytes the rest of the line is
// skipped, not kept, and `tooLong` is set. False at the end of the input.
bool ReadLine(std::istream& in, std::string& line, std::size_t max, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line.size() < max) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
}
}  // namespace

GameObject* ScriptRunner::Resolve(const Json& cmd, std::string*) {
  std::string path = NeedString(cmd, "path");
  GameObject* o = world_.FindPath(path);
  if (!o) Fail("no object at \"" + path + "\"");
  return o;
}

Json ScriptRunner::Execute(const Json& cmd) {
  try {
    if (!cmd.is_object()) Fail("a command is a JSON object");
    Json answer = Dispatch(cmd);
    answer["ok"] = true;
    return answer;
  } catch (const ScriptError& e) {
    return {{"ok", false}, {"error", e.message}};
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
}

Json ScriptRunner::Dispatch(const Json& cmd) {
  const std::string name = NeedString(cmd, "cmd");
  Json a = Json::object();
  auto frame = [&] { a["frame"] = world_.time.frameCount; };

  if (name == "scene") {
    a["scene"] = world_.activeScene();
  } else if (name == "load") {
    std::string scene = NeedString(cmd, "scene");
    if (!world_.LoadScene(scene)) Fail(world_.lastError);
    run_.Frame();  // the load happens at the end of this frame
    run_.Frame();  // and this is the new scene's first frame
    a["scene"] = world_.activeScene();
  } else if (name == "frames") {
    const int n = NeedInt(cmd, "n");
    if (n < 0 || n > 10'000'000) Fail("\"n\" must be between 0 and 10000000");
    run_.Frames(n);
    frame();
  } else if (name == "seconds") {
    const float s = NeedFloat(cmd, "s");
    if (!(s >= 0 && s <= 1'000'000)) Fail("\"s\" must be between 0 and 1000000");
    run_.Seconds(s);
    frame();
  } else if (name == "tap") {
    std::vector<Vec2> points;
    if (cmd.contains("points")) {
      const Json& ps = cmd.at("points");
      if (!ps.is_array()) Fail("\"points\" must be an array of [x, y]");
      for (const Json& p : ps) {
        Vec2 point;
        std::string err;
        if (!JsonConv<Vec2>::From(p, point, world_, &err)) Fail("\"points\" must be an array of [x, y]: " + err);
        points.push_back(point);
      }
    } else if (cmd.contains("path")) {
      points.push_back(TapPoint(*Resolve(cmd, nullptr)));
    } else {
      points.push_back({NeedFloat(cmd, "x"), NeedFloat(cmd, "y")});
    }
    run_.TapWorld(points);
    frame();
  } else if (name == "key") {
    std::string key = NeedString(cmd, "key");
    if (!psdl::IsKeyName(key)) Fail("unknown key \"" + key + "\"");
    world_.input.PressKey(key);
    run_.Frame();
    world_.input.ReleaseKey(key);
    frame();
  } else if (name == "text") {
    const std::string text = NeedString(cmd, "text");
    if (text.empty()) Fail("\"text\" must not be empty");
    world_.input.TypeText(text);
    run_.Frame();
    frame();
  } else if (name == "call") {
    GameObject* o = Resolve(cmd, nullptr);
    std::string bname = NeedString(cmd, "behaviour");
    Behaviour* b = FindBehaviour(*o, bname);
    if (!b) Fail(o->Path() + " has no behaviour " + bname);
    Json args = cmd.contains("args") ? cmd.at("args") : Json::array();
    if (!args.is_array()) Fail("\"args\" must be an array");
    Json result;
    std::string err;
    if (!World::CallOp(*b, NeedString(cmd, "op"), args, &result, &err)) Fail(err);
    if (!result.is_null()) a["result"] = result;
  } else if (name == "get") {
    GameObject* o = Resolve(cmd, nullptr);
    std::string bname = NeedString(cmd, "behaviour");
    Behaviour* b = FindBehaviour(*o, bname);
    if (!b) Fail(o->Path() + " has no behaviour " + bname);
    a["fields"] = DescribeFields(*b);
  } else if (name == "set") {
    GameObject* o = Resolve(cmd, nullptr);
    std::string bname = NeedString(cmd, "behaviour");
    Behaviour* b = FindBehaviour(*o, bname);
    if (!b) Fail(o->Path() + " has no behaviour " + bname);
    std::string field = NeedString(cmd, "field");
    const TypeInfo::Field* f = b->Type().FindField(field);
    if (!f) Fail(bname + " has no field " + field);
    std::string err;
    if (!f->set(*b, Need(cmd, "value"), &err)) Fail(field + ": " + err);
  } else if (name == "object") {
    a["object"] = DescribeObject(*Resolve(cmd, nullptr));
  } else if (name == "find") {
    GameObject* o = nullptr;
    if (cmd.contains("name")) {
      o = world_.Find(NeedString(cmd, "name"));
    } else {
      std::string bname = NeedString(cmd, "behaviour");
      o = world_.FindWithBehaviour(bname);
    }
    a["path"] = o ? Json(o->Path()) : Json(nullptr);
    a["object"] = o ? DescribeObject(*o) : Json(nullptr);
  } else if (name == "screenshot") {
    std::string path = NeedString(cmd, "path");
    if (!world_.captureScreen) Fail("this build cannot draw");
    std::string err;
    if (!world_.captureScreen(path, &err)) Fail(err);
  } else if (name == "service") {
    if (!world_.services) Fail("no services");
    std::string err;
    if (!world_.services->Apply(cmd, &err)) Fail(err);
    a["services"] = world_.services->State();
  } else {
    Fail("unknown command \"" + name + "\"");
  }
  return a;
}

namespace {
Json TooLong() {
  return {{"ok", false}, {"error", "a line longer than " + std::to_string(ScriptRunner::kMaxLineBytes) + " bytes"}};
}
}  // namespace

int ScriptRunner::Run(std::istream& in, std::ostream& out) {
  std::string line;
  bool tooLong = false;
  int failed = 0;
  while (ReadLine(in, line, kMaxLineBytes, tooLong)) {
    bool bad = false;
    std::string answer;
    if (tooLong) {
      answer = TooLong().dump();
      bad = true;
    } else {
      answer = AnswerLine(line, &bad);
    }
    if (answer.empty()) continue;
    if (bad) ++failed;
    out << answer << "\n";
    out.flush();
  }
  return failed;
}

std::string ScriptRunner::AnswerLine(const std::string& line, bool* failed) {
  if (failed) *failed = false;
  if (line.find_first_not_of(" \t\r") == std::string::npos) return "";
  Json answer;
  std::string err;
  if (line.size() > kMaxLineBytes) {
    answer = TooLong();
  } else if (auto cmd = ParseLimited(line, kMaxDepth, &err)) {
    answer = Execute(*cmd);
  } else {
    answer = {{"ok", false}, {"error", err}};
  }
  if (failed) *failed = !answer["ok"].get<bool>();
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int RunScriptFile(ScriptRunner& runner, const std::string& path, std::ostream& out, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = "the script " + path + " is a folder";
    return 1;
  }
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the script " + path;
    return 1;
  }
  runner.Run(in, out);
  if (in.bad()) {
    *error = "the script " + path + " could not be read to its end";
    return 1;
  }
  return 0;
}

}  // namespace app
