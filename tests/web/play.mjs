// The web build in a phone-sized headless Chromium: the page loads and draws, a first
// start runs the tutorial and a classic game to its end screen through the automation
// script (and one real touch), the kept replays play back in the page to their recorded
// end and a game played in the page replays on the desktop build (build/release) to the
// same score and state, the save survives a reload, and the page starts offline from its
// service worker. Screenshots go to OUT.
// Served by pulsora-server, the page shares its boards through the browser's fetch.
//   node play.mjs PAGE_FOLDER OUT PULSORA_SERVER
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, phone, serveBoards, servePage } from './page.mjs';

const [root, out, boardServer] = process.argv.slice(2);
// The repository this test lives in: its fixtures and its desktop build.
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
fs.mkdirSync(out, { recursive: true });
const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

const server = await servePage(root);
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await launchChromium();
const context = await browser.newContext({
  ...phone, locale: 'en-US',
});
const page = await context.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
// A plain file server has no /health: the page asks it once to learn that its boards stay
// on the device, and the browser logs the 404.
page.on('console', (m) => {
  if (m.type() === 'error' && !m.location().url.endsWith('/health')) errors.push(m.text());
});

const gm = { path: 'GameManager', behaviour: 'Sc_GameManager' };
const play = { path: 'Gameplay', behaviour: 'Sc_Gameplay' };
// Runs script commands in the page, one synchronous call each, and gives their answers.
async function script(...cmds) {
  const lines = await page.evaluate((ls) => ls.map((l) => window.pulsoraScript(l)), cmds.map((c) => JSON.stringify(c)));
  return lines.map((l) => JSON.parse(l));
}
async function one(cmd) {
  const [a] = await script(cmd);
  if (!a.ok) console.log('  answer:', JSON.stringify(a));
  return a;
}
// A real touch at the centre of a control, as the phone's screen reports it: the game's
// screen (y up) fills the page's width.
async function touchUi(at) {
  const rect = (await one({ cmd: 'object', path: at })).object.rect;
  const [w, h] = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  const scale = w / 540, screenH = 540 * h / w;
  await page.touchscreen.tap((rect[0] + rect[2] / 2) * scale, (screenH - rect[1] - rect[3] / 2) * scale);
  await page.waitForTimeout(300);
}
async function started() {
  await page.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
}
// Distinct colours of the page as the player sees it, decoded by the browser itself.
async function shot(name) {
  const png = await page.screenshot({ path: path.join(out, name) });
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 7) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return { width: img.width, height: img.height, colours: seen.size };
  }, png.toString('base64'));
}

// ---- first visit
await page.goto(url);
await started();
const firstFrameMs = await page.evaluate(() => window.pulsoraFirstFrame);
check((await one({ cmd: 'scene' })).scene === 'MainScreen', 'the page starts on the main screen');
const canvas = await page.evaluate(() => {
  const c = document.getElementById('canvas');
  const r = c.getBoundingClientRect();
  return { w: r.width, h: r.height, pw: c.width, ph: c.height };
});
check(canvas.w === 390 && canvas.h === 844, `the canvas fills the phone's page (${canvas.w}x${canvas.h} CSS px)`);
check(canvas.pw === 780 && canvas.ph === 1688, `and draws at two pixels per CSS pixel, not three (${canvas.pw}x${canvas.ph})`);
await one({ cmd: 'frames', n: 30 });
await page.waitForTimeout(500);
const menu = await shot('menu.png');
check(menu.width === 1170 && menu.colours > 40, `the menu is drawn (${menu.colours} colours)`);
check((await one({ cmd: 'service' })).services.leaderboard.shared === false,
  'from a plain file server the boards stay on this device');

// ---- a phone with a notch: the browser's safe-area inset keeps the top bars clear
const topOf = (answer) => answer.object.rect[1] + answer.object.rect[3];
const gearTop = topOf(await one({ cmd: 'object', path: 'Canvas/AjustesBtn' }));
{
  const notched = await browser.newContext({ ...phone, locale: 'en-US' });
  const p = await notched.newPage();
  p.on('pageerror', (e) => errors.push(String(e)));
  const devtools = await notched.newCDPSession(p);
  await devtools.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 47 } });
  await p.goto(url + '?pixelRatio=3');
  await p.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
  const ask = async (cmd) => JSON.parse(await p.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
  const pixels = await p.evaluate(() => document.getElementById('canvas').width);
  check(pixels === 1170, `?pixelRatio=3 draws at the phone's full pixels (${pixels} wide)`);
  // 47 CSS px of the 390 wide page are 65 of the game's 540 screen pixels.
  const lowered = topOf(await ask({ cmd: 'object', path: 'Canvas/AjustesBtn' }));
  check(Math.abs(gearTop - lowered - 65) < 1, `a 47 px notch lowers the menu's gear by 65 screen px (${(gearTop - lowered).toFixed(1)})`);
  await ask({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
  await ask({ cmd: 'frames', n: 3 });
  const pause = await ask({ cmd: 'object', path: 'Overlay/Pausa' });
  check(topOf(pause) <= 1169 - 65, `and the game's pause button sits below it (top ${topOf(pause).toFixed(1)} of 1169)`);
  await p.waitForTimeout(300);
  await p.screenshot({ path: path.join(out, 'notch.png') });
  // Turned to landscape and back, a phone reports another inset: the next screen takes it.
  await devtools.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 0 } });
  await ask({ cmd: 'load', scene: 'MainScreen' });
  const back = topOf(await ask({ cmd: 'object', path: 'Canvas/AjustesBtn' }));
  check(Math.abs(back - gearTop) < 1, `a changed inset reaches the next screen (gear top ${back.toFixed(1)})`);
  await notched.close();
}

const fresh = (await one({ cmd: 'get', ...gm })).fields;
check(fresh.tut === false && fresh.recordC === 0, 'a first start has no tutorial done and no record');

// The tutorial of the first classic game.
await one({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
await one({ cmd: 'frames', n: 3 });
check((await one({ cmd: 'scene' })).scene === 'ClassicGame', 'play opens the classic game');
const step = async () => (await one({ cmd: 'get', ...play })).fields.step;
check((await step()) === 1, 'the tutorial greets a first game');
// The first "Ok" by a real touch on the phone's screen.
await touchUi('Overlay/TutScreen/Button');
check((await step()) === 2, 'a touch on "Ok" goes on to the next step');
await script({ cmd: 'frames', n: 2 }, { cmd: 'tap', path: 'Overlay/TutScreen/Button' }, { cmd: 'frames', n: 2 },
  { cmd: 'tap', path: 'Morado4' }, { cmd: 'frames', n: 2 });
check((await step()) === 4, 'picking purple in the colour bar');
const demo = await one({ cmd: 'find', behaviour: 'Sc_Circle' });
await script({ cmd: 'tap', path: demo.path }, { cmd: 'frames', n: 2 });
check((await step()) === 5, 'tapping the purple sphere clears it');
for (let i = 0; i < 3; ++i) await script({ cmd: 'tap', path: 'Overlay/TutScreen/Button' }, { cmd: 'frames', n: 2 });
const afterTut = (await one({ cmd: 'get', ...play })).fields;
check(afterTut.tutorial === false && afterTut.empezado === true, 'the tutorial ends and the game plays on');
await one({ cmd: 'seconds', s: 10 });
await page.waitForTimeout(300);
const game = await shot('game.png');
check(game.colours > 40, `the game is drawn (${game.colours} colours)`);

// Ten spheres of one colour end it, with a record.
await one({ cmd: 'set', ...play, field: 'puntos', value: 1380 });
for (let i = 0; i < 10; ++i) await one({ cmd: 'call', ...play, op: 'DuplicateCircle', args: [[0, 0, 2], 3] });
await one({ cmd: 'seconds', s: 5 });
check((await one({ cmd: 'get', ...play })).fields.terminado === true, 'ten spheres of one colour end the game');
// The advert between games, closed by a touch once its count is over.
const advert = await one({ cmd: 'find', name: 'AdCard' });
if (advert.object && advert.object.activeInHierarchy) {
  await one({ cmd: 'seconds', s: 4 });
  await touchUi(advert.path + '/Close');
  await one({ cmd: 'frames', n: 30 });
  check(!(await one({ cmd: 'object', path: advert.path })).object.activeInHierarchy, 'a touch closes the advert');
}
await page.waitForTimeout(300);
await shot('end.png');
const played = (await one({ cmd: 'get', ...gm })).fields;
check(played.recordC === 1380 && played.tut === true, `the record (${played.recordC}) and the tutorial are kept`);

// ---- replays
// The kept games, put into the page's file system, play back there to their recorded end.
const fixtures = path.join(repo, 'tests/fixtures/replays');
for (const name of fs.readdirSync(fixtures).filter((f) => f.endsWith('.rpl')).sort()) {
  const bytes = [...fs.readFileSync(path.join(fixtures, name))];
  const a = await page.evaluate(([n, b]) => {
    Module.FS.writeFile('/tmp/' + n, new Uint8Array(b));
    return JSON.parse(window.pulsoraReplay('/tmp/' + n));
  }, [name, bytes]);
  check(a.ok && a.matches && a.score === a.recorded.score && a.hash === a.recorded.hash,
    `${name} plays back in the page to its recorded end (${a.score} ${a.hash}, recorded ${a.recorded?.score} ${a.recorded?.hash})`);
}
// A game played here with touches, to its end, replays the same in the page and on the desktop.
await one({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
await one({ cmd: 'frames', n: 3 });  // the game's scene is up
for (let i = 0; i < 200 && !(await one({ cmd: 'get', ...play })).fields.terminado; ++i) {
  await one({ cmd: 'seconds', s: 1 });
  const sphere = await one({ cmd: 'find', behaviour: 'Sc_Circle' });
  if (i < 20 && sphere.path) await one({ cmd: 'tap', path: sphere.path });
}
const ownGame = await page.evaluate(() => {
  const file = '/pulsora/replays/last.rpl';
  return { answer: JSON.parse(window.pulsoraReplay(file)), bytes: Array.from(Module.FS.readFile(file)) };
});
check(ownGame.answer.ok && ownGame.answer.matches && ownGame.answer.frames > 600,
  `a game played in the page replays there to its end (${ownGame.answer.score} points, ${ownGame.answer.frames} frames)`);
const ownFile = path.join(out, 'page-game.rpl');
fs.writeFileSync(ownFile, Buffer.from(ownGame.bytes));
let desktop;
try {
  desktop = execFileSync(path.join(repo, 'build/release/pulsora'), ['--headless', '--replay', ownFile],
    { env: { ...process.env, SDL_VIDEODRIVER: 'dummy' }, encoding: 'utf8' });
} catch (e) {
  desktop = `${e.message} ${e.stdout || ''}`;
}
check(/as recorded/.test(desktop) && desktop.includes(ownGame.answer.hash),
  `and on the desktop build to the same score and state (${desktop.trim().split('\n')[0]})`);
// ---- watching a replay: the end card's Watch button plays that game back over the page,
// with the page's own bar for a phone, and the player's end card is back as it was.
{
  await one({ cmd: 'seconds', s: 5 });  // the end card is up, and the advert between games
  const ad = await one({ cmd: 'find', name: 'AdCard' });
  if (ad.object && ad.object.activeInHierarchy) {
    await one({ cmd: 'seconds', s: 4 });
    await touchUi(ad.path + '/Close');
    await one({ cmd: 'frames', n: 30 });
  }
  const own = (await one({ cmd: 'get', ...play })).fields;
  const ownGems = (await one({ cmd: 'get', ...gm })).fields.joyas;
  const watch = await one({ cmd: 'find', behaviour: 'Sc_VerRepeticion' });
  const bar = () => page.evaluate(() => {
    const b = document.getElementById('playback');
    const r = b.getBoundingClientRect();
    return { shown: !b.hidden && r.height > 0, bottom: r.bottom, top: r.top, text: document.getElementById('playback-state').textContent,
             pressed: [...b.querySelectorAll('[aria-pressed="true"]')].map((e) => e.dataset.speed),
             pause: document.getElementById('playback-pause').getAttribute('aria-label'), state: window.pulsoraPlayback() };
  });
  // Display frames of the page, counted by the browser itself.
  const frames = (n) => page.evaluate((k) => new Promise((done) => {
    const next = () => (--k > 0 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);
  }), n);
  check(watch.object?.activeInHierarchy && own.terminado === true && !(await bar()).shown,
    `the end card shows its Watch button (${watch.path}), and no playback bar yet`);
  // A phone's home bar at the bottom: the playback bar keeps clear of it.
  const devtools = await context.newCDPSession(page);
  await devtools.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 0, bottom: 34 } });
  await touchUi(watch.path);
  await frames(20);
  const first = await bar();
  check(first.shown && first.state.on && first.state.frame > 0 && first.text === 'replay x1' && first.pressed.join() === '1',
    `a touch on it shows the bar and plays the game back (${first.text}, frame ${first.state.frame})`);
  const height = await page.evaluate(() => innerHeight);
  // The game's colour bar and boosters take the bottom 38 % of its width.
  check(first.shown && first.bottom <= height - 34 && first.bottom <= height - 0.38 * 390,
    `the bar sits above the game's bottom controls and the phone's home bar (bottom ${first.bottom} of ${height})`);
  await page.screenshot({ path: path.join(out, 'playback.png') });
  const tapBar = async (selector) => {
    const r = await page.evaluate((q) => {
      const e = document.querySelector(q).getBoundingClientRect();
      return [e.left + e.width / 2, e.top + e.height / 2];
    }, selector);
    await page.touchscreen.tap(r[0], r[1]);
    await frames(3);
  };
  await tapBar('#playback button[data-speed="4"]');
  const fast = await bar();
  check(fast.state.speed === 4 && fast.text === 'replay x4' && fast.pressed.join() === '4', `x4 plays four times as fast (${fast.text})`);
  await tapBar('#playback-pause');
  const paused = await bar();
  await frames(20);
  const still = await bar();
  check(paused.state.paused && paused.text === 'replay x4 (paused)' && paused.pause === 'Resume' && still.state.frame === paused.state.frame,
    `the pause button stops it (${paused.text}, frame ${paused.state.frame} then ${still.state.frame})`);
  await tapBar('#playback-pause');
  await frames(10);
  const resumed = await bar();
  check(!resumed.state.paused && resumed.state.frame > still.state.frame, `and plays it on (frame ${resumed.state.frame})`);
  // The script still talks to the player's own game meanwhile.
  check((await one({ cmd: 'get', ...play })).fields.puntos === own.puntos && (await one({ cmd: 'scene' })).scene === 'ClassicGame',
    "the page's script still answers for the player's own game");
  const ended = await page.waitForFunction(() => window.pulsoraPlayback().ended, null, { timeout: 120000 }).then(() => true, () => false);
  await frames(3);
  const end = await bar();
  check(ended && end.text === 'replay (ended)', `the replay runs to its end (${end.text}, frame ${end.state.frame})`);
  await page.screenshot({ path: path.join(out, 'playback-end.png') });
  await tapBar('#playback-close');
  const closed = await bar();
  const back = (await one({ cmd: 'get', ...play })).fields;
  const gems = (await one({ cmd: 'get', ...gm })).fields.joyas;
  check(!closed.shown && !closed.state.on && back.terminado && back.puntos === own.puntos && gems === ownGems
      && (await one({ cmd: 'object', path: watch.path })).object.activeInHierarchy,
    `close returns to the player's end card as it was (${back.puntos} points and ${gems} gems, ${own.puntos} and ${ownGems} before)`);
  // The browser's Back leaves a replay too, and the page stays.
  await touchUi(watch.path);
  await frames(5);
  const again = (await bar()).shown;
  await page.goBack();
  await frames(5);
  check(again && !(await bar()).shown && page.url() === url && (await one({ cmd: 'scene' })).scene === 'ClassicGame',
    "the browser's Back closes the replay and stays on the page");
  await devtools.send('Emulation.setSafeAreaInsetsOverride', { insets: { top: 0, bottom: 0 } });
  await devtools.detach();
}
// In Spanish, from the records screen: "ver tu mejor partida" plays the kept best game, and
// the bar speaks Spanish.
{
  const es = await browser.newContext({ ...phone, locale: 'es-ES' });
  const p = await es.newPage();
  p.on('pageerror', (e) => errors.push(String(e)));
  await p.goto(url);
  await p.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
  const ask = async (cmd) => JSON.parse(await p.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
  const bytes = [...fs.readFileSync(path.join(repo, 'tests/fixtures/replays/classic.rpl'))];
  await p.evaluate((b) => {
    Module.FS.mkdirTree('/pulsora/replays');
    Module.FS.writeFile('/pulsora/replays/best-classic.rpl', new Uint8Array(b));
  }, bytes);
  await ask({ cmd: 'load', scene: 'Records' });
  await ask({ cmd: 'frames', n: 3 });
  const button = (await ask({ cmd: 'object', path: 'Canvas/Normal/Ver' })).object;
  const caption = (await ask({ cmd: 'object', path: 'Canvas/Normal/Ver/Text' })).object;
  const [w, h] = await p.evaluate(() => [innerWidth, innerHeight]);
  const k = w / 540, screenH = 540 * h / w, r = button.rect;
  await p.touchscreen.tap((r[0] + r[2] / 2) * k, (screenH - r[1] - r[3] / 2) * k);
  await p.waitForFunction(() => window.pulsoraPlayback().frame > 10, null, { timeout: 20000 }).catch(() => {});
  await p.click('#playback-pause');
  await p.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const seen = await p.evaluate(() => ({
    state: window.pulsoraPlayback(), text: document.getElementById('playback-state').textContent,
    resume: document.getElementById('playback-pause').getAttribute('aria-label'),
    close: document.getElementById('playback-close').getAttribute('aria-label') }));
  await p.screenshot({ path: path.join(out, 'playback-es.png') });
  check(caption.text === 'ver tu mejor partida' && seen.state.paused && seen.text === 'repetición x1 (en pausa)'
      && seen.resume === 'Seguir' && seen.close === 'Cerrar',
    `the records screen's "${caption.text}" plays the best game, its bar in Spanish (${seen.text}, ${seen.resume}, ${seen.close}, ${JSON.stringify(seen.state)})`);
  await es.close();
}
// That game's prize is part of the save that a reload must keep.
played.joyas = (await one({ cmd: 'get', ...gm })).fields.joyas;

// The page in the background pauses a game like a lost focus.
await one({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
await one({ cmd: 'seconds', s: 2 });
await page.evaluate(() => {
  Object.defineProperty(document, 'hidden', { value: true, configurable: true });
  Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
});
check((await one({ cmd: 'get', ...play })).fields.pausa === true, 'a hidden page pauses the game');
await page.evaluate(() => {
  delete document.hidden;
  delete document.visibilityState;
  document.dispatchEvent(new Event('visibilitychange'));
});

// The page's own text field for a name (what a phone's keyboard needs): shown as the game
// shows it, over the name field in the scaled canvas, it has the focus, and what an input
// method puts in it goes to the game as characters erased and text added.
const fieldRect = (await one({ cmd: 'object', path: 'ServiceOverlay/Leaderboard/NameRow/Field' })).object.rect;
const shown = await page.evaluate((r) => {
  window.typedToGame = [];
  const send = PulsoraText.send;
  PulsoraText.send = (erased, added, done) => { window.typedToGame.push([erased, added, done]); send(erased, added, done); };
  const k = innerWidth / 540, screenH = 540 * innerHeight / innerWidth, top = screenH - r[1] - r[3];
  PulsoraText.show(1, r[0], top, r[2], r[3], 540, screenH, 'Player-AB12');
  const input = document.getElementById('pulsora-text');
  const box = input.getBoundingClientRect();
  input.select();
  return { focused: document.activeElement === input,
           placed: Math.abs(box.left - r[0] * k) < 1 && Math.abs(box.top - top * k) < 1 && Math.abs(box.width - r[2] * k) < 1 };
}, fieldRect);
check(shown.focused && shown.placed, 'the page\'s text field lies over the name field and has the focus');
await page.keyboard.insertText('Zoë 名前');
await page.keyboard.press('Enter');
const typed = await page.evaluate(() => {
  const input = document.getElementById('pulsora-text');
  PulsoraText.show(0);
  return { sent: window.typedToGame, gone: input.style.display === 'none' && document.activeElement !== input };
});
check(JSON.stringify(typed.sent) === JSON.stringify([[11, 'Zoë 名前', 0], [0, '', 1]]) && typed.gone,
  `what is typed there reaches the game (${JSON.stringify(typed.sent)}), and the field goes when editing ends`);

// ---- a reload keeps the save
await page.evaluate(() => window.pulsoraFlush());
await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
await page.reload();
await started();
const again = (await one({ cmd: 'get', ...gm })).fields;
check(again.recordC === 1380 && again.joyas === played.joyas && again.tut === true,
  `the gems (${again.joyas}) and the record (${again.recordC}) survive a reload`);

// ---- offline: no server, no network; the service worker serves the build
await new Promise((r) => server.close(r));
server.closeAllConnections?.();
await context.setOffline(true);
await page.reload();
await started();
check((await one({ cmd: 'scene' })).scene === 'MainScreen', 'the page starts offline on the second visit');
check((await one({ cmd: 'get', ...gm })).fields.recordC === 1380, 'and still knows the record');

// ---- served by pulsora-server: the boards are shared, through the browser's fetch
{
  const boards = await serveBoards(boardServer, root, path.join(out, 'server'));
  try {
    // Another player's score on the board, sent as any client would.
    const api = async (method, p, body, token) => {
      const headers = { 'Content-Type': 'application/json' };
      if (token) headers.Authorization = 'Bearer ' + token;
      const r = await fetch(boards.url + p, { method, headers, body: body && JSON.stringify(body) });
      return r.json();
    };
    const secret = crypto.randomBytes(32).toString('hex');
    // Greek and Cyrillic letters: the page's fonts carry them.
    const rival = 'Ζωή_Лев';
    const { player } = await api('POST', '/v1/players', { secret, name: rival });
    // Only a score whose game the server played back is on a board: the rival's entry is
    // written into the record as a verified game leaves it (the server sees the outside
    // write and fills its rank index again).
    execFileSync('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
c.execute("INSERT INTO scores (board, player, score, at, verified) VALUES ('NormalRank', ?, 3, 1800000000, 1)", (int(sys.argv[2]),))
c.commit()`, boards.db, String(player)]);
    let top = [];
    for (let i = 0; i < 50 && !top.some((e) => e.name === rival); ++i) {
      await new Promise((r) => setTimeout(r, 200));
      top = (await api('GET', '/v1/boards/NormalRank/top')).entries || [];
    }
    check(top.length === 1 && top[0].name === rival && top[0].verified, `a rival's verified score is on the server's board (${JSON.stringify(top)})`);

    const shared = await browser.newContext({ ...phone, locale: 'en-US' });
    const p = await shared.newPage();
    p.on('pageerror', (e) => errors.push(String(e)));
    await p.goto(boards.url + '/');
    await p.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
    const ask = async (cmd) => JSON.parse(await p.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
    const state = (await ask({ cmd: 'service' })).services.leaderboard;
    check(state.shared === true, 'the page from pulsora-server shares its boards with the server');
    // The answers come with the browser's own tasks, between animation frames.
    const signedIn = await p.waitForFunction(
      () => JSON.parse(window.pulsoraScript('{"cmd":"service"}')).services.leaderboard.initialised,
      null, { timeout: 20000 }).then(() => true, () => false);
    check(signedIn, 'it signs in to the server (an account made on the way)');
    const account = await p.evaluate(() => JSON.parse(FS.readFile('/pulsora/leaderboard-account.json', { encoding: 'utf8' })));
    const mine = (account.servers || {})[boards.url] || {};
    check(/^Player-.{4}$/.test(mine.name || ''), `the account on ${boards.url} is kept on the device (${mine.name})`);
    await ask({ cmd: 'call', ...gm, op: 'ShowLeaderboard' });
    const shown = await p.waitForFunction((name) => {
      const r = JSON.parse(window.pulsoraScript('{"cmd":"object","path":"ServiceOverlay/Leaderboard/Row0/Name"}')).object;
      return r && r.activeInHierarchy && r.text === name;
    }, rival, { timeout: 20000 }).then(() => true, () => false);
    check(shown, "the leaderboard screen shows the server's board with the rival's name");
    // A real tap on the name field lands on the page's input lying over it, which takes the
    // focus inside the touch (iOS raises its keyboard only so), and the game starts editing.
    const nameField = (await ask({ cmd: 'object', path: 'ServiceOverlay/Leaderboard/NameRow/Field' })).object.rect;
    await p.evaluate(() => {
      const input = document.getElementById('pulsora-text');
      window.focusBeforeTheGameAsked = input ? null : 'no input over the field';
      if (input) input.addEventListener('focus', () => { window.focusBeforeTheGameAsked = !PulsoraText.on; }, { once: true });
    });
    const css = await p.evaluate((r) => {
      const c = Module.canvas.getBoundingClientRect(), w = 540, h = 540 * c.height / c.width, k = c.width / w;
      return [c.left + (r[0] + r[2] / 2) * k, c.top + (h - r[1] - r[3] / 2) * k];
    }, nameField);
    await p.touchscreen.tap(css[0], css[1]);
    const editing = await p.waitForFunction(() => JSON.parse(window.pulsoraScript(
      '{"cmd":"get","path":"ServiceOverlay","behaviour":"Sc_ServiceScreens"}')).fields.editingName,
      null, { timeout: 5000 }).then(() => true, () => false);
    const focus = await p.evaluate(() => {
      const input = document.getElementById('pulsora-text');
      return { before: window.focusBeforeTheGameAsked, on: !!input && document.activeElement === input,
               value: input && input.value };
    });
    check(editing && focus.before === true && focus.on && focus.value === mine.name,
      `a tap on the name field focuses the page's input within the touch and the game edits the name (${JSON.stringify(focus)})`);
    await ask({ cmd: 'key', key: 'escape' });
    await p.waitForTimeout(300);
    await p.screenshot({ path: path.join(out, 'boards.png') });

    // Carrying the progress: the page's transfer code, redeemed by another page, which
    // takes over the account.
    const carry = { path: 'Canvas/Traspaso', behaviour: 'Sc_Traspaso' };
    await ask({ cmd: 'call', ...gm, op: 'Menu' });
    await p.waitForTimeout(500);
    await ask({ cmd: 'tap', path: 'Canvas/AjustesBtn' });
    await ask({ cmd: 'frames', n: 30 });
    await ask({ cmd: 'tap', path: 'Canvas/PanelAjustes/Traspaso/Llevar' });
    const code = await p.waitForFunction(() => JSON.parse(window.pulsoraScript(
      '{"cmd":"get","path":"Canvas/Traspaso","behaviour":"Sc_Traspaso"}')).fields.codigoMostrado,
      null, { timeout: 20000 }).then((h) => h.jsonValue(), () => '');
    check(/^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$/.test(code), `settings open the transfer code's panel with a code (${code})`);
    const label = (await ask({ cmd: 'object', path: 'Canvas/Codigo/Codigo' })).object.text;
    check(label === code, `the panel shows it as text (${label})`);
    await ask({ cmd: 'frames', n: 30 });
    await p.screenshot({ path: path.join(out, 'transfer.png') });
    // Spanish, outside the EEA: no privacy question over the panels.
    const other = await browser.newContext({ ...phone, locale: 'es-MX' });
    const o = await other.newPage();
    o.on('pageerror', (e) => errors.push(String(e)));
    await o.goto(boards.url + '/');
    await o.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
    const tell = async (cmd) => JSON.parse(await o.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
    await tell({ cmd: 'tap', path: 'Canvas/AjustesBtn' });
    await tell({ cmd: 'frames', n: 30 });
    await tell({ cmd: 'tap', path: 'Canvas/PanelAjustes/Traspaso/Usar' });
    await tell({ cmd: 'frames', n: 30 });
    // The page's field follows the game's at the next animation frame.
    const typing = await o.waitForFunction(() => !!document.getElementById('pulsora-text') && PulsoraText.on,
      null, { timeout: 5000 }).then(() => true, () => false);
    check(typing, 'the redeeming panel asks the page for typed text');
    await tell({ cmd: 'set', ...carry, field: 'borrador', value: code.toLowerCase() });
    await tell({ cmd: 'frames', n: 2 });
    await o.screenshot({ path: path.join(out, 'redeem.png') });
    await tell({ cmd: 'call', ...carry, op: 'Canjear' });
    const done = await o.waitForFunction(() => JSON.parse(window.pulsoraScript(
      '{"cmd":"get","path":"Canvas/Traspaso","behaviour":"Sc_Traspaso"}')).fields.mensaje.startsWith('Listo'),
      null, { timeout: 20000 }).then(() => true, () => false);
    const moved = await o.evaluate(() => JSON.parse(FS.readFile('/pulsora/leaderboard-account.json', { encoding: 'utf8' })));
    const theirs = (moved.servers || {})[boards.url] || {};
    check(done && theirs.player === mine.player && theirs.secret !== mine.secret,
      `another page redeems the code and takes over the account (${theirs.name}, with a secret of its own)`);
    await other.close();
    await shared.close();

    // A page from elsewhere names the server in its address, and reaches it across origins.
    const plain = await servePage(root);
    const away = await browser.newContext({ ...phone, locale: 'en-US' });
    const q = await away.newPage();
    q.on('pageerror', (e) => errors.push(String(e)));
    await q.goto(`http://127.0.0.1:${plain.address().port}/?leaderboard=${encodeURIComponent(boards.url)}`);
    const awaySignedIn = await q.waitForFunction(() => {
      const s = typeof window.pulsoraScript === 'function' && JSON.parse(window.pulsoraScript('{"cmd":"service"}'));
      return s && s.services.leaderboard.shared && s.services.leaderboard.initialised;
    }, null, { timeout: 90000 }).then(() => true, () => false);
    check(awaySignedIn, '?leaderboard=URL on a page from another address signs in there');
    await away.close();
    plain.closeAllConnections?.();
    await new Promise((r) => plain.close(r));
  } finally {
    await boards.stop();
  }
}

check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
fs.writeFileSync(path.join(out, 'figures.json'), JSON.stringify({ firstFrameMs }, null, 1));
console.log(`first frame ${Math.round(firstFrameMs)} ms after navigation`);
await browser.close();
if (failures.length) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
