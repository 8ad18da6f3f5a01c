// The canvas's pixels per CSS pixel, as SDL asks for them when it sizes the canvas: the
// screen's own, capped by the page (Pulsora.pixelRatio in page.js).
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio__sig: 'd',
  emscripten_get_device_pixel_ratio: function() { return Pulsora.pixelRatio(); },
});
