"""Sorts the reports ThreadSanitizer wrote (its log_path files) for .ci/tsan.

A report is left aside only when it lies wholly inside the sound library
(OpenAL Soft) or the software renderer (Mesa): each access it names (or,
for a report without accesses, each stack that holds a lock or made a
thread) was made by one of their frames, the first frame below the
sanitizer's own interceptors. Any other report counts, and is printed
whole. Exits 1 when a report counts.

usage: tsan_reports.py REPORT_FILE...
       tsan_reports.py --self-test   (sorts constructed reports; CTest runs it)
"""
import re
import sys

# The libraries whose own accesses may race among themselves: their
# threads sync in ways the sanitizer does not see (they are not built
# with it).
LIBRARIES = re.compile(r"^(libopenal\.so|swrast_dri\.so|kms_swrast_dri\.so|libgallium[-.].*\.so|"
                       r"libGLX_mesa\.so|libEGL_mesa\.so|libglapi\.so)")
# "    #N FUNCTION FILE (MODULE+0xOFFSET)", perhaps with " (BuildId: ...)"
# after it. A function's printed name may hold spaces and parentheses (its
# parameters, "const", template arguments, "(anonymous namespace)"): the
# module is read from the line's end, the file is the last word before it,
# and the function is all that comes between.
FRAME = re.compile(r"^\s+#\d+ (.+) \(([^()\s]+?)\+0x[0-9a-f]+\)(?: \(BuildId: [0-9a-f]+\))?\s*$")
# Sections that only say where something was made.
BACKGROUND = re.compile(r"created (at|by)|allocated by|^\s*Location is|As if synchronized|^\s*Thread T")


def reports(text):
    for block in text.split("==================\n"):
        at = block.find("WARNING: ThreadSanitizer:")
        if at >= 0:
            yield block[at:].strip("\n")


def sections(report):
    """(header, frames) per section; frames are (function, file, module)."""
    current = None
    for line in report.splitlines()[1:]:
        frame = FRAME.match(line)
        if frame:
            if current is not None:
                function, _, file = frame.group(1).rpartition(" ")
                current[1].append((function, file, frame.group(2)))
        elif line.startswith("  ") and not line.startswith("    "):
            current = (line.strip(), [])
            yield current
        elif line.startswith("SUMMARY"):
            return


def inside_libraries(frames):
    for function, file, module in frames:
        # The sanitizer's interceptors sit in the program with no source file.
        if file == "<null>" and ".so" not in module:
            continue
        return bool(LIBRARIES.match(module))
    return False


def counts(report):
    parts = list(sections(report))
    accesses = [frames for header, frames in parts if " of size " in header]
    deciding = accesses or [frames for header, frames in parts if not BACKGROUND.search(header)]
    return not deciding or not all(inside_libraries(frames) for frames in deciding)


# Constructed reports and whether each counts: a runner function whose
# printed name has spaces, called back from a library, is the runner's.
RUNNER_CALLBACK = """WARNING: ThreadSanitizer: data race (pid=1)
  Write of size 4 at 0x7b0400000010 by thread T2:
    #0 (anonymous namespace)::Mix(float*, int) const /src/Files/Sound/Mix.cpp:10:3 (runner+0x1a2b)
    #1 <null> <null> (libopenal.so.1+0x3c4d)
  Previous read of size 4 at 0x7b0400000010 by thread T3:
    #0 alcProcessContext <null> (libopenal.so.1+0x5e6f) (BuildId: 0123abcd)
SUMMARY: ThreadSanitizer: data race /src/Files/Sound/Mix.cpp:10:3 in Mix
"""
LIBRARY_ALONE = """WARNING: ThreadSanitizer: data race (pid=1)
  Write of size 8 at 0x7b0400000020 by thread T3:
    #0 memcpy <null> (runner+0x1111)
    #1 <null> <null> (libopenal.so.1+0x2222)
    #2 (anonymous namespace)::Start(int, int) /src/Files/Sound/Start.cpp:3:1 (runner+0x3333)
  Previous write of size 8 at 0x7b0400000020 by thread T4:
    #0 alSourcePlay <null> (libopenal.so.1+0x4444) (BuildId: 4567ef)
  Thread T3 (tid=3, running) created by main thread at:
    #0 pthread_create <null> (runner+0x5555)
    #1 Setup(int, char) /src/Files/Sound/Setup.cpp:9:2 (runner+0x6666)
SUMMARY: ThreadSanitizer: data race (libopenal.so.1+0x2222)
"""
RUNNER_TEMPLATE = """WARNING: ThreadSanitizer: data race (pid=1)
  Read of size 1 at 0x7b0c00000010 by thread T5:
    #0 void Table<Sound, 8u>::Visit<bool>(bool) /src/Files/Sound/Table.h:40:5 (runner+0x2000) (BuildId: 89ab)
    #1 <null> <null> (libopenal.so.1+0xd6df4) (BuildId: 4567ef)
  Previous write of size 1 at 0x7b0c00000010 by thread T4:
    #0 <null> <null> (libopenal.so.1+0x3000)
SUMMARY: ThreadSanitizer: data race /src/Files/Sound/Table.h:40:5 in Visit
"""
SELF_TEST = [("a runner callback under a library frame", RUNNER_CALLBACK, True),
             ("a race wholly inside OpenAL", LIBRARY_ALONE, False),
             ("a runner template called back by a library", RUNNER_TEMPLATE, True)]


def self_test():
    failed = 0
    for what, text, expected in SELF_TEST:
        found = list(reports("==================\n" + text))
        if len(found) != 1 or counts(found[0]) != expected:
            print("tsan_reports.py self-test: %s: %s, wanted %s" % (
                what, [counts(r) for r in found], "counted" if expected else "left aside"))
            failed += 1
    frames = [f for _, fs in list(sections(RUNNER_CALLBACK)) for f in fs]
    if frames[0] != ("(anonymous namespace)::Mix(float*, int) const", "/src/Files/Sound/Mix.cpp:10:3", "runner"):
        print("tsan_reports.py self-test: the first frame read as %r" % (frames[0],))
        failed += 1
    print("tsan_reports.py self-test: %s" % ("failed" if failed else "passed"))
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    counted, aside = [], 0
    for path in sys.argv[1:]:
        with open(path, errors="replace") as f:
            for report in reports(f.read()):
                if counts(report):
                    counted.append((path, report))
                else:
                    aside += 1
    for path, report in counted:
        print("==================\n%s\n%s" % (path, report))
    print("ThreadSanitizer: %d report(s) with the runner's own code, %d wholly inside OpenAL or Mesa left aside"
          % (len(counted), aside))
    return 1 if counted else 0


if __name__ == "__main__":
    sys.exit(main())
