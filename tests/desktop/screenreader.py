#!/usr/bin/python3
"""A real screen reader on a test desktop: Debian's Orca, speaking through
speech-dispatcher and espeak-ng into a null sound device, on the session bus
and accessibility bus of ``session.SessionBus``.

Orca logs every utterance in its debug file as a line beginning
``SPEECH OUTPUT:``.  Python buffers a file it opens unless the file is a
terminal, so the debug file here is a pseudo-terminal whose other end this
module reads as Orca writes: what Orca has said is known as soon as it says
it, and every wait is a condition with a deadline.

Orca refuses to start while another Orca of the same user runs anywhere on
the machine (it asks ``pgrep``), and ``orca --replace`` would end those
others.  Other desktops on this machine may run their own, so Orca here
finds a ``pgrep`` that answers for this desktop alone: there is no other
Orca on its private buses.  Everything it starts (Orca, and the
speech-dispatcher it spawns, which leaves its parent) is stopped by PID.
"""

import os
import re
import select
import signal
import threading
import time
import tty

import session

desktop = session.desktop
processes = session.processes
wait_until = session.wait_until

# "SPEECH OUTPUT: 'text'" followed by the voice Orca used ({...} or [{...}]).
_UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\[?\{.*)?$", re.S)
# Orca starts each line of its debug file with a time stamp; a line of a
# multi-line entry goes on after 18 blanks.
_CONTINUATION = " " * 18


def have_orca():
    return bool(session.shutil.which("orca")) and bool(session.shutil.which("speech-dispatcher"))


class Orca(desktop.Service):
    """Orca for one desktop and bus; ``said()`` is everything it has said."""

    def __init__(self, desk, bus):
        self.desk, self.bus = desk, bus
        self.proc = None
        self.lines = []
        self.lock = threading.Lock()
        self.master = self.slave = None
        self.reader = None
        self.running = False
        self.log_path = None

    def start(self):
        self._stop_at_exit()
        tmp = self.desk.tmp
        home = os.path.join(tmp, "home")
        # Speech goes to ALSA's null device, through espeak-ng.
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        speechd = os.path.join(tmp, "config", "speech-dispatcher")
        os.makedirs(speechd, exist_ok=True)
        with open(os.path.join(speechd, "speechd.conf"), "w") as f:
            f.write('DefaultModule espeak-ng\nAudioOutputMethod "alsa"\n')
        tools = os.path.join(tmp, "orca-bin")
        os.makedirs(tools, exist_ok=True)
        pgrep = os.path.join(tools, "pgrep")
        with open(pgrep, "w") as f:
            f.write("#!/bin/sh\n# No other Orca runs on this desktop's buses.\nexit 1\n")
        os.chmod(pgrep, 0o755)
        env = self.bus.env()
        # Orca runs on Debian's own Python.
        env["PATH"] = tools + ":/usr/bin:/bin"

        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.log_path = os.path.join(tmp, "orca-debug.log")
        self.running = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.proc = processes.spawn(["orca", "--debug-file=" + os.ttyname(self.slave)],
                                    os.path.join(tmp, "orca.out"), env=env)
        wait_until(lambda: self._alive() and "Screen reader on." in self.said(),
                   "Orca to say that it is on", timeout=max(desktop.TIMEOUT, 60))
        return self

    def _alive(self):
        if self.proc.poll() is not None:
            raise RuntimeError("orca exited with %s: %s" % (self.proc.returncode,
                                                           self.desk.log("orca.out")))
        return True

    def _read(self):
        pending = b""
        with open(self.log_path, "wb") as log:
            while self.running:
                ready, _, _ = select.select([self.master], [], [], 0.1)
                if not ready:
                    continue
                try:
                    data = os.read(self.master, 1 << 16)
                except OSError:
                    break
                log.write(data)
                log.flush()
                pending += data
                *complete, pending = pending.split(b"\n")
                if complete:
                    with self.lock:
                        for raw in complete:
                            line = raw.decode("utf-8", "replace")
                            if line.startswith(_CONTINUATION) and self.lines:
                                self.lines[-1] += "\n" + line[len(_CONTINUATION):]
                            else:
                                self.lines.append(line)

    def log(self):
        """Every line Orca has written to its debug file so far."""
        with self.lock:
            return list(self.lines)

    def said(self, since=0):
        """What Orca has said, one utterance each, from line ``since`` of its log on."""
        said = []
        for line in self.log()[since:]:
            at = line.find("SPEECH OUTPUT: ")
            if at >= 0:
                m = _UTTERANCE.match(line[at:])
                said.append(m.group(1) if m else line[at + 15:])
        return said

    def mark(self):
        """A place in the log: ``said(mark)`` is what was said after it."""
        with self.lock:
            return len(self.lines)

    def stop(self):
        if self.proc is not None:
            processes.stop(self.proc)
            self.proc = None
        # speech-dispatcher leaves Orca to run on its own: its processes are the ones
        # started with this desktop's runtime folder.
        for pid in self._speech_processes():
            session._stop_foreign(pid)
        self.running = False
        if self.reader is not None:
            self.reader.join(5)
            self.reader = None
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None
        self._forget_stop_at_exit()

    def _speech_processes(self):
        if not self.desk.tmp:
            return []
        mine = ("XDG_RUNTIME_DIR=" + os.path.join(self.desk.tmp, "runtime")).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as f:
                    name = f.read().strip()
                if not (name.startswith("speech-dispatch") or name.startswith("sd_")):
                    continue
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mine in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
        return found


def heard_in_order(said, expected):
    """The utterances of ``said`` that match, in order, the patterns of
    ``expected`` (each matching a whole utterance, blanks at the ends aside),
    or None while one is missing."""
    found, i = [], 0
    for pattern in expected:
        rx = re.compile(pattern, re.S)
        while i < len(said) and not rx.fullmatch(said[i].strip()):
            i += 1
        if i == len(said):
            return None
        found.append(said[i])
        i += 1
    return found
