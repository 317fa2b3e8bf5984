#!/usr/bin/env python3
"""Times quelmark-ini as a whole process, each figure beside its floor measured in the same run.

Usage: tool_figures.py QUELMARK_INI QTCORE_FLOOR SAFE_COPY OUTPUT.json

The tool and its floor run in turns, the one that goes first swapping each round, so that a
change in the machine's load falls on both; the figures are medians. Processes start through
posix_spawn and are timed from spawn to reaped exit, the same way for the tool and for cat.
The floor of a write is SAFE_COPY, a process that reads the file, writes its bytes to a new file
in the same folder, fsyncs it and renames it over a copy: the work of any durable save on one
thread, without the INI work. The plain write (this process writing bytes it already holds,
fsync and rename) is kept beside it as a reference, and as the floor of the rows that had it.
A change's peak memory is the largest resident size of a few more runs after the timed ones.
"""

import json
import os
import shutil
import statistics
import sys
import tempfile
import time

MIB = 1 << 20

# The layout of bench/GeneratedIni.h, so that these files are those the window benchmarks open.
LARGE_KEYS = 100
LARGE_LINE_BYTES = 50


def section_name(index, sections):
    step = 7919  # a prime: a permutation of the indexes unless it divides sections
    shuffled = (index * step) % sections if sections % step else index
    return ("Section_" if index % 2 else "section_") + str(shuffled).rjust(6, "0")


def section_text(name, keys, line_bytes):
    lines = ["[" + name + "]\n"]
    for k in range(keys):
        line = f"key{k}=value {k} of {name}"
        lines.append(line.ljust(line_bytes - 1, "x") + "\n")
    return "".join(lines)


def value_of(name, key, line_bytes):
    return f"value {key} of {name}".ljust(line_bytes - 1 - len(f"key{key}="), "x")


class GeneratedFile:
    """A file of sections of keys, written once; it knows its names and values for checking output."""

    def __init__(self, path, sections, keys, line_bytes=24):
        self.path, self.sections, self.keys, self.line_bytes = path, sections, keys, line_bytes
        with open(path, "w", encoding="ascii", newline="") as file:
            for s in range(sections):
                file.write(section_text(section_name(s, sections), keys, line_bytes))
        self.size = os.path.getsize(path)

    @classmethod
    def large(cls, path, size):
        return cls(path, size // (LARGE_KEYS * LARGE_LINE_BYTES) + 1, LARGE_KEYS, LARGE_LINE_BYTES)

    def name(self, index):
        return section_name(index, self.sections)

    def all_names(self):
        return "".join(self.name(s) + "\n" for s in range(self.sections)).encode()


def spawn_seconds(argv, stdout_fd):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, stdout_fd, 1)])
    _, status = os.waitpid(pid, 0)
    seconds = (time.perf_counter_ns() - start) / 1e9
    return seconds, os.waitstatus_to_exitcode(status)


def output_of(argv):
    read_end, write_end = os.pipe()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1)])
    os.close(write_end)
    chunks = []
    with os.fdopen(read_end, "rb") as pipe:
        while chunk := pipe.read(1 << 20):
            chunks.append(chunk)
    _, status = os.waitpid(pid, 0)
    return b"".join(chunks), os.waitstatus_to_exitcode(status)


class ProcessRun:
    """One command line, timed as a process; a non-zero exit stops the measurement."""

    def __init__(self, argv, devnull):
        self.argv, self.devnull = argv, devnull

    def __call__(self):
        seconds, code = spawn_seconds(self.argv, self.devnull)
        if code != 0:
            raise RuntimeError(f"{' '.join(self.argv[:4])} exited with {code}")
        return seconds


class PlainWrite:
    """The bytes of a file written to a new file beside it, flushed and renamed over a copy."""

    def __init__(self, source):
        with open(source, "rb") as file:
            self.bytes = file.read()
        folder = os.path.dirname(source)
        self.target = os.path.join(folder, "plain-copy.ini")
        self.temporary = self.target + ".new"

    def __call__(self):
        start = time.perf_counter_ns()
        fd = os.open(self.temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o644)
        view = memoryview(self.bytes)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
        os.close(fd)
        os.rename(self.temporary, self.target)
        return (time.perf_counter_ns() - start) / 1e9


def safe_copy(program, source, devnull):
    """The floor of a write: source read, written beside a copy of it, fsync-ed and renamed over."""
    return ProcessRun([program, source, os.path.join(os.path.dirname(source), "safe-copy.ini")], devnull)


class ToolChange:
    """quelmark-ini changing a file, a new change each round so that every run really writes;
    arguments(round) gives the command line after the tool's name, round counting from 1."""

    def __init__(self, tool, arguments, devnull):
        self.tool, self.arguments, self.devnull = tool, arguments, devnull
        self.round = 0

    def argv(self):
        self.round += 1
        return [self.tool] + self.arguments(self.round)

    def __call__(self):
        return ProcessRun(self.argv(), self.devnull)()

    def peak_kib(self, runs):
        """The largest resident size of runs more rounds, in KiB. NOTE: through /usr/bin/time, as
        a child spawned from here starts with this process's own peak, which holds whole files."""
        peak = 0
        with tempfile.NamedTemporaryFile("r") as report:
            for _ in range(runs):
                ProcessRun(["/usr/bin/time", "-f", "%M", "-o", report.name] + self.argv(), self.devnull)()
                report.seek(0)
                peak = max(peak, int(report.read().split()[-1]))
        return peak


def side_by_side(figure, floor, runs):
    """Medians of runs turns of figure and floor, after one untimed turn of each."""
    figure()
    floor()
    figures, floors = [], []
    for run in range(runs):
        if run % 2:
            floors.append(floor())
            figures.append(figure())
        else:
            figures.append(figure())
            floors.append(floor())
    return statistics.median(figures), statistics.median(floors)


def expect(condition, what):
    if not condition:
        raise RuntimeError(what)


class Figures:
    """The rows of the table, measured one after another in one folder of generated files."""

    def __init__(self, tool, safe_copy_program, folder):
        self.tool, self.safe_copy_program, self.folder = tool, safe_copy_program, folder
        self.devnull = os.open(os.devnull, os.O_WRONLY)
        self.rows = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def cat(self, generated):
        return ProcessRun(["/bin/cat", generated.path], self.devnull)

    def write_floor(self, name, generated):
        if name == "plain write":
            return PlainWrite(generated.path)
        return safe_copy(self.safe_copy_program, generated.path, self.devnull)

    def measure(self, operation, floor_name, target, runs, figure, floor, size, memory_mib=None):
        """One row; with memory_mib, figure is a ToolChange whose peak memory has that target."""
        try:
            seconds, floor_seconds = side_by_side(figure, floor, runs)
            row = {"operation": operation, "floor": floor_name, "target": target, "runs": runs,
                   "bytes": size, "seconds": seconds, "floor_seconds": floor_seconds}
            if memory_mib is not None:
                row.update(memory_mib=memory_mib, peak_kib=figure.peak_kib(3))
            self.rows.append(row)
        except (RuntimeError, OSError) as error:
            self.rows.append({"operation": operation, "floor": floor_name, "target": target, "error": str(error)})

    def check_last(self, error):
        """The last row becomes a failure when error() tells what the measured runs did wrong."""
        row = self.rows[-1]
        if "error" not in row and (what := error()):
            self.rows[-1] = {"operation": row["operation"], "floor": row["floor"], "target": row["target"],
                             "error": what}

    def read_back(self, generated, section, key, expected):
        """None if get prints the value expected (None: the key is gone), else what went wrong."""
        output, code = output_of([self.tool, "get", generated.path, section, key])
        wanted = (1, b"") if expected is None else (0, (expected + "\n").encode())
        if (code, output) != wanted:
            return f"get {section} {key} printed {output[:60]!r} (exit {code})"
        return None

    def sections(self, operation, generated, target, runs):
        argv = [self.tool, "sections", generated.path]
        output, code = output_of(argv)
        if code != 0 or output != generated.all_names():
            self.rows.append({"operation": operation, "floor": "cat", "target": target,
                              "error": f"sections printed the wrong names (exit {code})"})
            return
        self.measure(operation, "cat", target, runs, ProcessRun(argv, self.devnull), self.cat(generated),
                     generated.size)

    def reads_near_end(self, size, generated, runs):
        name, key = generated.name(generated.sections - 10), generated.keys // 2
        value = value_of(name, key, generated.line_bytes) + "\n"
        key_lines = section_text(name, generated.keys, generated.line_bytes).split("\n", 1)[1]
        for operation, argv, expected in (
                (f"`quelmark-ini get` of a key near the end of {size}",
                 [self.tool, "get", generated.path, name, f"key{key}"], value),
                (f"`quelmark-ini values` of a section near the end of {size}",
                 [self.tool, "values", generated.path, name], key_lines)):
            output, code = output_of(argv)
            if code != 0 or output != expected.encode():
                self.rows.append({"operation": operation, "floor": "cat", "target": 2,
                                  "error": f"printed {output[:60]!r} (exit {code})"})
            else:
                self.measure(operation, "cat", 2, runs, ProcessRun(argv, self.devnull), self.cat(generated),
                             generated.size)

    def start_up(self, small, qtcore_floor, runs):
        """Where the small file's figure went before the front end: loading QtCore against cat, and a
        command the front end hands over to the full tool against that."""
        loads = ProcessRun([qtcore_floor], self.devnull)
        self.measure("a process that only loads QtCore (reference)", "cat", None, runs, loads, self.cat(small),
                     small.size)
        self.measure("`quelmark-ini --version`: the front end handing over to the full tool (reference)", "QtCore", None, runs,
                     ProcessRun([self.tool, "--version"], self.devnull), loads, 0)

    def set(self, operation, generated, target, runs, floor="read + write"):
        name = generated.name(generated.sections // 2)
        change = ToolChange(self.tool, lambda r: ["set", generated.path, name, "key0", f"set {r}"], self.devnull)
        self.measure(operation, floor, target, runs, change, self.write_floor(floor, generated), generated.size)
        self.check_last(lambda: self.read_back(generated, name, "key0", f"set {change.round}"))

    def plain_write(self, operation, generated, runs):
        """The plain write against the read + write floor, to show what reading and a process add."""
        self.measure(operation, "read + write", None, runs, PlainWrite(generated.path),
                     self.write_floor("read + write", generated), generated.size)

    def edit(self, operation, generated, target, runs, count=1000):
        """One edit of count --set's spread evenly over the file, on sections of even index."""
        changes = [(generated.name(2 * (i * (generated.sections // 2) // count)), f"key{i % generated.keys}")
                   for i in range(count)]

        def arguments(round):
            argv = ["edit", generated.path]
            for i, (section, key) in enumerate(changes):
                argv += ["--set", section, key, f"edit {round} {i}"]
            return argv

        change = ToolChange(self.tool, arguments, self.devnull)
        self.measure(operation, "read + write", target, runs, change, self.write_floor("read + write", generated),
                     generated.size)
        self.check_last(lambda: next(filter(None, (self.read_back(generated, section, key, f"edit {change.round} {i}")
                                                   for i, (section, key) in ((0, changes[0]), (count - 1, changes[-1])))),
                                     None))

    def delete_key(self, operation, generated, target, runs, memory_mib):
        """key1, key2, ... of one section of odd index, which set and edit leave alone."""
        name = generated.name(generated.sections // 3 | 1)
        change = ToolChange(self.tool, lambda r: ["delete-key", generated.path, name, f"key{r}"], self.devnull)
        self.measure(operation, "read + write", target, runs, change, self.write_floor("read + write", generated),
                     generated.size, memory_mib)
        last = change.round
        self.check_last(lambda: self.read_back(generated, name, f"key{last}", None)
                        or self.read_back(generated, name, f"key{last + 1}", value_of(name, last + 1, generated.line_bytes)))

    def delete_section(self, operation, generated, target, runs, memory_mib):
        """A section from the first quarter each round; the listing afterwards lacks exactly those."""
        first = generated.sections // 4
        change = ToolChange(self.tool, lambda r: ["delete-section", generated.path, generated.name(first + r)],
                            self.devnull)
        self.measure(operation, "read + write", target, runs, change, self.write_floor("read + write", generated),
                     generated.size, memory_mib)

        def listing_error():
            gone = {generated.name(first + r) for r in range(1, change.round + 1)}
            expected = "".join(generated.name(s) + "\n" for s in range(generated.sections)
                               if generated.name(s) not in gone).encode()
            output, code = output_of([self.tool, "sections", generated.path])
            return None if (code, output) == (0, expected) else f"sections listed the wrong names (exit {code})"

        self.check_last(listing_error)


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def main():
    tool, qtcore_floor, safe_copy_program = (os.path.abspath(argument) for argument in sys.argv[1:4])
    output = sys.argv[4]
    load_at_start = load_average()
    folder = tempfile.mkdtemp(prefix="quelmark-tool-figures-")
    try:
        figures = Figures(tool, safe_copy_program, folder)
        small = GeneratedFile(figures.path("small.ini"), 2000, 5)
        figures.sections("`quelmark-ini sections` on a small file, 2,000 sections", small, 1.2, 101)
        figures.start_up(small, qtcore_floor, 101)
        large = GeneratedFile.large(figures.path("large.ini"), 50 * MIB)
        figures.sections("`quelmark-ini sections` on 50 MB", large, 2, 21)
        figures.set("`quelmark-ini set` on 50 MB", large, 1.3, 11)
        figures.plain_write("the plain write of the same 50 MB, its bytes already in memory (reference)", large, 11)
        figures.edit("`quelmark-ini edit` of 1,000 `--set`s on 50 MB", large, 1.5, 11)
        figures.delete_key("`quelmark-ini delete-key` on 50 MB", large, 1.3, 11, 16)
        figures.delete_section("`quelmark-ini delete-section` on 50 MB", large, 1.3, 11, 16)
        os.remove(large.path)
        medium = GeneratedFile.large(figures.path("medium.ini"), 2_700_000)
        figures.set(f"`quelmark-ini set` on {medium.size / 1e6:.1f} MB", medium, 1.3, 31)
        os.remove(medium.path)
        many = GeneratedFile(figures.path("many.ini"), 1_000_000, 8)
        many_size = f"{many.size / 1e6:,.0f} MB"
        figures.sections(f"`quelmark-ini sections` on 1,000,000 sections ({many_size})", many, 3, 11)
        figures.set(f"`quelmark-ini set` on 1,000,000 sections ({many_size})", many, 1.5, 7, "plain write")
        os.remove(many.path)
        huge = GeneratedFile.large(figures.path("huge.ini"), 500 * MIB)
        figures.reads_near_end("500 MB", huge, 7)
    finally:
        shutil.rmtree(folder)
    with open(output, "w") as file:
        json.dump({"load_at_start": load_at_start, "load_at_end": load_average(), "rows": figures.rows}, file,
                  indent=1)


if __name__ == "__main__":
    main()
