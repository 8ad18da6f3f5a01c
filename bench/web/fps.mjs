// Frames per second of a classic game with 63 spheres in a phone-sized headless Chromium
// (SwiftShader), beside the desktop software renderer's frame time for a frame as busy,
// measured in the same run by pulsora_frame_bench (its figure is passed in, in ms).
//   node fps.mjs PAGE_FOLDER DESKTOP_MS_PER_FRAME
import { launchChromium, phone, servePage } from '../../tests/web/page.mjs';

const [root, desktopMs] = [process.argv[2], Number(process.argv[3])];
const server = await servePage(root);
const browser = await launchChromium();
const page = await (await browser.newContext(phone)).newPage();
const t0 = Date.now();
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => typeof window.pulsoraScript === 'function', null, { timeout: 90000 });
const firstFrame = await page.evaluate(() => window.pulsoraFirstFrame);
const loadMs = Date.now() - t0;

const spheres = await page.evaluate(() => {
  const run = (c) => JSON.parse(window.pulsoraScript(JSON.stringify(c)));
  const gm = { path: 'GameManager', behaviour: 'Sc_GameManager' };
  const play = { path: 'Gameplay', behaviour: 'Sc_Gameplay' };
  run({ cmd: 'set', ...gm, field: 'tut', value: true });
  run({ cmd: 'set', ...gm, field: 'tut2', value: true });
  run({ cmd: 'call', ...gm, op: 'GoToGame', args: [false] });
  run({ cmd: 'frames', n: 3 });
  // Nine of each colour: one short of the ten that end a game.
  for (let i = 0; i < 63; ++i) {
    const x = (i % 7 - 3) * 0.7, y = (Math.floor(i / 7) - 4) * 0.8;
    run({ cmd: 'call', ...play, op: 'DuplicateCircle', args: [[x, y, 2], i % 7] });
  }
  run({ cmd: 'frames', n: 1 });
  return run({ cmd: 'get', ...play }).fields.contadorT;
});
// The game's own work per frame (physics, behaviours), without drawing.
const stepMs = await page.evaluate(() => {
  const start = performance.now();
  window.pulsoraScript(JSON.stringify({ cmd: 'frames', n: 60 }));
  return (performance.now() - start) / 60;
});
const measured = await page.evaluate(() => new Promise((resolve) => {
  let frames = 0;
  const start = performance.now();
  const tick = (now) => {
    ++frames;
    if (now - start < 5000) requestAnimationFrame(tick);
    else resolve({ frames, ms: now - start });
  };
  requestAnimationFrame(tick);
}));
const fps = measured.frames / (measured.ms / 1000);
const webMs = measured.ms / measured.frames;
console.log(`spheres in the game: ${spheres}`);
console.log(`page: first frame ${Math.round(firstFrame)} ms after navigation (${loadMs} ms to the script hook)`);
console.log(`headless Chromium: ${fps.toFixed(1)} fps, ${webMs.toFixed(2)} ms/frame (capped by the animation frame rate)`);
console.log(`of which the game's step: ${stepMs.toFixed(2)} ms/frame`);
console.log(`desktop software renderer: ${desktopMs.toFixed(2)} ms/frame`);
console.log(`ratio web/desktop frame time: ${(webMs / desktopMs).toFixed(2)}`);
await browser.close();
server.close();
