#pragma once
// The game's command line, read with CLI11. Desktop only: the page has no command line and
// builds without these files (app/CommandLine*.cpp; see CMakeLists.txt).
#include <string>

#include "app/Options.h"

namespace CLI {
class App;
}

namespace app {

// Reads argv into `out`; false with a message in `error` for anything it does not take.
// --help sets out.help and reads nothing more.
bool ParseOptions(int argc, char** argv, Options& out, std::string* error);
// The --help text.
std::string Usage();
// Tells a command line's fault on stderr as the parser's own are told; the exit status.
int UsageError(const std::string& message);

// Adds the game's options to `cli`, each read into `o`. A feature that keeps its options in
// a file of its own (app/CommandLine*.cpp) adds them by a function like this one, called
// from ParseOptions.
void AddGameOptions(CLI::App& cli, Options& o);
// --transfer-code and --redeem CODE (app/CommandLineCarry.cpp; carried out by
// app/CarryCommands.h).
void AddCarryOptions(CLI::App& cli, Options& o);

}  // namespace app
