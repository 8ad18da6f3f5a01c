// The colour bar's shuffled orders and its way home, on the bar of a real game scene.

#include "modifiers/Sc_Paleta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tests/support/TestGame.h"

using namespace pe;
using Game = testsupport::TestGame;
using testsupport::kButtons;

namespace {

using Orden = std::vector<int>;  // colour index in each slot, left to right

const std::vector<Orden> kMezclasClasicas = {
    {6, 5, 4, 3, 2, 1, 0},
    {3, 1, 5, 2, 0, 6, 4},
    {1, 3, 6, 5, 0, 4, 2},
};
const Orden kCasaClasica = {0, 1, 2, 3, 4, 5, 6};
const std::vector<Orden> kMezclasExpertas = {{3, 5, 1}, {5, 1, 3}};
const Orden kCasaExperta = {1, 3, 5};

Vec3 Local(const Game& t, const std::string& child) {
  GameObject* o = t.world->Find("Paleta")->Child(child);
  EXPECT_NE(o, nullptr) << child;
  return o ? o->localPosition : Vec3(99, 99, 99);
}

// Reads the order of the bar from where its buttons stand; every button must stand exactly
// on a slot, at (x, 0, 1).
Orden Leer(const Game& t, const std::vector<float>& slots, const std::vector<int>& colores) {
  Orden orden(slots.size(), -1);
  for (int c : colores) {
    const Vec3 p = Local(t, kButtons[c]);
    EXPECT_FLOAT_EQ(p.y, 0) << kButtons[c];
    EXPECT_FLOAT_EQ(p.z, 1) << kButtons[c];
    for (size_t s = 0; s < slots.size(); ++s)
      if (std::fabs(p.x - slots[s]) < 1e-5f) orden[s] = c;
  }
  return orden;
}

const std::vector<float> kSlotsClasicos = {-3.3f, -2.2f, -1.1f, 0, 1.1f, 2.2f, 3.3f};
const std::vector<float> kSlotsExpertos = {-2.2f, 0, 2.2f};

Orden LeerClasico(const Game& t) { return Leer(t, kSlotsClasicos, {0, 1, 2, 3, 4, 5, 6}); }
Orden LeerExperto(const Game& t) { return Leer(t, kSlotsExpertos, {1, 3, 5}); }

void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Every counter mark right under its own button.
void ExpectMarcasBajoSusBotones(const Game& t) {
  for (int c = 0; c < 7; ++c) {
    const Vec3 b = Local(t, kButtons[c]);
    ExpectNear(Local(t, "I" + std::to_string(c)), {b.x, -0.5f, 0});
  }
}

TEST(Paleta, ClassicShufflesAreTheThreeFixedOrdersWithEveryMarkOnItsColour) {
  Game t;
  t.Boot();
  t.Play();
  Sc_Paleta* p = t.paleta();
  ASSERT_NE(p, nullptr);
  std::set<Orden> vistos;
  for (int i = 0; i < 40; ++i) {
    p->RandomC(false, 4);
    const Orden orden = LeerClasico(t);
    EXPECT_NE(std::find(kMezclasClasicas.begin(), kMezclasClasicas.end(), orden), kMezclasClasicas.end());
    vistos.insert(orden);
    ExpectMarcasBajoSusBotones(t);
    ExpectNear(Local(t, "Indicador1"), Local(t, "Morado4"));
  }
  EXPECT_EQ(vistos.size(), 3u);  // each can come up, again and again, and home never does

  // The reversed order puts purple, its mark and its selection mark in the third slot.
  for (int i = 0; i < 50 && LeerClasico(t) != kMezclasClasicas[0]; ++i) p->RandomC(false, 4);
  ASSERT_EQ(LeerClasico(t), kMezclasClasicas[0]);
  ExpectNear(Local(t, "Morado4"), {-1.1f, 0, 1});
  ExpectNear(Local(t, "I4"), {-1.1f, -0.5f, 0});
  ExpectNear(Local(t, "Indicador1"), {-1.1f, 0, 1});
}

TEST(Paleta, ClassicShuffleWithNoColourLeavesTheSelectionMarkAlone) {
  Game t;
  t.Boot();
  t.Play();
  Sc_Paleta* p = t.paleta();
  GameObject* marca = t.world->Find("Paleta")->Child("Indicador1");
  for (int color : {-1, 7}) {
    marca->localPosition = {0.5f, 2, 1};
    p->RandomC(false, color);
    EXPECT_NE(LeerClasico(t), kCasaClasica);
    ExpectNear(marca->localPosition, {0.5f, 2, 1});
  }
}

TEST(Paleta, ClassicResetBringsEveryButtonHomeAndTheMarkOntoTheActiveColour) {
  Game t;
  t.Boot();
  t.Play();
  Sc_Paleta* p = t.paleta();
  for (int color : {6, 0, 3}) {
    SCOPED_TRACE(color);
    p->RandomC(false, color);
    p->Reset(false, color);
    EXPECT_EQ(LeerClasico(t), kCasaClasica);
    ExpectMarcasBajoSusBotones(t);
    ExpectNear(Local(t, "Indicador1"), {-3.3f + 1.1f * static_cast<float>(color), 0, 1});
    ExpectNear(Local(t, "Indicador1"), Local(t, kButtons[color]));
  }
}

TEST(Paleta, ExpertOrdersAreTheTwoRotationsWhateverTheColourAndMarksFollowTheirPrimaries) {
  Game t;
  t.Boot(true);
  t.Play();
  Sc_Paleta* p = t.paleta();
  const char* marcas[3] = {"Indicador1", "Indicador2", "Indicador3"};
  const int primarios[3] = {1, 3, 5};
  std::set<Orden> vistos;
  for (int i = 0; i < 20; ++i) {
    // The same draw gives the same order for any colour.
    std::vector<Orden> porColor;
    for (int color : {0, 1, 4, 99}) {
      t.world->random.Seed(100 + static_cast<unsigned>(i));
      p->RandomC(true, color);
      porColor.push_back(LeerExperto(t));
      for (int k = 0; k < 3; ++k) ExpectNear(Local(t, marcas[k]), Local(t, kButtons[primarios[k]]));
    }
    for (const Orden& o : porColor) EXPECT_EQ(o, porColor[0]);
    EXPECT_NE(std::find(kMezclasExpertas.begin(), kMezclasExpertas.end(), porColor[0]), kMezclasExpertas.end());
    vistos.insert(porColor[0]);
  }
  EXPECT_EQ(vistos.size(), 2u);

  for (int color : {0, 6}) {
    p->RandomC(true, color);
    p->Reset(true, color);
    EXPECT_EQ(LeerExperto(t), kCasaExperta);
    for (int k = 0; k < 3; ++k) ExpectNear(Local(t, marcas[k]), {kSlotsExpertos[static_cast<size_t>(k)], 0, 1});
  }
}

TEST(Paleta, AMovedButtonStillSelectsItsOwnColour) {
  Game t;
  t.Boot();
  Sc_Gameplay* g = t.Play();
  t.NoTimedSpawns();
  t.paleta()->RandomC(false, g->colorActivo);
  ASSERT_NE(LeerClasico(t), kCasaClasica);
  for (int c = 6; c >= 0; --c) {
    GameObject* boton = t.world->Find(kButtons[c]);
    t.Tap(boton);
    EXPECT_EQ(g->colorActivo, c) << kButtons[c];
    const Vec3 marca = g->indi[0]->Position(), en = boton->Position();
    EXPECT_NEAR(marca.x, en.x, 1e-4f);
    EXPECT_NEAR(marca.y, en.y, 1e-4f);
  }
}

}  // namespace
