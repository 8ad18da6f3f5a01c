// The names that scripts outside the code use (the automation guide, the README's examples,
// the online, page and window drivers, the screenshot and bench scripts) are registered in the behaviours' reflection
// tables. Those tables are the only contract: the C++ members behind them are free to
// change their names, and this is what tells when a change took a name from a script.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/headless/Headless.h"
#include "tests/support/TempDir.h"

namespace {

// Every behaviour type the game's scenes hold, templates included, by its script name.
std::map<std::string, const pe::TypeInfo*> SceneTypes() {
  testsupport::TempDir dir;
  app::Options o;
  o.headless = true;
  o.dataDir = dir.str();
  o.seeded = true;
  app::Game game(o, false);
  std::string error;
  EXPECT_TRUE(game.Boot(&error)) << error;
  pe::World& w = game.world();
  pe::HeadlessBackend backend(w);
  std::map<std::string, const pe::TypeInfo*> types;
  std::function<void(const pe::GameObject&)> walk = [&](const pe::GameObject& g) {
    for (auto& c : g.components())
      if (auto* b = dynamic_cast<const pe::Behaviour*>(c.get())) types[b->Type().name] = &b->Type();
    for (auto& child : g.children()) walk(*child);
  };
  for (const char* scene : {"MainScreen", "ClassicGame", "Shop", "Unlockables", "Customs", "Records", "Tutorial"}) {
    EXPECT_TRUE(w.LoadSceneNow(scene)) << scene;
    backend.Frame();
    for (auto& r : w.roots()) walk(*r);
    for (auto& t : w.templates()) walk(*t);
  }
  return types;
}

struct Use {
  std::string behaviour;  // empty: any behaviour
  std::string name;
  bool op;
  std::string where;
};

// What one file asks of the reflection tables: each {…} or (…) that names an operation or a
// field, with the behaviour it names (directly or through a shared object such as
// `MANAGER = {...}` spread into it), and the fields it reads from `get` answers.
std::vector<Use> UsesIn(const std::string& file, std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\")"), "\"");
  const std::regex behaviourKey(R"(["']?\bbehaviour["']?\s*[:=]\s*["'](\w+)["'])");
  const std::regex opKey(R"(["']?\bop["']?\s*[:=]\s*["'](\w+)["'])");
  const std::regex fieldKey(R"(["']?\bfield["']?\s*[:=]\s*["'](\w+)["'])");
  // A shared object: `MANAGER = {...}` (Python), `const gm = {...}` (JavaScript) or
  // `gm='"path":...,"behaviour":...'` (shell), spread as `**MANAGER`, `...gm` or `$gm`.
  const std::regex alias(R"((\w+)\s*=\s*(?:\{[^{}]*?|'[^']*?)\bbehaviour["']?\s*:\s*["'](\w+)["'])");
  const std::regex spread(R"((?:\*\*|\.\.\.|\$\{?)(\w+))");
  std::map<std::string, std::string> aliases;
  for (std::sregex_iterator it(text.begin(), text.end(), alias), end; it != end; ++it)
    aliases[(*it)[1]] = (*it)[2];

  std::vector<Use> uses;
  const std::regex chunk(R"(\{[^{}]*\}|\([^()]*\))");
  for (std::sregex_iterator it(text.begin(), text.end(), chunk), end; it != end; ++it) {
    const std::string c = it->str();
    std::smatch m;
    std::string behaviour;
    if (std::regex_search(c, m, behaviourKey)) {
      behaviour = m[1];
    } else if (std::regex_search(c, m, spread) && aliases.count(m[1])) {
      behaviour = aliases[m[1]];
    }
    const std::string where = file + ": " + c.substr(0, 120);
    if (std::regex_search(c, m, opKey)) uses.push_back({behaviour, m[1], true, where});
    if (std::regex_search(c, m, fieldKey)) uses.push_back({behaviour, m[1], false, where});
    if (!behaviour.empty()) uses.push_back({behaviour, "", false, where});
  }
  // Fields read from answers, and the prose's "operations `A`, `B` and `C` of `Sc_X`".
  const std::vector<std::pair<std::regex, std::string>> reads = {
      {std::regex(R"(\[["']fields["']\]\[["'](\w+)["']\])"), ""},
      {std::regex(R"(\bfields\.(\w+))"), ""},
      {std::regex(R"(\bfields\[["'](\w+)["']\])"), ""},
      {std::regex(R"(\.manager\(["'](\w+)["']\))"), "Sc_GameManager"},
      {std::regex(R"(\bfield\s+`(\w+)`)"), ""}};
  for (auto& [re, behaviour] : reads)
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
      uses.push_back({behaviour, (*it)[1], false, file + ": " + it->str()});
  const std::regex prose(R"(operations?\s+((?:`\w+`(?:,\s*|\s+and\s+)?)+)\s+of\s+`(\w+)`)");
  const std::regex ticked(R"(`(\w+)`)");
  for (std::sregex_iterator it(text.begin(), text.end(), prose), end; it != end; ++it) {
    const std::string list = (*it)[1];
    for (std::sregex_iterator n(list.begin(), list.end(), ticked), e; n != e; ++n)
      uses.push_back({(*it)[2], (*n)[1], true, file + ": " + it->str()});
  }
  return uses;
}

using Types = std::map<std::string, const pe::TypeInfo*>;

bool Registered(const pe::TypeInfo& t, const Use& u) {
  if (u.name.empty()) return true;
  return u.op ? t.FindOp(u.name) != nullptr : t.FindField(u.name) != nullptr;
}

// What of `uses` no reflection table has, one line each.
std::string Unregistered(const Types& types, const std::vector<Use>& uses) {
  std::string problems;
  for (const Use& u : uses) {
    bool found = false;
    for (auto& [name, t] : types) found = found || ((u.behaviour.empty() || u.behaviour == name) && Registered(*t, u));
    if (!found)
      problems += (u.behaviour.empty() ? std::string("no behaviour has the ") : u.behaviour + " has no ") +
                  (u.name.empty() ? std::string("reflection table") : (u.op ? "operation " : "field ") + u.name) +
                  " (" + u.where + ")\n";
  }
  return problems;
}

const Types& SceneTypesOnce() {
  static const Types types = SceneTypes();
  return types;
}

TEST(ScriptNames, EveryNameTheScriptsUseIsInAReflectionTable) {
  const Types& types = SceneTypesOnce();
  ASSERT_TRUE(types.count("Sc_Gameplay") && types.count("Sc_GameManager") && types.count("Sc_Circle"));
  const auto root = testsupport::SourceDir();
  for (const char* file : {"docs/automation.md", "README.md", "tests/online/driver.py", "tests/online/online_boards.py",
                           "tests/online/online_runs.py", "tests/web/play.mjs", "tests/window/window_replay.py",
                           "scripts/screenshots.sh", "bench/run.sh", "bench/web/fps.mjs"}) {
    std::ifstream in(root / file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<Use> uses = UsesIn(file, text.str());
    EXPECT_FALSE(uses.empty()) << file << " names nothing the scan sees: has the way it writes commands changed?";
    EXPECT_EQ(Unregistered(types, uses), "");
  }
}

// The scan finds what it must: a misspelt name in a line the guide or a driver could hold
// is reported, with the behaviour it names when it names one.
TEST(ScriptNames, AMisspeltNameIsFound) {
  struct Case {
    const char* text;
    bool registered;
  };
  const Case cases[] = {
      {R"({"cmd":"call","path":"Gameplay","behaviour":"Sc_Gameplay","op":"DuplicateCircle","args":[]})", true},
      {R"({"cmd":"call","path":"Gameplay","behaviour":"Sc_Gameplay","op":"DuplicateCircles","args":[]})", false},
      {R"({"cmd":"call","path":"GameManager","behaviour":"Sc_Gameplay","op":"PlayGame"})", false},
      {R"({"cmd":"get","path":"Gameplay","behaviour":"Sc_Gamepaly"})", false},
      {R"(game.send(cmd="set", path="GameManager", behaviour="Sc_GameManager", field="tut2", value=True))", true},
      {R"(MANAGER = {"path": "GameManager", "behaviour": "Sc_GameManager"}
          [{"cmd": "call", **MANAGER, "op": "Menu"}])", true},
      {R"(MANAGER = {"path": "GameManager", "behaviour": "Sc_GameManager"}
          [{"cmd": "call", **MANAGER, "op": "TutorialSteps"}])", false},
      {R"(echo "{\"cmd\":\"set\",\"path\":\"Gameplay\",\"behaviour\":\"Sc_Gameplay\",\"field\":\"timerV\"}")", true},
      {R"(gm='"path":"GameManager","behaviour":"Sc_GameManager"'
          echo "{$gm,\"cmd\":\"call\",\"op\":\"PlayDaily\"}")", true},
      {R"(gm='"path":"GameManager","behaviour":"Sc_GameManager"'
          echo "{$gm,\"cmd\":\"call\",\"op\":\"TutorialSteps\"}")", false},
      {R"(g = game.send(cmd="get")["fields"]["aciertos"])", true},
      {R"(g = game.send(cmd="get")["fields"]["hits"])", false},
      {R"(check((await one({ cmd: 'get', ...play })).fields.terminada === true))", false},
      {R"(const play = { path: 'Gameplay', behaviour: 'Sc_Gameplay' };
          await one({ cmd: 'call', ...play, op: 'DuplicateCircle', args: [[0, 0, 2], 3] });)", true},
      {R"(const play = { path: 'Gameplay', behaviour: 'Sc_Gameplay' };
          await one({ cmd: 'call', ...play, op: 'PlayGame', args: [false] });)", false},
      {"the operations `EditName` and `SaveNames` of `Sc_ServiceScreens`", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Unregistered(SceneTypesOnce(), UsesIn("case", c.text)).empty(), c.registered) << c.text;
}

}  // namespace
