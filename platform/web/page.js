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
  // from when it is one (pulsora-server --web answers /health beside the page), else none
  // and the boards stay on this device. With no network, the answer of the last visit.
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
    var controller = new AbortController();
    var timer = setTimeout(function() { controller.abort(); }, 3000);
    return fetch(here + '/health', {cache: 'no-store', credentials: 'omit', signal: controller.signal})
      .then(function(response) {
        return response.ok ? response.json().catch(function() { return null; }) : null;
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
