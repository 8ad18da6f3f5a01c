#include "platform/services/QrCode.h"

#ifdef PULSORA_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace ps {

QrCode EncodeQr(const std::string& text) {
  QrCode out;
#ifdef PULSORA_HAVE_QRENCODE
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return out;
  out.width = code->width;
  out.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
  // Each module's byte holds much about how it was made; its lowest bit is its colour.
  for (std::size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
  QRcode_free(code);
#else
  (void)text;
#endif
  return out;
}

}  // namespace ps
