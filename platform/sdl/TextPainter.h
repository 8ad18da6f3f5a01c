#pragma once
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Components.h"
#include "platform/sdl/Atlas.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct _TTF_Font;

namespace psdl {

// Where the font files of the game's one sans-serif family are. Empty when none was found.
struct FontFiles {
  std::string regular;
  std::string bold;
  // A face for what the family lacks (Chinese, Japanese, Korean names on a shared board);
  // empty when the system has none.
  std::string fallback;
};

// Asks fontconfig for a sans family that has a bold face and covers Spanish ("¿¡", accents),
// DejaVu Sans first, and for a fallback face with the CJK ideographs, kana and hangul.
FontFiles FindFonts();

// A fallback face that is not there from the start (the page fetches its CJK face the first
// time a text needs it): `ready` says whether it has come, and may start its coming. Until
// it has, the characters only it has show as boxes; once it has, every label is drawn again.
void SetLateFallback(std::function<bool()> ready);

// A piece of a label in one face.
struct TextRun {
  std::string text;
  bool bold = false;
  bool fallback = false;  // drawn with the fallback face: the family has none of its glyphs
};

// Splits UTF-8 text with <b>...</b> tags into runs; `bold` makes the whole text bold.
// Other tags are kept as text.
std::vector<TextRun> ParseBoldTags(const std::string& text, bool bold);

// Turns labels into textures with SDL_ttf: lays out the runs, wraps lines at a width, and
// keeps each label's texture until its text, size, wrap width or alignment change. Labels
// are rendered in white and tinted when drawn, so a change of colour costs nothing.
class TextPainter {
 public:
  explicit TextPainter(SDL_Renderer* renderer);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // Uses these font files instead of the ones fontconfig finds.
  void SetFonts(const FontFiles& files);
  const FontFiles& fonts() const { return files_; }
  bool ready() const { return !files_.regular.empty(); }

  struct Label {
    SDL_Texture* texture = nullptr;  // null for an empty text
    PixelRect src;                   // the label in `texture`; empty: all of it
    int width = 0;
    int height = 0;
  };
  // The texture of the label owned by `owner`, made again only when what it shows changed.
  // `px` is the font size in pixels, `wrapWidth` the line width in pixels (0: no wrapping).
  // With `ellipsis` the text stays on one line, cut to `wrapWidth` and ended with "…".
  const Label& Get(const void* owner, const std::string& text, bool bold, int px, int wrapWidth, pe::TextAlign align,
                   bool ellipsis = false);

  // Lays the label out and renders it into a new white ARGB surface (null when empty).
  SDL_Surface* Render(const std::string& text, bool bold, int px, int wrapWidth, pe::TextAlign align,
                      bool ellipsis = false);
  // `text` on one line, cut at a whole character and ended with "…" where it is wider than
  // `width` pixels.
  std::string Ellipsized(const std::string& text, bool bold, int px, int width);

  // Line height in pixels of the font at `px`.
  int LineSkip(int px);
  // Line height divided by the font size (about 1.16 for DejaVu Sans).
  float LineSkipRatio();

  // Packs the labels that fit into `atlas` from now on (null: a texture each). Drops every
  // label.
  void SetAtlas(Atlas* atlas);

  // Marks the end of a drawn frame; labels not drawn for a while are let go.
  void EndFrame();
  // Number of label textures rendered so far.
  long rendered() const { return rendered_; }
  // Whether `texture` was rendered since the last EndFrame (a new label may reuse the
  // address of one let go).
  bool Fresh(const SDL_Texture* texture) const;

 private:
  struct Entry {
    std::string text;
    bool bold = false;
    int px = 0;
    int wrap = 0;
    pe::TextAlign align = pe::TextAlign::Center;
    bool ellipsis = false;
    Label label;
    Atlas::Slot slot;  // where it is in the atlas, if it is there
    bool made = false;
    long lastUsed = 0;
  };
  _TTF_Font* Font(bool bold, int px, bool fallback = false);
  // Splits runs where the family lacks a character the fallback face has.
  std::vector<TextRun> WithFallback(std::vector<TextRun> runs, int px);
  void Drop(Entry& e);

  SDL_Renderer* renderer_;
  Atlas* atlas_ = nullptr;
  FontFiles files_;
  bool ttfUp_ = false;
  // (face: 0 regular, 1 bold, 2 fallback, 3 fallback made bold; size) -> font, last used
  std::map<std::pair<int, int>, std::pair<_TTF_Font*, long>> fonts_;
  std::unordered_map<const void*, Entry> labels_;
  long frame_ = 0;
  long rendered_ = 0;
  float lineSkipRatio_ = 0;
  std::vector<SDL_Texture*> fresh_;
  bool waitingForFallback_ = false;  // a text wanted the fallback face before it was there
};

}  // namespace psdl
