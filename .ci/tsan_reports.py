"""Sorts the reports ThreadSanitizer wrote (its log_path files) for .ci/tsan.

A report is left aside only when it lies wholly inside the sound library
(OpenAL Soft) or the software renderer (Mesa): each access it names (or,
for a report without accesses, each stack that holds a lock or made a
thread) was made by one of their frames, the first frame below the
sanitizer's own interceptors. Any other report counts, and is printed
whole. Exits 1 when a report counts.

usage: tsan_reports.py REPORT_FILE...
"""
import re
import sys

# The libraries whose own accesses may race among themselves: their
# threads sync in ways the sanitizer does not see (they are not built
# with it).
LIBRARIES = re.compile(r"^(libopenal\.so|swrast_dri\.so|kms_swrast_dri\.so|libgallium[-.].*\.so|"
                       r"libGLX_mesa\.so|libEGL_mesa\.so|libglapi\.so)")
FRAME = re.compile(r"^\s+#\d+ (\S+) (\S+) \(([^()]+?)\+0x[0-9a-f]+\)")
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
                current[1].append(frame.groups())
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


def main():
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
