#!/usr/bin/env python3
# Frame times of the real runner while peers on 127.0.0.1 push the most at
# it, printed (never judged against a time):
#   gigabyte_body      a game fetches a 1 GiB body: the frame in which the
#                      result reaches the game, the longest frame while the
#                      body arrives, the body checked whole (its length and
#                      bytes spread over it), the peak resident memory;
#   forty_partial      forty clients each send 15 MB of a 16 MB packet and
#                      hold the rest: the longest frame and the peak memory;
#   json_answer        a game fetches a 1.5 MB leaderboard answer (40,000
#                      objects) and json_decodes it in its HTTP event: the
#                      frame that event ran in beside the decode's own time,
#                      the frame that destroys the result beside the
#                      destroy's own time, the longest frame before and
#                      after, the entries checked; the peak resident memory
#                      beside the same game that only keeps the answer, and
#                      what Python's json.loads of the text holds;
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
from hostile_peers import call, count_up, do, field, number, show, text, var  # noqa: E402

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


def scores_body(objects):
    return ("{\"scores\": [" +
            ", ".join('{"name": "ANA%d", "score": %d}' % (i, 100000 - i) for i in range(objects)) + "]}").encode()


SCORES = scores_body(40000)


def serve_scores(s):
    time.sleep(1)  # the game plays frames while it waits, and while the answer arrives
    s.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
              b"Connection: close\r\n\r\n" % len(SCORES) + SCORES)
    s.close()


def timed(name, code):
    """Runs code and leaves its time (us) in global.NAME."""
    return (call("get_timer") + "    pop.v.v global.t0\n" + code + call("get_timer") + var("global.t0") +
            "    sub.v.v\n    pop.v.v global.%s\n" % name)


def longest_of(name, label):
    """Keeps the current frame's gap in global.NAME when it is the longest."""
    return (var("global.gap") + var("global." + name) + "    set.v.v gt\n    bf %s\n" % label + var("global.gap") +
            "    pop.v.v global.%s\n%s:\n" % (name, label))


def after_frames(frames, code, label):
    """Counts frames in global.frames; at FRAMES of them runs code and starts the count again."""
    return (count_up("global.frames") + var("global.frames") + "    push.e %d\n    set.i.v ge\n    bf %s\n" %
            (frames, label) + number(0) + "    pop.v.v global.frames\n" + code + "%s:\n" % label)


def json_game(url, decode):
    """State 0 until the answer's event has run (decoding it, or only keeping
    it); 1 reports that frame; 2 plays 100 frames with the result alive; 3
    destroys it; 4 reports that frame; 5 plays 100 more frames."""
    scores = call("ds_map_find_value", var("global.m"), text("scores"))
    on_http = (field("status") + "    push.e 1\n    set.i.v eq\n    bt progress\n" + call("get_timer") +
               var("global.last") + "    sub.v.v\n    pop.v.v global.lead\n" + field("result") +
               "    pop.v.v global.body\n" +
               timed("decode", (call("json_decode", var("global.body")) if decode else number(-1)) +
                     "    pop.v.v global.m\n") +
               call("get_timer") + "    pop.v.v global.event_end\n" + set_state(1) + "progress:\n")
    zero = "".join(number(0) + "    pop.v.v global.%s\n" % n for n in ("frames", "longest_alive", "longest_after"))
    step = (when_state(1, show(text("answer frame us "), call("string", var("global.gap")), text(" decode us "),
                               call("string", var("global.decode")), text(" lead us "),
                               call("string", var("global.lead")), text(" tail us "),
                               call("string", var("global.now") + var("global.event_end") + "    sub.v.v\n"),
                               text(" objects "),
                               call("string", call("ds_list_size", scores) if decode else number(0)), text(" last "),
                               call("string", call("ds_map_find_value", call("ds_list_find_value", scores,
                                                                             number(39999)), text("name"))
                                    if decode else text(""))) +
                       zero + set_state(2) + "    exit.i\n", "j1") +
            when_state(2, longest_of("longest_alive", "j2a") + after_frames(100, set_state(3), "j2b") +
                       "    exit.i\n", "j2") +
            when_state(3, timed("destroy", do("ds_map_destroy", var("global.m")) if decode else "") +
                       set_state(4) + "    exit.i\n", "j3") +
            when_state(4, show(text("destroy frame us "), call("string", var("global.gap")), text(" destroy us "),
                               call("string", var("global.destroy"))) + set_state(5) + "    exit.i\n", "j4") +
            when_state(5, longest_of("longest_after", "j5a") +
                       after_frames(100, show(text("longest before us "), call("string", var("global.longest")),
                                              text(" alive us "), call("string", var("global.longest_alive")),
                                              text(" after us "), call("string", var("global.longest_after"))) +
                                    do("game_end"), "j5b"), "j5"))
    return timed_game(do("http_get", text(url)), step, on_http, 62)


def python_holds_mb(body):
    """What Python's json.loads of the body holds, by its own allocator's count."""
    import json
    import tracemalloc
    tracemalloc.start()
    value = json.loads(body)
    held = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    del value
    return held / MIB


def resident_while_alive(run):
    """The runner's resident size (MB) once it has reported the answer
    frame, while the result lives (100 frames)."""
    until = time.time() + 300
    while time.time() < until and run.process.poll() is None:
        if "answer frame us " in run.output():
            with open("/proc/%d/status" % run.process.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) // 1024
        time.sleep(0.01)
    return -1


def json_answer(runner, writer, work):
    server = hp.Server(serve_scores)
    url = "http://127.0.0.1:%d/scores" % server.port
    run = hp.Run(runner, writer, work, "decoding", json_game(url, True))
    resident = resident_while_alive(run)
    output = hp.finished(run, "a decoded answer", 300)
    kept = hp.Run(runner, writer, work, "keeping", json_game(url, False))
    kept_resident = resident_while_alive(kept)
    kept_output = hp.finished(kept, "a kept answer", 300)
    server.close()
    answer = hp.line_after(output, "answer frame us ").split()
    kept_answer = hp.line_after(kept_output, "answer frame us ").split()
    destroy = hp.line_after(output, "destroy frame us ").split()
    longest = hp.line_after(output, "longest before us ").split()
    hp.check(answer[10:] == ["objects", "40000", "last", "ANA39999"], "the decoded answer: %r" % answer)
    print("json_answer: %d bytes; answer frame %.1f ms (its json_decode %.1f ms), destroy frame %.1f ms "
          "(its ds_map_destroy %.1f ms), longest other frame before %.1f ms, while the result lives %.1f ms, "
          "after %.1f ms; resident %d MB while the result lives, peak %d MB. A game that only keeps the "
          "answer: answer frame %.1f ms, resident %d MB, peak %d MB. Python's json.loads of it holds %.1f MB" %
          (len(SCORES), float(answer[0]) / 1000, float(answer[3]) / 1000, float(destroy[0]) / 1000,
           float(destroy[3]) / 1000, float(longest[0]) / 1000, float(longest[3]) / 1000, float(longest[6]) / 1000,
           resident, run.peak_kb // 1024, float(kept_answer[0]) / 1000, kept_resident, kept.peak_kb // 1024,
           python_holds_mb(SCORES)), flush=True)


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


CASES = [idle_game, gigabyte_body, forty_partial, json_answer]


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
