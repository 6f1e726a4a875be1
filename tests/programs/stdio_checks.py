#!/usr/bin/env python3
"""Runs tests/programs/stdio_program.cpp's scenarios and checks their output.

    stdio_checks.py PROGRAM
"""
import os
import subprocess
import sys

PROG = sys.argv[1]
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


def run(args, close_fd=None, **kw):
    pre = (lambda: os.close(close_fd)) if close_fd is not None else None
    return subprocess.run([PROG] + args, preexec_fn=pre, capture_output=kw.pop("capture", True), timeout=120, **kw)


# Descriptors 0, 1 or 2 closed at start: an empty input, a sink.
r = run(["closed"], close_fd=0)
check("closed 0: empty input", r.returncode == 0 and r.stdout == b"stdin 0 failed to fill whole buffer\n"
      and r.stderr == b"stderr ok\n", repr(r))
r = run(["closed"], close_fd=1, stdin=subprocess.DEVNULL)
check("closed 1: printing discards", r.returncode == 0 and r.stdout == b"" and r.stderr == b"stderr ok\n", repr(r))
r = run(["closed"], close_fd=2, stdin=subprocess.DEVNULL)
check("closed 2: eprintln discards", r.returncode == 0 and r.stderr == b""
      and r.stdout == b"stdin 0 failed to fill whole buffer\n", repr(r))

# EPIPE on stdout: the panic message, and the lines before it intact.
p = subprocess.Popen([PROG, "epipe"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
got = []
for _ in range(5000):
    got.append(p.stdout.readline())
p.stdout.close()
err = p.stderr.read()
p.wait(timeout=120)
check("epipe: lines before the break are whole and in order",
      got == [b"line %d\n" % i for i in range(5000)], repr(got[:3]))
check("epipe: panic message", b"failed printing to stdout: Broken pipe (os error 32)" in err and p.returncode != 0,
      repr((p.returncode, err[:300])))

r = run(["capture"])
check("capture per thread", r.returncode == 0 and r.stdout == b"main\nthread saw: captured 1\ncaptured 2\n"
      and r.stderr == b"", repr(r))

for mode in ["no-newline", "no-newline-exit"]:
    r = run([mode])
    check(mode + ": reaches fd 1 at exit", r.returncode == 0 and r.stdout == b"no newline 1", repr(r))

r = run(["mixed"])
want = b"".join((b"c %d\n" if i % 3 == 0 else b"k %d\n") % i for i in range(2000))
check("printf and println keep their order through a pipe", r.returncode == 0 and r.stdout == want,
      repr(r.stdout[:200]))

# The same on a terminal (a pseudo-terminal: the C stream is line-buffered).
import pty
master, slave = pty.openpty()
p = subprocess.Popen([PROG, "mixed"], stdout=slave, stderr=subprocess.PIPE)
os.close(slave)
chunks = []
while True:
    try:
        c = os.read(master, 65536)
    except OSError:
        break
    if not c:
        break
    chunks.append(c)
os.close(master)
p.wait(timeout=120)
tty_out = b"".join(chunks).replace(b"\r\n", b"\n")
check("printf and println keep their order on a terminal", p.returncode == 0 and tty_out == want, repr(tty_out[:200]))

# A Display that prints: its text lands between the pieces before and after.
r = run(["nested"])
check("nested print inside a print", r.returncode == 0 and r.stdout == b"before [nested]inner after\n", repr(r))

r = run(["take-fd"])
check("take_fd flushes first", r.returncode == 0 and r.stdout == b"pending via the duplicate\n", repr(r))

r = run(["threads"])
lines = r.stdout.split(b"\n")
bad = [l[:20] for l in lines[:-1] if not (len(l) == 2 + 3000 + (l[0] - ord("0")) * 37
                                         and l[2:] == bytes([ord("a") + l[0] - ord("0")]) * (len(l) - 2))]
check("8 threads: no line interleaved", r.returncode == 0 and len(lines) == 801 and not bad, repr(bad[:3]))

sys.exit(1 if failures else 0)
