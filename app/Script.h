#pragma once
#include <cstddef>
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
  // Answers one line of the script with its answer line; a blank line gets "". A line
  // longer than kMaxLineBytes, or nested deeper than kMaxDepth, is answered with an error.
  std::string AnswerLine(const std::string& line, bool* failed = nullptr);
  // Reads commands until the input ends. Returns the number of commands that failed. A line
  // longer than kMaxLineBytes is answered with an error without being kept whole in memory.
  int Run(std::istream& in, std::ostream& out);

  static constexpr std::size_t kMaxLineBytes = 1 << 20;
  static constexpr int kMaxDepth = 64;

 private:
  pe::Json Dispatch(const pe::Json& cmd);
  pe::GameObject* Resolve(const pe::Json& cmd, std::string* err);
  pe::World& world_;
  pe::HeadlessBackend& run_;
};

// Runs the script in the file at `path`; gives the exit code: 0 once it has run, 1 with
// `error` for a path that is a folder or cannot be read.
int RunScriptFile(ScriptRunner& runner, const std::string& path, std::ostream& out, std::string* error);

}  // namespace app
