#!/usr/bin/env python3
"""Writes the terminal benchmark's input files: what a shell's output looks like on the wire (lines end
in CR LF, as a pseudo-terminal sends them). Seeded, so every run writes the same bytes.

    make_terminal_corpus.py [--seed N] [--mb N] OUTPUT_DIR

  ls_colour.txt   colour `ls -lR`-like listings
  sgr_dense.txt   a new SGR for nearly every cell: 16, 256 and 24-bit colours, bold, underline, reverse
  cjk_emoji.txt   Chinese, Japanese and Korean text mixed with emoji and ASCII
  seq.txt         `seq 1 2000000`
  text_120.txt    110,000 lines of 120 printable ASCII characters (fills a 100,000-line scroll-back)
"""
import argparse
import os
import random

CJK = "终端连接已断开请检查网络后重新连接服务器文件传输完成日本語のテキスト한국어텍스트漢字表示確認"
EMOJI = ["\U0001F600", "\U0001F680", "\U0001F4BB", "\u2705", "\U0001F525", "\U0001F389", "\u26A0\uFE0F"]
WORDS = ["config", "server", "deploy", "index", "README", "main", "build", "cache", "node_modules", "src",
         "assets", "kernel", "systemd", "nginx", "logs", "backup", "release", "test", "data", "docs"]
EXTS = [".c", ".h", ".py", ".md", ".json", ".tar.gz", ".sh", ".log", ".conf", ""]


def ls_colour(rng, limit):
    out = []
    size = 0
    directory = 0
    while size < limit:
        directory += 1
        header = "\r\n./%s/%s%d:\r\ntotal %d\r\n" % (rng.choice(WORDS), rng.choice(WORDS), directory,
                                                     rng.randint(8, 4000))
        out.append(header)
        size += len(header)
        for _ in range(rng.randint(5, 40)):
            kind = rng.random()
            name = rng.choice(WORDS) + str(rng.randint(0, 999)) + rng.choice(EXTS)
            if kind < 0.2:
                mode, coloured = "drwxr-xr-x", "\x1b[01;34m%s\x1b[0m" % name
            elif kind < 0.35:
                mode, coloured = "-rwxr-xr-x", "\x1b[01;32m%s\x1b[0m" % name
            elif kind < 0.45:
                mode, coloured = "lrwxrwxrwx", "\x1b[01;36m%s\x1b[0m -> ../%s" % (name, rng.choice(WORDS))
            elif kind < 0.5:
                mode, coloured = "-rw-r--r--", "\x1b[01;31m%s\x1b[0m" % name
            else:
                mode, coloured = "-rw-r--r--", name
            line = "%s %2d %-8s %-8s %9d Dec %2d %02d:%02d %s\r\n" % (
                mode, rng.randint(1, 9), rng.choice(["root", "deploy", "www-data"]),
                rng.choice(["root", "staff", "adm"]), rng.randint(0, 10 ** rng.randint(1, 9)),
                rng.randint(1, 31), rng.randint(0, 23), rng.randint(0, 59), coloured)
            out.append(line)
            size += len(line)
    return "".join(out)


def sgr_dense(rng, limit):
    out = []
    size = 0
    while size < limit:
        cells = []
        for _ in range(120):
            pick = rng.random()
            if pick < 0.3:
                sgr = "\x1b[%d;%dm" % (rng.choice([0, 1, 4, 7]), rng.randint(30, 37))
            elif pick < 0.65:
                sgr = "\x1b[38;5;%d;48;5;%dm" % (rng.randint(0, 255), rng.randint(0, 255))
            else:
                sgr = "\x1b[38;2;%d;%d;%dm" % (rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255))
            cells.append(sgr + chr(rng.randint(0x21, 0x7e)))
        line = "".join(cells) + "\x1b[0m\r\n"
        out.append(line)
        size += len(line)
    return "".join(out)


def cjk_emoji(rng, limit):
    out = []
    size = 0
    while size < limit:
        parts = []
        width = 0
        while width < 110:
            pick = rng.random()
            if pick < 0.6:
                text = "".join(rng.choice(CJK) for _ in range(rng.randint(2, 8)))
                width += 2 * len(text)
            elif pick < 0.75:
                text = rng.choice(EMOJI)
                width += 2
            else:
                text = rng.choice(WORDS) + " "
                width += len(text)
            parts.append(text)
        line = "".join(parts) + "\r\n"
        out.append(line)
        size += len(line.encode("utf-8"))
    return "".join(out)


def text_120(rng, lines):
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;-_/()[]{}=+*#"
    return "".join("".join(rng.choice(alphabet) for _ in range(120)) + "\r\n" for _ in range(lines))


def seq(count):
    return "".join("%d\r\n" % n for n in range(1, count + 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--mb", type=float, default=20, help="size of each generated file, in 10^6 bytes")
    parser.add_argument("output")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    limit = int(args.mb * 1e6)
    files = {
        "ls_colour.txt": lambda: ls_colour(random.Random(args.seed), limit),
        "sgr_dense.txt": lambda: sgr_dense(random.Random(args.seed + 1), limit),
        "cjk_emoji.txt": lambda: cjk_emoji(random.Random(args.seed + 2), limit),
        "seq.txt": lambda: seq(2000000),
        "text_120.txt": lambda: text_120(random.Random(args.seed + 3), 110000),
    }
    for name, make in files.items():
        path = os.path.join(args.output, name)
        with open(path, "w", encoding="utf-8", newline="") as handle:
            handle.write(make())
        print(path)


if __name__ == "__main__":
    main()
