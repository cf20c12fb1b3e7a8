#!/bin/sh
# Runs the terminal ingest benchmark and, when @xterm/headless can be found, the same measurement for it,
# on the generated corpus, in one run: one JSON line per file and engine.
#
#   bench/terminal/compare_ingest.sh BUILD_DIR [CORPUS_DIR]
#
# The xterm.js side needs `npm install @xterm/headless` in a folder named by NODE_PATH (default: the
# corpus folder).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: compare_ingest.sh BUILD_DIR [CORPUS_DIR]}
corpus=${2:-${TMPDIR:-/tmp}/brivane-terminal-corpus}
if [ ! -f "$corpus/seq.txt" ]; then
  python3 "$here/make_terminal_corpus.py" "$corpus" >/dev/null
fi
files=$(ls "$corpus"/*.txt)
"$build/bench/terminal_ingest_bench" $files
export NODE_PATH="${NODE_PATH:-$corpus}"
if [ -d "$NODE_PATH/node_modules/@xterm/headless" ] && command -v node >/dev/null; then
  for file in $files; do
    node --expose-gc "$here/xterm_headless_ingest.mjs" "$file"
  done
else
  echo "@xterm/headless not found under $NODE_PATH/node_modules: xterm.js not measured" >&2
fi
