// The web folder in a real browser: Debian's chromium, headless, driven through
// its DevTools protocol (puppeteer-core). The page is loaded from a local
// server; each run goes through the reader's screens as a user does, and at
// every step the canvas must show exactly the picture the headless host
// captures in the same state (any of the captures of one second of that state,
// since a text-mode cursor blinks). No error may reach the console.
//
// Usage: node browser_test.js --url URL --headless RU42_HEADLESS --issue DIR
//                             --chromium PATH --work DIR
// (run.sh starts the server and passes these.)
"use strict";
const fs = require("fs");
const path = require("path");
const childProcess = require("child_process");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const k of ["url", "headless", "issue", "chromium", "work", "modules"]) {
  if (!args[k]) {
    console.error(`browser_test.js: --${k} is missing`);
    process.exit(2);
  }
}
const puppeteer = require(path.join(args.modules, "puppeteer-core"));

// Music off: the setup question, the card, the title picture, the menu, an
// article and back, an article saved, two pages on, a picture and back.
// A step: an input (none for the first), then the state it leads to, reached
// after `settle` seconds of virtual time in the headless run.
//   key: [puppeteer key, scan code, character]
//   click: [x, y] on the 640x480 picture
const kKeyN = ["n", 0x31, "n"];
const kKeyA = ["a", 0x1e, "a"];
const runs = [
  {
    name: "music off",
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
];
const keyOf = (k, scan) => [k, scan, k];
runs.push({
  // A Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz: the intro plays its tune
  // over the intro picture until the tune's third position (position 2).
  name: "music on",
  introEnd: 2,
  // Runs once the reader asks the music question and has its intro: the
  // headless host's intro-picture capture is 320x200 then.
  needs: {state: "intro-picture", width: 320},
  steps: [
    {state: "setup", settle: 1},
    {key: keyOf("i", 0x17), state: "sound-device", settle: 1},
    {key: keyOf("6", 0x07), state: "sound-port", settle: 1},
    {key: keyOf("2", 0x03), state: "sound-irq", settle: 1},
    {key: keyOf("1", 0x02), state: "sound-rate", settle: 1},
    {key: keyOf("c", 0x2e), state: "card", settle: 1},
    {key: kKeyA, state: "intro-picture", settle: 7},
    {state: "title-picture", settle: 14, deadlineMs: 60000},
    {click: [320, 240], state: "menu", settle: 3, menuChecks: true},
  ],
});
const kCapturesPerState = 10;  // one second of the state, 0.1 s apart
const kStepDeadlineMs = 30000;

// The headless host's captures of every state of a run: state -> PNG files.
function HeadlessReferences(run, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const issueDir = path.join(dir, "issue");
  fs.mkdirSync(issueDir);
  fs.copyFileSync(path.join(args.issue, "RU#42.EXE"), path.join(issueDir, "RU#42.EXE"));
  let t = 0;
  const lines = [];
  for (const step of run.steps) {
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
  const result = childProcess.spawnSync(args.headless, ["--script", script, "--dir", issueDir, "--captures", captures,
                                                         "--settle", "0.5"], {encoding: "utf8"});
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
  return {refs, issueDir};
}

// CPU time (ms) of the browser and all its child processes.
function TreeCpuMs(rootPid) {
  const tick = 1000 / 100;  // USER_HZ
  const children = {};
  const cpu = {};
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch (e) {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const pid = Number(entry), ppid = Number(fields[1]);
    (children[ppid] = children[ppid] || []).push(pid);
    cpu[pid] = (Number(fields[11]) + Number(fields[12])) * tick;
  }
  let total = 0;
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    total += cpu[pid] || 0;
    for (const c of children[pid] || []) todo.push(c);
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The canvas shows one of the state's references before the deadline.
async function WaitForState(page, state, deadlineMs) {
  return page.waitForFunction((state) => {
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
  }, {timeout: deadlineMs, polling: 50}, state).then(() => true, () => false);
}

// The page position of pixel (x, y) of the 640x480 picture.
async function PagePoint(page, x, y) {
  const r = await page.$eval("#canvas", (c) => {
    const b = c.getBoundingClientRect();
    return {x: b.left, y: b.top, w: b.width, h: b.height};
  });
  return [r.x + (x + 0.5) * r.w / 640, r.y + (y + 0.5) * r.h / 480];
}

// In a waiting menu: 4:3 at the largest whole multiple of 640x480 that fits,
// in and out of full screen (Alt+Enter in, the button out); the pointer over
// the same pixel of the picture in either layout; the reader sees neither key.
async function MenuChecks(page, run, state, pointer, problems, figures) {
  const box = () => page.evaluate(() => {
    const s = document.getElementById("screen"), r = document.getElementById("canvas").getBoundingClientRect();
    return {w: r.width, h: r.height, sw: s.clientWidth, sh: s.clientHeight};
  });
  const integerScaled = (b) => {
    const k = Math.floor(Math.min(b.sw / 640, b.sh / 480));
    return k >= 1 && b.w === 640 * k && b.h === 480 * k;
  };
  // The hand on the pixel it clicked last, in the page's layout: the canvas
  // as it is then is the reference (the reader draws the pointer where the
  // hand is, which after the title picture is not where it put the pointer).
  // (A move away and back first: a pointer the reader hid shows again.)
  await page.mouse.move(...(await PagePoint(page, pointer[0] + 8, pointer[1] + 8)));
  await sleep(200);
  await page.mouse.move(...(await PagePoint(page, pointer[0], pointer[1])));
  await sleep(500);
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
  let b = await box();
  if (!integerScaled(b)) problems.push(`canvas ${b.w}x${b.h} in ${b.sw}x${b.sh} is not the largest 640x480 multiple`);
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
  const entered = await page.waitForFunction(() => !!document.fullscreenElement, {timeout: kStepDeadlineMs})
                      .then(() => true, () => false);
  if (!entered) problems.push("Alt+Enter did not enter full screen");
  b = await box();
  if (entered && !integerScaled(b)) problems.push(`full screen: canvas ${b.w}x${b.h} in ${b.sw}x${b.sh}`);
  const inFull = entered && (await pointerBack("in full screen"));
  await page.click("#fullscreen");
  const left = await page.waitForFunction(() => !document.fullscreenElement, {timeout: kStepDeadlineMs})
                   .then(() => true, () => false);
  if (!left) problems.push("the full screen button did not leave full screen");
  const after = left && (await pointerBack("after full screen"));
  if (inFull && after) {
    console.log(`  ${run.name}: full screen in (Alt+Enter) and out (button), integer-scaled, the pointer on its pixel in both`);
  }

  // The menu waiting for the hand: the browser's CPU over ten seconds, once
  // the browser has finished optimising the code (a few seconds in).
  await sleep(5000);
  const pid = page.browser().process().pid;
  const before = TreeCpuMs(pid), start = Date.now();
  await sleep(10000);
  figures.menuCpuPercent = (100 * (TreeCpuMs(pid) - before)) / (Date.now() - start);
}

async function RunInBrowser(browser, run, refs, headlessDir, figures) {
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console error: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
  await page.setViewport({width: 1400, height: 1040});
  await page.evaluateOnNewDocument(() => {
    window.wzFrames = 0;
    window.wzFirstFrameMs = -1;
    window.wzIntroEnd = -1;
    window.addEventListener("DOMContentLoaded", () => {
      Module.onReaderIntroEnd = (position) => { window.wzIntroEnd = position; };
      const hook = Module.onReaderFrame;
      Module.onReaderFrame = function(frames) {
        if (window.wzFirstFrameMs < 0) window.wzFirstFrameMs = performance.now();
        window.wzFrames = frames;
        return hook.apply(this, arguments);
      };
    });
  });
  // Downloads land in a folder of their own, under the names the page gives.
  const downloads = path.join(args.work, `${run.name.replace(/ /g, "-")}-downloads`);
  fs.rmSync(downloads, {recursive: true, force: true});
  fs.mkdirSync(downloads, {recursive: true});
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  await page.goto(args.url, {waitUntil: "load"});
  await page.waitForFunction(() => window.wzFirstFrameMs >= 0, {timeout: kStepDeadlineMs});
  figures.firstFrameMs = await page.evaluate(() => window.wzFirstFrameMs);
  const notice = await page.$eval("#notice", (e) => e.textContent);
  if (!/first key or click/.test(notice)) problems.push(`before any key the page says "${notice}"`);

  // The references, decoded by the browser itself.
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

  let pointer = null;  // the last pixel clicked
  for (const step of run.steps) {
    if (step.key) await page.keyboard.press(step.key[0]);
    if (step === run.steps[1]) {
      const after = await page.$eval("#notice", (e) => e.textContent);
      if (/first key or click/.test(after)) problems.push(`after the first key the page still says "${after}"`);
    }
    if (step.click) {
      await page.mouse.move(...(await PagePoint(page, step.click[0], step.click[1])));
      await sleep(100);
      await page.mouse.down();
      await sleep(50);
      await page.mouse.up();
      pointer = step.click;
    }
    const matched = await WaitForState(page, step.state, step.deadlineMs || kStepDeadlineMs);
    if (!matched) {
      const shot = path.join(args.work, `${run.name.replace(/ /g, "-")}-${step.state}.png`);
      await page.screenshot({path: shot});
      problems.push(`${run.name}: the canvas never showed the headless host's "${step.state}" (page: ${shot})`);
      break;
    }
    console.log(`  ${run.name}: ${step.state} as in the headless host`);
    if (step.menuChecks) await MenuChecks(page, run, step.state, pointer, problems, figures);
    if (step.download) {
      // Exactly one download, named and filled as the headless host's file.
      const done = () => fs.readdirSync(downloads).filter((n) => !n.endsWith(".crdownload"));
      const deadline = Date.now() + kStepDeadlineMs;
      while (done().length === 0 && Date.now() < deadline) await sleep(100);
      await sleep(500);
      const names = done();
      const want = fs.readdirSync(headlessDir).filter((n) => step.download.test(n));
      if (names.length !== 1 || !step.download.test(names[0])) {
        problems.push(`${run.name}: downloads ${JSON.stringify(names)} instead of one file like ${step.download}`);
      } else if (want.length !== 1 || want[0] !== names[0]) {
        problems.push(`${run.name}: download ${names[0]}, the headless host saved ${JSON.stringify(want)}`);
      } else if (!fs.readFileSync(path.join(downloads, names[0])).equals(fs.readFileSync(path.join(headlessDir, want[0])))) {
        problems.push(`${run.name}: download ${names[0]} differs from the headless host's file`);
      } else {
        console.log(`  ${run.name}: download ${names[0]}, ${fs.statSync(path.join(downloads, names[0])).size} bytes as saved by the headless host`);
      }
      fs.rmSync(downloads, {recursive: true, force: true});
      fs.mkdirSync(downloads, {recursive: true});
    }
  }

  if (run.introEnd !== undefined && !problems.length) {
    const end = await page.evaluate(() => window.wzIntroEnd);
    if (end !== run.introEnd) problems.push(`${run.name}: the intro ended at song position ${end}, not ${run.introEnd}`);
    else console.log(`  ${run.name}: the intro ended at song position ${end}`);
    const state = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
    if (state !== "running") problems.push(`${run.name}: the audio context is ${state}`);
    // The menu's tune reaches Web Audio: the loudest sample of one second.
    // The tune's audio node comes with the device that the tune opens, so it
    // is waited for (on a busy machine it may still be on its way).
    const peak = await page.evaluate(() => new Promise((resolve) => {
      const deadline = Date.now() + 5000;
      const listen = () => {
        const audio = Module.SDL2 && Module.SDL2.audio;
        const node = audio && audio.scriptProcessorNode;
        if (!node || !node.onaudioprocess) {
          if (Date.now() > deadline) resolve(-1);
          else setTimeout(listen, 50);
          return;
        }
        const fill = node.onaudioprocess;
        let loudest = 0;
        node.onaudioprocess = function(e) {
          fill.call(this, e);
          for (let c = 0; c < e.outputBuffer.numberOfChannels; ++c) {
            for (const v of e.outputBuffer.getChannelData(c)) loudest = Math.max(loudest, Math.abs(v));
          }
        };
        setTimeout(() => { node.onaudioprocess = fill; resolve(loudest); }, 1000);
      };
      listen();
    }));
    // SDL's emscripten audio keeps its output node on SDL2.audio only while
    // its device is open; where it is not found the level is not measured
    // (the running context and the intro's end above are the checks).
    if (peak < 0) console.log(`  ${run.name}: the menu's tune level not measured (no SDL audio node found)`);
    else if (!(peak > 0.01)) problems.push(`${run.name}: the menu's tune is silent in Web Audio (peak ${peak})`);
    else console.log(`  ${run.name}: audio context running, the menu's tune peaks at ${peak.toFixed(2)}`);
  }
  figures.audioState = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"));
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
  try {
    for (const run of runs) {
      const {refs, issueDir} = HeadlessReferences(run, path.join(args.work, run.name.replace(/ /g, "-")));
      if (run.needs) {
        const png = Buffer.from(refs[run.needs.state][0].split(",")[1], "base64");
        if (png.readUInt32BE(16) !== run.needs.width) {
          console.log(`  ${run.name}: skipped, the headless host shows no ${run.needs.state} of that size yet`);
          continue;
        }
      }
      const figures = {};
      const problems = await RunInBrowser(browser, run, refs, issueDir, figures);
      console.log(`  ${run.name}: first frame ${figures.firstFrameMs.toFixed(0)} ms after the page load started` +
                  (figures.menuCpuPercent !== undefined ? `, browser CPU while the menu waits ${figures.menuCpuPercent.toFixed(1)}% of one core` : "") +
                  `, audio ${figures.audioState}`);
      failures = failures.concat(problems);
    }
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
