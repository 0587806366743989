#!/usr/bin/env python3
# A debugger of its own, written from the wire format alone, drives the real
# runner over 127.0.0.1: it logs in, reads the game structure, lets the game
# run, pauses it, reads a global, sets a breakpoint and sees the game stop
# there, takes it away, lets the game go on and restarts it.
#
# usage: debugger_client.py RUNNER PACKAGE_WRITER
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

MAGIC = 0xBE11C0DE
REQUEST_WORD = 44
GREETING = b"Quib Net Greeting\0"
LOGIN = struct.pack("<IIII", 0x4E425551, 0x4E49474C, 16, 0)
CONFIRM = struct.pack("<III", 0x4B4F5551, 0x59454B4F, 12)
FLAG_GLOBALS = 8

GAME = """[header]
version = 15
window = 64 48
debug = true
debugger_port = {port}
[asm]
.code make
    push.d 0
    conv.d.v
    pop.v.v global.n
    exit.i
.code tick
    push.v global.n
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v global.n
    exit.i
[object obj_a]
event create 0 = make
event step 0 = tick
[room room_one]
instance = obj_a 0 0
"""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Reader:
    """A reply's payload, read in order; reading past its end fails."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        check(self.at + n <= len(self.data), "reply shorter than its records")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def s32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def string(self):
        n = self.u32()
        return self.take(n)[:-1].decode() if n else ""

    def block(self):
        n = self.u32()
        data = self.take(n)
        self.take((4 - n % 4) % 4)
        return data

    def value(self):
        kind = self.u32() & 0xFFFFFF
        if kind in (0, 13):
            return self.f64()
        if kind == 1:
            return self.string()
        if kind in (2, 3, 6):
            return ("handle", self.u64())
        if kind == 7:
            return self.s32()
        if kind == 10:
            return self.u64()
        return ("kind", kind)


class Debugger:
    def __init__(self, port):
        deadline = time.time() + 60
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
                break
            except OSError:
                check(time.time() < deadline, "the runner never listened")
                time.sleep(0.1)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        check(self.read(len(GREETING)) == GREETING, "no greeting")
        self.sock.sendall(LOGIN)
        check(self.read(len(CONFIRM)) == CONFIRM, "the login was not confirmed")

    def read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            check(chunk, "the runner closed the link")
            data += chunk
        return data

    @staticmethod
    def request(command, payload=b""):
        return struct.pack("<IIII", MAGIC, REQUEST_WORD, 16 + len(payload), command) + payload

    def send(self, command, payload=b""):
        self.sock.sendall(self.request(command, payload))

    def reply(self, command):
        magic, length, answered = struct.unpack("<III", self.read(12))
        check(magic == MAGIC and answered == command, "reply %d to request %d" % (answered, command))
        return Reader(self.read(length - 12))

    def ask(self, command, payload=b""):
        self.send(command, payload)
        return self.reply(command)

    def state(self, flags):
        """The stop or running state: (paused, stopped code handle and
        offset or None, globals by slot)."""
        r = self.ask(11, struct.pack("<i", flags))
        paused = r.u32()
        stopped = None
        if paused:
            r.u32()
            r.u64()
            handle = r.u64()
            if handle != 0xFFFFFFFFFFFFFFFF:
                stopped = (handle, r.u32())
                r.u32()  # self
                r.u32()  # other
                check(r.u32() == 0, "locals that were not asked for")
                check(r.u32() == 0, "a self record that was not asked for")
                check(r.u32() == 0xFFFFFFFF, "a call stack that was not asked for")
        globals_ = {}
        for _ in range(r.u32()):
            slot = r.s32()
            globals_[slot] = r.value()
        return paused, stopped, globals_


def read_structure(r):
    """Code indices by name, object names with their event code names, and
    global variable slots by name."""
    check(r.u32() == 0x5645525F and r.u32() == 4, "no version tag")
    r.u32()
    check(r.u32() == 0x434F4445, "no code tag")
    codes = {}
    for _ in range(r.u32()):
        index = r.u32()
        name = r.string()
        check(len(r.block()) > 0, "code %s without bytecode" % name)
        codes[name] = index
    check(r.u32() == 0x4F424A5F, "no object tag")
    objects = {}
    for _ in range(r.u32()):
        r.u32()
        for _ in range(5):
            r.u32()
        name = r.string()
        events = []
        for _ in range(11):
            for _ in range(r.u32()):
                r.u32()
                r.u32()
                r.u64()
                events.append(r.string())
        objects[name] = events
    check(r.u32() == 0x53435254, "no script tag")
    for _ in range(r.u32()):
        if r.s32() >= 0:
            r.u64()
        r.string()
    check(r.u32() == 0x46554E43, "no name tag")
    functions = [r.string() for _ in range(r.u32())]
    check("show_debug_message" in functions, "the builtins are not listed")
    for _ in range(r.u32()):
        r.string()
    slots = {}
    for _ in range(r.u32()):
        slot = r.s32()
        slots[r.string()] = slot
    return codes, objects, slots


def wait_for(what, predicate, seconds=30):
    deadline = time.time() + seconds
    while True:
        result = predicate()
        if result:
            return result
        check(time.time() < deadline, what)
        time.sleep(0.02)


def play(d):
    codes, objects, slots = read_structure(d.ask(2))
    check("make" in codes and "tick" in codes, "code records %s" % sorted(codes))
    check(objects.get("obj_a") == ["make", "tick"], "obj_a's events %s" % objects.get("obj_a"))
    check("n" in slots, "global slots %s" % slots)
    n = slots["n"]

    # Held before its first room; a request whose header comes in two
    # pieces is still served whole.
    status = d.request(1, struct.pack("<Ii", 0x5EED, 0))
    d.sock.sendall(status[:6])
    time.sleep(0.3)
    d.sock.sendall(status[6:])
    r = d.reply(1)
    check(r.u32() == 1, "not held before the first room")
    check(r.u32() == 0x5EED, "the token of the split request")

    d.send(4)  # go
    wait_for("global.n never grew", lambda: d.state(FLAG_GLOBALS)[2].get(n, 0) >= 5)
    d.send(3)  # pause
    paused, stopped, first = d.state(FLAG_GLOBALS)
    check(paused == 1 and stopped is None, "pause between frames")
    time.sleep(0.3)
    check(d.state(FLAG_GLOBALS)[2][n] == first[n], "the game stepped while paused")

    # A breakpoint on the first instruction of the step code.
    tick = (codes["tick"] + 1) << 32
    d.send(9, struct.pack("<IQI", 1, tick, 1))
    d.send(4)
    paused, stopped, at_break = wait_for(
        "the breakpoint was never hit", lambda: (lambda s: s if s[1] else None)(d.state(FLAG_GLOBALS)))
    check(stopped == (tick, 0), "stopped at %r" % (stopped,))
    check(at_break[n] == first[n], "global.n %r at the breakpoint after %r" % (at_break[n], first[n]))

    # Away with it, and on: the game runs again.
    d.send(9, struct.pack("<IQI", 1, tick, 0))
    d.send(4)
    wait_for("the game did not go on", lambda: d.state(FLAG_GLOBALS)[2].get(n, 0) >= at_break[n] + 10)

    # Restart: the first room again, global.n from 0.
    before = d.state(FLAG_GLOBALS)[2][n]
    d.send(14)
    wait_for("the game did not restart", lambda: d.state(FLAG_GLOBALS)[2].get(n, before) < before)


def main():
    runner, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        port = free_port()
        with open(os.path.join(work, "game.txt"), "w") as f:
            f.write(GAME.format(port=port))
        package = os.path.join(work, "data.win")
        subprocess.run([writer, os.path.join(work, "game.txt"), "-o", package], check=True)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null")
        log = open(os.path.join(work, "runner.log"), "w+")
        game = subprocess.Popen([runner, "-debug", "-game", package], cwd=work, env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            d = Debugger(port)
            play(d)
            d.sock.close()
            time.sleep(0.5)
            check(game.poll() is None, "the runner ended when the debugger left")
        except Failure as failure:
            log.seek(0)
            sys.stderr.write(log.read()[-4000:])
            print("FAILED: %s" % failure)
            return 1
        finally:
            if game.poll() is None:
                game.kill()
            game.wait()
            log.close()
    print("the debugger drove the runner")
    return 0


if __name__ == "__main__":
    sys.exit(main())
