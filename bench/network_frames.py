#!/usr/bin/env python3
# Frame times of the real runner while peers on 127.0.0.1 push the most at
# it, printed (never judged against a time):
#   gigabyte_body      a game fetches a 1 GiB body: the frame in which the
#                      result reaches the game, the longest frame while the
#                      body arrives, the body checked whole (its length and
#                      bytes spread over it), the peak resident memory;
#   forty_partial      forty clients each send 15 MB of a 16 MB packet and
#                      hold the rest: the longest frame and the peak memory;
#   idle_game          the same game with no peer, for what the machine
#                      itself gives (a busy machine stretches every frame).
# The game times its own frames: each step event reads get_timer and keeps
# the longest gap since the one before, at a room speed of 1000 so that no
# frame waits for its time.
#
# usage: network_frames.py RUNNER PACKAGE_WRITER [CASE...]
import os
import socket
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "Files", "Networking"))
import hostile_peers as hp  # noqa: E402
from hostile_peers import call, do, field, number, show, text, var  # noqa: E402

MIB = hp.MIB
GIB = hp.GIB


def pattern_chunk():
    """One MiB of letters; the body is this chunk over and over."""
    return bytes(97 + (k * 7 + k // 4099) % 26 for k in range(MIB))


CHUNK = pattern_chunk()


def gap_code():
    """Step code: global.gap is the time since the last step (us), and
    global.longest the longest gap while global.state is 0, from the 30th
    step on (the first frames set the room up)."""
    return (call("get_timer") + "    pop.v.v global.now\n" + var("global.now") + var("global.last") +
            "    sub.v.v\n    pop.v.v global.gap\n" + var("global.now") + "    pop.v.v global.last\n" +
            var("global.steps") + number(1) + "    add.v.v\n    pop.v.v global.steps\n" +
            var("global.steps") + "    push.e 30\n    set.i.v lt\n    bt timed\n" +
            var("global.state") + "    push.e 0\n    set.i.v eq\n    bf timed\n" + var("global.gap") +
            var("global.longest") + "    set.v.v gt\n    bf timed\n" + var("global.gap") +
            "    pop.v.v global.longest\ntimed:\n")


def when_state(n, code, label):
    return var("global.state") + "    push.e %d\n    set.i.v eq\n    bf %s\n" % (n, label) + code + "%s:\n" % label


def set_state(n):
    return number(n) + "    pop.v.v global.state\n"


def timed_game(create, step, on_async, event):
    start = (call("get_timer") + "    pop.v.v global.last\n" + number(0) + "    pop.v.v global.longest\n" +
             number(0) + "    pop.v.v global.steps\n" +
             set_state(0))
    return ("[header]\nversion = 15\nwindow = 64 48\n[asm]\n.code make\n" + start + create + "    exit.i\n" +
            ".code tick\n" + gap_code() + step + "    exit.i\n.code on_async\n" + on_async + "    exit.i\n" +
            "[object obj_a]\nevent create 0 = make\nevent step 0 = tick\nevent other %d = on_async\n" % event +
            "[room room_one]\nspeed = 1000\ninstance = obj_a 0 0\n")


def serve_gigabyte(s):
    s.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % GIB)
    view = memoryview(CHUNK)
    for _ in range(GIB // MIB):
        s.sendall(view)
    s.close()


# Offsets (1-based, as string_byte_at takes them) whose bytes the game reports.
PROBES = [1, 4099, MIB + 17, 512 * MIB + 12345, GIB - 1, GIB]


def gigabyte_body(runner, writer, work):
    server = hp.Server(serve_gigabyte)
    url = "http://127.0.0.1:%d/body" % server.port
    # The result's step: the gap that holds the stage the event ran in.
    # The step after it checks the body; the one after that lets it go.
    probes = [part for p in PROBES
              for part in (text("|"), call("string", call("string_byte_at", var("global.body"), number(p))))]
    step = (when_state(1, show(text("result frame us "), call("string", var("global.gap"))) + set_state(2), "s1") +
            when_state(2, show(text("body "), call("string", var("global.status")), text("|"),
                               call("string", call("string_byte_length", var("global.body"))), *probes) +
                       set_state(3) + "    exit.i\n", "s2") +
            when_state(3, number(0) + "    pop.v.v global.body\n" + set_state(4) + "    exit.i\n", "s3") +
            when_state(4, show(text("release frame us "), call("string", var("global.gap")), text(" longest us "),
                               call("string", var("global.longest"))) + do("game_end"), "s4"))
    on_http = (field("status") + "    push.e 1\n    set.i.v eq\n    bt progress\n" + field("result") +
               "    pop.v.v global.body\n" + field("status") + "    pop.v.v global.status\n" + set_state(1) +
               "progress:\n")
    run = hp.Run(runner, writer, work, "gigabyte", timed_game(do("http_get", text(url)), step, on_http, 62))
    output = hp.finished(run, "a gigabyte body", 600)
    server.close()
    words = hp.line_after(output, "body ").split("|")
    expected = ["0", str(GIB)] + [str(CHUNK[(p - 1) % MIB]) for p in PROBES]
    hp.check(words == expected, "the body read %r, not %r" % (words, expected))
    print("gigabyte_body: result frame %.1f ms, release frame %.1f ms, longest frame while it arrived %.1f ms, "
          "peak %d MB (body whole: %d bytes, %d probes)" %
          (float(hp.line_after(output, "result frame us ")) / 1000,
           float(hp.line_after(output, "release frame us ").split()[0]) / 1000,
           float(hp.line_after(output, "release frame us ").split()[-1]) / 1000, run.peak_kb // 1024, GIB,
           len(PROBES)), flush=True)


def ends_after(seconds):
    """Step code that ends the game the seconds after it began, with the
    longest frame it had."""
    return (var("global.now") + var("global.began") + "    sub.v.v\n" + number(seconds * 1000000) +
            "    set.v.v ge\n    bf going\n" + show(text("longest us "), call("string", var("global.longest"))) +
            do("game_end") + "going:\n")


BEGIN = call("get_timer") + "    pop.v.v global.began\n"


def idle_game(runner, writer, work):
    run = hp.Run(runner, writer, work, "idle", timed_game(BEGIN, ends_after(20), "", 68))
    output = hp.finished(run, "an idle game", 120)
    print("idle_game: longest frame %.1f ms, peak %d MB" %
          (float(hp.line_after(output, "longest us ")) / 1000, run.peak_kb // 1024), flush=True)


def forty_partial(runner, writer, work):
    port = hp.free_port()
    create = do("network_create_server", number(0), number(port), number(64)) + BEGIN
    run = hp.Run(runner, writer, work, "partial", timed_game(create, ends_after(20), "", 68))
    packet = hp.struct.pack("<III", hp.MAGIC, 12, 16 * MIB - 12) + b"p" * (15 * MIB)
    sockets = []

    def send():
        try:
            s = hp.login(port)
            sockets.append(s)
            s.sendall(packet)
        except OSError:
            pass  # dropped

    senders = [threading.Thread(target=send, daemon=True) for _ in range(40)]
    for t in senders:
        t.start()
    output = hp.finished(run, "forty partial packets", 120)
    dropped = sum(1 for line in output.splitlines() if "partly received packets would hold" in line)
    print("forty_partial: longest frame %.1f ms, peak %d MB, %d connections dropped at the cap" %
          (float(hp.line_after(output, "longest us ")) / 1000, run.peak_kb // 1024, dropped), flush=True)
    for s in sockets:
        s.close()


CASES = [idle_game, gigabyte_body, forty_partial]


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
            except (hp.Failure, OSError) as failure:
                print("FAILED: %s: %s" % (case.__name__, failure), flush=True)
                failed += 1
            finally:
                for run in hp.RUNS:
                    if run.status is None:
                        run.end(kill=True)
                hp.RUNS.clear()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
