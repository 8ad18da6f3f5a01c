// The colour-vision aid: each sphere and colour button wears the glyph of its colour while
// the aid is on, in both modes and on mirrored spheres. (That the glyphs differ in shape
// is the content's own test.)

#include "gameplay/Sc_ColourAid.h"

#include "tests/support/TestGame.h"

namespace {

using testsupport::GameTest;

TEST(ColourAidNames, TheColourComesFromTheObjectsName) {
  const std::pair<const char*, int> cases[] = {{"0", 0},     {"6", 6},      {"Rojo3", 3}, {"Beige0", 0}, {"7", -1},
                                               {"12", -1},   {"Circulo", -1}, {"", -1},   {"Verde9", -1}};
  for (auto [name, want] : cases) EXPECT_EQ(Sc_ColourAid::ColorDeNombre(name), want) << name;
  EXPECT_EQ(Sc_ColourAid::SpriteDe(0, false), "glyph/0");
  EXPECT_EQ(Sc_ColourAid::SpriteDe(0, true), "glyph/e0");
}

class ColourAidTest : public GameTest {
 protected:
  std::string GlyphOf(const pe::ObjRef& sphere) {
    pe::GameObject* marca = sphere->Child("Glifo/Marca");
    auto* sr = marca ? marca->Get<pe::SpriteRenderer>() : nullptr;
    return sr && sr->sprite ? sr->sprite->name : "";
  }
  bool GlyphShown(const pe::GameObject* o) {
    const pe::GameObject* g = o ? o->Child("Glifo") : nullptr;
    return g && g->activeInHierarchy();
  }
};

TEST_F(ColourAidTest, EachSphereWearsItsColoursGlyphInBothModes) {
  for (bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert" : "classic");
    Play(expert);
    std::vector<pe::ObjRef> spheres;
    for (int c = 0; c < 7; ++c) spheres.push_back(Sphere(c, {-2.0f + 0.6f * static_cast<float>(c), 1}));
    run->Frame();
    for (int c = 0; c < 7; ++c) {
      EXPECT_TRUE(GlyphShown(spheres[static_cast<size_t>(c)].get())) << c;
      EXPECT_EQ(GlyphOf(spheres[static_cast<size_t>(c)]), Sc_ColourAid::SpriteDe(c, expert)) << c;
    }
    // A sphere the game spawns at random gets the glyph its name says.
    game().SpawnCircle();
    pe::ObjRef nueva(world->roots().back().get());
    run->Frames(2);
    EXPECT_EQ(GlyphOf(nueva), Sc_ColourAid::SpriteDe(Sc_ColourAid::ColorDeNombre(nueva->name), expert));
    for (int c = 0; c < 7; ++c) {
      if (pe::GameObject* b = Obj(Sc_Gameplay::ButtonName(c))) {
        EXPECT_TRUE(GlyphShown(b)) << b->name;
      }
    }
  }
}

TEST_F(ColourAidTest, TheSettingHidesAndShowsEveryGlyphAtOnce) {
  Settings s;
  s.colourAid = false;
  WriteSettings(s);
  Play();
  pe::ObjRef sphere = Sphere(3, {0, 1});
  run->Frame();
  EXPECT_FALSE(GlyphShown(sphere.get()));
  EXPECT_FALSE(GlyphShown(Obj("Rojo3")));
  settings().AlternarAyuda();
  run->Frame();
  EXPECT_TRUE(GlyphShown(sphere.get()));
  EXPECT_TRUE(GlyphShown(Obj("Rojo3")));
  EXPECT_EQ(GlyphOf(sphere), "glyph/3");
}

TEST_F(ColourAidTest, AMirroredSphereKeepsItsGlyphReadableAtTheSameCorner) {
  Play();
  pe::ObjRef derecha = Sphere(2, {-1, 1});
  pe::ObjRef espejo = Sphere(2, {1, 1});
  espejo->localScale.x = -espejo->localScale.x;  // as the game mirrors spheres of skin 6
  run->Frame();
  for (const pe::ObjRef& s : {derecha, espejo}) {
    const pe::GameObject* g = s->Child("Glifo");
    EXPECT_GT(g->LossyScale().x, 0) << s->localScale.x;
    EXPECT_GT(g->Position().x, s->Position().x) << "lower right";
    EXPECT_LT(g->Position().y, s->Position().y);
  }
}

}  // namespace
