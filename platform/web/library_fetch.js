// The leaderboard server's requests, sent with the page's fetch (FetchTransport.cpp). One
// request per transport is on its way at a time; its answer goes back to
// pulsora_fetch_done from the browser's own task, never from inside the call that sent it.
mergeInto(LibraryManager.library, {
  $PulsoraFetch: {
    pending: {},       // transport -> the AbortController of its request under way
    maxBody: 1 << 18,  // a longer answer is not the server's
    maxFile: 1 << 20,  // nor a longer replay file
  },

  pulsora_fetch_start__deps: ['$PulsoraFetch', '$stringToNewUTF8', 'malloc', 'free', 'pulsora_fetch_done'],
  pulsora_fetch_start: function(transport, method, url, body, token, timeoutMs) {
    var controller = new AbortController();
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; controller.abort(); }, timeoutMs);
    PulsoraFetch.pending[transport] = controller;
    var init = {method: UTF8ToString(method), headers: {}, signal: controller.signal,
                cache: 'no-store', credentials: 'omit', redirect: 'error'};
    var text = UTF8ToString(body);
    if (text.length) {
      init.body = text;
      init.headers['Content-Type'] = 'application/json';
    }
    var bearer = UTF8ToString(token);
    if (bearer.length) init.headers['Authorization'] = 'Bearer ' + bearer;
    fetch(UTF8ToString(url), init).then(function(response) {
      // A replay's file is bytes, not text: it goes to the game as it came.
      if ((response.headers.get('Content-Type') || '').indexOf('application/octet-stream') === 0) {
        return response.arrayBuffer().then(function(answer) {
          if (answer.byteLength > PulsoraFetch.maxFile) return [0, new Uint8Array(0), 'the answer is too long'];
          return [response.status, new Uint8Array(answer), ''];
        });
      }
      return response.text().then(function(answer) {
        if (answer.length > PulsoraFetch.maxBody) return [0, '', 'the answer is too long'];
        return [response.status, answer, ''];
      });
    }).catch(function(err) {
      return [0, '', timedOut ? 'timed out' : String((err && err.message) || err)];
    }).then(function(result) {
      clearTimeout(timer);
      if (PulsoraFetch.pending[transport] !== controller) return;  // dropped meanwhile
      delete PulsoraFetch.pending[transport];
      var body = result[1], b, n;
      if (typeof body === 'string') {
        b = stringToNewUTF8(body);
        n = lengthBytesUTF8(body);
      } else {
        n = body.length;
        b = _malloc(n + 1);
        HEAPU8.set(body, b);
      }
      var e = stringToNewUTF8(result[2]);
      _pulsora_fetch_done(transport, result[0], b, n, e);
      _free(b);
      _free(e);
    });
  },

  pulsora_fetch_cancel__deps: ['$PulsoraFetch'],
  pulsora_fetch_cancel: function(transport) {
    var controller = PulsoraFetch.pending[transport];
    delete PulsoraFetch.pending[transport];
    if (controller) controller.abort();
  },
});
