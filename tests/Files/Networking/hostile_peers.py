#!/usr/bin/env python3
# Hostile peers against the real runner on 127.0.0.1: a debugger whose watch
# throws mid-expression, a TCP client flooding small packets, forty clients
# each sending most of a 16 MB packet, HTTP servers that stay silent,
# announce a gigabyte and send nothing, or send a body past the size cap.
# The runner must not crash, its frames must keep coming (the game's step
# events count on), and its peak resident memory (read from the kernel when
# it ends) must stay bounded.
#
# usage: hostile_peers.py RUNNER PACKAGE_WRITER
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Debug"))
import debugger_client as dbg  # noqa: E402

MAGIC = 0xDEADC0DE
GREETING = b"Quib Net Greeting\0"
LOGIN = struct.pack("<IIII", 0x4E425551, 0x4E49474C, 16, 0)
CONFIRM = struct.pack("<III", 0x4B4F5551, 0x59454B4F, 12)
MIB = 1024 * 1024
GIB = 1024 * MIB
# The sanitizers' allocator keeps freed blocks a while before reusing them,
# so a build with them (scripts/test --sanitize sets ASAN_OPTIONS) peaks
# higher for the same work: its bounds are half as tight again.
SLACK = 1.5 if "ASAN_OPTIONS" in os.environ else 1.0


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def frame(payload):
    return struct.pack("<III", MAGIC, 12, len(payload)) + payload


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, seconds=60):
    until = time.time() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=60)
        except OSError:
            check(time.time() < until, "nothing listens on %d" % port)
            time.sleep(0.05)


def exact(s, n):
    data = b""
    while len(data) < n:
        more = s.recv(n - len(data))
        if not more:
            break
        data += more
    return data


def login(port):
    s = connect(port)
    check(exact(s, len(GREETING)) == GREETING, "no greeting")
    s.sendall(LOGIN)
    check(exact(s, 12) == CONFIRM, "no confirmation")
    return s


# ------------------------------------------------------------ the games

def text(t):
    return '    push.s "%s"\n    conv.s.v\n' % t


def number(n):
    return "    push.d %s\n    conv.d.v\n" % n


def var(name):
    return "    push.v %s\n" % name


def call(f, *args):
    """Leaves f(args...) on the stack; each arg is code pushing one value."""
    return "".join(reversed(args)) + "    call.i %s %d\n" % (f, len(args))


def do(f, *args):
    return call(f, *args) + "    popz.v\n"


def joined(*parts):
    """The texts of the parts, concatenated."""
    code = parts[0]
    for p in parts[1:]:
        code += p + "    add.v.v\n"
    return code


def show(*parts):
    return do("show_debug_message", joined(*parts))


def field(key):
    return call("ds_map_find_value", var("builtin.async_load"), text(key))


def count_up(name):
    return var(name) + number(1) + "    add.v.v\n    pop.v.v %s\n" % name


def when_at_least(name, limit, code, label):
    return (var(name) + "    push.e %d\n    set.i.v ge\n    bf %s\n" % (limit, label) + code +
            "%s:\n" % label)


def game(create, step_limit, on_async="", event=68, header=""):
    """Counts its steps and its asynchronous events (network 68 or HTTP
    62); at step_limit logs both and ends."""
    finish = show(text("steps "), call("string", var("global.steps")), text(" events "),
                  call("string", var("global.events"))) + do("game_end")
    return ("[header]\nversion = 15\nwindow = 64 48\n" + header + "[asm]\n.code make\n" +
            number(0) + "    pop.v.v global.steps\n" + number(0) + "    pop.v.v global.events\n" +
            create + "    exit.i\n.code tick\n" + count_up("global.steps") +
            when_at_least("global.steps", step_limit, finish, "going") + "    exit.i\n" +
            ".code on_async\n" + count_up("global.events") + on_async + "    exit.i\n" +
            "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\nevent other %d = on_async\n" % event +
            "[room room_one]\ninstance = obj_a 0 0\n")


# HTTP results: "R|<status>|<result>" each, and the steps when the game has
# them all; progress events log the steps of the first.
def http_game(urls, header=""):
    requests = "".join(do("http_get", text(u)) for u in urls)
    on_http = (field("status") + "    push.e 1\n    set.i.v eq\n    bf result\n" +
               when_at_least("global.progress", 1, "    exit.i\n", "first") +
               number(1) + "    pop.v.v global.progress\n" +
               show(text("progress at "), call("string", var("global.steps"))) + "    exit.i\nresult:\n" +
               count_up("global.results") +
               show(text("R|"), call("string", field("status")), text("|"), call("string", field("result"))) +
               when_at_least("global.results", len(urls),
                             show(text("all results at "), call("string", var("global.steps"))) + do("game_end"),
                             "more"))
    create = number(0) + "    pop.v.v global.results\n" + number(0) + "    pop.v.v global.progress\n" + requests
    return game(create, 1000000, on_http, event=62, header=header)


# ------------------------------------------------------------ the runs

RUNS = []  # every runner started, ended by main whatever became of its case


class Run:
    """The runner playing a game in a folder of its own; its output goes to
    a file read when it has ended."""

    def __init__(self, runner, writer, work, name, game_text, args=(), env=None):
        self.work = work
        source = os.path.join(work, name + ".txt")
        package = os.path.join(work, name + ".win")
        with open(source, "w") as f:
            f.write(game_text)
        subprocess.run([writer, source, "-o", package], check=True)
        self.log_path = os.path.join(work, name + ".log")
        self.log = open(self.log_path, "w")
        environment = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null", **(env or {}))
        self.process = subprocess.Popen([runner, *args, "-game", package], cwd=work, env=environment,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.status = None
        self.peak_kb = 0
        RUNS.append(self)

    def sample(self):
        """The kernel's peak resident size of the running runner (the
        rusage of its end would also count the test's own memory, which a
        child shares until it runs the runner)."""
        try:
            with open("/proc/%d/status" % self.process.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak_kb = max(self.peak_kb, int(line.split()[1]))
        except OSError:
            pass

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def alive(self):
        return self.status is None and os.waitpid(self.process.pid, os.WNOHANG) == (0, 0)

    def end(self, seconds=120, kill=False):
        """Waits for the runner to end (killing it at once when asked, or
        after the seconds given); its exit status and peak memory."""
        if kill:
            self.sample()
            os.kill(self.process.pid, signal.SIGKILL)
        until = time.time() + seconds
        while True:
            self.sample()
            pid, status = os.waitpid(self.process.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.time() > until:
                os.kill(self.process.pid, signal.SIGKILL)
                pid, status = os.waitpid(self.process.pid, 0)
                self.status = -1
                break
            time.sleep(0.02)
        self.process.returncode = 0  # reaped here
        self.log.close()
        if self.status is None:
            self.status = os.waitstatus_to_exitcode(status)
        return self.status


def finished(run, what, seconds=120):
    status = run.end(seconds)
    check(status != -1, "%s: the runner did not end in %d s" % (what, seconds))
    check(status == 0, "%s: the runner ended with %d" % (what, status))
    return run.output()


def line_after(output, prefix):
    for line in output.splitlines():
        if line.startswith(prefix):
            return line[len(prefix):]
    raise Failure("no line starting %r in:\n%s" % (prefix, output[-2000:]))


def steps_and_events(output):
    words = line_after(output, "steps ").split()
    return int(float(words[0])), int(float(words[2]))


# A watch comparing two numbers with the object runtime's `in`, which
# throws: the evaluation ends there and answers that it could not; the
# game goes on, and the next watch is evaluated as usual.
def watch_that_throws(runner, writer, work):
    port = free_port()
    run = Run(runner, writer, work, "watch", game("", 1000000, header="debug = true\ndebugger_port = %d\n" % port))
    d = dbg.Debugger(port)
    d.send(dbg.RESUME)  # held before its first room until then
    first = d.globals()
    dbg.wait_for("the game never ran", lambda: d.globals() != first)
    request = dbg.Request().u32(2)
    throws = dbg.Watch(1, "1 in 2")
    throws.strings.append("left behind")
    throws.string_operands.append(4)
    throws.op(0xC0060000, struct.pack("<I", 0))  # push.s: a string below the compare
    throws.op(0xC0000000, struct.pack("<d", 1)).op(0xC0000000, struct.pack("<d", 2)).op(0x15000B00)
    throws.encode(request)
    dbg.Watch(2, "5").push_real(5).ret().encode(request)
    r = d.ask(dbg.WATCHES, request)
    answers = {}
    for _ in range(r.u32()):
        ident = r.u32()
        answers[ident] = r.value()
    check(answers == {1: "Unable to evaluate", 2: 5.0}, "the watches answered %r" % answers)
    before = d.globals()
    dbg.wait_for("the game's steps stopped counting after the watch", lambda: d.globals() != before)
    check(run.alive(), "the runner ended after the watch")
    d.sock.close()
    run.end(kill=True)


# A client flooding small framed packets while the game counts its steps:
# the game reaches its last step (and ends) while the flood goes on.
def flood(runner, writer, work):
    port = free_port()
    run = Run(runner, writer, work, "flood",
              game(do("network_create_server", number(0), number(port), number(8)), 200))
    s = login(port)
    burst = frame(b"f" * 16) * 256

    def send():
        try:
            while True:
                s.sendall(burst)
        except OSError:
            pass

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    output = finished(run, "flood")
    steps, events = steps_and_events(output)
    check(steps >= 200 and events > 200, "the flood's game: %d steps, %d events" % (steps, events))
    check(run.peak_kb < SLACK * 1024 * 1024, "peak memory under the flood: %d kB" % run.peak_kb)
    s.close()


# Forty clients each send most of a 16 MB packet and hold the rest: the
# connections that would take the partly received bytes past the runner's
# total cap are dropped (and logged), and memory stays bounded.
def forty_partial_packets(runner, writer, work):
    port = free_port()
    run = Run(runner, writer, work, "partial",
              game(do("network_create_server", number(0), number(port), number(64)), 1000000))
    sockets = []
    packet = struct.pack("<III", MAGIC, 12, 16 * MIB - 12) + b"p" * (15 * MIB)

    ports = set()

    def send():
        try:
            s = login(port)
            sockets.append(s)
            ports.add(s.getsockname()[1])
            s.sendall(packet)
        except OSError:
            pass  # dropped

    senders = [threading.Thread(target=send, daemon=True) for _ in range(40)]
    for t in senders:
        t.start()
    for t in senders:
        t.join(120)
        run.sample()
    time.sleep(1)
    check(run.alive(), "the runner ended under forty partial packets")
    output = run.output()
    run.end(kill=True)
    check("partly received packets would hold more than" in output, "no connection was dropped:\n" + output[-2000:])
    dropped = [int(line.rsplit(":", 1)[1]) for line in output.splitlines() if ", dropping 127.0.0.1:" in line]
    check(dropped and set(dropped) <= ports, "the drop lines name %r, the clients' ports are %r" % (dropped, ports))
    check(run.peak_kb < SLACK * 1024 * 1024, "peak memory with forty partial packets: %d kB" % run.peak_kb)
    for s in sockets:
        s.close()


class Server:
    """A TCP server on 127.0.0.1 answering each connection with serve(s)."""

    def __init__(self, serve):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(32)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.serve = serve
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                s, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(s)
            threading.Thread(target=self.serve_one, args=(s,), daemon=True).start()

    def serve_one(self, s):
        try:
            s.recv(65536)  # the request
            self.serve(s)
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for s in self.held:
            s.close()


def silent(s):
    pass


def hello(s):
    s.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nhello world")


def announces_a_gigabyte(s):
    s.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % GIB)


def body_past_the_cap(s):
    s.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
    # A zero byte early on: the text the runner makes of what is left when
    # the body is dropped must not end where this zero stood.
    s.sendall(b"ab\0" + b"b" * (MIB - 3))
    chunk = b"b" * MIB
    for _ in range(1024 + 7):
        s.sendall(chunk)
    s.close()


def results(output):
    return [line[2:] for line in output.splitlines() if line.startswith("R|")]


# Short timeouts for these runs, so that silent servers fail in seconds.
QUICK = {"RUNNER_HTTP_TIMEOUT": "2"}


# Eight silent servers hold all eight workers; their requests fail once the
# timeout passes, and the ninth request goes out and completes.
def eight_silent_servers(runner, writer, work):
    servers = [Server(silent) for _ in range(8)]
    good = Server(hello)
    urls = ["http://127.0.0.1:%d/silent" % s.port for s in servers] + ["http://127.0.0.1:%d/hello" % good.port]
    run = Run(runner, writer, work, "silent", http_game(urls), env=QUICK)
    output = finished(run, "eight silent servers")
    got = results(output)
    check(sorted(got) == sorted(["-1|"] * 8 + ["0|hello world"]), "the results: %r" % got)
    for s in servers + [good]:
        s.close()


# Three replies announce a gigabyte and send nothing: nothing of the claim
# is allocated, and the requests fail at the timeout.
def gigabyte_announcements(runner, writer, work):
    server = Server(announces_a_gigabyte)
    run = Run(runner, writer, work, "announced", http_game(["http://127.0.0.1:%d/big" % server.port] * 3), env=QUICK)
    output = finished(run, "gigabyte announcements")
    check(results(output) == ["-1|"] * 3, "the results: %r" % results(output))
    check(run.peak_kb < SLACK * 512 * 1024, "peak memory after three gigabyte announcements: %d kB" % run.peak_kb)
    server.close()


# A body just past the size cap (a gigabyte) is dropped as it arrives: the
# request fails, nothing of it is copied, and the game's steps count on
# while it arrives.
def body_of_a_gigabyte(runner, writer, work):
    server = Server(body_past_the_cap)
    run = Run(runner, writer, work, "body", http_game(["http://127.0.0.1:%d/body" % server.port]))
    output = finished(run, "a body past the cap", 240)
    check(results(output) == ["-1|"], "the result: %r" % results(output))
    first = int(float(line_after(output, "progress at ")))
    last = int(float(line_after(output, "all results at ")))
    check(last > first, "no step ran while the body arrived (%d, %d)" % (first, last))
    check(run.peak_kb < SLACK * 2 * 1024 * 1024, "peak memory with a gigabyte body: %d kB" % run.peak_kb)
    server.close()


CASES = [watch_that_throws, flood, forty_partial_packets, eight_silent_servers, gigabyte_announcements,
         body_of_a_gigabyte]


def main():
    runner, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:]
    failed = 0
    for case in CASES:
        if wanted and case.__name__ not in wanted:
            continue
        with tempfile.TemporaryDirectory() as work:
            try:
                case(runner, writer, work)
                print("ok: %s (peak %s kB)" % (case.__name__, ", ".join(str(r.peak_kb) for r in RUNS)), flush=True)
            except (Failure, dbg.Failure, OSError, subprocess.CalledProcessError) as failure:
                print("FAILED: %s: %s" % (case.__name__, failure), flush=True)
                for name in os.listdir(work):
                    if name.endswith(".log"):
                        with open(os.path.join(work, name), errors="replace") as f:
                            sys.stderr.write(f.read()[-3000:])
                failed += 1
            finally:
                for run in RUNS:
                    if run.status is None:
                        run.end(kill=True)
                RUNS.clear()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
