// For tools/test-terminals: xterm.js, the terminal of many editors and web
// consoles, in headless Chromium, with a command on a pseudo-terminal of its
// own (ptybridge.py). Keys go in as the browser's own key events, so that
// xterm.js's key encoder makes the bytes. Driven by lines on standard input,
// each answered by one line on standard output:
//   key A+B        press the keys (browser key names, joined by +)  -> ok
//   paste TEXT     paste the text as the terminal's paste does       -> ok
//   cells          every cell, the cursor and its shape, as JSON
//   bells          how many times the bell rang
//   quit
//
//   node xtermjs.mjs CHROMIUM COMMAND [ARG...]
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const [chromium, ...command] = process.argv.slice(2);
const profile = mkdtempSync(join(tmpdir(), "tavo-chromium-"));
const args = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
];
// Chromium refuses to start as root with its sandbox on.
if (process.getuid?.() === 0) args.push("--no-sandbox");

const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
const page = await browser.newPage();
await page.setContent('<!doctype html><html><body style="margin:0"><div id="t"></div></body></html>');
await page.addStyleTag({ path: join(here, "node_modules/@xterm/xterm/css/xterm.css") });
await page.addScriptTag({ path: join(here, "node_modules/@xterm/xterm/lib/xterm.js") });

const pty = spawn("python3", [join(here, "ptybridge.py"), ...command], { stdio: ["pipe", "pipe", "inherit"] });
await page.exposeFunction("toPty", (data) => pty.stdin.write(Buffer.from(data, "binary")));
await page.evaluate(() => {
  window.term = new window.Terminal({ cols: 80, rows: 25, allowProposedApi: true });
  window.bells = 0;
  term.onBell(() => { window.bells += 1; });
  // onData is text (UTF-8 on the wire); onBinary is bytes as they are.
  term.onData((d) => window.toPty(unescape(encodeURIComponent(d))));
  term.onBinary((d) => window.toPty(d));
  term.open(document.getElementById("t"));
  term.focus();
});
let writes = Promise.resolve();
pty.stdout.on("data", (chunk) => {
  const text = chunk.toString("latin1");
  writes = writes.then(() => page.evaluate((t) => new Promise((r) => {
    const bytes = Uint8Array.from(t, (c) => c.charCodeAt(0));
    term.write(bytes, r);
  }), text)).catch(() => {});
});

async function cells() {
  await writes;
  return page.evaluate(() => {
    const b = term.buffer.active;
    const colour = (cell, fg) => {
      if (fg ? cell.isFgDefault() : cell.isBgDefault()) return fg ? -1 : -2;
      if (fg ? cell.isFgPalette() : cell.isBgPalette()) return fg ? cell.getFgColor() : cell.getBgColor();
      return fg ? -1 : -2;
    };
    const rows = [];
    for (let y = 0; y < term.rows; y++) {
      const line = b.getLine(b.viewportY + y);
      const row = [];
      for (let x = 0; x < term.cols; x++) {
        const cell = line.getCell(x);
        row.push([cell.getChars() || " ", colour(cell, true), colour(cell, false), cell.isBold() ? 1 : 0,
                  cell.isBlink() ? 1 : 0, cell.isInverse() ? 1 : 0]);
      }
      rows.push(row);
    }
    const core = term._core;
    const modes = core.coreService.decPrivateModes;
    const shape = modes.cursorStyle || term.options.cursorStyle || "block";
    return JSON.stringify({
      rows: term.rows, cols: term.cols, cells: rows, cursor: [b.cursorY + 1, b.cursorX + 1],
      shape: shape === "bar" ? "bar" : shape, hidden: core.coreService.isCursorHidden,
    });
  });
}

// The keypad's digits and point as a keyboard with Num Lock on sends them
// (the browser's key table has them with Num Lock off: End, Down...).
const cdp = await page.createCDPSession();
const numpad = { NumpadDecimal: [".", 110] };
for (let n = 0; n < 10; n++) numpad[`Numpad${n}`] = [String(n), 96 + n];
async function numpadKey(code) {
  const [key, keyCode] = numpad[code];
  const event = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode, location: 3 };
  await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", text: key, unmodifiedText: key, ...event });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...event });
}

const lines = createInterface({ input: process.stdin });
console.log("ready");
for await (const line of lines) {
  const [verb, ...rest] = line.split(" ");
  const arg = rest.join(" ");
  if (verb === "key") {
    const keys = arg.split("+");
    const mods = keys.slice(0, -1);
    const last = keys[keys.length - 1];
    for (const m of mods) await page.keyboard.down(m);
    if (mods.length === 0 && numpad[last]) await numpadKey(last);
    else await page.keyboard.press(last);
    for (const m of mods.reverse()) await page.keyboard.up(m);
    console.log("ok");
  } else if (verb === "paste") {
    await page.evaluate((t) => term.paste(t), arg);
    console.log("ok");
  } else if (verb === "cells") {
    console.log(await cells());
  } else if (verb === "bells") {
    await writes;
    console.log(String(await page.evaluate(() => window.bells)));
  } else if (verb === "shot") {
    // A picture of the top left of the terminal, for telling whether text blinks.
    await writes;
    await page.screenshot({ path: arg, clip: { x: 0, y: 0, width: 240, height: 60 } });
    console.log("ok");
  } else if (verb === "cellshot") {
    // A picture of one cell: row col path.
    await writes;
    const [row, col, path] = arg.split(" ");
    const clip = await page.evaluate((row, col) => {
      const r = document.querySelector(".xterm-screen").getBoundingClientRect();
      const w = r.width / term.cols, h = r.height / term.rows;
      return { x: r.left + (col - 1) * w, y: r.top + (row - 1) * h, width: w, height: h };
    }, Number(row), Number(col));
    await page.screenshot({ path, clip });
    console.log("ok");
  } else if (verb === "pixel") {
    // The colour drawn at the middle of a cell: row col.
    await writes;
    const [row, col] = arg.split(" ").map(Number);
    const png = await page.screenshot({ encoding: "base64" });
    const rgb = await page.evaluate(async (data, row, col) => {
      const img = new Image();
      img.src = "data:image/png;base64," + data;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width; c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const screen = document.querySelector(".xterm-screen").getBoundingClientRect();
      const x = Math.floor(screen.left + (col - 0.5) * screen.width / term.cols);
      const y = Math.floor(screen.top + (row - 0.5) * screen.height / term.rows);
      const p = g.getImageData(x, y, 1, 1).data;
      return "#" + [p[0], p[1], p[2]].map((v) => v.toString(16).padStart(2, "0")).join("");
    }, png, row, col);
    console.log(rgb);
  } else if (verb === "quit") {
    break;
  }
}
pty.kill();
await browser.close();
rmSync(profile, { recursive: true, force: true });
process.exit(0);
