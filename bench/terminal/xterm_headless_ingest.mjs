// The same measurement as terminal_ingest_bench, for @xterm/headless's Terminal.write, to compare in the
// same run. One file per process, so the heap is measured cleanly (run node with --expose-gc):
//
//   NODE_PATH=<dir with node_modules> node --expose-gc xterm_headless_ingest.mjs [--cols N] [--rows N] FILE
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(path.join(process.env.NODE_PATH || process.cwd(), "noop.js"));
const { Terminal } = require("@xterm/headless");

let cols = 120;
let rows = 40;
const files = [];
const args = process.argv.slice(2);
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--cols") cols = Number(args[++i]);
  else if (args[i] === "--rows") rows = Number(args[++i]);
  else files.push(args[i]);
}
if (files.length !== 1 || !global.gc) {
  console.error("usage: node --expose-gc xterm_headless_ingest.mjs [--cols N] [--rows N] FILE");
  process.exit(2);
}

const file = files[0];
const bytes = readFileSync(file);
const chunk = 64 * 1024;
global.gc();
const heapBefore = process.memoryUsage().heapUsed + process.memoryUsage().arrayBuffers;
const terminal = new Terminal({ cols, rows, scrollback: 100000, allowProposedApi: true });
const start = process.hrtime.bigint();
for (let at = 0; at < bytes.length; at += chunk) {
  terminal.write(bytes.subarray(at, Math.min(at + chunk, bytes.length)));
}
// write() is asynchronous: the last callback runs once everything before it was parsed.
await new Promise((resolve) => terminal.write(new Uint8Array(0), resolve));
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
global.gc();
const usage = process.memoryUsage();
const buffer = terminal.buffer.active;
console.log(JSON.stringify({
  engine: "@xterm/headless",
  file,
  bytes: bytes.length,
  seconds,
  mb_per_s: bytes.length / 1e6 / seconds,
  scrollback_lines: Math.max(0, buffer.length - rows),
  model_bytes: usage.heapUsed + usage.arrayBuffers - heapBefore,
}));
terminal.dispose();
