"""Runs a console program for the demo with a console of its own, and passes
its output on as plain text:  demo_console.py PROGRAM [ARG...]

Under Wine a program has a console only when one of its standard handles is a
terminal, and the launcher needs one (the code-page switch fails without).
Standard input is therefore a fresh pseudo-terminal, while standard output and
standard error go through pipes, so none of what Wine draws on a terminal ends
up in the output. Once a fatal stop has printed its line, Enter is pressed
until the program ends, so it reports and ends instead of waiting, as it does
on host with no console input.
"""

import os
import pty
import subprocess
import sys
import threading

# Wine's console drops an Enter typed before the read that waits for it, so
# one press is not enough: it is repeated at this interval in seconds.
ENTER_INTERVAL = 0.5


def _relay(source, sink, fatal_stop=None):
    for line in iter(source.readline, b""):
        sink.write(line)
        sink.flush()
        if fatal_stop is not None and line.startswith(b"err: "):
            fatal_stop.set()


def _drain(fd):
    try:
        while os.read(fd, 4096):
            pass
    except OSError:
        pass


def _press_enter(terminal, fatal_stop, child):
    fatal_stop.wait()
    while child.poll() is None:
        try:
            os.write(terminal, b"\r")
        except OSError:
            return
        fatal_stop.clear()
        fatal_stop.wait(ENTER_INTERVAL)


def main(argv):
    master, slave = pty.openpty()
    try:
        child = subprocess.Popen(argv, stdin=slave, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
    finally:
        os.close(slave)
    fatal_stop = threading.Event()
    relays = [threading.Thread(target=_relay, args=(child.stdout, sys.stdout.buffer, fatal_stop),
                               daemon=True),
              threading.Thread(target=_relay, args=(child.stderr, sys.stderr.buffer), daemon=True)]
    for t in relays:
        t.start()
    threading.Thread(target=_drain, args=(master,), daemon=True).start()
    threading.Thread(target=_press_enter, args=(master, fatal_stop, child), daemon=True).start()
    status = child.wait()
    # Wine's own helper processes may hold the pipes a little longer.
    for t in relays:
        t.join(timeout=5)
    os.close(master)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
