// The web build in a phone-sized headless Chromium: the page loads and draws, a first
// start runs the tutorial and a classic game to its end screen through the automation
// script (and one real touch), the kept replays play back in the page to their recorded
// end and a game played in the page replays on the desktop build (build/release) to the
// same score and state, the save survives a reload, and the page starts offline from its
// service worker. Screenshots go to OUT.
// Served by pulsora-server, the page shares its boards through the browser's fetch.
//   node play.mjs PAGE_FOLDER OUT PULSORA_SERVER
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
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

// A file of a server's page, asked for with `encoding` as the browser's Accept-Encoding.
async function served(base, file, encoding) {
  return new Promise((resolve, reject) => {
    http.get(base + '/' + file, { headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}
const plainWasm = fs.readFileSync(path.join(root, 'pulsora.wasm'));

// ---- make web-serve: a plain file server that sends the build's compressed twins
{
  const proc = spawn('python3', [path.join(repo, 'scripts/web-serve.py'), root, '0', '127.0.0.1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const base = await new Promise((resolve, reject) => {
      let seen = '';
      proc.stdout.on('data', (d) => {
        seen += d;
        const m = /on (\S+), port (\d+)/.exec(seen);
        if (m) resolve(`http://${m[1]}:${m[2]}`);
      });
      proc.on('exit', (code) => reject(new Error(`web-serve.py exited (${code})`)));
    });
    const br = await served(base, 'pulsora.wasm', 'gzip, br');
    const gz = await served(base, 'pulsora.wasm', 'gzip, br;q=0');
    const raw = await served(base, 'pulsora.wasm', '');
    const manifest = await served(base, 'manifest.webmanifest', '');
    const health = await served(base, 'health', '');
    check(br.headers['content-encoding'] === 'br' && zlib.brotliDecompressSync(br.body).equals(plainWasm)
        && gz.headers['content-encoding'] === 'gzip' && zlib.gunzipSync(gz.body).equals(plainWasm)
        && raw.body.equals(plainWasm) && !raw.headers['content-encoding'] && raw.headers.vary === 'Accept-Encoding'
        && manifest.headers['content-type'] === 'application/manifest+json' && health.status === 404,
      `make web-serve sends brotli or gzip as the browser takes it, else plain, and no /health (${br.body.length}, ${gz.body.length}, ${raw.body.length} bytes)`);
  } finally {
    proc.kill('SIGTERM');
  }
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
// Every error the console shows counts: a plain file server is never asked for /health, nor
// a board for a score the player has not got.
const consoleErrors = (p, where) => p.on('console', (m) => {
  if (m.type() === 'error') errors.push(`${where}: ${m.text()} ${m.location().url}`);
});
consoleErrors(page, 'first visit');
// The loading bar's values as the downloads come.
await page.addInitScript(() => {
  window.loadingSeen = [];
  new MutationObserver(() => {
    const bar = document.getElementById('loading-bar');
    if (bar) window.loadingSeen.push(Number(bar.getAttribute('aria-valuenow')));
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['aria-valuenow'] });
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
// A PNG of the page as the browser itself decodes it: its size, its distinct colours (of
// every 7th pixel), how many of its pixels are dark, and the colour at `at`.
async function picture(p, png, at = [0, 0]) {
  return p.evaluate(async ([b64, [x, y]]) => {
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
    let dark = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 300) ++dark;
    return { width: img.width, height: img.height, colours: seen.size, dark,
             at: Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3)) };
  }, [png.toString('base64'), at]);
}
async function shot(name) {
  return picture(page, await page.screenshot({ path: path.join(out, name) }));
}

// ---- first visit
await page.goto(url);
await started();
const firstFrameMs = await page.evaluate(() => window.pulsoraFirstFrame);
{
  const seen = await page.evaluate(() => window.loadingSeen);
  const rising = seen.every((v, i) => i === 0 || v >= seen[i - 1]);
  check(seen.length >= 3 && rising && seen[0] < 100 && seen[seen.length - 1] === 100 && !(await page.$('#loading')),
    `a loading bar counts the downloads up to 100% and goes (${seen.length} steps, ${seen.slice(0, 3).join(', ')} ... ${seen[seen.length - 1]})`);
}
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

// ---- what the browser does for an app
// The page's own frames (not the script's steps) tell the browser what the game wants.
const pageFrames = (p) => p.evaluate(() => new Promise((r) => {
  let n = 3;
  const next = () => (--n ? requestAnimationFrame(next) : r());
  requestAnimationFrame(next);
}));
{
  const felt = (await one({ cmd: 'service' })).services.haptics;
  const app = await page.evaluate(() => ({ vibrations: Pulsora.app.vibrations || 0, awake: Pulsora.app.awake,
    persistAsked: localStorage.getItem('pulsora-persist-asked') }));
  check(felt.present && felt.buzzes >= 1 && felt.last === 180 && app.vibrations === felt.buzzes,
    `the phone vibrates at the game's end (${JSON.stringify(felt)}, ${app.vibrations} through the browser)`);
  check(app.awake === false && app.persistAsked === '1',
    `the screen may dim again on the end card, and the browser was asked to keep the save (${JSON.stringify(app)})`);
  // A game under way holds the screen awake; a wrong touch vibrates unless switched off.
  await one({ cmd: 'set', ...gm, field: 'tut2', value: true });  // no boosters' hint first
  await one({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
  await one({ cmd: 'seconds', s: 1 });
  await pageFrames(page);
  const during = await page.evaluate(() => Pulsora.app.awake);
  const g = (await one({ cmd: 'get', ...play })).fields;
  const wrongTouch = async () => {
    const before = (await one({ cmd: 'service' })).services.haptics.buzzes;
    await one({ cmd: 'call', ...play, op: 'DuplicateCircle', args: [[1, 1, 2], (g.colorActivo + 3) % 7] });
    await one({ cmd: 'tap', x: 1, y: 1 });
    await one({ cmd: 'frames', n: 2 });
    return (await one({ cmd: 'service' })).services.haptics.buzzes - before;
  };
  const on = await wrongTouch();
  await one({ cmd: 'call', path: 'Ajustes', behaviour: 'Sc_Settings', op: 'AlternarVibracion' });
  const off = await wrongTouch();
  await one({ cmd: 'call', path: 'Ajustes', behaviour: 'Sc_Settings', op: 'AlternarVibracion' });
  check(during === true && on === 1 && off === 0,
    `a game holds the screen awake (${during}, started ${g.empezado}, paused ${g.pausa}); a wrong touch vibrates (${on}), not with vibration off (${off})`);
  await one({ cmd: 'load', scene: 'MainScreen' });
  await one({ cmd: 'frames', n: 3 });

  // The browser's offer to install: a button on the main screen, gone in a game.
  await page.evaluate(() => {
    const e = new Event('beforeinstallprompt');
    e.prompt = () => { window.installPrompted = true; return Promise.resolve(); };
    window.dispatchEvent(e);
  });
  await pageFrames(page);
  const button = await page.evaluate(() => {
    const b = document.getElementById('install');
    const r = b.getBoundingClientRect();
    return { shown: !b.hidden, text: b.textContent, h: r.height };
  });
  await page.screenshot({ path: path.join(out, 'install.png') });
  await page.tap('#install');
  const prompted = await page.evaluate(() => window.installPrompted === true && document.getElementById('install').hidden);
  check(button.shown && button.text === 'Install' && button.h >= 44 && prompted,
    `the main screen offers to install the page, and a tap asks the browser (${JSON.stringify(button)})`);

  // The settings' full-screen switch, flipped by a touch, asks the browser; leaving full
  // screen the browser's way flips it back.
  await one({ cmd: 'call', path: 'Ajustes', behaviour: 'Sc_Settings', op: 'Abrir' });
  await one({ cmd: 'frames', n: 40 });
  await touchUi('Canvas/PanelAjustes/Pantalla');
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
  const entered = await page.evaluate(() => !!document.fullscreenElement);
  const switchOn = (await one({ cmd: 'get', path: 'Ajustes', behaviour: 'Sc_Settings' })).fields.fullscreen;
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
  await pageFrames(page);
  const switchOff = (await one({ cmd: 'get', path: 'Ajustes', behaviour: 'Sc_Settings' })).fields.fullscreen;
  check(entered && switchOn === true && switchOff === false,
    `the full-screen switch takes the page to full screen (${entered}, switch ${switchOn}) and leaving it turns the switch off (${switchOff})`);
  await one({ cmd: 'call', path: 'Ajustes', behaviour: 'Sc_Settings', op: 'Cerrar' });
  await one({ cmd: 'frames', n: 10 });
}

// ---- a phone turned sideways, and a wide window
{
  const cream = [0xf9, 0xf5, 0xee];
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);
  const wide = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 1, locale: 'en-US' });
  const w = await wide.newPage();
  w.on('pageerror', (e) => errors.push(String(e)));
  consoleErrors(w, 'wide window');
  await w.goto(url);
  await w.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
  await w.evaluate(() => new Promise((r) => setTimeout(r, 500)));
  const bar = (await picture(w, await w.screenshot({ path: path.join(out, 'wide.png') }), [20, 195])).at;
  check(near(bar, cream), `the bars beside the game are the page's cream (${bar})`);
  await wide.close();

  const sideways = await browser.newContext({ ...phone, viewport: { width: 844, height: 390 }, locale: 'es-ES' });
  const q = await sideways.newPage();
  q.on('pageerror', (e) => errors.push(String(e)));
  consoleErrors(q, 'sideways phone');
  await q.goto(url);
  await q.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
  const askQ = async (cmd) => JSON.parse(await q.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
  const cover = await q.evaluate(() => ({ shown: !document.getElementById('turn').hidden, text: document.getElementById('turn-text').textContent }));
  await q.screenshot({ path: path.join(out, 'sideways.png') });
  await q.setViewportSize({ width: 390, height: 844 });
  for (const field of ['tut', 'tut2']) await askQ({ cmd: 'set', ...gm, field, value: true });  // straight into a game
  await askQ({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
  await askQ({ cmd: 'seconds', s: 2 });
  await q.setViewportSize({ width: 844, height: 390 });
  const paused = await q.waitForFunction(() => JSON.parse(window.pulsoraScript(
    '{"cmd":"get","path":"Gameplay","behaviour":"Sc_Gameplay"}')).fields.pausa === true, null, { timeout: 5000 })
    .then(() => true, () => false);
  await q.setViewportSize({ width: 390, height: 844 });
  await pageFrames(q);
  const upright = await q.evaluate(() => document.getElementById('turn').hidden);
  check(cover.shown && cover.text === 'Pon el teléfono en vertical para jugar' && paused === true && upright,
    `a phone held sideways asks to be held upright (${JSON.stringify(cover)}), a game waits meanwhile (${paused}), and upright it plays (${upright})`);
  await sideways.close();
  // The other pages took the focus, which pauses a game: the phone's page has it again.
  await page.bringToFront();
}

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
  const boards = await serveBoards(boardServer, root, path.join(out, 'server'), path.join(repo, 'build/release/pulsora'));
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

    // A rival whose name needs the CJK face, which the page fetches only for such a name.
    const cjkRival = '李小龍';
    {
      const other = await api('POST', '/v1/players', { secret: crypto.randomBytes(32).toString('hex'), name: cjkRival });
      execFileSync('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
c.execute("INSERT INTO scores (board, player, score, at, verified) VALUES ('NormalRank', ?, 2, 1800000000, 1)", (int(sys.argv[2]),))
c.commit()`, boards.db, String(other.player)]);
      for (let i = 0; i < 50 && (top = (await api('GET', '/v1/boards/NormalRank/top')).entries || []).length < 2; ++i)
        await new Promise((r) => setTimeout(r, 200));
    }

    // The files go compressed, each as the browser takes it, with the manifest's own type.
    const br = await served(boards.url, 'pulsora.wasm', 'gzip, deflate, br');
    const gz = await served(boards.url, 'pulsora.wasm', 'gzip');
    const raw = await served(boards.url, 'pulsora.wasm', '');
    check(br.headers['content-encoding'] === 'br' && zlib.brotliDecompressSync(br.body).equals(plainWasm)
        && gz.headers['content-encoding'] === 'gzip' && zlib.gunzipSync(gz.body).equals(plainWasm)
        && !raw.headers['content-encoding'] && raw.body.equals(plainWasm)
        && br.headers.vary === 'Accept-Encoding' && br.body.length < plainWasm.length / 2,
      `pulsora-server sends the game brotli or gzip as asked, else plain (${br.body.length}, ${gz.body.length}, ${raw.body.length} bytes)`);
    const manifestAnswer = await served(boards.url, 'manifest.webmanifest', 'br');
    const manifest = JSON.parse(zlib.brotliDecompressSync(manifestAnswer.body).toString());
    const icons = manifest.icons || [];
    const pictures = [...icons, ...(manifest.screenshots || [])].map((i) => i.src);
    const missing = [];
    for (const src of pictures) if ((await served(boards.url, src, '')).status !== 200) missing.push(src);
    check(manifestAnswer.headers['content-type'] === 'application/manifest+json' && manifest.id && manifest.description
        && (manifest.screenshots || []).length > 0 && icons.some((i) => i.purpose === 'maskable')
        && icons.every((i) => i.purpose === 'any' || i.purpose === 'maskable')
        && new Set(icons.filter((i) => i.purpose === 'maskable').map((i) => i.src)).size === icons.filter((i) => i.purpose === 'maskable').length
        && !icons.some((i) => i.purpose === 'maskable' && icons.some((j) => j.purpose === 'any' && j.src === i.src))
        && missing.length === 0,
      `the manifest comes as application/manifest+json, with an id, a description, screenshots and maskable icons of their own (${manifestAnswer.headers['content-type']}; missing ${missing})`);

    const shared = await browser.newContext({ ...phone, locale: 'en-US' });
    const p = await shared.newPage();
    p.on('pageerror', (e) => errors.push(String(e)));
    consoleErrors(p, 'shared boards');
    const asked = [];
    p.on('requestfinished', async (r) => asked.push([new URL(r.url()).pathname, (await r.response())?.status()]));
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
    {
      // The page's own download went compressed.
      const wasm = await p.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/pulsora.wasm'))
        .map((e) => [e.encodedBodySize, e.decodedBodySize])[0]);
      check(wasm && wasm[0] > 0 && wasm[0] < wasm[1] / 2, `the page downloads its game compressed (${wasm})`);
      // The CJK name is drawn once its face has come; without the face it shows as boxes, one
      // per letter, lighter than the letters themselves, and never as an empty row.
      const rowInk = async (q) => {
        const askQ = async (cmd) => JSON.parse(await q.evaluate((l) => window.pulsoraScript(l), JSON.stringify(cmd)));
        await q.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const row = (await askQ({ cmd: 'object', path: 'ServiceOverlay/Leaderboard/Row1/Name' })).object;
        const box = await q.evaluate((r) => {
          const c = Module.canvas.getBoundingClientRect(), h = 540 * c.height / c.width, k = c.width / 540;
          return { x: c.left + r[0] * k, y: c.top + (h - r[1] - r[3]) * k, width: r[2] * k, height: r[3] * k };
        }, row.rect);
        return { text: row.text, ink: (await picture(q, await q.screenshot({ clip: box }))).dark };
      };
      const fetched = await p.waitForFunction(() => Pulsora.cjkFaceState === 2, null, { timeout: 20000 }).then(() => true, () => false);
      const drawn = await rowInk(p);
      // (no service worker: its fetches would pass the blocked route by)
      const faceless = await browser.newContext({ ...phone, locale: 'en-US', serviceWorkers: 'block' });
      const f = await faceless.newPage();
      await f.route('**/cjk.ttf', (r) => r.abort());
      await f.goto(boards.url + '/');
      await f.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
      await f.waitForFunction(() => JSON.parse(window.pulsoraScript('{"cmd":"service"}')).services.leaderboard.initialised,
        null, { timeout: 20000 }).catch(() => {});
      await f.evaluate(() => window.pulsoraScript('{"cmd":"call","path":"GameManager","behaviour":"Sc_GameManager","op":"ShowLeaderboard"}'));
      await f.waitForFunction((name) => {
        const r = JSON.parse(window.pulsoraScript('{"cmd":"object","path":"ServiceOverlay/Leaderboard/Row1/Name"}')).object;
        return r && r.activeInHierarchy && r.text === name;
      }, cjkRival, { timeout: 20000 }).catch(() => {});
      await f.waitForTimeout(300);
      const boxed = await rowInk(f);
      await f.screenshot({ path: path.join(out, 'boards-boxed.png') });
      await faceless.close();
      await p.bringToFront();
      check(drawn.text === cjkRival && fetched && asked.some(([file, st]) => file.endsWith('/cjk.ttf') && st === 200)
          && boxed.text === cjkRival && boxed.ink > 40 && drawn.ink > boxed.ink * 1.3,
        `a CJK name fetches the CJK face and is drawn (${drawn.ink} dark pixels); without the face, boxes (${boxed.ink})`);
      check(!asked.some(([, st]) => st >= 400), `the page asks nothing the server answers with an error (${asked.filter(([, st]) => st >= 400).map(([f]) => f)})`);
    }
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

    // A game of this page's player, played with touches, which the server plays back and
    // ranks: "Share" hands the browser its line, whose link plays that verified game.
    for (const field of ['tut', 'tut2']) await ask({ cmd: 'set', ...gm, field, value: true });
    await ask({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
    await p.waitForFunction(() => JSON.parse(window.pulsoraScript('{"cmd":"scene"}')).scene === 'ClassicGame', null,
      { timeout: 20000 });
    // On the page's own clock (the server refuses a game played faster than time goes): a
    // few spheres hit with their colour chosen, then the field fills up and ends it.
    const colours = ['Beige0', 'Amarillo1', 'Naranja2', 'Rojo3', 'Morado4', 'Azul5', 'Verde6'];
    for (let i = 0; i < 240; ++i) {
      const g = (await ask({ cmd: 'get', ...play })).fields;
      if (g.terminado) break;
      // A sphere well inside the field, tapped where it is (its name, its colour's digit,
      // names other objects too).
      const sphere = (await ask({ cmd: 'find', behaviour: 'Sc_Circle' })).object;
      const [left, right, bottom, top] = g.limitesC;
      const [x, y] = sphere ? sphere.position : [NaN, NaN];
      const colour = sphere ? Number(sphere.name) : NaN;
      if (g.aciertos < 3 && colour >= 0 && colour < 7 && x > left + 0.5 && x < right - 0.5 && y > bottom + 0.5 && y < top - 0.5) {
        if (colour !== g.colorActivo) await ask({ cmd: 'tap', path: (await ask({ cmd: 'find', name: colours[colour] })).path });
        await ask({ cmd: 'tap', x, y });
      }
      await p.waitForTimeout(500);
    }
    const estado = 'RetryMenu/Scores/FondoScore/Estado';
    const ranked = await p.waitForFunction((q) => {
      const o = JSON.parse(window.pulsoraScript(JSON.stringify({ cmd: 'object', path: q }))).object;
      return o && /^#\d+ on the board {2}· {2}Top \d+ %$/.test(o.text) && o.text;
    }, estado, { timeout: 90000 }).then((h) => h.jsonValue(), () => (null));
    check(!!ranked, `the page's game is verified and ranked, with its share of the board (${ranked})`);
    const entry = ((await api('GET', '/v1/boards/NormalRank/top')).entries || []).find((e) => e.name === mine.name) || {};
    const link = `${boards.url}/?watch=${entry.replay}`;
    // The advert between games, if it came over the end card, closed as a player closes it.
    const ad = await ask({ cmd: 'find', name: 'AdCard' });
    if (ad.object && ad.object.activeInHierarchy) {
      await ask({ cmd: 'tap', path: ad.path + '/Close' });
      await ask({ cmd: 'frames', n: 30 });
    }
    // The browser's share sheet, as a phone has it: it takes the line and the card's picture.
    await p.evaluate(() => {
      navigator.canShare = () => true;
      navigator.share = (data) => { window.sharedData = data; return Promise.resolve(); };
    });
    await ask({ cmd: 'tap', path: 'RetryMenu/Share' });
    const sheet = await p.evaluate(() => window.sharedData && { text: window.sharedData.text,
      files: (window.sharedData.files || []).map((f) => [f.type, f.size]) });
    check(!!entry.replay && sheet && sheet.text.endsWith(' ' + link) && sheet.files.length === 1
        && sheet.files[0][0] === 'image/png' && sheet.files[0][1] > 1000,
      `"Share" hands the share sheet the line with the game's link and the card's picture (${JSON.stringify(sheet)})`);
    // Without a share sheet, the clipboard, and the button says so.
    await p.evaluate(() => {
      navigator.share = undefined;
      Object.defineProperty(navigator, 'clipboard', { value: { writeText: (t) => { window.copied = t; return Promise.resolve(); } } });
    });
    await ask({ cmd: 'tap', path: 'RetryMenu/Share' });
    await ask({ cmd: 'frames', n: 2 });
    const copied = await p.evaluate(() => window.copied);
    const caption = (await ask({ cmd: 'object', path: 'RetryMenu/Share/Text' })).object.text;
    check(copied === sheet?.text && caption === 'Copied', `or copies it, and says "${caption}"`);
    await p.screenshot({ path: path.join(out, 'share.png') });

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

    // The shared link opens the page on that game, with the playback bar and the server's mark.
    const watcher = await browser.newContext({ ...phone, locale: 'en-US' });
    const w = await watcher.newPage();
    w.on('pageerror', (e) => errors.push(String(e)));
    await w.goto(link);
    const watching = await w.waitForFunction(() => typeof window.pulsoraPlayback === 'function'
      && window.pulsoraPlayback().on && window.pulsoraPlayback().frame > 30, null, { timeout: 90000 })
      .then(() => true, () => false);
    const seen = await w.evaluate(() => {
      const mark = document.getElementById('playback-verified');
      return { state: typeof window.pulsoraPlayback === 'function' && window.pulsoraPlayback(),
               bar: !document.getElementById('playback').hidden,
               mark: !!mark && !mark.hidden && mark.getBoundingClientRect().width > 0 && mark.getAttribute('aria-label') };
    });
    check(watching && seen.bar && seen.state.verified && seen.mark === 'Game checked by the server',
      `?watch=ID plays that game with the playback bar and the server's mark (${JSON.stringify(seen)})`);
    await w.screenshot({ path: path.join(out, 'watch.png') });
    // A game the server does not keep says so, and leaves the page playable.
    await w.goto(`${boards.url}/?watch=00000000000000000000000000000000`);
    const gone = await w.waitForFunction(() => {
      if (typeof window.pulsoraScript !== 'function') return false;
      const o = JSON.parse(window.pulsoraScript('{"cmd":"object","path":"Canvas/Display/Text"}')).object;
      return o && o.text === 'That game can no longer be watched';
    }, null, { timeout: 90000 }).then(() => true, () => false);
    check(gone && !(await w.evaluate(() => window.pulsoraPlayback().on)), 'a game the server does not keep is said to be gone');
    await watcher.close();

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

// ---- an update: build A visited, build B served in its place (pulsora-server lets the
// browser keep files for an hour), and after a reload B runs, not A's files under B's name.
{
  const site = path.join(out, 'update-site');
  fs.rmSync(site, { recursive: true, force: true });
  fs.cpSync(root, site, { recursive: true });
  const boards = await serveBoards(boardServer, site, path.join(out, 'update-server'));
  const ctx = await browser.newContext({ ...phone, locale: 'en-US' });
  try {
    const p = await ctx.newPage();
    p.on('pageerror', (e) => errors.push(String(e)));
    const ready = () => p.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
    await p.goto(boards.url + '/');
    await ready();
    await p.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    // Build B: its script says so, its service worker has a cache name of its own.
    const rewrite = (file, text) => {
      fs.writeFileSync(path.join(site, file), text);
      fs.writeFileSync(path.join(site, file + '.br'), zlib.brotliCompressSync(Buffer.from(text)));
      fs.writeFileSync(path.join(site, file + '.gz'), zlib.gzipSync(Buffer.from(text)));
    };
    rewrite('pulsora.js', fs.readFileSync(path.join(site, 'pulsora.js'), 'utf8') + '\nwindow.pulsoraBuild = "B";\n');
    rewrite('sw.js', fs.readFileSync(path.join(site, 'sw.js'), 'utf8').replace(/pulsora-([0-9a-f]+)/, 'pulsora-$1b'));
    await p.reload();
    await ready();
    const tookOver = await p.waitForFunction(() => window.pulsoraUpdateReady === true, null, { timeout: 60000 })
      .then(() => true, () => false);
    const told = await p.evaluate(() => getComputedStyle(document.getElementById('note')).display !== 'none');
    await p.screenshot({ path: path.join(out, 'update.png') });
    await p.reload();
    await ready();
    const build = await p.evaluate(() => window.pulsoraBuild || 'A');
    const cached = await p.evaluate(async () => {
      const names = await caches.keys();
      const text = await (await (await caches.open(names.find((n) => n.endsWith('b')))).match('pulsora.js')).text();
      return { names, b: text.includes('pulsoraBuild = "B"') };
    });
    check(tookOver && told && build === 'B' && cached.b && cached.names.length === 1,
      `a new build replaces the visited one: its worker takes over (${tookOver}), the page says so (${told}), and the next start runs it (${build}, ${JSON.stringify(cached)})`);
  } finally {
    await ctx.close();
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
