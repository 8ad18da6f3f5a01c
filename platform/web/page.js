// The page's side of the web build, run before the game starts: the data folder kept in
// IndexedDB, screenshots handed to the player as downloads, the microphone's permission.
var Pulsora = {
  dataDir: '/pulsora',
  shotDir: '/screenshots',
  loaded: false,     // the first load from IndexedDB is over; only then may a sync run
  storageOk: true,
  dirty: false,      // files changed since the last sync began
  syncing: null,     // the sync under way (a Promise)
  micState: 'unknown',  // 'granted', 'refused', 'none' once known
  leaderboard: null,    // the leaderboard server's address, when the boards are shared
  leaderboardFound: null,  // a Promise, settled once it is known

  // Canvas pixels per CSS pixel: the screen's own, but no more than Module.maxPixelRatio.
  // Every pixel is drawn each frame, several times over; past two per CSS pixel a phone's
  // screen shows little more, while a phone without a fast GPU draws half as many frames.
  pixelRatio: function() {
    var ratio = window.devicePixelRatio || 1;
    var cap = Number(Module['maxPixelRatio']);
    return cap >= 1 ? Math.min(ratio, cap) : ratio;
  },

  under: function(path, dir) {
    return typeof path === 'string' && (path === dir || path.indexOf(dir + '/') === 0);
  },

  storageFailed: function(err) {
    Pulsora.storageOk = false;
    console.warn('pulsora: the browser keeps no files', err);
    if (Module['onStorageFailed']) Module['onStorageFailed'](err);
  },

  // Copies the data folder to IndexedDB when something changed. A sync that began before
  // the first load had finished would wipe the stored files, so none does.
  sync: function() {
    if (Pulsora.syncing) return Pulsora.syncing;
    if (!Pulsora.loaded || !Pulsora.dirty || !Pulsora.storageOk) return Promise.resolve();
    Pulsora.dirty = false;
    Pulsora.syncing = new Promise(function(resolve) {
      FS.syncfs(false, function(err) {
        Pulsora.syncing = null;
        if (err) Pulsora.storageFailed(err);
        resolve();
      });
    });
    return Pulsora.syncing;
  },

  // Resolves once every file written so far is in IndexedDB.
  flush: function() {
    if (!Pulsora.storageOk) return Promise.reject(new Error('the browser keeps no files'));
    if (!Pulsora.syncing && !Pulsora.dirty) return Promise.resolve();
    return Pulsora.sync().then(Pulsora.flush);
  },

  download: function(path) {
    var bytes = FS.readFile(path);
    var url = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = path.split('/').pop();
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    FS.unlink(path);
  },

  // Marks writes into the data folder, and hands each finished screenshot over.
  watchFiles: function() {
    var write = FS.write, rename = FS.rename, unlink = FS.unlink, close = FS.close,
        truncate = FS.truncate, ftruncate = FS.ftruncate, mkdir = FS.mkdir, rmdir = FS.rmdir;
    var mark = function(path) { if (Pulsora.under(path, Pulsora.dataDir)) Pulsora.dirty = true; };
    FS.write = function(stream) {
      mark(stream.path);
      if (Pulsora.under(stream.path, Pulsora.shotDir)) stream.pulsoraShot = true;
      return write.apply(FS, arguments);
    };
    FS.close = function(stream) {
      var shot = stream.pulsoraShot && stream.path;
      var r = close.apply(FS, arguments);
      if (shot && /\.png$/.test(shot)) Pulsora.download(shot);
      return r;
    };
    FS.rename = function(from, to) {
      mark(from);
      mark(to);
      var r = rename.apply(FS, arguments);
      if (Pulsora.under(to, Pulsora.shotDir) && /\.png$/.test(to)) Pulsora.download(to);
      return r;
    };
    FS.unlink = function(path) { mark(path); return unlink.apply(FS, arguments); };
    FS.rmdir = function(path) { mark(path); return rmdir.apply(FS, arguments); };
    FS.mkdir = function(path) { mark(path); return mkdir.apply(FS, arguments); };
    FS.truncate = function(path) { mark(path); return truncate.apply(FS, arguments); };
    FS.ftruncate = function(fd) {
      var s = FS.getStream(fd);
      if (s) mark(s.path);
      return ftruncate.apply(FS, arguments);
    };
  },

  // The leaderboard server: the page's ?leaderboard=URL, else the server this page came
  // from when it is one (pulsora-server --web marks its files with X-Pulsora-Leaderboard
  // and answers /health beside the page), else none and the boards stay on this device.
  // A plain file server is never asked for /health, which it would answer with an error.
  // With no network, the answer of the last visit.
  findLeaderboard: function() {
    var asked = Module['leaderboard'];
    if (asked) {
      Pulsora.leaderboard = String(asked);
      return Promise.resolve();
    }
    var here = new URL('.', location.href).href.replace(/\/+$/, '');
    var remember = function(served) {
      try {
        if (served) localStorage.setItem('pulsora-leaderboard', here);
        else localStorage.removeItem('pulsora-leaderboard');
      } catch (err) {}
    };
    // true, false, or null when the page's own files do not tell (no answer yet).
    var marked = Module['wasmAnswer'] ? Module['wasmAnswer'].then(function(r) {
      return r.headers.has('X-Pulsora-Leaderboard');
    }, function() { return null; }) : Promise.resolve(null);
    var controller = new AbortController();
    var timer = setTimeout(function() { controller.abort(); }, 3000);
    return marked.then(function(served) {
      if (served === false) return null;
      return fetch(here + '/health', {cache: 'no-store', credentials: 'omit', signal: controller.signal})
        .then(function(response) { return response.ok ? response.json().catch(function() { return null; }) : null; });
    })
      .then(function(health) {
        var served = !!health && health.status === 'ok';
        Pulsora.leaderboard = served ? here : null;
        remember(served);
      }, function() {
        try {
          if (localStorage.getItem('pulsora-leaderboard') === here) Pulsora.leaderboard = here;
        } catch (err) {}
      })
      .then(function() { clearTimeout(timer); });
  },

  // The verified game a shared link asks to watch: `?watch=ID` in the page's address.
  watchRequest: function() {
    var id = new URLSearchParams(location.search).get('watch');
    return id && /^[0-9A-Za-z_-]{1,64}$/.test(id) ? id : '';
  },

  // Hands a shared line on: the share sheet (with the card's picture as a file where the
  // browser takes files), else the clipboard. 2: shared, 1: copied, 0: neither could be
  // tried. A share the player cancels, or a clipboard the browser refuses, is only logged.
  share: function(text, picture) {
    var data = {text: text};
    if (picture && typeof File === 'function') {
      try {
        var file = new File([FS.readFile(picture)], 'pulsora.png', {type: 'image/png'});
        if (navigator.canShare && navigator.canShare({files: [file]})) data.files = [file];
      } catch (err) {}
    }
    if (navigator.share && (!navigator.canShare || navigator.canShare(data))) {
      navigator.share(data).catch(function(err) { console.warn('pulsora: not shared', err); });
      return 2;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(function(err) { console.warn('pulsora: not copied', err); });
      return 1;
    }
    return 0;
  },

  // Learns whether the microphone was refused, without asking for it.
  watchMicrophone: function() {
    var media = navigator.mediaDevices;
    if (!media || !media.getUserMedia) {
      Pulsora.micState = 'none';
      return;
    }
    var ask = media.getUserMedia.bind(media);
    media.getUserMedia = function(what) {
      return ask(what).then(function(stream) {
        Pulsora.micState = 'granted';
        return stream;
      }, function(err) {
        Pulsora.micState = 'refused';
        throw err;
      });
    };
    if (navigator.permissions && navigator.permissions.query) {
      navigator.permissions.query({name: 'microphone'}).then(function(p) {
        if (p.state === 'denied') Pulsora.micState = 'refused';
      }, function() {});
    }
  },
};

// Asked while the game downloads; the game starts once it is known.
Pulsora.leaderboardFound = Pulsora.findLeaderboard();

Module['preRun'] = [].concat(Module['preRun'] || [], function() {
  addRunDependency('pulsora-leaderboard');
  Pulsora.leaderboardFound.then(function() { removeRunDependency('pulsora-leaderboard'); });
  FS.mkdir(Pulsora.shotDir);
  FS.mkdir(Pulsora.dataDir);
  try {
    FS.mount(IDBFS, {}, Pulsora.dataDir);
  } catch (err) {
    Pulsora.storageFailed(err);
    Pulsora.watchFiles();
    Pulsora.watchMicrophone();
    return;
  }
  Pulsora.watchFiles();
  Pulsora.watchMicrophone();
  // The game starts once the stored files are back.
  addRunDependency('pulsora-storage');
  FS.syncfs(true, function(err) {
    if (err) Pulsora.storageFailed(err);
    Pulsora.loaded = true;
    Pulsora.dirty = false;
    removeRunDependency('pulsora-storage');
  });
});

window.addEventListener('pagehide', function() { Pulsora.sync(); });
document.addEventListener('visibilitychange', function() {
  if (document.visibilityState === 'hidden') Pulsora.sync();
});
window.pulsoraFlush = function() { return Pulsora.flush(); };

// The CJK face, fetched the first time a text needs it (most players never see such a
// name): 0 until it is in the file system, then 1. A failed fetch is tried again on a
// later call, once the network may be back.
Pulsora.cjkFaceState = 0;
Pulsora.cjkFace = function() {
  if (Pulsora.cjkFaceState !== 0) return Pulsora.cjkFaceState === 2 ? 1 : 0;
  Pulsora.cjkFaceState = 1;
  fetch('cjk.ttf').then(function(response) {
    if (!response.ok) throw new Error('cjk.ttf: ' + response.status);
    return response.arrayBuffer();
  }).then(function(bytes) {
    FS.writeFile('/fonts/cjk.ttf', new Uint8Array(bytes));
    Pulsora.cjkFaceState = 2;
  }, function(err) {
    console.warn('pulsora: no CJK face', err);
    setTimeout(function() { Pulsora.cjkFaceState = 0; }, 10000);
  });
  return 0;
};

// What a phone's browser offers an app: vibration, full screen, a screen kept awake during
// a game, installing the page, storage that is kept; and the page turned sideways.
Pulsora.app = {
  wakeLock: null,
  awake: false,
  installOffer: null,   // the browser's beforeinstallprompt event, kept for the button
  installShown: 0,      // 0 hidden, 1 English, 2 Spanish
  fullscreenAsked: false,

  canVibrate: function() { return typeof navigator.vibrate === 'function'; },
  vibrate: function(ms) {
    Pulsora.app.vibrations = (Pulsora.app.vibrations || 0) + 1;
    try { navigator.vibrate(ms); } catch (err) {}
  },

  askFullscreen: function(on) {
    var root = document.documentElement;
    if (on && !document.fullscreenElement && root.requestFullscreen) {
      Pulsora.app.fullscreenAsked = true;
      root.requestFullscreen({navigationUI: 'hide'}).catch(function(err) {
        console.warn('pulsora: no full screen', err);
      }).then(function() { Pulsora.app.fullscreenAsked = false; });
    } else if (!on && document.fullscreenElement && document.exitFullscreen) {
      document.exitFullscreen().catch(function() {});
    }
  },
  fullscreenWanted: function() { return !!document.fullscreenElement || Pulsora.app.fullscreenAsked; },

  // The lock goes with a hidden page; it is taken again when the page is back.
  keepAwake: function(on) {
    Pulsora.app.awake = on;
    if (!on) {
      if (Pulsora.app.wakeLock) Pulsora.app.wakeLock.release().catch(function() {});
      Pulsora.app.wakeLock = null;
      return;
    }
    if (Pulsora.app.wakeLock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
    navigator.wakeLock.request('screen').then(function(lock) {
      if (!Pulsora.app.awake) {
        lock.release().catch(function() {});
        return;
      }
      Pulsora.app.wakeLock = lock;
      lock.addEventListener('release', function() {
        if (Pulsora.app.wakeLock === lock) Pulsora.app.wakeLock = null;
      });
    }, function(err) { console.warn('pulsora: the screen may dim', err); });
  },

  offerInstall: function(shown) {
    Pulsora.app.installShown = shown;
    var button = document.getElementById('install');
    if (!button) return;
    button.textContent = shown === 2 ? 'Instalar' : 'Install';
    button.hidden = !(shown && Pulsora.app.installOffer);
  },
  install: function() {
    var offer = Pulsora.app.installOffer;
    if (!offer) return;
    Pulsora.app.installOffer = null;
    Pulsora.app.offerInstall(Pulsora.app.installShown);
    offer.prompt();
  },

  // Once per device: a browser may ask the player, and a refusal stands.
  keepStorage: function() {
    if (!navigator.storage || !navigator.storage.persist) return;
    try {
      if (localStorage.getItem('pulsora-persist-asked')) return;
      localStorage.setItem('pulsora-persist-asked', '1');
    } catch (err) {}
    navigator.storage.persisted().then(function(already) {
      return already || navigator.storage.persist();
    }).then(function(kept) { Pulsora.app.storageKept = kept; }, function() {});
  },

  // A phone held sideways would draw every control under a fingertip's size: the page asks
  // for it upright and the game waits meanwhile.
  sideways: false,
  checkSideways: function() {
    var touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    var sideways = touch && window.innerWidth > window.innerHeight && window.innerHeight < 700;
    var cover = document.getElementById('turn');
    if (cover) cover.hidden = !sideways;
    if (sideways === Pulsora.app.sideways) return;
    Pulsora.app.sideways = sideways;
    if (Module['calledRun']) Module.ccall('pulsora_page_covered', null, ['number'], [sideways ? 1 : 0]);
  },
};

window.addEventListener('beforeinstallprompt', function(e) {
  e.preventDefault();  // the page's own button offers it, on the main screen
  Pulsora.app.installOffer = e;
  Pulsora.app.offerInstall(Pulsora.app.installShown);
});
window.addEventListener('appinstalled', function() {
  Pulsora.app.installOffer = null;
  Pulsora.app.offerInstall(Pulsora.app.installShown);
});
document.addEventListener('visibilitychange', function() {
  if (document.visibilityState === 'visible' && Pulsora.app.awake) Pulsora.app.keepAwake(true);
});
window.addEventListener('resize', function() { Pulsora.app.checkSideways(); });
Module['postRun'] = [].concat(Module['postRun'] || [], function() { Pulsora.app.checkSideways(); });
