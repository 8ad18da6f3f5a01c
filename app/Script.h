#pragma once
#include <iosfwd>
#include <string>

#include "platform/engine/World.h"
#include "platform/headless/Headless.h"

namespace app {

// The automation script: one JSON command per line in, one JSON answer per line out.
class ScriptRunner {
 public:
  ScriptRunner(pe::World& world, pe::HeadlessBackend& backend) : world_(world), run_(backend) {}

  // Answers one command; never throws, an error is an answer with "ok": false.
  pe::Json Execute(const pe::Json& cmd);
  // Answers one line of the script with its answer line; a blank line gets "".
  std::string AnswerLine(const std::string& line, bool* failed = nullptr);
  // Reads commands until the input ends. Returns the number of commands that failed.
  int Run(std::istream& in, std::ostream& out);

 private:
  pe::Json Dispatch(const pe::Json& cmd);
  pe::GameObject* Resolve(const pe::Json& cmd, std::string* err);
  pe::World& world_;
  pe::HeadlessBackend& run_;
};

}  // namespace app
