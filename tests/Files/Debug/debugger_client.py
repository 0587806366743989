#!/usr/bin/env python3
# A debugger of its own, written from the wire format alone, drives the real
# runner over 127.0.0.1. It logs in and reads the game structure, lets the
# game run and reads its globals, instances, script objects and data
# structures, writes into them and sees the game read what it wrote, pauses
# the game, sets a breakpoint and steps over, into and out of a script call
# there, reads the call stack and evaluates watches (one of which writes an
# instance's x), and restarts the game.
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
NO_CODE = 0xFFFFFFFFFFFFFFFF
MISSING = 0xFFFFFFFF

# Commands, data-request sub-commands and state flags.
STRUCTURE, PAUSE, RESUME, STEP, BREAKPOINTS, RESTART = 2, 3, 4, 6, 9, 14
STATUS, INSTANCES, OBJECTS, WATCHES, STATE, DS_PAGES, DS_WRITE, BATCH = 1, 7, 8, 10, 11, 13, 17, 19
STEP_IN, STEP_OVER, STEP_OUT = 0, 1, 2
ROOM_INSTANCES, GLOBALS, LOCALS, SELF_RECORD, CALL_STACK = 1, 8, 16, 32, 64
DS_LIST, DS_MAP, DS_GRID = 0, 1, 5

# The game. Its create event keeps a greeting, a list [7, "eight"], a map
# {"gold": 12}, a 3 x 2 grid with 9 at (1, 1) and a script object in
# globals; every step counts global.n up, passes hp through the script bump
# (which adds one; the step keeps global.n in a local of its own first) and
# copies the list's first value into global.seen.
GAME = """[header]
version = 15
window = 64 48
debug = true
debugger_port = {port}
option_flags = 0x8000
[asm]
.script bump
.locals k
    push.v builtin.argument0
    pop.v.v local.k
    push.v local.k
    push.d 1
    conv.d.v
    add.v.v
    ret.v
.code make
    push.d 5
    conv.d.v
    pop.v.v self.hp
    push.d 0
    conv.d.v
    pop.v.v global.n
    push.s "hello"
    conv.s.v
    pop.v.v global.greeting
    call.i ds_list_create 0
    pop.v.v global.list
    push.d 7
    conv.d.v
    push.v global.list
    call.i ds_list_add 2
    popz.v
    push.s "eight"
    conv.s.v
    push.v global.list
    call.i ds_list_add 2
    popz.v
    call.i ds_map_create 0
    pop.v.v global.map
    push.d 12
    conv.d.v
    push.s "gold"
    conv.s.v
    push.v global.map
    call.i ds_map_add 3
    popz.v
    push.d 2
    conv.d.v
    push.d 3
    conv.d.v
    call.i ds_grid_create 2
    pop.v.v global.grid
    push.d 9
    conv.d.v
    push.d 1
    conv.d.v
    push.d 1
    conv.d.v
    push.v global.grid
    call.i ds_grid_set 4
    popz.v
    push.s "box"
    conv.s.v
    push.s "tag"
    conv.s.v
    push.d 3
    conv.d.v
    push.s "hp"
    conv.s.v
    call.i @@NewObject@@ 4
    pop.v.v global.thing
    exit.i
.code tick
.locals before
    push.v global.n
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v global.n
    push.v global.n
    pop.v.v local.before
    push.v self.hp
    call.i bump 1
    pop.v.v self.hp
    push.d 0
    conv.d.v
    push.v global.list
    call.i ds_list_find_value 2
    pop.v.v global.seen
    exit.i
.code room_start
    push.d 1
    conv.d.v
    pop.v.v global.entered
    exit.i
.code placed
    push.s "placed"
    conv.s.v
    pop.v.v self.label
    exit.i
.code moment_zero
    exit.i
[object obj_a]
event create 0 = make
event step 0 = tick
[timeline tl_a]
moment = 0 moment_zero
[room room_one]
code = room_start
instance = obj_a 16 24 code = placed
"""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def expect(got, wanted, what):
    check(got == wanted, "%s: %r, wanted %r" % (what, got, wanted))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------- the wire

class Reader:
    """A reply's payload, read in order; reading past its end fails."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        check(self.at + n <= len(self.data), "reply shorter than its records")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def u32(self):
        return self.unpack("I")[0]

    def s32(self):
        return self.unpack("i")[0]

    def u64(self):
        return self.unpack("Q")[0]

    def f64(self):
        return self.unpack("d")[0]

    def string(self):
        n = self.u32()
        check(n >= 1, "a string without its NUL")
        text = self.take(n)
        check(text[-1:] == b"\0", "a string without its NUL")
        return text[:-1].decode()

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
            return ("handle", kind, self.u64())
        if kind == 7:
            return self.s32()
        if kind == 10:
            return self.u64()
        return ("kind", kind)

    def values_by_id(self):
        out = {}
        for _ in range(self.u32()):
            ident = self.s32()
            out[ident] = self.value()
        return out

    def end(self):
        check(self.at == len(self.data), "%d bytes after the records" % (len(self.data) - self.at))


class Request:
    """A request's payload, built word by word."""

    def __init__(self):
        self.data = b""

    def u32(self, *words):
        self.data += struct.pack("<%dI" % len(words), *[w & 0xFFFFFFFF for w in words])
        return self

    def u64(self, v):
        self.data += struct.pack("<Q", v)
        return self

    def f64(self, v):
        self.data += struct.pack("<d", v)
        return self

    def name(self, text):
        raw = text.encode() + b"\0"
        self.data += struct.pack("<I", len(raw)) + raw
        return self

    def raw(self, data):
        self.data += data
        return self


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
        if isinstance(payload, Request):
            payload = payload.data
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
        r = self.ask(STATE, Request().u32(flags))
        s = read_state(r, flags)
        r.end()
        return s

    def globals(self):
        return self.state(GLOBALS)["globals"]


def wait_for(what, predicate, seconds=30):
    deadline = time.time() + seconds
    while True:
        result = predicate()
        if result:
            return result
        check(time.time() < deadline, what)
        time.sleep(0.02)


# ------------------------------------------------------------ the records

class Structure:
    """What the game structure tells: code records, objects with their
    events, scripts, variable names, rooms and timelines."""


def read_structure(r):
    s = Structure()
    expect((r.u32(), r.u32()), (0x5645525F, 4), "the version tag")
    r.u32()  # platform
    expect(r.u32(), 0x434F4445, "the code tag")
    s.codes = {}  # name -> (index, bytecode)
    for _ in range(r.u32()):
        index = r.u32()
        name = r.string()
        s.codes[name] = (index, r.block())
    expect(r.u32(), 0x4F424A5F, "the object tag")
    s.objects = {}  # name -> {"index", "events": {(row, subtype): (code index, handle, code name)}}
    for _ in range(r.u32()):
        index = r.u32()
        r.unpack("5I")  # flags, sprite, mask, depth, parent
        name = r.string()
        events = {}
        for row in range(11):
            for _ in range(r.u32()):
                subtype, code = r.u32(), r.u32()
                handle = r.u64()
                events[(row, subtype)] = (code, handle, r.string())
        s.objects[name] = {"index": index, "events": events}
    expect(r.u32(), 0x53435254, "the script tag")
    s.scripts = {}  # name -> (code index, handle)
    for _ in range(r.u32()):
        code = r.s32()
        handle = r.u64() if code >= 0 else None
        s.scripts[r.string()] = (code, handle)
    expect(r.u32(), 0x46554E43, "the name tag")
    s.functions = [r.string() for _ in range(r.u32())]
    s.builtins = [r.string() for _ in range(r.u32())]
    tables = []
    for _ in range(3):
        table = {}
        for _ in range(r.u32()):
            ident = r.s32()
            table[r.string()] = ident
        tables.append(table)
    s.global_slots, s.instance_ids, third = tables
    expect(third, {}, "the third name table")
    r.u64()  # the string table
    s.strings = [r.string() for _ in range(r.u32())]
    expect(r.u32(), 0x43434F44, "the room code tag")
    s.rooms = {}  # name -> {"code": (index, handle) or None, "instances": [(index, handle, name, id)]}
    for _ in range(r.u32()):
        name = r.string()
        code = r.u32()
        room = {"code": (code, r.u64()) if code != MISSING else None, "instances": []}
        for _ in range(r.u32()):
            index, handle = r.u32(), r.u64()
            room["instances"].append((index, handle, r.string(), r.u32()))
        s.rooms[name] = room
    expect(r.u32(), 0x544D4C4E, "the timeline tag")
    s.timelines = {}  # name -> [(time, code index, handle)]
    for _ in range(r.u32()):
        name = r.string()
        s.timelines[name] = [r.unpack("IIQ") for _ in range(r.u32())]
    r.end()
    return s


# The instance record's builtin fields: (name, format) in order.
INSTANCE_FIELDS = (
    [("id", "I"), ("object_index", "I")]
    + [(n, "f") for n in ("x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed",
                          "speed", "xprevious", "yprevious")]
    + [("sprite_index", "I"), ("image_alpha", "f"), ("image_angle", "f"), ("image_blend", "I"),
       ("image_index", "f"), ("image_number", "I"), ("image_speed", "f"), ("image_xscale", "f"),
       ("image_yscale", "f")]
    + [("alarm%d" % k, "I") for k in range(12)]
    + [("path_index", "I"), ("path_position", "f"), ("path_positionprevious", "f"), ("path_endaction", "I"),
       ("path_scale", "f"), ("path_speed", "f"), ("path_orientation", "f"), ("xstart", "f"), ("ystart", "f"),
       ("persistent", "I"), ("depth", "f"), ("visible", "I"), ("mask_index", "i"), ("solid", "I"),
       ("bbox_top", "i"), ("bbox_bottom", "i"), ("bbox_left", "i"), ("bbox_right", "i"),
       ("sprite_width", "f"), ("sprite_height", "f"), ("sprite_xoffset", "f"), ("sprite_yoffset", "f"),
       ("phy_active", "I"), ("phy_fixed_rotation", "I")]
    + [(n, "f") for n in ("phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y",
                          "phy_speed_x", "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation")]
    + [("phy_bullet", "I"), ("phy_com_x", "f"), ("phy_com_y", "f"), ("phy_dynamic", "I"),
       ("phy_kinematic", "I"), ("phy_inertia", "f"), ("phy_mass", "f"), ("phy_sleeping", "I"),
       ("timeline_index", "I"), ("timeline_running", "I"), ("timeline_speed", "f"), ("timeline_position", "f"),
       ("timeline_loop", "I")])
assert len(INSTANCE_FIELDS) == 79


def read_instance(r):
    names = [n for n, _ in INSTANCE_FIELDS]
    record = dict(zip(names, r.unpack("".join(f for _, f in INSTANCE_FIELDS))))
    record["variables"] = r.values_by_id()
    return record


def read_call_stack(r):
    """None when not asked for; else the running script's arguments and the
    frames, innermost first."""
    argc = r.u32()
    if argc == MISSING:
        return None
    stack = {"arguments": [r.value() for _ in range(argc)], "frames": []}
    for _ in range(r.u32()):
        handle, at, self_id, other_id = r.unpack("QIII")
        arguments = [r.value() for _ in range(r.u32())]
        stack["frames"].append({"code": handle, "at": at, "self": self_id, "other": other_id,
                                "arguments": arguments, "locals": r.values_by_id()})
    return stack


def read_state(r, flags):
    """The running or stop state as a dict; "stopped" holds (code handle,
    offset) when the game stands inside its code."""
    s = {"paused": r.u32(), "stopped": None}
    if s["paused"]:
        r.u32()  # memory
        r.u64()
        handle = r.u64()
        if handle != NO_CODE:
            s["stopped"] = (handle, r.u32())
            s["self"], s["other"] = r.u32(), r.u32()
            s["locals"] = r.values_by_id()
            s["self_record"] = read_instance(r) if r.u32() else None
            s["call_stack"] = read_call_stack(r)
        s["globals"] = r.values_by_id()
        s["output"] = r.string()
        s["ds_counts"] = r.unpack("6I")
        s["room"] = [r.unpack("II") for _ in range(r.u32())]
        graphics = r.u32()
        r.take(4 * graphics)
        surfaces = r.u32()
        if surfaces:
            r.u32()
            r.take(4 * r.u32())
        s["error"] = r.string()
    else:
        s["globals"] = r.values_by_id()
        s["ds_counts"] = r.unpack("6I")
        s["room"] = [r.unpack("II") for _ in range(r.u32())]
    return s


def read_ds_page(r):
    """One entry of a data-structure page reply: (kind, index, start, page)
    with the page as a list of values (a map's as (key, value) pairs, a
    grid's as {"size", "columns"}), or None for a missing structure."""
    kind, index, start = r.unpack("3I")
    if kind == DS_GRID:
        width = r.u32()
        if width == MISSING:
            return kind, index, start, None
        height, columns = r.u32(), r.u32()
        return kind, index, start, {"size": (width, height),
                                    "columns": [[r.value() for _ in range(height)] for _ in range(columns)]}
    size = r.u32()
    if size == MISSING:
        return kind, index, start, None
    page = r.s32()
    if kind == DS_MAP:
        return kind, index, start, {"size": size, "items": [(r.value(), r.value()) for _ in range(max(page, 0))]}
    return kind, index, start, {"size": size, "items": [r.value() for _ in range(max(page, 0))]}


# ---------------------------------------------------------------- bytecode

OPERAND_SIZES = [8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0]


def instructions(bytecode):
    """(offset, word) of each instruction: an opcode with bit 6 set carries
    an operand sized by its first data type."""
    at = 0
    while at + 4 <= len(bytecode):
        word = struct.unpack_from("<I", bytecode, at)[0]
        yield at, word
        at += 4 + (OPERAND_SIZES[(word >> 16) & 0xF] if (word >> 24) & 0x40 else 0)


class Watch:
    """A watch expression, compiled here: its words, and the names the
    runner resolves (variables and functions at their instructions, the
    strings of its own table)."""

    def __init__(self, ident, text):
        self.ident, self.text = ident, text
        self.code = b""
        self.variables, self.functions, self.strings, self.string_operands = {}, {}, [], []

    def op(self, word, operand=b""):
        self.code += struct.pack("<I", word) + operand
        return self

    def push_var(self, scope, name):
        self.variables.setdefault(name, []).append(len(self.code))
        return self.op(0xC0050000 | (scope & 0xFFFF), struct.pack("<I", 0xA0000000))

    def pop_var(self, scope, name):
        self.variables.setdefault(name, []).append(len(self.code))
        return self.op(0x45550000 | (scope & 0xFFFF), struct.pack("<I", 0xA0000000))

    def push_real(self, value):
        return self.op(0xC0000000, struct.pack("<d", value)).op(0x07500000)  # push.d, conv.d.v

    def push_string(self, text):
        self.string_operands.append(len(self.code) + 4)
        self.strings.append(text)
        return self.op(0xC0060000, struct.pack("<I", len(self.strings) - 1)).op(0x07560000)  # push.s, conv.s.v

    def call(self, function, argc):
        self.functions.setdefault(function, []).append(len(self.code))
        return self.op(0xD9020000 | argc, struct.pack("<I", 0))

    def add(self):
        return self.op(0x0C550000)

    def ret(self):
        return self.op(0x9C050000)

    def encode(self, request):
        request.u32(self.ident).name(self.text).u32(len(self.code)).raw(self.code)
        for refs in (self.variables, self.functions):
            request.u32(len(refs))
            for name, offsets in refs.items():
                request.name(name).u32(len(offsets), *offsets)
        request.u32(len(self.strings))
        for text in self.strings:
            request.name(text)
        request.u32(len(self.string_operands), *self.string_operands)


SELF, GLOBAL, LOCAL = -1, -5, -7


# ------------------------------------------------------------ the session

def structure_section(d):
    s = read_structure(d.ask(STRUCTURE))
    for name in ("make", "tick", "room_start", "placed", "moment_zero", "gml_Script_bump"):
        check(name in s.codes and s.codes[name][1], "code %s with its bytecode (have %s)" % (name, sorted(s.codes)))
    obj = s.objects.get("obj_a")
    check(obj is not None, "objects %s" % sorted(s.objects))
    expect(sorted((key, ev[2]) for key, ev in obj["events"].items()), [((0, 0), "make"), ((3, 0), "tick")],
           "obj_a's events")
    expect(obj["events"][(3, 0)][0], s.codes["tick"][0], "the step event's code index")
    expect(s.scripts["bump"][0], s.codes["gml_Script_bump"][0], "the script's code index")
    check("show_debug_message" in s.functions and "x" in s.builtins, "builtin functions and variables")
    for name in ("n", "list", "map", "grid", "thing", "greeting", "seen", "entered"):
        check(name in s.global_slots, "global %s among %s" % (name, sorted(s.global_slots)))
    check("hp" in s.instance_ids and "label" in s.instance_ids, "instance names %s" % sorted(s.instance_ids))
    check("hello" in s.strings, "the package strings")
    room = s.rooms.get("room_one")
    expect(room["code"][0], s.codes["room_start"][0], "the room's creation code")
    expect([(i, name, ident) for i, _, name, ident in room["instances"]],
           [(s.codes["placed"][0], "placed", 100001)], "the instance creation codes")
    expect([(t, i) for t, i, _ in s.timelines.get("tl_a", [])], [(0, s.codes["moment_zero"][0])],
           "the timeline's moments")
    return s


def start_section(d):
    # Held before its first room; a request whose header comes in two
    # pieces is still served whole, and a batch answers each entry.
    status = d.request(STATUS, Request().u32(0x5EED, 0))
    d.sock.sendall(status[:6])
    time.sleep(0.3)
    d.sock.sendall(status[6:])
    r = d.reply(STATUS)
    expect(r.u32(), 1, "held before the first room")
    expect(r.u32(), 0x5EED, "the token of the split request")
    r = d.ask(BATCH, Request().u32(2, STATE, 0, STATE, 0))
    expect(r.u32(), 2, "batch entries")
    for _ in range(2):
        expect(r.u32(), STATE, "a batch entry's sub-command")
        expect(read_state(r, 0)["stopped"], None, "stopped code before the first room")
    r.end()
    d.send(RESUME)


def globals_section(d, s):
    g = s.global_slots
    state = wait_for("global.n never grew", lambda: (lambda st: st if st["globals"].get(g["n"], 0) >= 3 else None)(
        d.state(GLOBALS | ROOM_INSTANCES)))
    values = state["globals"]
    expect(values[g["greeting"]], "hello", "global.greeting")
    expect(values[g["seen"]], 7.0, "global.seen")
    expect(values[g["entered"]], 1.0, "global.entered by the room's creation code")
    expect(values[g["thing"]][:2], ("handle", 6), "global.thing's kind")
    expect(state["room"], [(100001, s.objects["obj_a"]["index"])], "the room's instances")
    check(state["ds_counts"][0] >= 1 and state["ds_counts"][2] >= 1 and state["ds_counts"][5] >= 1,
          "data-structure counts %r" % (state["ds_counts"],))
    return values


def objects_section(d, values, s):
    thing = values[s.global_slots["thing"]][2]
    r = d.ask(OBJECTS, Request().u32(2).u64(thing).u64(thing ^ 1))
    expect(r.u32(), 2, "object entries")
    expect(r.u64(), thing, "the object's handle")
    expect(r.u32(), 1, "the object is there")
    properties = dict((r.string(), r.value()) for _ in range(r.u32()))
    expect((properties.get("hp"), properties.get("tag")), (3.0, "box"), "the object's properties")
    expect(r.u64(), thing ^ 1, "the second handle")
    expect(r.u32(), 0, "a handle of nothing")
    r.end()


def instances_section(d, s):
    r = d.ask(INSTANCES, Request().u32(2, 100001, 5))
    expect(r.u32(), 2, "instance entries")
    expect((r.u32(), r.u32()), (100001, 1), "instance 100001")
    i = read_instance(r)
    expect((i["id"], i["object_index"], i["x"], i["y"], i["xstart"], i["ystart"]),
           (100001, s.objects["obj_a"]["index"], 16.0, 24.0, 16.0, 24.0), "the instance's place")
    expect((i["visible"], i["solid"], i["image_xscale"], i["sprite_width"], i["phy_active"]), (1, 0, 1.0, 0.0, 0),
           "the instance's image and body")
    variables = i["variables"]
    expect(variables.get(s.instance_ids["label"]), "placed", "the label its creation code set")
    check(variables.get(s.instance_ids["hp"], 0) > 5, "hp grows: %r" % variables)
    expect((r.u32(), r.u32()), (5, 0), "no instance 5")
    r.end()


def ds_section(d, s):
    g = d.globals()
    slots = s.global_slots
    lst, mp, grid = (int(g[slots[k]]) for k in ("list", "map", "grid"))

    def pages():
        r = d.ask(DS_PAGES, Request().u32(4, DS_LIST, lst, -1, DS_MAP, mp, 0, DS_GRID, grid, -1, DS_LIST, 99, 0))
        expect(r.u32(), 4, "page entries")
        out = [read_ds_page(r) for _ in range(4)]
        r.end()
        return out

    got = pages()
    expect(got[0], (DS_LIST, lst, 0, {"size": 2, "items": [7.0, "eight"]}), "the list's page")
    expect(got[1], (DS_MAP, mp, 0, {"size": 1, "items": [("gold", 12.0)]}), "the map's page")
    expect(got[2][3], {"size": (3, 2), "columns": [[0.0, 0.0], [0.0, 9.0], [0.0, 0.0]]}, "the grid's page")
    expect(got[3][3], None, "list 99")

    def write(kind, index, position, row, value):
        req = Request().u32(kind, index, position, row)
        req = req.u32(1).name(value) if isinstance(value, str) else req.u32(0).f64(value)
        r = d.ask(DS_WRITE, req)
        written = r.u32()
        r.end()
        return written

    expect(write(DS_LIST, lst, 0, 0, 42.0), 1, "writing the list's first value")
    expect(write(DS_MAP, mp, 0, 0, "lots"), 1, "writing the map's first value")
    expect(write(DS_GRID, grid, 2, 1, 5.5), 1, "writing grid cell (2, 1)")
    expect(write(DS_LIST, lst, 2, 0, 1.0), 0, "writing past the list's end")
    expect(write(DS_GRID, grid, 3, 0, 1.0), 0, "writing past the grid's width")
    got = pages()
    expect(got[0][3]["items"], [42.0, "eight"], "the list after the write")
    expect(got[1][3]["items"], [("gold", "lots")], "the map after the write")
    expect(got[2][3]["columns"][2], [0.0, 5.5], "the grid's column 2 after the write")
    # The game reads what the debugger wrote.
    wait_for("the game never read the written value", lambda: d.globals().get(slots["seen"]) == 42.0)


def pause_section(d, s):
    d.send(PAUSE)
    first = d.state(GLOBALS)
    expect((first["paused"], first["stopped"]), (1, None), "paused between frames")
    time.sleep(0.3)
    expect(d.globals()[s.global_slots["n"]], first["globals"][s.global_slots["n"]], "global.n while paused")


def stopped_at(d, flags):
    return wait_for("the game never stopped in its code",
                    lambda: (lambda st: st if st["stopped"] else None)(d.state(flags)))


def breakpoint_section(d, s):
    """Breaks at the step event's call of bump: steps over it, then (at the
    next frame's break) into it, reads the call stack and watches there,
    and steps out again."""
    tick_index, tick, _ = s.objects["obj_a"]["events"][(3, 0)]
    bump_index, bump = s.scripts["bump"]
    code = s.codes["tick"][1]
    calls = [(at, w) for at, w in instructions(code) if w >> 24 == 0xD9]
    check(calls, "no call in the step event")
    call_at = calls[0][0]
    after_call = call_at + 8
    n = s.global_slots["n"]

    d.send(BREAKPOINTS, Request().u32(1).u64(tick + call_at).u32(1))
    d.send(RESUME)
    hit = stopped_at(d, GLOBALS | SELF_RECORD)
    expect(hit["stopped"], (tick, call_at), "the breakpoint")
    expect(hit["self"], 100001, "self at the breakpoint")
    hp = hit["self_record"]["variables"][s.instance_ids["hp"]]

    d.send(STEP, Request().u32(STEP_OVER))
    over = stopped_at(d, SELF_RECORD)
    expect(over["stopped"], (tick, after_call), "after stepping over the call")
    expect(over["self_record"]["variables"][s.instance_ids["hp"]], hp, "hp before its store")

    d.send(RESUME)
    again = stopped_at(d, GLOBALS)
    expect(again["stopped"], (tick, call_at), "the breakpoint at the next step")
    expect(again["globals"][n], hit["globals"][n] + 1, "global.n one step on")

    d.send(STEP, Request().u32(STEP_IN))
    inside = stopped_at(d, LOCALS | CALL_STACK)
    expect(inside["stopped"], (bump, 0), "after stepping into bump")
    stack = inside["call_stack"]
    expect(stack["arguments"], [hp + 1], "bump's argument")
    # One caller, the step event, with its own locals: global.n as it
    # kept it, not bump's.
    expect([(f["code"], f["at"], f["self"], f["arguments"], list(f["locals"].values()))
            for f in stack["frames"]], [(tick, after_call, 100001, [], [again["globals"][n]])], "the call stack")

    # Watches in bump's place: a global by name, the self's hp through a
    # builtin and a string of the watch's own, a write of self's x, and an
    # expression whose value is left on the stack without a return.
    req = Request().u32(4)
    Watch(1, "global.n").push_var(GLOBAL, "n").ret().encode(req)
    Watch(2, '"hp=" + string(hp)').push_string("hp=").push_var(SELF, "hp").call("string", 1).add().ret().encode(req)
    Watch(3, "x = 40").push_real(40).pop_var(SELF, "x").push_var(SELF, "x").ret().encode(req)
    Watch(5, "hp + 1").push_var(SELF, "hp").push_real(1).add().encode(req)
    r = d.ask(WATCHES, req)
    expect(r.u32(), 4, "watch entries")
    results = {}
    for _ in range(4):
        ident = r.u32()
        results[ident] = r.value()
    r.end()
    expect(results, {1: again["globals"][n], 2: "hp=%d" % (hp + 1), 3: 40.0, 5: float(hp + 2)}, "the watches")

    d.send(STEP, Request().u32(STEP_OUT))
    out = stopped_at(d, SELF_RECORD | LOCALS)
    expect(list(out["locals"].values()), [again["globals"][n]], "the step event's locals")
    expect(out["stopped"], (tick, after_call), "after stepping out of bump")
    expect(out["self_record"]["x"], 40.0, "x after the watch wrote it")
    # Back in the step event, a watch reads its local by name.
    req = Request().u32(1)
    Watch(4, "before").push_var(LOCAL, "before").ret().encode(req)
    r = d.ask(WATCHES, req)
    expect((r.u32(), r.u32(), r.value()), (1, 4, again["globals"][n]), "the step event's local")
    r.end()

    d.send(BREAKPOINTS, Request().u32(1).u64(tick + call_at).u32(0))
    d.send(RESUME)
    before = out["self_record"]["variables"][s.instance_ids["hp"]]
    wait_for("the game did not go on", lambda: d.state(0)["paused"] == 0 and instance_hp(d, s) >= before + 5)


def instance_hp(d, s):
    r = d.ask(INSTANCES, Request().u32(1, 100001))
    expect(r.unpack("III"), (1, 100001, 1), "instance 100001")
    return read_instance(r)["variables"][s.instance_ids["hp"]]


def restart_section(d, s):
    n = s.global_slots["n"]
    before = d.globals()[n]
    d.send(RESTART)
    wait_for("the game did not restart", lambda: d.globals().get(n, before) < before)
    wait_for("the restarted game does not run", lambda: d.globals().get(n, 0) >= 3)


def play(d):
    s = structure_section(d)
    start_section(d)
    values = globals_section(d, s)
    objects_section(d, values, s)
    instances_section(d, s)
    ds_section(d, s)
    pause_section(d, s)
    breakpoint_section(d, s)
    restart_section(d, s)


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
        # Launched as a debugger launches a debug build: without "-debug".
        game = subprocess.Popen([runner, "-game", package], cwd=work, env=env,
                                stdout=log, stderr=subprocess.STDOUT)
        try:
            d = Debugger(port)
            play(d)
            d.sock.close()
            time.sleep(0.5)
            check(game.poll() is None, "the runner ended when the debugger left")
        except Exception as failure:  # a Failure, or a record that did not parse
            log.seek(0)
            sys.stderr.write(log.read()[-4000:])
            print("FAILED: %s: %s" % (type(failure).__name__, failure))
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
