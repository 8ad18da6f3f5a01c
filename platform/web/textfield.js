// The page's text field for the game's name field: a phone shows its keyboard only for a
// focused input element, so while the game asks for typed text an invisible <input> lies
// over its field and has the focus. What lands in the input (letters of any script, an
// input method's words, a keyboard's corrections) goes to the game as characters erased
// from the end and text added. Keys the game handles itself (backspace and typing on a
// real keyboard) come through SDL as before: SDL keeps their default from the input, and
// the game's own text is copied back into it.
var PulsoraText = {
  input: null,
  on: false,
  known: '',         // what the game holds, as the input last told it or was told
  composing: false,  // an input method is composing: its text is not the input's to reset
  at: null,          // [x, top, w, h, screenW, screenH] in the game's pixels, y down
  offered: null,     // the same for a field a tap would start editing, while none is edited

  make: function() {
    var i = document.createElement('input');
    i.type = 'text';
    i.id = 'pulsora-text';
    i.autocomplete = 'off';
    i.spellcheck = false;
    i.setAttribute('autocapitalize', 'words');
    i.setAttribute('enterkeyhint', 'done');
    i.setAttribute('aria-label', 'Name');
    // Invisible but focusable; 16px keeps a phone from zooming in on it, and typing needs
    // text selection, which the page turns off everywhere else.
    i.style.cssText = 'position:fixed;display:none;margin:0;padding:0;border:0;outline:none;opacity:0;' +
        'background:transparent;color:transparent;caret-color:transparent;font-size:16px;z-index:1;' +
        '-webkit-user-select:text;user-select:text;';
    i.addEventListener('compositionstart', function() { PulsoraText.composing = true; });
    i.addEventListener('compositionend', function() {
      PulsoraText.composing = false;
      PulsoraText.changed();
    });
    i.addEventListener('input', function() { PulsoraText.changed(); });
    // Lying over an offered field, the input takes the tap itself and with it the focus,
    // inside the touch: iOS raises its keyboard only then, not for a focus given a frame
    // later. The game hears of the tap and starts editing the field.
    i.addEventListener('focus', function() {
      if (!PulsoraText.on && PulsoraText.offered) Module.ccall('pulsora_text_field_tapped', null, [], []);
    });
    // A phone's "done" key often has no key code SDL knows: the input says it instead.
    i.addEventListener('keydown', function(e) {
      if (e.key !== 'Enter' || e.isComposing) return;
      e.preventDefault();
      e.stopPropagation();
      PulsoraText.send(0, '', 1);
    });
    document.body.appendChild(i);
    window.addEventListener('resize', function() { PulsoraText.place(); });
    if (window.visualViewport) window.visualViewport.addEventListener('resize', function() { PulsoraText.place(); });
    PulsoraText.input = i;
  },

  send: function(erased, added, done) {
    Module.ccall('pulsora_text_typed', null, ['number', 'string', 'number'], [erased, added, done]);
  },

  // Tells the game how the input's text differs from what it holds.
  changed: function() {
    var now = Array.from(PulsoraText.input.value), was = Array.from(PulsoraText.known);
    var same = 0;
    while (same < now.length && same < was.length && now[same] === was[same]) ++same;
    PulsoraText.known = PulsoraText.input.value;
    if (same < was.length || same < now.length) PulsoraText.send(was.length - same, now.slice(same).join(''), 0);
  },

  // Over the game's field, as the game's screen is scaled and centred in the canvas.
  place: function() {
    var i = PulsoraText.input, a = PulsoraText.on ? PulsoraText.at : PulsoraText.offered;
    if (!i || !a) return;
    var r = Module.canvas.getBoundingClientRect();
    var k = Math.min(r.width / a[4], r.height / a[5]);
    var left = r.left + (r.width - a[4] * k) / 2, top = r.top + (r.height - a[5] * k) / 2;
    i.style.left = (left + a[0] * k) + 'px';
    i.style.top = (top + a[1] * k) + 'px';
    i.style.width = Math.max(1, a[2] * k) + 'px';
    i.style.height = Math.max(1, a[3] * k) + 'px';
  },

  // A field a tap would start editing, or none: the input waits over it, unfocused.
  offer: function(on, x, top, w, h, screenW, screenH) {
    PulsoraText.offered = on ? [x, top, w, h, screenW, screenH] : null;
    if (PulsoraText.on) return;  // a field is being edited: the input is its
    if (!PulsoraText.input) PulsoraText.make();
    var i = PulsoraText.input;
    if (!on) {
      i.style.display = 'none';
      return;
    }
    i.value = '';
    PulsoraText.place();
    i.style.display = 'block';
  },

  show: function(on, x, top, w, h, screenW, screenH, text) {
    if (!on) {
      var was = PulsoraText.on;
      PulsoraText.on = false;
      PulsoraText.composing = false;
      if (PulsoraText.input && was) {
        // Back to waiting over the field, when it is still offered.
        PulsoraText.input.blur();
        PulsoraText.input.style.display = PulsoraText.offered ? 'block' : 'none';
        PulsoraText.place();
      }
      return;
    }
    if (!PulsoraText.input) PulsoraText.make();
    var i = PulsoraText.input;
    PulsoraText.at = [x, top, w, h, screenW, screenH];
    var starting = !PulsoraText.on;
    if (starting || (text !== PulsoraText.known && !PulsoraText.composing)) {
      i.value = text;
      PulsoraText.known = text;
    }
    PulsoraText.on = true;
    PulsoraText.place();
    if (starting) {
      i.style.display = 'block';
      i.focus({preventScroll: true});
      i.setSelectionRange(i.value.length, i.value.length);
    }
  },
};
