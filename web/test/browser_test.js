// The web folder in a real browser: Debian's chromium, headless, driven through
// its DevTools protocol (puppeteer-core). The page is loaded from a local
// server; each run goes through the reader's screens as a user does, and at
// every step the canvas must show exactly the picture the headless host
// captures in the same state (any of the captures of one second of that state,
// since a text-mode cursor blinks). No error may reach the console.
//
// The sound is heard where the page's speakers are: before the page loads,
// every node connected to an audio destination gets a tap (a channel
// splitter and an analyser per channel), and the level, the channels and the
// sample values found there are held against the headless host's recording
// of the same run.
//
// Usage: node browser_test.js --url URL --headless RU42_HEADLESS --issue DIR
//                             --chromium PATH --work DIR --modules DIR
//                             --server-pid PID
// (run.sh starts the server and passes these; the last check stops the
// server and reloads the page from its offline copy.)
"use strict";
const fs = require("fs");
const path = require("path");
const childProcess = require("child_process");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const k of ["url", "headless", "issue", "chromium", "work", "modules", "server-pid"]) {
  if (!args[k]) {
    console.error(`browser_test.js: --${k} is missing`);
    process.exit(2);
  }
}
const puppeteer = require(path.join(args.modules, "puppeteer-core"));

// A step: an input (none for the first), then the state it leads to, reached
// after `settle` seconds of virtual time in the headless run.
//   key: [puppeteer key, scan code, character]; button: the same key tapped
//   on the page's key buttons (touch screens)
//   click: [x, y] on the 640x480 picture; tap: the same with a finger
const keyOf = (k, scan) => [k, scan, k];
const kKeyN = keyOf("n", 0x31);
const kKeyA = keyOf("a", 0x1e);
const kDesktop = {width: 1366, height: 657};
// The setup question answered I (music on): the sound dialogue's first question.
// A run that listens, held against the headless host's recording; its
// intro picture must be the 320x200 mode the intro's tune plays in (another
// size there means the run would listen to something else: a failure).
const kSoundRun = {viewport: {width: 1366, height: 657}, wav: true, needs: {state: "intro-picture", width: 320}};
const kMusicOn = [{state: "setup", settle: 1}, {key: keyOf("i", 0x17), state: "sound-device", settle: 1}];
const kPhone = {width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true};
const runs = [
  {
    // Music off: the setup question, the card, the title picture, the menu,
    // an article and back, an article saved, two pages on, a picture and back.
    name: "music off",
    viewport: kDesktop,
    steps: [
      {state: "setup", settle: 1},
      {key: kKeyN, state: "card", settle: 1},
      {key: kKeyA, state: "title-picture", settle: 3},
      {click: [320, 240], state: "menu", settle: 3, menuChecks: true},
      {click: [100, 150], state: "article", settle: 3},
      {click: [160, 450], state: "menu-again", settle: 3},
      {click: [300, 450], state: "save-mode", settle: 2},
      {click: [100, 170], state: "saved", settle: 2, download: /^WZ42TEXT\.\d{3}$/},
      {click: [300, 450], state: "arrow-again", settle: 2},
      {click: [100, 450], state: "page-2", settle: 3},
      {click: [100, 450], state: "page-3", settle: 3},
      {click: [40, 152], state: "picture", settle: 3},
      {click: [600, 60], state: "page-3-again", settle: 3},
    ],
  },
  {
    // A phone: the keys come from the page's buttons, the clicks are taps.
    name: "phone",
    viewport: kPhone,
    steps: [
      {state: "setup", settle: 1, layoutChecks: true},
      {key: kKeyN, button: "N", state: "card", settle: 1},
      {key: kKeyA, button: "A", state: "title-picture", settle: 3},
      // (Pixels a finger reaches at 411 CSS pixels for 640.)
      {click: [320, 241], tap: true, state: "menu", settle: 3, layoutChecks: true},
      {click: [101, 150], tap: true, state: "article", settle: 3},
    ],
  },
  {
    // A Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz: the intro plays its tune
    // over the intro picture until the tune's third position (position 2);
    // the menu's tune is then heard at the level the recording has.
    name: "music on",
    ...kSoundRun,
    introEnd: 2,
    steps: [
      ...kMusicOn,
      {key: keyOf("6", 0x07), state: "sound-port", settle: 1},
      {key: keyOf("2", 0x03), state: "sound-irq", settle: 1},
      {key: keyOf("1", 0x02), state: "sound-rate", settle: 1},
      {key: keyOf("c", 0x2e), state: "card", settle: 1},
      {key: kKeyA, state: "intro-picture", settle: 7},
      {state: "title-picture", settle: 14, deadlineMs: 60000},
      {click: [320, 240], state: "menu", settle: 3, listen: "level"},
    ],
  },
  {
    // The PC speaker at 12,000 Hz (another rate than the page's): the intro's
    // tune is mono and keeps the speaker's coarse steps.
    name: "pc speaker",
    ...kSoundRun,
    steps: [
      ...kMusicOn,
      {key: keyOf("4", 0x05), state: "sound-rate", settle: 1},
      {key: keyOf("3", 0x04), state: "card", settle: 1},
      {key: kKeyA, state: "intro-picture", settle: 4, listen: "character"},
    ],
  },
  {
    // A browser without Web Audio worklets: once the reader opens its sound
    // (the PC speaker) the page says so, and the intro goes on silent.
    name: "no web audio",
    viewport: kDesktop,
    noWebAudio: true,
    steps: [
      ...kMusicOn,
      {key: keyOf("4", 0x05), state: "sound-rate", settle: 1},
      {key: keyOf("3", 0x04), state: "card", settle: 1},
      {key: kKeyA, state: "intro-picture", settle: 4, notice: /No sound in this browser/},
    ],
  },
];
const kCapturesPerState = 10;  // one second of the state, 0.1 s apart
const kStepDeadlineMs = 30000;
const kListenMs = 3000;        // how long the sound is listened to
const kPollMs = 50;            // poll interval of the waits below

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Waits until check() gives a truthy value, at most deadlineMs; the value or null.
async function WaitFor(check, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) return null;
    await sleep(kPollMs);
  }
}

// A WAV file of the headless host: rate, channels, 16-bit samples.
function ReadWav(file) {
  const b = fs.readFileSync(file);
  let at = 12, rate = 0, channels = 0, data = null;
  while (at + 8 <= b.length) {
    const id = b.toString("latin1", at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === "fmt ") {
      channels = b.readUInt16LE(at + 10);
      rate = b.readUInt32LE(at + 12);
    } else if (id === "data") {
      data = new Int16Array(b.buffer.slice(b.byteOffset + at + 8, b.byteOffset + at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  return {rate, channels, data};
}

// The headless host's captures of every state of a run: state -> PNG files,
// and where asked its recording, with the virtual time each state starts.
function HeadlessReferences(run, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const issueDir = path.join(dir, "issue");
  fs.mkdirSync(issueDir);
  fs.copyFileSync(path.join(args.issue, "RU#42.EXE"), path.join(issueDir, "RU#42.EXE"));
  let t = 0;
  const lines = [];
  const inputAt = {};
  for (const step of run.steps) {
    inputAt[step.state] = t;
    if (step.key) lines.push(`at ${t.toFixed(2)}s key 0x${step.key[1].toString(16)} '${step.key[2]}'`);
    if (step.click) {
      lines.push(`at ${t.toFixed(2)}s mouse ${step.click[0]} ${step.click[1]}`);
      lines.push(`at ${(t + 0.1).toFixed(2)}s down left`);
      lines.push(`at ${(t + 0.15).toFixed(2)}s up left`);
    }
    t += step.settle;
    for (let i = 0; i < kCapturesPerState; ++i) lines.push(`at ${(t + i * 0.1).toFixed(2)}s capture ${step.state}-${i}`);
    t += kCapturesPerState * 0.1;
  }
  const script = path.join(dir, "script.txt");
  fs.writeFileSync(script, lines.join("\n") + "\n");
  const captures = path.join(dir, "captures");
  fs.mkdirSync(captures);
  const wavFile = path.join(dir, "sound.wav");
  const result = childProcess.spawnSync(args.headless, ["--script", script, "--dir", issueDir, "--captures", captures,
                                                         "--settle", "0.5"].concat(run.wav ? ["--wav", wavFile] : []),
                                        {encoding: "utf8"});
  if (result.error) throw result.error;
  if (result.stderr) throw new Error(`ru42-headless: ${result.stderr}`);
  const refs = {};
  for (const step of run.steps) {
    const seen = new Set();
    refs[step.state] = [];
    for (let i = 0; i < kCapturesPerState; ++i) {
      const bytes = fs.readFileSync(path.join(captures, `${step.state}-${i}.png`));
      const key = bytes.toString("base64");
      if (seen.has(key)) continue;
      seen.add(key);
      refs[step.state].push("data:image/png;base64," + key);
    }
  }
  return {refs, issueDir, wav: run.wav ? ReadWav(wavFile) : null, inputAt, endAt: t};
}

// The canvas shows one of the state's references before the deadline. (The
// canvas is read again only after a new frame: reading and comparing it
// takes the page's thread, which the reader and its sound need.)
async function WaitForState(page, state, deadlineMs) {
  await page.evaluate(() => { window.wzCompared = -1; });
  return page.waitForFunction((state) => {
    if (window.wzCompared === window.wzFrames) return false;
    window.wzCompared = window.wzFrames;
    const canvas = document.getElementById("canvas");
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    for (const ref of window.wzRefs[state]) {
      if (ref.width !== canvas.width || ref.height !== canvas.height) continue;
      const want = ref.data;
      let same = true;
      for (let i = 0; i < want.length; ++i) {
        if (want[i] !== pixels[i]) {
          same = false;
          break;
        }
      }
      if (same) return true;
    }
    return false;
  }, {timeout: deadlineMs, polling: kPollMs}, state).then(() => true, () => false);
}

// The page shows a new frame and then keeps it for 300 ms (the reader has
// drawn what the last input asked for).
async function WaitForSettledCanvas(page, framesBefore) {
  return page.waitForFunction((framesBefore) => {
    const c = document.getElementById("canvas");
    const now = c.toDataURL();
    const t = performance.now();
    if (window.wzFrames <= framesBefore) return false;
    if (window.wzSettle && window.wzSettle.image === now) return t - window.wzSettle.since >= 300;
    window.wzSettle = {image: now, since: t};
    return false;
  }, {timeout: kStepDeadlineMs, polling: kPollMs}, framesBefore).then(() => true, () => false);
}

// The reader's clock (seconds of its virtual time) as the page knows it.
async function ReaderClock(page) {
  return page.evaluate(() => window.wzAudio.virtualAt(performance.now()));
}
async function ReaderClockPast(page, t) {
  return page.waitForFunction((t) => window.wzAudio.virtualAt(performance.now()) >= t,
                              {timeout: kStepDeadlineMs, polling: 10}, t).then(() => true, () => false);
}

// The page position over pixel (x, y) of the 640x480 picture, for the mouse
// or a finger. The page hands the reader whole CSS pixels of the canvas
// (scaled to the picture), so the position is the CSS pixel whose scaled
// place lies furthest inside that picture pixel; below 640 CSS pixels for 640
// some picture pixels have none: null then.
async function PagePoint(page, x, y) {
  const r = await page.$eval("#canvas", (c) => {
    const b = c.getBoundingClientRect();
    return {x: b.left, y: b.top, w: b.width, h: b.height};
  });
  const along = (p, size, n) => {
    let best = null, margin = 1e-3;
    for (let o = Math.floor(p * size / n); o <= Math.ceil((p + 1) * size / n); ++o) {
      const v = o * n / size;
      if (Math.floor(v) !== p) continue;
      const m = Math.min(v - p, p + 1 - v);
      if (m > margin) {
        margin = m;
        best = o;
      }
    }
    return best;
  };
  const ox = along(x, r.w, 640), oy = along(y, r.h, 480);
  if (ox === null || oy === null) return null;
  return [r.x + ox + 0.5, r.y + oy + 0.5];
}

// The picture at 4:3 fills the room: its limiting side takes at least 90% of
// it, and it stays inside.
async function CheckLayout(page, where, problems) {
  const measure = async () => {
    const b = await page.evaluate(() => {
      const s = document.getElementById("screen"), r = document.getElementById("canvas").getBoundingClientRect();
      const style = getComputedStyle(document.getElementById("canvas"));
      return {w: r.width, h: r.height, sw: s.clientWidth, sh: s.clientHeight, rendering: style.imageRendering};
    });
    b.fill = Math.max(b.w / b.sw, b.h / b.sh);
    b.ok = Math.abs(b.w * 3 - b.h * 4) <= 4 && b.fill >= 0.9 && b.w <= b.sw + 0.5 && b.h <= b.sh + 0.5 &&
           b.rendering === "pixelated";
    return b;
  };
  // (A new size reaches the page's layout with its next resize event.)
  const b = (await WaitFor(async () => { const m = await measure(); return m.ok && m; }, 2000)) || (await measure());
  const fill = b.fill, ok = b.ok;
  const text = `${where}: picture ${b.w.toFixed(0)}x${b.h.toFixed(0)} in ${b.sw}x${b.sh} (${(100 * fill).toFixed(0)}%, ${b.rendering})`;
  if (!ok) problems.push(`${text} does not fill the room at 4:3 with sharp pixels`);
  else console.log(`  ${text}`);
}

// In a waiting menu: the picture fills the page at every desktop size, in and
// out of full screen (Alt+Enter in, the button out); the pointer over the
// same pixel of the picture in either layout; the reader sees neither key.
async function MenuChecks(page, run, pointer, problems) {
  // The hand on the pixel it clicked last, in the page's layout: the canvas
  // as it is then is the reference (the reader draws the pointer where the
  // hand is, which after the title picture is not where it put the pointer).
  // (A move away and back first: a pointer the reader hid shows again.)
  let frames = await page.evaluate(() => window.wzFrames);
  await page.mouse.move(...(await PagePoint(page, pointer[0] + 8, pointer[1] + 8)));
  await WaitForSettledCanvas(page, frames);
  frames = await page.evaluate(() => window.wzFrames);
  await page.mouse.move(...(await PagePoint(page, pointer[0], pointer[1])));
  await WaitForSettledCanvas(page, frames);
  await page.evaluate(() => {
    const c = document.getElementById("canvas");
    window.wzRefs["hand"] = [c.getContext("2d").getImageData(0, 0, c.width, c.height)];
  });
  const pointerBack = async (where) => {
    await page.mouse.move(...(await PagePoint(page, pointer[0], pointer[1])));
    if (!(await WaitForState(page, "hand", kStepDeadlineMs))) {
      const shot = path.join(args.work, `${run.name.replace(/ /g, "-")}-${where.replace(/ /g, "-")}.png`);
      const url = await page.$eval("#canvas", (c) => c.toDataURL("image/png"));
      fs.writeFileSync(shot, Buffer.from(url.split(",")[1], "base64"));
      problems.push(`${run.name}: ${where}, the menu under the hand differs from before (canvas: ${shot})`);
      return false;
    }
    return true;
  };
  for (const size of [{width: 1366, height: 657}, {width: 1920, height: 969}]) {
    await page.setViewport(size);
    await CheckLayout(page, `${run.name} ${size.width}x${size.height}`, problems);
    await pointerBack(`at ${size.width}x${size.height}`);
  }
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
  const entered = await page.waitForFunction(() => !!document.fullscreenElement, {timeout: kStepDeadlineMs})
                      .then(() => true, () => false);
  if (!entered) problems.push("Alt+Enter did not enter full screen");
  if (entered) await CheckLayout(page, `${run.name} full screen`, problems);
  const inFull = entered && (await pointerBack("in full screen"));
  await page.click("#fullscreen");
  const left = await page.waitForFunction(() => !document.fullscreenElement, {timeout: kStepDeadlineMs})
                   .then(() => true, () => false);
  if (!left) problems.push("the full screen button did not leave full screen");
  const after = left && (await pointerBack("after full screen"));
  if (inFull && after) {
    console.log(`  ${run.name}: full screen in (Alt+Enter) and out (button), the pointer on its pixel in both`);
  }
  await page.setViewport(run.viewport);
  await pointerBack(`back at ${run.viewport.width}x${run.viewport.height}`);
}

// What the taps at the page's audio destination hear for `ms`: per tap the
// mean square of either channel, whether they were equal throughout, and the
// sample values seen (as 16-bit numbers).
async function Listen(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    const taps = window.wzTaps;
    const heard = taps.map(() => ({sum: 0, count: 0, mono: true, values: new Set()}));
    const a = new Float32Array(4096), b = new Float32Array(4096), d = new Float32Array(4096);
    const end = performance.now() + ms;
    const poll = () => {
      taps.forEach((tap, i) => {
        tap.left.getFloatTimeDomainData(a);
        tap.right.getFloatTimeDomainData(b);
        tap.difference.getFloatTimeDomainData(d);
        const h = heard[i];
        for (let j = 0; j < a.length; ++j) {
          h.sum += a[j] * a[j] + b[j] * b[j];
          h.count += 2;
          if (d[j] !== 0) h.mono = false;
          h.values.add(Math.round(a[j] * 32768));
        }
      });
      if (performance.now() < end) setTimeout(poll, 90);
      else resolve(heard.map((h) => ({rms: Math.sqrt(h.sum / Math.max(h.count, 1)), mono: h.mono,
                                      values: Array.from(h.values)})));
    };
    poll();
  }), ms);
}

// The recording between two virtual times: RMS, mono, the sample values.
function RecordingBetween(wav, from, to) {
  const first = Math.floor(from * wav.rate) * wav.channels, last = Math.floor(to * wav.rate) * wav.channels;
  let sum = 0, count = 0, mono = true;
  const values = new Set();
  for (let i = first; i + 1 < Math.min(last, wav.data.length); i += 2) {
    const l = wav.data[i], r = wav.data[i + 1];
    sum += (l / 32768) ** 2 + (r / 32768) ** 2;
    count += 2;
    if (l !== r) mono = false;
    values.add(l);
  }
  return {rms: Math.sqrt(sum / Math.max(count, 1)), mono, values};
}

async function CheckSound(page, run, step, reference, inputVirtual, problems) {
  // The sound plays through the page's destination, nothing else.
  const taps = await WaitFor(() => page.evaluate(() => window.wzTaps.length), kStepDeadlineMs);
  if (!taps) {
    problems.push(`${run.name}: nothing is connected to the page's audio destination`);
    return;
  }
  const state = await page.evaluate(() => window.wzTaps[0].left.context.state);
  if (state !== "running") problems.push(`${run.name}: the audio context is ${state}`);
  // From one second after the input on, as in the recording.
  const due = await WaitFor(() => page.evaluate((t) => window.wzAudio.stats && window.wzAudio.stats.heard >= t,
                                                inputVirtual + 1), kStepDeadlineMs);
  if (!due) problems.push(`${run.name}: the page's sound never reached one second after the input`);
  const heard = await Listen(page, kListenMs);
  // No gap since the sound began, through the pictures drawn meanwhile: once
  // a tune was heard, the worklet found every frame it had to play (a tune
  // whose first frames came late starts late; that is counted apart).
  const stats = await page.evaluate(() => window.wzAudio.stats);
  if (stats.missing) {
    problems.push(`${run.name}: ${stats.missing} output samples found no sound to play (dropouts), the last at ` +
                  `${(stats.missedAt - inputVirtual).toFixed(2)} s from the last input`);
  } else {
    console.log(`  ${run.name}: no dropouts since the sound began (${stats.played} samples played, ` +
                `the tunes' starts ${stats.late} samples late in all)`);
  }
  const rms = Math.sqrt(heard.reduce((s, h) => s + h.rms * h.rms, 0));
  const from = reference.inputAt[step.state] + 1, to = reference.inputAt[step.state] + 1 + kListenMs / 1000;
  const want = RecordingBetween(reference.wav, from, to);
  if (step.listen === "level") {
    // As loud as libxmp renders it (a tune's loudness varies over a few
    // seconds: within 2.5 dB).
    const ratio = rms / want.rms;
    if (!(want.rms > 0.01) || !(ratio > 0.75 && ratio < 1.33)) {
      problems.push(`${run.name}: the tune is heard at RMS ${rms.toFixed(3)}, rendered at ${want.rms.toFixed(3)}`);
    } else if (!want.mono && heard.every((h) => h.mono)) {
      problems.push(`${run.name}: the recording is stereo, the page's destination hears mono`);
    } else {
      console.log(`  ${run.name}: the menu's tune heard at RMS ${rms.toFixed(3)} (rendered ${want.rms.toFixed(3)}) on ${heard.length} node(s)`);
    }
  } else if (step.listen === "character") {
    // Mono, and nothing but the sample values the device renders.
    const all = RecordingBetween(reference.wav, 0, reference.endAt);
    const foreign = heard.flatMap((h) => h.values).filter((v) => !all.values.has(v));
    const mono = heard.every((h) => h.mono);
    const levels = new Set(heard.flatMap((h) => h.values)).size;
    if (!all.mono) problems.push(`${run.name}: the recording itself is not mono`);
    if (!(rms > 0.01)) problems.push(`${run.name}: the tune is silent at the page's destination (RMS ${rms})`);
    else if (!mono) problems.push(`${run.name}: the speaker is heard in stereo`);
    else if (foreign.length) problems.push(`${run.name}: ${foreign.length} sample values the speaker never renders, e.g. ${foreign.slice(0, 5)}`);
    else console.log(`  ${run.name}: mono, ${levels} sample levels, all of them the speaker's (${all.values.size} in the recording), RMS ${rms.toFixed(3)}`);
  }
}

// Before the page's own scripts: every node that feeds an audio destination
// is tapped; where asked, the browser has no Web Audio worklets.
function PreparePage(noWebAudio) {
  window.wzFrames = 0;
  window.wzIntroEnd = -1;
  window.wzDownloads = 0;
  window.wzTaps = [];
  if (noWebAudio) {
    delete window.AudioWorkletNode;
    delete window.AudioContext;
    delete window.webkitAudioContext;
  } else if (window.AudioNode) {
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function(target) {
      const result = connect.apply(this, arguments);
      if (target instanceof AudioDestinationNode) {
        const context = this.context;
        const splitter = context.createChannelSplitter(2);
        const left = context.createAnalyser(), right = context.createAnalyser();
        // Left less right, sample by sample in the audio graph: zero for mono
        // (two analysers read one after the other may straddle a quantum).
        const difference = context.createAnalyser(), negate = context.createGain();
        negate.gain.value = -1;
        difference.channelCount = 1;
        difference.channelCountMode = "explicit";
        left.fftSize = right.fftSize = difference.fftSize = 4096;
        connect.call(this, splitter);
        connect.call(splitter, left, 0);
        connect.call(splitter, right, 1);
        connect.call(splitter, difference, 0);
        connect.call(splitter, negate, 1);
        connect.call(negate, difference);
        window.wzTaps.push({node: this, left, right, difference});
      }
      return result;
    };
  }
  window.addEventListener("DOMContentLoaded", () => {
    Module.onReaderIntroEnd = (position) => { window.wzIntroEnd = position; };
    const frame = Module.onReaderFrame, download = Module.onReaderDownload;
    Module.onReaderFrame = function(frames) {
      window.wzFrames = frames;
      return frame.apply(this, arguments);
    };
    Module.onReaderDownload = function() {
      ++window.wzDownloads;
      return download.apply(this, arguments);
    };
  });
}

async function DecodeReferences(page, refs) {
  await page.evaluate(async (refs) => {
    window.wzRefs = {};
    for (const state of Object.keys(refs)) {
      window.wzRefs[state] = [];
      for (const url of refs[state]) {
        const image = new Image();
        image.src = url;
        await image.decode();
        const c = document.createElement("canvas");
        c.width = image.width;
        c.height = image.height;
        const ctx = c.getContext("2d");
        ctx.drawImage(image, 0, 0);
        window.wzRefs[state].push(ctx.getImageData(0, 0, c.width, c.height));
      }
    }
  }, refs);
}

function Watch(page, problems) {
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console error: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
}

async function RunInBrowser(browser, run, reference) {
  const page = await browser.newPage();
  const problems = [];
  Watch(page, problems);
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  await page.setViewport(run.viewport);
  await page.evaluateOnNewDocument(PreparePage, !!run.noWebAudio);
  // Downloads land in a folder of their own, under the names the page gives.
  const downloads = path.join(args.work, `${run.name.replace(/ /g, "-")}-downloads`);
  fs.rmSync(downloads, {recursive: true, force: true});
  fs.mkdirSync(downloads, {recursive: true});
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  await page.goto(args.url, {waitUntil: "load"});
  await page.waitForFunction(() => window.wzFrames >= 1, {timeout: kStepDeadlineMs});
  const notice = await page.$eval("#notice", (e) => e.textContent);
  if (!/first key, click or tap/.test(notice)) problems.push(`before any key the page says "${notice}"`);
  await DecodeReferences(page, reference.refs);

  let pointer = null;  // the last pixel clicked
  let downloaded = null;  // the step after a download: still one
  let inputVirtual = 0;   // the reader's clock at the last input
  let lastInput = run.steps[0];
  for (const step of run.steps) {
    if (step.listen && lastInput) {
      // The tune heard is the one the recording has at that time: the
      // input comes as long after the last one as in the headless run.
      await ReaderClockPast(page, inputVirtual + reference.inputAt[step.state] - reference.inputAt[lastInput.state]);
    }
    if (step.button) {
      const selector = `#keys button[data-key="${step.button}"]`;
      const button = await page.waitForSelector(selector, {visible: true, timeout: kStepDeadlineMs}).catch(() => null);
      if (!button) {
        problems.push(`${run.name}: the page offers no button ${step.button} for "${step.state}"`);
        break;
      }
      await page.tap(selector);
    } else if (step.key) {
      await page.keyboard.press(step.key[0]);
    }
    if (step === run.steps[1]) {
      const after = await page.$eval("#notice", (e) => e.textContent);
      if (/first key/.test(after)) problems.push(`after the first key the page still says "${after}"`);
    }
    if (step.click) {
      if (step.tap) {
        const point = await PagePoint(page, step.click[0], step.click[1]);
        if (!point) {
          problems.push(`${run.name}: no finger position gives pixel ${step.click} in this layout`);
          break;
        }
        const touch = await page.touchscreen.touchStart(...point);
        await ReaderClockPast(page, await ReaderClock(page) + 0.05);
        await touch.end();
      } else {
        // As the headless script: the hand there, the button 0.1 s later,
        // held for 0.05 s, on the reader's clock.
        const point = await PagePoint(page, step.click[0], step.click[1]);
        if (!point) {
          problems.push(`${run.name}: no mouse position gives pixel ${step.click} in this layout`);
          break;
        }
        await page.mouse.move(...point);
        const moved = await ReaderClock(page);
        await ReaderClockPast(page, moved + 0.1);
        await page.mouse.down();
        await ReaderClockPast(page, moved + 0.15);
        await page.mouse.up();
      }
      pointer = step.click;
    }
    if (step.key || step.click) {
      inputVirtual = await ReaderClock(page);
      lastInput = step;
    }
    const matched = await WaitForState(page, step.state, step.deadlineMs || kStepDeadlineMs);
    if (!matched) {
      const shot = path.join(args.work, `${run.name.replace(/ /g, "-")}-${step.state}.png`);
      await page.screenshot({path: shot});
      problems.push(`${run.name}: the canvas never showed the headless host's "${step.state}" (page: ${shot})`);
      break;
    }
    console.log(`  ${run.name}: ${step.state} as in the headless host`);
    if (downloaded) {
      const count = await page.evaluate(() => window.wzDownloads);
      if (count !== 1) problems.push(`${run.name}: ${count} downloads after "${downloaded}", not one`);
      downloaded = null;
    }
    if (step.notice) {
      const text = await WaitFor(() => page.$eval("#notice", (e) => e.textContent).then((t) => step.notice.test(t) && t),
                                 kStepDeadlineMs);
      if (!text) problems.push(`${run.name}: the page never said ${step.notice}`);
      else console.log(`  ${run.name}: the page says "${text}"`);
    }
    if (step.layoutChecks) await CheckLayout(page, `${run.name} ${step.state}`, problems);
    if (step.menuChecks) await MenuChecks(page, run, pointer, problems);
    if (step.listen) await CheckSound(page, run, step, reference, inputVirtual, problems);
    if (step.download) {
      // One download, named and filled as the headless host's file.
      const done = () => fs.readdirSync(downloads).filter((n) => !n.endsWith(".crdownload"));
      const names = (await WaitFor(() => done().length && done(), kStepDeadlineMs)) || [];
      const want = fs.readdirSync(reference.issueDir).filter((n) => step.download.test(n));
      if (names.length !== 1 || !step.download.test(names[0])) {
        problems.push(`${run.name}: downloads ${JSON.stringify(names)} instead of one file like ${step.download}`);
      } else if (want.length !== 1 || want[0] !== names[0]) {
        problems.push(`${run.name}: download ${names[0]}, the headless host saved ${JSON.stringify(want)}`);
      } else if (!fs.readFileSync(path.join(downloads, names[0])).equals(fs.readFileSync(path.join(reference.issueDir, want[0])))) {
        problems.push(`${run.name}: download ${names[0]} differs from the headless host's file`);
      } else {
        console.log(`  ${run.name}: download ${names[0]}, ${fs.statSync(path.join(downloads, names[0])).size} bytes as saved by the headless host`);
      }
      downloaded = step.state;
    }
  }
  if (run.name === "phone") {
    // The phone turned: landscape fills the room too.
    await page.setViewport(Object.assign({}, run.viewport, {width: run.viewport.height, height: run.viewport.width}));
    await CheckLayout(page, `${run.name} landscape`, problems);
  }

  if (run.introEnd !== undefined && !problems.length) {
    const end = await page.evaluate(() => window.wzIntroEnd);
    if (end !== run.introEnd) problems.push(`${run.name}: the intro ended at song position ${end}, not ${run.introEnd}`);
    else console.log(`  ${run.name}: the intro ended at song position ${end}`);
  }
  await page.close();
  return problems;
}

// After the visits above, with the server stopped: a reload reaches the menu.
async function Offline(browser, reference) {
  const problems = [];
  const page = await browser.newPage();
  Watch(page, problems);
  await page.setViewport(kDesktop);
  await page.evaluateOnNewDocument(PreparePage, false);
  await page.goto(args.url, {waitUntil: "load"});
  const kept = await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (!registration || !registration.active || !navigator.serviceWorker.controller) return false;
    const cache = await caches.open("wz42-site");
    return !!(await cache.match("RU%2342.EXE")) && !!(await cache.match("ru42.js"));
  }, {timeout: kStepDeadlineMs, polling: 200}).then(() => true, () => false);
  if (!kept) {
    problems.push("offline: the page's files never reached its offline copy");
    await page.close();
    return problems;
  }
  process.kill(Number(args["server-pid"]), "SIGTERM");
  const http = require("http");
  const refused = await WaitFor(() => new Promise((resolve) => {
    http.get(args.url, (r) => { r.resume(); resolve(false); }).on("error", () => resolve(true));
  }), kStepDeadlineMs);
  if (!refused) problems.push("offline: the server did not stop");
  await page.reload({waitUntil: "load"});
  await page.waitForFunction(() => window.wzFrames >= 1, {timeout: kStepDeadlineMs}).catch(() => {});
  await DecodeReferences(page, reference.refs);
  const steps = [[null, "setup"], ["n", "card"], ["a", "title-picture"], [[320, 240], "menu"]];
  for (const [input, state] of steps) {
    if (typeof input === "string") await page.keyboard.press(input);
    else if (input) {
      await page.mouse.move(...(await PagePoint(page, input[0], input[1])));
      const moved = await ReaderClock(page);
      await ReaderClockPast(page, moved + 0.1);
      await page.mouse.down();
      await ReaderClockPast(page, moved + 0.15);
      await page.mouse.up();
    }
    if (!(await WaitForState(page, state, kStepDeadlineMs))) {
      const shot = path.join(args.work, `offline-${state}.png`);
      await page.screenshot({path: shot});
      problems.push(`offline: the reloaded page never showed "${state}" (page: ${shot})`);
      break;
    }
    console.log(`  offline: ${state} as in the headless host, the server stopped`);
  }
  await page.close();
  return problems;
}

(async () => {
  fs.mkdirSync(args.work, {recursive: true});
  const browser = await puppeteer.launch({
    executablePath: args.chromium,
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check"],
  });
  let failures = [];
  let offlineReference = null;
  try {
    for (const run of runs) {
      const reference = HeadlessReferences(run, path.join(args.work, run.name.replace(/ /g, "-")));
      if (run.name === "music off") offlineReference = reference;
      if (run.needs) {
        const png = Buffer.from(reference.refs[run.needs.state][0].split(",")[1], "base64");
        if (png.readUInt32BE(16) !== run.needs.width) {
          failures.push(`${run.name}: the headless host's ${run.needs.state} is not ${run.needs.width} pixels wide`);
          continue;
        }
      }
      failures = failures.concat(await RunInBrowser(browser, run, reference));
    }
    failures = failures.concat(await Offline(browser, offlineReference));
  } finally {
    await browser.close();
  }
  if (failures.length) {
    for (const f of failures) console.log("FAIL " + f);
    process.exit(1);
  }
  console.log("browser test passed");
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
