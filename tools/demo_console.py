"""Runs a console program for the demo with a console of its own, and passes
its output on as plain text:  demo_console.py PROGRAM [ARG...]

Under Wine a program has a console only when one of its standard handles is a
terminal, and the launcher needs one (the code-page switch fails without).
Standard input is therefore a fresh pseudo-terminal, while standard output and
standard error go through pipes, so none of what Wine draws on a terminal ends
up in the output. An Enter is typed ahead, so a fatal stop reports and ends
instead of waiting, as it does on host with no console input.
"""

import os
import pty
import subprocess
import sys
import threading


def _relay(source, sink):
    for chunk in iter(lambda: source.read1(4096), b""):
        sink.write(chunk)
        sink.flush()


def _drain(fd):
    try:
        while os.read(fd, 4096):
            pass
    except OSError:
        pass


def main(argv):
    master, slave = pty.openpty()
    try:
        child = subprocess.Popen(argv, stdin=slave, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
    finally:
        os.close(slave)
    relays = [threading.Thread(target=_relay, args=(child.stdout, sys.stdout.buffer), daemon=True),
              threading.Thread(target=_relay, args=(child.stderr, sys.stderr.buffer), daemon=True)]
    threading.Thread(target=_drain, args=(master,), daemon=True).start()
    for t in relays:
        t.start()
    os.write(master, b"\n")
    status = child.wait()
    # Wine's own helper processes may hold the pipes a little longer.
    for t in relays:
        t.join(timeout=5)
    os.close(master)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
