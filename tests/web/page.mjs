// What the browser test and the browser bench share: the page served on a free local
// port, and Debian's Chromium started headless through playwright-core.
import { execSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json', '.data': 'application/octet-stream' };

// Serves the files of `root` on 127.0.0.1; resolves to the listening server.
export async function servePage(root) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(base, path.normalize(name));
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return server;
}

// Starts `server` (pulsora-server) on a free loopback port with a throw-away database in
// `work`, serving the page's files too, its replays played back by `verifier` (the
// desktop game) when given; resolves to { url, stop } once it listens.
export async function serveBoards(server, root, work, verifier) {
  fs.mkdirSync(work, { recursive: true });
  const db = path.join(work, 'boards.db');
  for (const f of [db, db + '-wal', db + '-shm']) fs.rmSync(f, { force: true });
  const proc = spawn(server, ['--bind', '127.0.0.1', '--port', '0', '--web', path.resolve(root), '--db', 'sqlite:' + db,
                              '--key-file', path.join(work, 'server.key'), ...(verifier ? ['--verifier', verifier] : [])],
                    { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = fs.createWriteStream(path.join(work, 'server.log'));
  proc.stderr.pipe(log);
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    proc.stdout.on('data', (d) => {
      seen += d;
      const m = /listening on (http:\/\/\S+)/.exec(seen);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`pulsora-server exited (${code}) before listening`)));
  });
  const stop = () => new Promise((r) => { proc.on('exit', r); proc.kill('SIGTERM'); });
  return { url, stop, db };
}

export async function launchChromium() {
  const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const executablePath = execSync('command -v chromium').toString().trim();
  return chromium.launch({ executablePath, headless: true, args });
}

export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
