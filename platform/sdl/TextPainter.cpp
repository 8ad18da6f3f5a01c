#include "platform/sdl/TextPainter.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <utility>

namespace psdl {

namespace {

#ifdef __EMSCRIPTEN__
// The web build packs its family into the page; the CJK face is big and most players never
// see a name that needs it, so the page fetches it on the first such name (SetLateFallback).
FontFiles Discover() { return {"/fonts/DejaVuSans.ttf", "/fonts/DejaVuSans-Bold.ttf", "/fonts/cjk.ttf"}; }
#else
// The file of the scalable face fontconfig picks for `pat` (which it takes), if `chars`
// are all in it and `accept` takes the match.
std::string MatchFile(FcPattern* pat, std::initializer_list<FcChar32> chars,
                      const std::function<bool(FcPattern*)>& accept = nullptr) {
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    FcCharSet* has = nullptr;
    bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch;
    for (FcChar32 c : chars) covers = covers && FcCharSetHasChar(has, c);
    if (covers && (!accept || accept(match)) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

// The file fontconfig picks for `family` at `weight`, if it covers the Spanish marks and
// really has that weight.
std::string MatchFont(const char* family, int weight) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, weight);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  return MatchFile(pat, {0xBF, 0xA1, 0xF3, 0xF1}, [weight](FcPattern* match) {
    int got = 0;
    return FcPatternGetInteger(match, FC_WEIGHT, 0, &got) == FcResultMatch &&
           (weight < FC_WEIGHT_BOLD ? got < FC_WEIGHT_DEMIBOLD : got >= FC_WEIGHT_DEMIBOLD);
  });
}

// A sans face with the CJK ideographs, kana and hangul, if the system has one.
std::string MatchFallback() {
  FcPattern* pat = FcPatternCreate();
  FcCharSet* want = FcCharSetCreate();
  for (FcChar32 c : {0x4E00u, 0x3042u, 0xAC00u}) FcCharSetAddChar(want, c);
  FcPatternAddCharSet(pat, FC_CHARSET, want);
  FcCharSetDestroy(want);  // the pattern keeps its own reference
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  return MatchFile(pat, {0x4E00, 0x3042, 0xAC00});
}

FontFiles Discover() {
  FontFiles f;
  if (!FcInit()) return f;
  f.fallback = MatchFallback();
  for (const char* family : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "sans-serif"}) {
    std::string regular = MatchFont(family, FC_WEIGHT_REGULAR);
    std::string bold = MatchFont(family, FC_WEIGHT_BOLD);
    if (!regular.empty() && !bold.empty()) {
      f.regular = regular;
      f.bold = bold;
      break;
    }
    if (f.regular.empty()) f.regular = regular;  // a family without bold is a last resort
  }
  FcFini();  // nothing else asks fontconfig, and its configuration is big
  return f;
}
#endif

std::function<bool()>& LateFallback() {
  static std::function<bool()> ready;
  return ready;
}

}  // namespace

void SetLateFallback(std::function<bool()> ready) { LateFallback() = std::move(ready); }

FontFiles FindFonts() {
  static const FontFiles found = Discover();  // the system's fonts do not change while we run
  return found;
}

std::vector<TextRun> ParseBoldTags(const std::string& text, bool bold) {
  std::vector<TextRun> runs;
  int depth = 0;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) runs.push_back({cur, bold || depth > 0});
    cur.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "<b>") == 0) {
      flush();
      ++depth;
      i += 3;
    } else if (text.compare(i, 4, "</b>") == 0) {
      flush();
      depth = std::max(0, depth - 1);
      i += 4;
    } else {
      cur += text[i++];
    }
  }
  flush();
  return runs;
}

TextPainter::TextPainter(SDL_Renderer* renderer) : renderer_(renderer) {
  ttfUp_ = TTF_Init() == 0;
  if (!ttfUp_) SDL_Log("pulsora: no text: %s", TTF_GetError());
  files_ = FindFonts();
  if (files_.regular.empty()) SDL_Log("pulsora: no sans-serif font found; texts are not drawn");
}

TextPainter::~TextPainter() {
  for (auto& [k, e] : labels_) Drop(e);
  for (auto& [k, f] : fonts_) TTF_CloseFont(f.first);
  fonts_.clear();
  if (ttfUp_) TTF_Quit();
}

void TextPainter::SetFonts(const FontFiles& files) {
  for (auto& [k, e] : labels_) Drop(e);
  labels_.clear();
  for (auto& [k, f] : fonts_) TTF_CloseFont(f.first);
  fonts_.clear();
  files_ = files;
  lineSkipRatio_ = 0;
}

void TextPainter::Drop(Entry& e) {
  if (e.slot.texture)
    atlas_->Release(e.slot);
  else if (e.label.texture)
    SDL_DestroyTexture(e.label.texture);
  e.label = {};
  e.slot = {};
}

void TextPainter::SetAtlas(Atlas* atlas) {
  for (auto& [k, e] : labels_) Drop(e);
  labels_.clear();
  atlas_ = atlas;
}

TTF_Font* TextPainter::Font(bool bold, int px, bool fallback) {
  if (!ttfUp_ || files_.regular.empty() || (fallback && files_.fallback.empty())) return nullptr;
  if (fallback && LateFallback() && !LateFallback()()) {
    waitingForFallback_ = true;
    return nullptr;
  }
  px = std::clamp(px, 1, 1024);
  auto key = std::make_pair((fallback ? 2 : 0) + (bold ? 1 : 0), px);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    it->second.second = frame_;
    return it->second.first;
  }
  if (fonts_.size() >= 24) {  // close the font used longest ago, never one this frame holds
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                   [](const auto& a, const auto& b) { return a.second.second < b.second.second; });
    if (oldest->second.second != frame_) {
      TTF_CloseFont(oldest->second.first);
      fonts_.erase(oldest);
    }
  }
  // The fallback face has no bold of its own, nor may the family.
  bool fakeBold = bold && (fallback || files_.bold.empty());
  const std::string& file = fallback ? files_.fallback : bold && !fakeBold ? files_.bold : files_.regular;
  TTF_Font* f = TTF_OpenFont(file.c_str(), px);
  if (!f) {
    SDL_Log("pulsora: cannot open font: %s", TTF_GetError());
    return nullptr;
  }
  if (fakeBold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  fonts_[key] = {f, frame_};
  return f;
}

int TextPainter::LineSkip(int px) {
  TTF_Font* f = Font(false, px);
  return f ? TTF_FontLineSkip(f) : px;
}

float TextPainter::LineSkipRatio() {
  if (lineSkipRatio_ == 0) lineSkipRatio_ = static_cast<float>(LineSkip(100)) / 100.0f;
  return lineSkipRatio_;
}

namespace {

int Measure(TTF_Font* f, const std::string& s) {
  int w = 0, h = 0;
  if (!f || s.empty() || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return w;
}

struct Word {
  std::vector<TextRun> pieces;
  int width = 0;
  bool spaceBefore = false;
  bool breakBefore = false;
};

void Append(std::vector<TextRun>& line, const std::string& s, bool bold, bool fallback) {
  if (!line.empty() && line.back().bold == bold && line.back().fallback == fallback)
    line.back().text += s;
  else
    line.push_back({s, bold, fallback});
}

// The code point of the UTF-8 sequence at `i` and its length (a stray byte counts as one).
std::pair<Uint32, size_t> NextCodePoint(const std::string& s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (n == 1 || i + n > s.size()) return {b, 1};
  Uint32 c = b & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// What a character no face has is drawn as (WHITE SQUARE).
constexpr Uint32 kMissingGlyph = 0x25A1;
constexpr const char* kMissingGlyphText = "\u25A1";

// Combining marks, Devanagari's vowel signs and the joiners: drawn on the letter before.
bool JoinsPrevious(Uint32 c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) ||
         (c >= 0x0951 && c <= 0x0957) || c == 0x0962 || c == 0x0963 || c == 0x200C || c == 0x200D;
}

// Whether the fallback face may have `c`: on the web it is fetched for the CJK scripts only.
bool FallbackMayHave([[maybe_unused]] Uint32 c) {
#ifdef __EMSCRIPTEN__
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
#else
  return true;
#endif
}

}  // namespace

std::vector<TextRun> TextPainter::WithFallback(std::vector<TextRun> runs, int px) {
  TTF_Font* family = Font(false, px);
  if (!family) return runs;
  TTF_Font* fallback = nullptr;  // opened only for a text that needs it
  bool fallbackTried = false;
  // What no face has shows as a box the family draws, the same for every such character:
  // a name in a script we have no face for still shows that a letter is there.
  const bool boxed = TTF_GlyphIsProvided32(family, kMissingGlyph);
  std::vector<TextRun> out;
  for (const TextRun& run : runs)
    for (size_t i = 0; i < run.text.size();) {
      const auto [c, n] = NextCodePoint(run.text, i);
      i += n;
      bool other = false;
      if (c > 0x7F && !TTF_GlyphIsProvided32(family, c)) {
        if (!fallbackTried && FallbackMayHave(c)) {
          fallback = Font(false, px, true);
          fallbackTried = true;
        }
        other = fallback && TTF_GlyphIsProvided32(fallback, c);
        if (!other && boxed) {
          // A mark that joins the letter before it takes no box of its own.
          if (!JoinsPrevious(c)) Append(out, kMissingGlyphText, run.bold, false);
          continue;
        }
      }
      Append(out, run.text.substr(i - n, n), run.bold, other);
    }
  return out;
}

std::string TextPainter::Ellipsized(const std::string& text, bool bold, int px, int width) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  auto measure = [&](const std::string& s) {
    int total = 0;
    for (const TextRun& r : WithFallback(ParseBoldTags(s, bold), px)) total += Measure(Font(r.bold, px, r.fallback), r.text);
    return total;
  };
  if (width <= 0 || measure(line) <= width) return line;
  // Whole code points only: a cut inside a UTF-8 sequence would draw a broken glyph.
  std::vector<size_t> starts;
  for (size_t i = 0; i < line.size();) {
    starts.push_back(i);
    i += NextCodePoint(line, i).second;
  }
  const std::string dots = "\u2026";
  for (size_t k = starts.size(); k-- > 0;) {
    std::string cut = line.substr(0, starts[k]);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (measure(cut + dots) <= width) return cut + dots;
  }
  return dots;
}

SDL_Surface* TextPainter::Render(const std::string& text, bool bold, int px, int wrapWidth, pe::TextAlign align,
                                 bool ellipsis) {
  if (ellipsis && wrapWidth > 0) return Render(Ellipsized(text, bold, px, wrapWidth), bold, px, 0, align, false);
  TTF_Font* regular = Font(false, px);
  if (!regular || !Font(true, px)) return nullptr;
  auto face = [&](const TextRun& r) { return Font(r.bold, px, r.fallback); };

  // Words: maximal stretches without a space or line break, possibly in several faces.
  std::vector<Word> words;
  bool pendingSpace = false, inWord = false;
  for (const TextRun& run : WithFallback(ParseBoldTags(text, bold), px)) {
    for (size_t i = 0; i < run.text.size();) {
      char c = run.text[i];
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (c == '\n') {
          words.push_back({{}, 0, false, true});  // a line break on its own
          pendingSpace = false;
        } else if (c != '\r') {
          pendingSpace = true;
        }
        inWord = false;
        ++i;
        continue;
      }
      size_t end = run.text.find_first_of(" \n\r\t", i);
      if (end == std::string::npos) end = run.text.size();
      std::string piece = run.text.substr(i, end - i);
      if (!inWord) {
        words.push_back({{}, 0, pendingSpace, false});
        pendingSpace = false;
        inWord = true;
      }
      words.back().pieces.push_back({piece, run.bold, run.fallback});
      words.back().width += Measure(face(run), piece);
      i = end;
    }
  }

  // Lines.
  std::vector<std::vector<TextRun>> lines(1);
  int lineWidth = 0;
  const int space = std::max(1, Measure(regular, " "));
  for (const Word& w : words) {
    auto& line = lines.back();
    bool empty = line.empty();
    if (w.breakBefore || (!empty && wrapWidth > 0 && lineWidth + space + w.width > wrapWidth)) {
      lines.emplace_back();
      lineWidth = 0;
      empty = true;
    }
    auto& target = lines.back();
    if (!empty && w.spaceBefore && !w.pieces.empty()) {
      Append(target, " ", w.pieces.front().bold, false);
      lineWidth += space;
    }
    for (const TextRun& p : w.pieces) Append(target, p.text, p.bold, p.fallback);
    lineWidth += w.width;
  }

  std::vector<int> widths;
  int maxWidth = 0;
  for (auto& line : lines) {
    int lw = 0;
    for (auto& r : line) lw += Measure(face(r), r.text);
    widths.push_back(lw);
    maxWidth = std::max(maxWidth, lw);
  }
  if (maxWidth <= 0) return nullptr;
  const int skip = TTF_FontLineSkip(regular);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, maxWidth, skip * static_cast<int>(lines.size()), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_FillRect(out, nullptr, 0);
  const SDL_Color white{255, 255, 255, 255};
  for (size_t li = 0; li < lines.size(); ++li) {
    int x = align == pe::TextAlign::Left ? 0 : align == pe::TextAlign::Right ? maxWidth - widths[li] : (maxWidth - widths[li]) / 2;
    for (auto& r : lines[li]) {
      TTF_Font* f = face(r);
      if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, r.text.c_str(), white)) {
        SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
        // Another face sits on the family's baseline.
        const int rise = TTF_FontAscent(regular) - TTF_FontAscent(f);
        SDL_Rect dst{x, static_cast<int>(li) * skip + rise, glyphs->w, glyphs->h};
        SDL_BlitSurface(glyphs, nullptr, out, &dst);
        SDL_FreeSurface(glyphs);
      }
      x += Measure(f, r.text);
    }
  }
  // Blending over the transparent start darkened the edges; the picture is white, its
  // coverage lives in alpha alone.
  SDL_LockSurface(out);
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y) * out->pitch);
    for (int x = 0; x < out->w; ++x) row[x] |= 0x00ffffffu;
  }
  SDL_UnlockSurface(out);
  return out;
}

const TextPainter::Label& TextPainter::Get(const void* owner, const std::string& text, bool bold, int px, int wrapWidth,
                                           pe::TextAlign align, bool ellipsis) {
  Entry& e = labels_[owner];
  e.lastUsed = frame_;
  bool same = e.text == text && e.bold == bold && e.px == px && e.wrap == wrapWidth && e.align == align &&
              e.ellipsis == ellipsis;
  if (same && e.made) return e.label;
  Drop(e);
  e.text = text;
  e.bold = bold;
  e.px = px;
  e.wrap = wrapWidth;
  e.align = align;
  e.ellipsis = ellipsis;
  e.made = true;
  if (SDL_Surface* s = Render(text, bold, px, wrapWidth, align, ellipsis)) {
    if (atlas_ && SDL_LockSurface(s) == 0) {
      if (atlas_->Place(static_cast<const std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4, &e.slot)) {
        e.label.texture = e.slot.texture;
        e.label.src = e.slot.rect;
      }
      SDL_UnlockSurface(s);
    }
    if (!e.label.texture) {
      e.label.texture = SDL_CreateTextureFromSurface(renderer_, s);
      if (e.label.texture) SDL_SetTextureBlendMode(e.label.texture, SDL_BLENDMODE_BLEND);
    }
    if (e.label.texture) {
      fresh_.push_back(e.label.texture);
      e.label.width = s->w;
      e.label.height = s->h;
    }
    SDL_FreeSurface(s);
  }
  ++rendered_;
  return e.label;
}

bool TextPainter::Fresh(const SDL_Texture* texture) const {
  return std::find(fresh_.begin(), fresh_.end(), texture) != fresh_.end();
}

void TextPainter::EndFrame() {
  fresh_.clear();
  ++frame_;
  // The late face has come: every label drawn with boxes meanwhile is drawn again.
  if (waitingForFallback_ && LateFallback() && LateFallback()()) {
    waitingForFallback_ = false;
    SetFonts(files_);
  }
  if (frame_ % 30 != 0) return;
  for (auto it = labels_.begin(); it != labels_.end();) {
    if (frame_ - it->second.lastUsed > 180) {
      Drop(it->second);
      it = labels_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace psdl
