// Frames per second of a classic game with 63 spheres in a phone-sized headless Chromium
// (SwiftShader), beside the desktop software renderer's frame time for a frame as busy,
// measured in the same run by pulsora_frame_bench (its figure is passed in, in ms). The
// page runs twice, in turns: with its canvas capped at its default pixel ratio, and at the
// phone's full one (?pixelRatio=3). A screenshot of each goes to OUT.
//   node fps.mjs PAGE_FOLDER DESKTOP_MS_PER_FRAME OUT
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, phone, servePage } from '../../tests/web/page.mjs';

const [root, desktopMs, out] = [process.argv[2], Number(process.argv[3]), process.argv[4]];
fs.mkdirSync(out, { recursive: true });
const server = await servePage(root);
const browser = await launchChromium();
const url = `http://127.0.0.1:${server.address().port}/`;

// One page with a game of 63 spheres; resolves to its figures.
async function measure(query, shot) {
  const page = await (await browser.newContext(phone)).newPage();
  // Every draw the page hands WebGL, counted where it is made.
  await page.addInitScript(() => {
    window.pulsoraGlDraws = 0;
    for (const proto of [WebGLRenderingContext.prototype, window.WebGL2RenderingContext && WebGL2RenderingContext.prototype]) {
      if (!proto) continue;
      for (const name of ['drawArrays', 'drawElements']) {
        const original = proto[name];
        proto[name] = function (...args) { ++window.pulsoraGlDraws; return original.apply(this, args); };
      }
    }
  });
  const t0 = Date.now();
  await page.goto(url + query);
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
    // No more spawns while it is measured: a tenth sphere of a colour would end the game.
    run({ cmd: 'set', ...play, field: 'timerV', value: 1e6 });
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
  const m = await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const before = window.pulsoraStats();
    const glBefore = window.pulsoraGlDraws;
    const tick = (now) => {
      ++frames;
      if (now - start < 5000) requestAnimationFrame(tick);
      else resolve({ frames, ms: now - start, before, after: window.pulsoraStats(), gl: window.pulsoraGlDraws - glBefore });
    };
    requestAnimationFrame(tick);
  }));
  const canvas = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
  const still = await page.evaluate(() => {
    const g = JSON.parse(window.pulsoraScript(JSON.stringify({ cmd: 'get', path: 'Gameplay', behaviour: 'Sc_Gameplay' }))).fields;
    return { spheres: g.contadorT, over: g.terminado };
  });
  if (still.over || still.spheres !== 63) throw new Error(`the measured game changed: ${JSON.stringify(still)}`);
  await page.screenshot({ path: path.join(out, shot) });
  await page.context().close();
  const drawn = Math.max(1, m.after.frames - m.before.frames);
  const per = (k) => (m.after[k] - m.before[k]) / drawn;
  return { spheres, firstFrame, loadMs, stepMs, canvas, fps: m.frames / (m.ms / 1000), ms: m.ms / m.frames,
           drawMs: per('drawMs'), pictures: per('picturesMade'), labels: per('labelsRendered'),
           drawCalls: m.after.drawCalls, batches: m.after.batches, glDraws: m.gl / drawn, area: m.after.pixelsDrawn / (canvas[0] * canvas[1]), blended: m.after.pixelsBlended / (canvas[0] * canvas[1]),
           skipped: per('framesSkipped') };
}

// The baseline: the same page drawing every copy on its own (?batch=0).
const runs = { capped: [], full: [], unbatched: [] };
for (let i = 0; i < 2; ++i) {
  runs.capped.push(await measure('', 'capped.png'));
  runs.full.push(await measure('?pixelRatio=3', 'full.png'));
  runs.unbatched.push(await measure('?pixelRatio=3&batch=0', 'full-unbatched.png'));
}
const best = (list) => list.reduce((a, b) => (b.ms < a.ms ? b : a));
const capped = best(runs.capped), full = best(runs.full), unbatched = best(runs.unbatched);
console.log(`spheres in the game: ${capped.spheres}`);
console.log(`page: first frame ${Math.round(capped.firstFrame)} ms after navigation (${capped.loadMs} ms to the script hook)`);
console.log(`the game's own step: ${capped.stepMs.toFixed(2)} ms/frame`);
console.log(`our renderer: ${capped.drawCalls} draw calls covering ${capped.area.toFixed(2)} screens a frame ` +
            `(${capped.blended.toFixed(2)} of them blended), ` +
            `${capped.pictures.toFixed(2)} pictures and ${capped.labels.toFixed(2)} labels made per frame, ` +
            `${Math.round(capped.skipped * 100)}% of frames unchanged and not drawn again`);
for (const [name, r] of [['full, unbatched', unbatched], ['full pixel ratio', full], ['capped (default)', capped]]) {
  console.log(`${name.padEnd(17)} canvas ${r.canvas[0]}x${r.canvas[1]}: ${r.fps.toFixed(1)} fps, ` +
              `${r.glDraws.toFixed(1)} WebGL draws (${r.batches} from our renderer) a frame, ${r.ms.toFixed(2)} ms/frame ` +
              `(our renderer's share ${r.drawMs.toFixed(2)} ms), ratio web/desktop ${(r.ms / desktopMs).toFixed(2)}`);
}
console.log(`desktop software renderer: ${desktopMs.toFixed(2)} ms/frame`);
console.log(`capped/full frame time: ${(capped.ms / full.ms).toFixed(2)}`);
console.log(`batched/unbatched at full pixel ratio: WebGL draws ${(full.glDraws / unbatched.glDraws).toFixed(2)}, ` +
            `frame time ${(full.ms / unbatched.ms).toFixed(2)}`);
await browser.close();
server.close();
