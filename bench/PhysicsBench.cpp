// The physics step as the number of spheres grows: drifting trigger circles of the game's
// size on a field of the game's size, stepped at the game's rate, with triggers kept out of
// contact pairs (as the game runs) against Box2D's default of pairing them (the baseline),
// each in the same run. Prints one row per sphere count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/engine/World.h"

namespace {

// Microseconds per step for `spheres` drifting spheres.
double StepMicros(int spheres, bool pairTriggers, int steps) {
  pe::World world;
  world.physics.PairTriggers(pairTriggers);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(-2.6f, 2.6f), y(-3.6f, 3.6f), v(-0.6f, 0.6f);
  for (int i = 0; i < spheres; ++i) {
    auto& o = world.Create("Sphere");
    o.localPosition = {x(random), y(random), 0};
    o.localScale = {0.8f, 0.8f, 1};
    o.Add<pe::Collider2D>();
    o.Add<pe::Rigidbody2D>().SetVelocity({v(random), v(random)});
  }
  world.Step(1.0f / 60);  // the bodies are made
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) world.physics.Step(world, 1.0f / 60);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / steps;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  for (int spheres : {50, 200, 1000}) {
    // Alternating pairs, medians of three, so that a loaded host weighs on both.
    double now[3], base[3];
    for (int k = 0; k < 3; ++k) {
      now[k] = StepMicros(spheres, false, steps);
      base[k] = StepMicros(spheres, true, steps);
    }
    std::sort(now, now + 3);
    std::sort(base, base + 3);
    std::printf("row\tphysics step, %d spheres (us)\t%.1f\t%.1f\t%.2f\t<= 1\n", spheres, now[1], base[1],
                now[1] / base[1]);
  }
  return 0;
}
