#!/usr/bin/env python3
"""A UCI engine for tests: Debian's stockfish behind a proxy that misbehaves
on demand, at the N-th search ("go") of its process.

  --crash-at N      dies by SIGKILL at the N-th search
  --exit-at N       exits with status 3 at the N-th search
  --hang-at N       never answers the N-th search
  --chatter-at N    answers the N-th search with "info" lines, ten a second,
                    and never a bestmove; exits with status 4 after 20 s
  --garbage-at N    answers the N-th search with "bestmove ???"
  --illegal-at N    answers the N-th search with a move that is not legal
  --bad-score-at N  gives the N-th search a score that is no number
  --once FILE       misbehaves only when FILE does not exist, and makes it
  --refuse          exits at once, never saying uciok
  --score TEXT      every score of the engine becomes TEXT ("cp 100", "mate 2")
  --white-ahead CP  every score becomes White's lead of CP, seen from the side to move
  --log FILE        appends every line the engine is sent to FILE
  --crlf            ends every line it prints with CR LF
  --moves M1,M2,... plays these moves, the N-th search the N-th move of the
                    game (searches from other positions too), scored "cp 0",
                    without stockfish
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time

parser = argparse.ArgumentParser()
for name in ("crash-at", "exit-at", "hang-at", "chatter-at", "garbage-at", "illegal-at", "bad-score-at"):
    parser.add_argument("--" + name, type=int, default=0)
parser.add_argument("--once")
parser.add_argument("--refuse", action="store_true")
parser.add_argument("--score")
parser.add_argument("--white-ahead", type=int)
parser.add_argument("--log")
parser.add_argument("--crlf", action="store_true")
parser.add_argument("--moves")
parser.add_argument("--engine", default="/usr/games/stockfish")
args = parser.parse_args()

if args.refuse:
    sys.stdout.write("this is no engine\n")
    sys.stdout.flush()
    sys.exit(1)

misbehave = True
if args.once:
    misbehave = not os.path.exists(args.once)

out_lock = threading.Lock()
searches = 0
answer = {"mode": None}
white_to_move = {"now": True}


def side_to_move(command):
    """Whether White is to move after a "position" command."""
    words = command.split()
    white = words[1] == "startpos" or (len(words) > 3 and words[3] == "w")
    moves = len(words) - words.index("moves") - 1 if "moves" in words else 0
    return white == (moves % 2 == 0)


def say(line):
    with out_lock:
        sys.stdout.write(line + ("\r\n" if args.crlf else "\n"))
        sys.stdout.flush()


def chatter():
    """Talks without end, and never answers."""
    end = time.monotonic() + 20
    while time.monotonic() < end:
        say("info string still thinking")
        time.sleep(0.1)
    os._exit(4)


class ListedMoves:
    """An engine of a fixed list of moves, in place of stockfish."""

    def __init__(self, moves):
        self.moves = moves.split(",")
        self.played = 0
        self.stdout = self
        self.lines = []
        self.ready = threading.Condition()

    def answer(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "uci":
            self.put("id name listed moves")
            self.put("uciok")
        elif words[0] == "isready":
            self.put("readyok")
        elif words[0] == "position":
            self.played = len(words) - words.index("moves") - 1 if "moves" in words else 0
        elif words[0] == "go":
            move = self.moves[self.played] if self.played < len(self.moves) else "0000"
            self.put("info depth 1 score cp 0 pv " + move)
            self.put("bestmove " + move)

    def put(self, line):
        with self.ready:
            self.lines.append(line + "\n")
            self.ready.notify()

    def __iter__(self):
        while True:
            with self.ready:
                self.ready.wait_for(lambda: self.lines)
                line = self.lines.pop(0)
            yield line

    def kill(self):
        pass

    def wait(self):
        pass


class ListedMovesInput:
    def __init__(self, engine):
        self.engine = engine

    def write(self, text):
        for line in text.splitlines():
            self.engine.answer(line)

    def flush(self):
        pass


if args.moves:
    engine = ListedMoves(args.moves)
    engine.stdin = ListedMovesInput(engine)
else:
    engine = subprocess.Popen([args.engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def forward():
    for line in engine.stdout:
        line = line.rstrip("\n")
        mode = answer["mode"]
        if line.startswith("info") and " score " in line:
            if args.score:
                line = re.sub(r"score (cp|mate) -?\d+", "score " + args.score, line)
            if args.white_ahead is not None:
                lead = args.white_ahead if white_to_move["now"] else -args.white_ahead
                line = re.sub(r"score (cp|mate) -?\d+", "score cp %d" % lead, line)
            if mode == "bad-score":
                line = re.sub(r"score (cp|mate) -?\d+", "score cp lots", line)
        if line.startswith("bestmove"):
            if mode == "hang":
                continue
            if mode == "chatter":
                threading.Thread(target=chatter, daemon=True).start()
                continue
            if mode == "garbage":
                line = "bestmove ???"
            if mode == "illegal":
                line = "bestmove a1a1" if not line.startswith("bestmove a1") else "bestmove h8h8"
        say(line)


threading.Thread(target=forward, daemon=True).start()


def mark():
    if args.once:
        open(args.once, "w").close()


for line in sys.stdin:
    if args.log:
        with open(args.log, "a") as log:
            log.write(line)
    if line.strip() == "quit":
        break
    if line.startswith("position"):
        white_to_move["now"] = side_to_move(line)
    if line.startswith("go"):
        searches += 1
        if misbehave:
            if searches == args.crash_at:
                mark()
                engine.kill()
                os.kill(os.getpid(), signal.SIGKILL)
            if searches == args.exit_at:
                mark()
                engine.kill()
                sys.exit(3)
            for mode in ("hang", "chatter", "garbage", "illegal", "bad-score"):
                if searches == getattr(args, mode.replace("-", "_") + "_at"):
                    mark()
                    answer["mode"] = mode
                    break
            else:
                answer["mode"] = None
    engine.stdin.write(line)
    engine.stdin.flush()
    if answer["mode"] == "hang":
        time.sleep(3600)

engine.stdin.write("quit\n")
engine.stdin.flush()
engine.wait()
