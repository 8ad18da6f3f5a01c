#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/Autoplay.h"
#include "app/CarryCommands.h"
#include "app/ReplayPlayer.h"
#include "app/ReplayRun.h"
#include "app/Game.h"
#include "app/WindowLoop.h"
#include "platform/sdl/Renderer.h"
#include "app/CommandLine.h"
#include "app/ScriptKeys.h"
#include "app/Script.h"
#include "platform/headless/Headless.h"

int main(int argc, char** argv) {
  app::Options options;
  std::string error;
  if (!app::ParseOptions(argc, argv, options, &error)) return app::UsageError(error);
  if (options.help) {
    std::printf("%s", app::Usage().c_str());
    return 0;
  }
  if (options.transferCode) return app::PrintTransferCode(options, std::cout, std::cerr);
  if (options.redeem) return app::RedeemTransferCode(options, *options.redeem, std::cout, std::cerr);
  if (options.replayToJson) return app::PrintReplayJson(*options.replayToJson, std::cout);
  if (options.replay) return app::PlayReplay(options, std::cout);
  if (options.headless && !options.script && !options.autoplay)
    return app::UsageError("--headless needs --script or --autoplay");
  app::Game game(options, options.script.has_value());
  if (!options.headless) return app::PlayInWindow(game);
  if (!game.Boot(&error)) {
    std::fprintf(stderr, "pulsora: %s\n", error.c_str());
    return 1;
  }
  // Screenshots are drawn offscreen; without a renderer the rest still runs.
  game.world().captureScreen = psdl::MakeCapture(game.world());
  pe::HeadlessBackend backend(game.world(), options.dt);
  backend.SetRealtime(options.realtime);
  backend.Frame();  // the first scene's first frame
  if (options.script) {
    // "Watch" buttons show as in the window; what they ask for is only told.
    game.world().watchReplay = [](const std::string& path, float from) {
      std::fprintf(stderr, "pulsora: the replay %s plays in the window from second %g (pulsora --replay FILE)\n",
                   path.c_str(), static_cast<double>(from));
    };
    app::InstallScriptKeys(game.world(), game.services());
    app::ScriptRunner runner(game.world(), backend);
    if (*options.script == "-") {
      runner.Run(std::cin, std::cout);
    } else if (int code = app::RunScriptFile(runner, *options.script, std::cout, &error); code != 0) {
      std::fprintf(stderr, "pulsora: %s\n", error.c_str());
      return code;
    }
    return 0;
  }
  app::Autoplay bot(game.world(), backend, options.seed ^ 0x5eed5eedULL);
  return bot.Play(*options.autoplay, std::cout) ? 0 : 1;
}
