// The web page's figures in headless chromium (run by bench/web/run.sh,
// which serves the folder with web/test/serve.py, counting what it sends):
//   - bytes the server sends for a first visit (a new browser profile), from
//     the page's request until the menu waits and the service worker has its
//     copy;
//   - the first frame: ms from the start of the page's navigation to the
//     reader's first frame in the canvas, on that first visit and on a reload;
//   - the sound behind the picture: the worklet reports which instant of the
//     reader's clock it renders at which context time; the context's output
//     timestamp gives the page time it leaves the speakers, and the reader's
//     clock at that page time is the picture's (a still picture's); while
//     the reader draws, frames are shown ahead of their time on the reader's
//     clock (the host keeps the clock ahead for the sound), by as much as the
//     page's frame callbacks find, and the sound is that much further behind;
//   - the renderer process's CPU while the menu waits, with music off and with
//     the menu's tune playing, beside a blank page's renderer over the same
//     ten seconds (user + system time of the whole process, its audio thread
//     included, from /proc); with the tune also beside a page that plays
//     silence through a worklet of its own (the browser's share of sound).
// Usage: node web_bench.js --url URL --chromium PATH --modules DIR
"use strict";
const fs = require("fs");
const path = require("path");
const http = require("http");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = require(path.join(args.modules, "puppeteer-core"));
const origin = new URL(args.url).origin;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kDeadlineMs = 60000;
const kCpuMs = 10000;
const kWarmUpMs = 3000;  // the browser's tiers of compilation settle first
// After a click, silence through an AudioWorklet at the reader's latency
// hint: what sound costs a renderer before any work. (Worklets need a
// secure context: the page is the local server's under another host name,
// so that it has a renderer of its own.)
function PlaySilenceOnClick() {
  window.addEventListener("mousedown", async () => {
    const context = new AudioContext({latencyHint: "interactive"});
    const code = 'registerProcessor("silence", class extends AudioWorkletProcessor { process() { return true; } });';
    await context.audioWorklet.addModule("data:text/javascript," + encodeURIComponent(code));
    new AudioWorkletNode(context, "silence", {numberOfInputs: 0, outputChannelCount: [2]}).connect(context.destination);
    await context.resume();
    window.wzSilence = context.state;
  }, {once: true});
}

function Sent(reset) {
  return new Promise((resolve, reject) => {
    http.get(`${origin}/__sent${reset ? "?reset" : ""}`, (r) => {
      let body = "";
      r.on("data", (d) => { body += d; });
      r.on("end", () => resolve(JSON.parse(body)));
    }).on("error", reject);
  });
}

// Renderer processes of the browser: pid -> CPU ms so far.
function Renderers(browserPid) {
  const parent = {}, cpu = {}, renderer = new Set();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent[entry] = fields[1];
      cpu[entry] = (Number(fields[11]) + Number(fields[12])) * 10;  // USER_HZ 100
      if (fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").includes("--type=renderer")) renderer.add(entry);
    } catch (e) {
      continue;
    }
  }
  const result = {};
  for (const pid of renderer) {
    for (let p = pid; p; p = parent[p]) {
      if (Number(p) === browserPid) {
        result[pid] = cpu[pid];
        break;
      }
    }
  }
  return result;
}

// Opens a page and names the renderer that came with it.
async function OpenPage(browser, url, prepare) {
  const before = Renderers(browser.process().pid);
  const page = await browser.newPage();
  if (prepare) await prepare(page);
  await page.goto(url, {waitUntil: "load"});
  let pid = null;
  const deadline = Date.now() + kDeadlineMs;
  while (!pid && Date.now() < deadline) {
    const fresh = Object.keys(Renderers(browser.process().pid)).filter((p) => !(p in before));
    if (fresh.length === 1) pid = fresh[0];
    else if (fresh.length > 1) throw new Error(`${fresh.length} new renderers for ${url}`);
    else await sleep(50);
  }
  if (!pid) throw new Error(`no renderer found for ${url}`);
  return {page, pid};
}

function FirstFrameWatch(page) {
  return page.evaluateOnNewDocument(() => {
    window.wzFirstFrameMs = -1;
    window.wzFrames = 0;
    window.addEventListener("DOMContentLoaded", () => {
      const frame = Module.onReaderFrame;
      // How far ahead of its time on the reader's clock each frame is shown.
      window.wzAhead = [];
      Module.onReaderFrame = function(frames, mode, width, height, seconds) {
        if (window.wzFirstFrameMs < 0) window.wzFirstFrameMs = performance.now();
        window.wzFrames = frames;
        window.wzMode = mode;
        if (window.wzAudio) window.wzAhead.push(1000 * (seconds - window.wzAudio.virtualAt(performance.now())));
        return frame.apply(this, arguments);
      };
    });
  });
}

async function Wait(page, fn, arg) {
  await page.waitForFunction(fn, {timeout: kDeadlineMs, polling: 50}, arg);
}

// Keys and a click on the title picture: the menu, its pointer still.
async function ToMenu(page, keys) {
  await Wait(page, () => window.wzFrames >= 1);
  for (const k of keys) {
    const frames = await page.evaluate(() => window.wzFrames);
    await page.keyboard.press(k);
    await Wait(page, (n) => window.wzFrames > n, frames);
  }
  // The title picture (640x480 in 256 colours), after the intro if any.
  await Wait(page, () => window.wzMode === 0x101);
  const frames = await page.evaluate(() => window.wzFrames);
  const r = await page.$eval("#canvas", (c) => { const b = c.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });
  await page.mouse.click(r[0] + r[2] / 2, r[1] + r[3] / 2);
  await Wait(page, (n) => window.wzFrames > n + 1, frames);
}

async function Cpu(browser, pids, ms) {
  const before = Renderers(browser.process().pid), start = Date.now();
  await sleep(ms);
  const after = Renderers(browser.process().pid), wall = Date.now() - start;
  return pids.map((pid) => (100 * (after[pid] - before[pid])) / wall);
}

// The sound's lag behind the picture over `ms`: mean and largest, and the
// worklet's frames played and missing meanwhile.
async function SoundBehind(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    const audio = window.wzAudio, context = audio.context();
    const lags = [];
    const first = audio.stats;
    let last = null;
    const poll = () => {
      const s = audio.stats, stamp = context.getOutputTimestamp();
      if (s && s !== last && s.heard > 0 && stamp.performanceTime > 0) {
        last = s;
        const pageMs = stamp.performanceTime + (s.contextTime - stamp.contextTime) * 1000;
        lags.push(1000 * (audio.virtualAt(pageMs) - s.heard));
      }
      if (performance.now() - t0 < ms) setTimeout(poll, 20);
      else resolve({mean: lags.reduce((a, b) => a + b, 0) / lags.length, max: Math.max(...lags), n: lags.length,
                    played: last.played - first.played, missing: last.missing - first.missing,
                    rate: context.sampleRate, baseLatency: context.baseLatency, outputLatency: context.outputLatency});
    };
    const t0 = performance.now();
    poll();
  }), ms);
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
           "--disable-features=SpareRendererForSitePerProcess"],
  });
  try {
    const blank = await OpenPage(browser, "data:text/html,<title>blank</title>");

    // A first visit: the bytes sent until the menu waits and the page's
    // offline copy is complete.
    await Sent(true);
    const off = await OpenPage(browser, args.url, FirstFrameWatch);
    await Wait(off.page, () => window.wzFirstFrameMs >= 0);
    const firstFrame = await off.page.evaluate(() => window.wzFirstFrameMs);
    await ToMenu(off.page, ["n", "a"]);
    await Wait(off.page, async () => {
      const cache = await caches.open("wz42-site");
      return !!(await cache.match("RU%2342.EXE")) && !!navigator.serviceWorker.controller;
    });
    const sent = await Sent(false);
    const issue = sent.paths["/RU%2342.EXE"] || 0;
    console.log(`first visit: ${sent.total} bytes sent, RU#42.EXE ${issue} + ${sent.total - issue} bytes besides`);
    for (const [p, n] of Object.entries(sent.paths)) console.log(`  ${p} ${n}`);
    console.log(`first frame: ${firstFrame.toFixed(0)} ms after the navigation started (first visit)`);

    await sleep(kWarmUpMs);
    let [reader, idle] = await Cpu(browser, [off.pid, blank.pid], kCpuMs);
    console.log(`renderer CPU, the menu waiting, music off: ${reader.toFixed(2)}% of a core ` +
                `(blank page ${idle.toFixed(2)}%: ${(reader - idle).toFixed(2)}% more)`);
    await off.page.close();

    // Music on (a Sound Blaster Pro, 44,100 Hz): the menu with its tune.
    const on = await OpenPage(browser, args.url, FirstFrameWatch);
    await Wait(on.page, () => window.wzFirstFrameMs >= 0);
    const reloadFrame = await on.page.evaluate(() => window.wzFirstFrameMs);
    console.log(`first frame: ${reloadFrame.toFixed(0)} ms after the navigation started (a later visit)`);
    await ToMenu(on.page, ["i", "6", "2", "1", "c", "a"]);
    // Up to the menu the reader drew the intro's and the title's frames.
    const ahead = await on.page.evaluate(() => {
      const a = window.wzAhead.slice(1);
      return {mean: a.reduce((x, y) => x + y, 0) / a.length, max: Math.max(...a), n: a.length};
    });
    await sleep(kWarmUpMs);
    const behind = await SoundBehind(on.page, 5000);
    console.log(`sound behind the picture: ${behind.mean.toFixed(1)} ms on average, at most ${behind.max.toFixed(1)} ms ` +
                `(${behind.n} reports; context ${behind.rate} Hz, base latency ${(1000 * behind.baseLatency).toFixed(1)} ms, ` +
                `output latency ${(1000 * (behind.outputLatency || 0)).toFixed(1)} ms); ` +
                `${behind.played} frames played, ${behind.missing} missing`);
    console.log(`while the reader draws (the intro and the title picture, ${ahead.n} frames): frames shown ` +
                `${ahead.mean.toFixed(1)} ms ahead of their time on average, at most ${ahead.max.toFixed(1)} ms; ` +
                `the sound then ${(behind.mean + ahead.mean).toFixed(1)} ms behind on average`);
    // The browser's own share of sound: a page whose worklet plays silence.
    const floor = await OpenPage(browser, `http://localhost:${new URL(args.url).port}/silence`);
    await floor.page.evaluate(PlaySilenceOnClick);
    await floor.page.mouse.click(10, 10);
    await Wait(floor.page, () => window.wzSilence === "running");
    await sleep(kWarmUpMs);
    let silent;
    [reader, idle, silent] = await Cpu(browser, [on.pid, blank.pid, floor.pid], kCpuMs);
    console.log(`renderer CPU, the menu waiting, its tune playing: ${reader.toFixed(2)}% of a core ` +
                `(blank page ${idle.toFixed(2)}%: ${(reader - idle).toFixed(2)}% more; ` +
                `a page whose worklet plays silence ${silent.toFixed(2)}%)`);
    const stats = await on.page.evaluate(() => window.wzAudio.stats);
    const clock = await on.page.evaluate(() => window.wzAudio.virtualAt(performance.now()));
    console.log(`sound: ${stats.played} frames played, ${stats.missing} missing inside the tunes, ` +
                `${stats.late} late at their starts` +
                (stats.missing ? ` (the last ${(clock - stats.missedAt).toFixed(1)} s ago)` : ""));
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
