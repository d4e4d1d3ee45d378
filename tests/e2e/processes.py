#!/usr/bin/python3
"""The processes a test starts, each stopped by its PID however the test ends.

``spawn()`` starts a child with its output in files; the kernel kills it should the test
process go away without stopping it (``PR_SET_PDEATHSIG``), so that no server outlives a run.
``stop()`` ends one child, ``Program`` is a started program with its output, and ``Service``
is the base of whatever a test starts and must stop (a desktop, a bus, a screen reader).
"""

import atexit
import ctypes
import signal
import subprocess


def _die_with_parent():
    # Runs in the child between fork and exec: ask the kernel to kill it when
    # the test process goes away, however that happens.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_PDEATHSIG = 1
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except Exception:
        pass


def spawn(cmd, stdout, stderr=None, **popen_args):
    """Starts ``cmd`` and returns its ``subprocess.Popen``. Its standard output goes to the
    file ``stdout`` and its error output to the file ``stderr`` (None: the same file), its
    input is empty; the parent's copies of the files are closed at once. ``popen_args`` go to
    Popen (``env``, ``cwd``, ``pass_fds``...). The child is killed when the test process ends."""
    out = open(stdout, "wb")
    err = open(stderr, "wb") if stderr else None
    try:
        return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err or subprocess.STDOUT, preexec_fn=_die_with_parent,
                                **popen_args)
    finally:
        out.close()
        if err:
            err.close()


def stop(popen, grace=5.0):
    """Stops one child by its PID: SIGTERM, then SIGKILL after ``grace`` s, and reaps it.
    A child that has ended already is left as it is."""
    if popen.poll() is not None:
        return
    try:
        popen.send_signal(signal.SIGTERM)
        popen.wait(grace)
    except subprocess.TimeoutExpired:
        popen.kill()
        popen.wait(grace)
    except ProcessLookupError:
        pass


class Program:
    """A started program: its ``subprocess.Popen`` and the files its output goes to."""

    def __init__(self, popen, stdout_path, stderr_path):
        self.popen, self.stdout_path, self.stderr_path = popen, stdout_path, stderr_path

    @property
    def pid(self):
        return self.popen.pid

    def poll(self):
        return self.popen.poll()

    def output(self):
        """Everything the program wrote so far, stdout then stderr."""
        parts = []
        for p in (self.stdout_path, self.stderr_path):
            if not p:
                continue
            try:
                with open(p, errors="replace") as f:
                    parts.append(f.read())
            except OSError:
                pass
        return "".join(parts)


class Service:
    """Something a test starts and must stop, by PID, however the test ends: a
    context manager whose stop() also runs at interpreter exit until it has
    run once. Subclasses call _stop_at_exit() first thing in start() and
    _forget_stop_at_exit() in stop(), which must be safe to call twice."""

    _atexit = None

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()
        return False

    def _stop_at_exit(self):
        self._atexit = self.stop
        atexit.register(self._atexit)

    def _forget_stop_at_exit(self):
        if self._atexit is not None:
            atexit.unregister(self._atexit)
            self._atexit = None
