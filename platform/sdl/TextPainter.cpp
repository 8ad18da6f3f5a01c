#include "platform/sdl/TextPainter.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstdlib>

namespace psdl {

namespace {

#ifdef __EMSCRIPTEN__
// The web build packs its fonts into the page.
FontFiles Discover() { return {"/fonts/DejaVuSans.ttf", "/fonts/DejaVuSans-Bold.ttf"}; }
#else
// The file fontconfig picks for `family` at `weight`, if it covers the Spanish marks and
// really has that weight.
std::string MatchFont(const char* family, int weight) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pat, FC_WEIGHT, weight);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    FcCharSet* chars = nullptr;
    int gotWeight = 0;
    bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0xBF) &&
                  FcCharSetHasChar(chars, 0xA1) && FcCharSetHasChar(chars, 0xF3) && FcCharSetHasChar(chars, 0xF1);
    bool weightOk = FcPatternGetInteger(match, FC_WEIGHT, 0, &gotWeight) == FcResultMatch &&
                    (weight < FC_WEIGHT_BOLD ? gotWeight < FC_WEIGHT_DEMIBOLD : gotWeight >= FC_WEIGHT_DEMIBOLD);
    if (covers && weightOk && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

FontFiles Discover() {
  FontFiles f;
  if (!FcInit()) return f;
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

}  // namespace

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
  if (e.label.texture) SDL_DestroyTexture(e.label.texture);
  e.label = {};
}

TTF_Font* TextPainter::Font(bool bold, int px) {
  if (!ttfUp_ || files_.regular.empty()) return nullptr;
  px = std::clamp(px, 1, 1024);
  auto key = std::make_pair(bold, px);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) {
    it->second.second = frame_;
    return it->second.first;
  }
  if (fonts_.size() >= 24) {  // close the font used longest ago
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                   [](const auto& a, const auto& b) { return a.second.second < b.second.second; });
    TTF_CloseFont(oldest->second.first);
    fonts_.erase(oldest);
  }
  bool fakeBold = bold && files_.bold.empty();
  TTF_Font* f = TTF_OpenFont((bold && !fakeBold ? files_.bold : files_.regular).c_str(), px);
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

void Append(std::vector<TextRun>& line, const std::string& s, bool bold) {
  if (!line.empty() && line.back().bold == bold)
    line.back().text += s;
  else
    line.push_back({s, bold});
}

}  // namespace

SDL_Surface* TextPainter::Render(const std::string& text, bool bold, int px, int wrapWidth, pe::TextAlign align) {
  TTF_Font* regular = Font(false, px);
  TTF_Font* boldFace = Font(true, px);
  if (!regular || !boldFace) return nullptr;
  auto face = [&](bool b) { return b ? boldFace : regular; };

  // Words: maximal stretches without a space or line break, possibly in several faces.
  std::vector<Word> words;
  bool pendingSpace = false, inWord = false;
  for (const TextRun& run : ParseBoldTags(text, bold)) {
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
      words.back().pieces.push_back({piece, run.bold});
      words.back().width += Measure(face(run.bold), piece);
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
      Append(target, " ", w.pieces.front().bold);
      lineWidth += space;
    }
    for (const TextRun& p : w.pieces) Append(target, p.text, p.bold);
    lineWidth += w.width;
  }

  std::vector<int> widths;
  int maxWidth = 0;
  for (auto& line : lines) {
    int lw = 0;
    for (auto& r : line) lw += Measure(face(r.bold), r.text);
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
      TTF_Font* f = face(r.bold);
      if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, r.text.c_str(), white)) {
        SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
        SDL_Rect dst{x, static_cast<int>(li) * skip, glyphs->w, glyphs->h};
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
                                           pe::TextAlign align) {
  Entry& e = labels_[owner];
  e.lastUsed = frame_;
  bool same = e.text == text && e.bold == bold && e.px == px && e.wrap == wrapWidth && e.align == align;
  if (same && e.made) return e.label;
  Drop(e);
  e.text = text;
  e.bold = bold;
  e.px = px;
  e.wrap = wrapWidth;
  e.align = align;
  e.made = true;
  if (SDL_Surface* s = Render(text, bold, px, wrapWidth, align)) {
    e.label.texture = SDL_CreateTextureFromSurface(renderer_, s);
    if (e.label.texture) {
      SDL_SetTextureBlendMode(e.label.texture, SDL_BLENDMODE_BLEND);
      e.label.width = s->w;
      e.label.height = s->h;
    }
    SDL_FreeSurface(s);
  }
  ++rendered_;
  return e.label;
}

void TextPainter::EndFrame() {
  ++frame_;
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
