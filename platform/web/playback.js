// The page's playback bar, over the game while a replay is watched: a phone has no keys
// and no window title, so the bar shows the replay's state and has its controls (pause and
// resume, x1, x2, x4, close). The browser's Back leaves the replay too: the bar puts an
// entry of its own in the page's history while it is shown.
var PulsoraPlayback = {
  bar: null,
  on: false,
  screen: null,     // [w, h]: the replayed game's screen, scaled and centred in the canvas
  // The game's colour bar and boosters take this much of the bottom of its screen, in its
  // pixels (the game says how much); the bar sits above them.
  bottomControls: 0,
  ourEntry: false,  // the history entry the bar pushed is the current one

  press: function(key) { Module.ccall('pulsora_playback_key', null, ['string'], [key]); },

  make: function() {
    var bar = document.getElementById('playback');
    bar.querySelectorAll('button').forEach(function(b) {
      b.addEventListener('click', function(e) {
        e.preventDefault();
        b.blur();  // a key pressed later goes to the game, not to the button
        PulsoraPlayback.press(b.dataset.key);
      });
    });
    window.addEventListener('popstate', function() {
      if (!PulsoraPlayback.ourEntry) return;
      PulsoraPlayback.ourEntry = false;
      if (PulsoraPlayback.on) PulsoraPlayback.press('escape');
    });
    window.addEventListener('resize', function() { PulsoraPlayback.place(); });
    PulsoraPlayback.bar = bar;
  },

  // Above the game's bottom controls wherever its screen lies in the canvas, and above the
  // phone's home bar (the CSS bottom, env(safe-area-inset-bottom), when that is higher).
  place: function() {
    var s = PulsoraPlayback.screen, bar = PulsoraPlayback.bar;
    if (!bar || !s || !(s[0] > 0 && s[1] > 0)) return;
    var r = Module.canvas.getBoundingClientRect();
    var k = Math.min(r.width / s[0], r.height / s[1]);
    var gameBottom = r.top + (r.height + s[1] * k) / 2;
    bar.style.setProperty('--above-game', (window.innerHeight - gameBottom + PulsoraPlayback.bottomControls * k + 6) + 'px');
  },

  // The server's mark on a game it checked, named as a screen reader says it ('' for none).
  showVerified: function(label) {
    var mark = document.getElementById('playback-verified');
    if (!mark) return;
    mark.hidden = !label;
    mark.setAttribute('aria-label', label);
    mark.title = label;
  },

  show: function(on, status, paused, speed, ended, pauseLabel, resumeLabel, closeLabel, screenW, screenH, controls) {
    if (!PulsoraPlayback.bar) PulsoraPlayback.make();
    var bar = PulsoraPlayback.bar;
    if (!on) {
      bar.hidden = true;
      PulsoraPlayback.on = false;
      // Left by its own button: the entry it pushed goes, so that Back is the page's again.
      if (PulsoraPlayback.ourEntry) {
        PulsoraPlayback.ourEntry = false;
        history.back();
      }
      return;
    }
    if (!PulsoraPlayback.on) {
      history.pushState({pulsoraReplay: true}, '');
      PulsoraPlayback.ourEntry = true;
    }
    PulsoraPlayback.on = true;
    bar.hidden = false;
    PulsoraPlayback.screen = [screenW, screenH];
    PulsoraPlayback.bottomControls = controls;
    PulsoraPlayback.place();
    document.getElementById('playback-state').textContent = status;
    var pause = document.getElementById('playback-pause');
    pause.dataset.paused = paused ? '1' : '0';
    pause.setAttribute('aria-label', paused ? resumeLabel : pauseLabel);
    // Once every recorded frame has run, only the close button is left.
    pause.hidden = !!ended;
    bar.querySelectorAll('button[data-speed]').forEach(function(b) {
      b.setAttribute('aria-pressed', Number(b.dataset.speed) === speed ? 'true' : 'false');
      b.hidden = !!ended;
    });
    document.getElementById('playback-close').setAttribute('aria-label', closeLabel);
  },
};
