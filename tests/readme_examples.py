#!/usr/bin/env python3
"""Runs the marked examples of the documents exactly as written, checks what each
states, and checks every link of the documents.

Usage: readme_examples.py SKEWGEN SOURCE_DIR [BUILD_DIR]

The documents are SOURCE_DIR's README.md and every doc/*.md page, as found when the
script runs. A link of theirs that is not a URL must name a file or directory of the
source tree, relative to the page, and an anchor (#name) must name a heading or an
<a id> of the Markdown page it points into.

An example is a fenced ```sh, ```python, ```cpp or ```cmake block right after a
comment such as

    <!-- example sqlite
    needs sqlite3: command -v sqlite3
    given: skewgen -outputlinecount 1000 > data.csv 2>/dev/null
    check: test "$(wc -l < data.csv)" -eq 1001
    -->

whose lines, one per line, say:
  needs PACKAGE: COMMAND   skip the example, naming the Debian PACKAGE, unless COMMAND succeeds
  with: postgresql         it starts a PostgreSQL server of its own: run as root, which the
                           server refuses, run it and its checks as the user nobody; stop
                           a server it leaves running in its directory
  with: library            build it against the library of BUILD_DIR, installed once (its
                           development component, by the cmake that CMAKE names) into a
                           directory of this run, which CMAKE_PREFIX_PATH, PKG_CONFIG_PATH and
                           LD_LIBRARY_PATH then name; without BUILD_DIR, skip it
  with: python             run it with the build's Python module, in the directory that
                           SKEWGEN_PYTHONPATH names, on PYTHONPATH; without it, skip it
  file: NAME               do not run the block but write it to the file NAME, for the
                           examples after it; only such an example may be C++ or CMake, and
                           it needs no check
  given: COMMAND           set-up before the block, in its directory
  after: NAME...           run it in the directory each named example of the same page
                           left, once that passed
  check: COMMAND           must succeed after the block; $output names the block's output
                           and $errors its standard error
Commands are bash, in the example's directory, with the helpers in CHECK_HELPERS, and
$source_dir naming SOURCE_DIR. Each example runs in a directory of its own with the
given skewgen first on the PATH, and after it skewgen-keys where the environment's
SKEWGEN_KEYS names it (the build makes it where CLI11 is found: an example of it says
`needs libcli11-dev: test -x "$SKEWGEN_KEYS"`, so that it runs the build's program,
never one installed); those after the same one run in the page's order. An example's name is unique within its page.

Exits 0 when every example and every link passed, 1 when any failed or the markers are
malformed, and 77 (a skip, to CTest) when none failed but some examples could not run
for want of a package.
"""

import contextlib
import glob
import os
import pwd
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
EXAMPLE_SECONDS = 30  # a whole example: given, block and checks
SERVER_STOP_SECONDS = 10
# No file that an example or the server writes grows past this, so that a program that
# writes without end stops there: the largest an example writes, the combined data set of
# ten million values, is about 45 MB.
FILE_BYTES = 128 << 20
TAIL_BYTES = 64 << 10  # of a log, for a message

# Shell functions the checks may use, for what would take a screenful of awk each time.
CHECK_HELPERS = r"""
# expect_top FILE VALUE PERCENT...: the rows of the table in FILE after its rule line
# (psql's aligned output, sqlite3's column mode) begin with these values, in this order,
# each at its percentage (the third column) within half a point.
expect_top() {
  local file=$1
  shift
  awk -v want="$*" '
    BEGIN { n = split(want, w, " ") / 2 }
    !ruled { ruled = $0 ~ /^[-+ ]+$/ && $0 ~ /-/; next }
    { gsub(/\|/, " "); row[++rows] = $1 " " $3 }
    END {
      if (!ruled) { print "no table in the output"; exit 1 }
      for (i = 1; i <= n; i++) {
        split(row[i], got, " ")
        if (got[1] != w[2 * i - 1] || got[2] < w[2 * i] - 0.5 || got[2] > w[2 * i] + 0.5) {
          printf "row %d is \"%s\", not %s at about %s %%\n", i, row[i], w[2 * i - 1], w[2 * i]
          bad = 1
        }
      }
      exit bad
    }' "$file"
}

# expect_shards COUNT LINES: shards/ holds COUNT files part*.csv, each a data set of LINES
# lines under a header that counts their values, no two alike.
expect_shards() {
  local count=$1 lines=$2 f fields header
  set -- shards/part*.csv
  if ! [ -e "$1" ] || [ "$#" -ne "$count" ]; then
    echo "found $* in shards/, not $count shards"
    return 1
  fi
  for f; do
    fields=$(sed -n '2{s/[^,]//g;p;q}' "$f" | wc -c)
    header=$(head -n 1 "$f")
    [ "$(wc -l <"$f")" -eq $((lines + 1)) ] || { echo "$f: not $((lines + 1)) lines"; return 1; }
    [ "$header" = $((lines * fields)) ] || { echo "$f: header $header"; return 1; }
  done
  if [ "$(cksum "$@" | cut -d ' ' -f 1,2 | sort -u | wc -l)" -ne "$count" ]; then
    echo "some shards are alike"
    return 1
  fi
}
"""


class Malformed(Exception):
    pass


def limit_file_size():
    """Run in a child before its command: caps every file it and its own children write."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_BYTES, FILE_BYTES))


class Reaper:
    """Kills the process groups of the commands still running when this script ends
    without killing them itself, as when it is killed outright, stops the servers left
    in the directories of the examples then running, and removes the run's directory:
    a process of its own, in a session of its own, is told of each group and each
    directory as it starts and ends, and ends the ones left when its pipe from this
    script closes, as it does when this script ends."""

    def __init__(self):
        read_end, self.pipe = os.pipe()  # neither end passes to a command
        if os.fork() == 0:
            os.close(self.pipe)
            self.keep(read_end)
        os.close(read_end)

    @staticmethod
    def keep(read_end):
        try:
            os.setsid()  # out of reach of whatever ends this script's process group
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):  # holding no stream of CTest's open
                os.dup2(null, fd)
            kept = {b"g": set(), b"d": set(), b"r": set()}
            with os.fdopen(read_end, "rb") as lines:
                for line in lines:
                    sign, kind, item = line[:1], line[1:2], line[2:-1]
                    item = int(item) if kind == b"g" else os.fsdecode(item)
                    (kept[kind].add if sign == b"+" else kept[kind].discard)(item)
            for group in kept[b"g"]:
                with contextlib.suppress(OSError):
                    os.killpg(group, signal.SIGKILL)
            for directory in kept[b"d"]:
                stop_servers(directory)
            for root in kept[b"r"]:
                shutil.rmtree(root, ignore_errors=True)
        finally:
            os._exit(0)

    def started(self, group):
        os.write(self.pipe, b"+g%d\n" % group)

    def ended(self, group):
        os.write(self.pipe, b"-g%d\n" % group)

    def watch(self, directory):
        """Stop the servers in directory, should this script end before it does."""
        os.write(self.pipe, b"+d" + os.fsencode(directory) + b"\n")

    def unwatch(self, directory):
        os.write(self.pipe, b"-d" + os.fsencode(directory) + b"\n")

    def remove(self, root):
        """Remove root, should this script end before it does."""
        os.write(self.pipe, b"+r" + os.fsencode(root) + b"\n")


REAPER = None  # made by main, before the first command


class Terminated(Exception):
    pass


class Example:
    def __init__(self, page, name, line):
        self.page = page  # relative to the source tree, as README.md or doc/recipes.md
        self.name = name
        self.line = line  # of the marker, for messages
        self.needs = []  # (package, command)
        self.server = False
        self.library = False
        self.python = False
        self.file = None
        self.given = []
        self.after = []
        self.checks = []
        self.language = None
        self.code = ""

    def where(self, label=None):
        return f"{label or self.name} ({self.page} line {self.line})"

    def label(self):
        """The example's name, with its page unless that is the README."""
        return self.name if self.page == "README.md" else f"{self.page}:{self.name}"


MARKER = re.compile(r"<!-- example ([\w-]+)\s*$")
KEYS = [
    (re.compile(r"needs ([\w.+-]+): (.+)$"), lambda e, m: e.needs.append(m.groups())),
    (re.compile(r"with: postgresql$"), lambda e, m: setattr(e, "server", True)),
    (re.compile(r"with: library$"), lambda e, m: setattr(e, "library", True)),
    (re.compile(r"with: python$"), lambda e, m: setattr(e, "python", True)),
    (re.compile(r"file: ([\w.+-]+)$"), lambda e, m: setattr(e, "file", m[1])),
    (re.compile(r"given: (.+)$"), lambda e, m: e.given.append(m[1])),
    (re.compile(r"after: ([\w -]+)$"), lambda e, m: e.after.extend(m[1].split())),
    (re.compile(r"check: (.+)$"), lambda e, m: e.checks.append(m[1])),
]
FENCE = re.compile(r"```(sh|python|cpp|cmake)\s*$")
RUNNABLE = ("sh", "python")


def parse(text, page):
    lines = text.split("\n")
    examples = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if not marker:
            if lines[i].startswith("<!-- example"):
                raise Malformed(f"{page} line {i + 1}: an example marker needs a name alone")
            i += 1
            continue
        example = Example(page, marker[1], i + 1)
        i += 1
        while i < len(lines) and lines[i].strip() != "-->":
            key = lines[i].strip()
            matched = [(rx.match(key), add) for rx, add in KEYS]
            matched = [(m, add) for m, add in matched if m]
            if key and not matched:
                raise Malformed(f"{page} line {i + 1}: not a line of an example marker: {key}")
            for m, add in matched:
                add(example, m)
            i += 1
        i += 1
        while i < len(lines) and not lines[i].strip():
            i += 1
        fence = FENCE.match(lines[i]) if i < len(lines) else None
        if not fence:
            raise Malformed(f"example {example.where()} is not followed by a sh, python, cpp "
                            "or cmake block")
        end = lines.index("```", i + 1) if "```" in lines[i + 1 :] else -1
        if end < 0:
            raise Malformed(f"the block of example {example.where()} is not closed")
        example.language = fence[1]
        example.code = "\n".join(lines[i + 1 : end]) + "\n"
        examples.append(example)
        i = end + 1

    names = [e.name for e in examples]
    for e in examples:
        if names.count(e.name) > 1:
            raise Malformed(f"two examples are called {e.name}")
        if not e.checks and not e.file:
            raise Malformed(f"example {e.where()} states no check")
        if e.language not in RUNNABLE and not e.file:
            raise Malformed(f"example {e.where()} is a {e.language} block, which can only be "
                            "written to a file")
        for target in e.after:
            if target not in names or next(t for t in examples if t.name == target).after:
                raise Malformed(f"example {e.where()} follows {target}, not an example "
                                "that runs on its own")
    return examples


def run(command, cwd, env, deadline, output=None, errors=None):
    """Runs command, its output appended to the file output (errors to errors, if named);
    returns its exit status, or None if it did not finish by the deadline."""
    with contextlib.ExitStack() as files:
        out = files.enter_context(open(output, "ab")) if output else subprocess.DEVNULL
        err = files.enter_context(open(errors, "ab")) if errors else out
        # Its own session, so that whatever it starts in the background goes with it,
        # should this script end or be killed.
        try:
            proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, start_new_session=True,
                                    preexec_fn=limit_file_size)
        except (OSError, subprocess.SubprocessError) as e:
            if output:
                out.write(f"cannot run {command[0]}: {e}\n".encode())
            return 127
        REAPER.started(proc.pid)
        try:
            return proc.wait(timeout=max(deadline - time.monotonic(), 0.1))
        except subprocess.TimeoutExpired:
            return None
        finally:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
            REAPER.ended(proc.pid)


def tail(path, lines=15):
    try:
        with open(path, "rb") as f:
            f.seek(max(f.seek(0, os.SEEK_END) - TAIL_BYTES, 0))
            text = f.read().decode(errors="replace").splitlines()
    except FileNotFoundError:
        return ""
    return "\n".join("    " + t for t in text[-lines:])


def stop_servers(directory):
    """Stops each PostgreSQL server whose data directory lies under directory: a server
    that an example started and left, as when it failed before stopping it. pg_ctl
    starts a server in a session of its own, out of reach of its process group."""
    for parent, _, files in os.walk(directory):
        if "postmaster.pid" not in files:
            continue
        with contextlib.suppress(OSError, ValueError):
            with open(os.path.join(parent, "postmaster.pid")) as f:
                pid = int(f.readline())
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"postgres" not in f.read():
                    continue  # not a server any more
            os.kill(pid, signal.SIGQUIT)  # an immediate shutdown, its processes with it
            deadline = time.monotonic() + SERVER_STOP_SECONDS
            while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
                time.sleep(0.05)
            os.kill(pid, signal.SIGKILL)


class Library:
    """The library of a build, installed into a directory of the run when first needed."""

    def __init__(self, root, build):
        self.root = root
        self.build = build
        self.prefix = os.path.join(root, "library")
        self.libdir = None

    def install(self):
        log = os.path.join(self.root, "library-install.log")
        status = run([os.environ.get("CMAKE", "cmake"), "--install", self.build, "--prefix",
                      self.prefix, "--component", "development"],
                     self.root, dict(os.environ), time.monotonic() + EXAMPLE_SECONDS, log)
        if status != 0:
            raise RuntimeError(f"cmake --install {Runner.said(status)}:\n{tail(log)}")
        found = glob.glob(os.path.join(self.prefix, "**", "pkgconfig", "skewgen.pc"),
                          recursive=True)
        if not found:
            raise RuntimeError(f"no pkgconfig/skewgen.pc in the install of {self.build}")
        self.libdir = os.path.dirname(os.path.dirname(found[0]))

    def add_to(self, env):
        """Sets the variables that find the installed library in env."""
        if not self.libdir:
            self.install()
        env.update(CMAKE_PREFIX_PATH=self.prefix,
                   PKG_CONFIG_PATH=os.path.join(self.libdir, "pkgconfig"),
                   LD_LIBRARY_PATH=os.pathsep.join(
                       filter(None, [self.libdir, env.get("LD_LIBRARY_PATH")])))


class Runner:
    def __init__(self, skewgen, source_dir, examples, root, build=None):
        self.examples = examples
        self.root = root
        self.library = Library(root, os.path.abspath(build)) if build else None
        self.failed = []
        self.skipped = []
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PG", "PARALLEL"))}
        # The build's program first; then the system's own programs, which the recipes name
        # by their Debian packages, ahead of others the caller may have on the PATH.
        path = [os.path.dirname(os.path.abspath(p)) for p in
                filter(None, [skewgen, os.environ.get("SKEWGEN_KEYS")])]
        path += ["/usr/bin", "/bin", os.environ.get("PATH", "")]
        env.update(PATH=os.pathsep.join(path), source_dir=os.path.abspath(source_dir))
        self.env = env
        # The PostgreSQL server refuses to run as root: run as root, the examples that
        # start one run as the unprivileged "nobody", in directories of that user's.
        self.server_user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
        if self.server_user:
            os.chmod(root, 0o711)

    def followers(self, example):
        return [f for f in self.examples if f.page == example.page and example.name in f.after]

    def run_all(self):
        for number, example in enumerate(self.examples):
            if example.after:
                continue
            workdir = os.path.join(self.root, "examples", str(number))
            os.makedirs(os.path.join(workdir, "home"))
            os.makedirs(os.path.join(workdir, "tmp"))
            if example.server and self.server_user:
                for parent, dirs, _ in os.walk(workdir):
                    for d in [parent] + [os.path.join(parent, d) for d in dirs]:
                        os.chown(d, self.server_user.pw_uid, self.server_user.pw_gid)
            REAPER.watch(workdir)
            try:
                if self.run_one(example, workdir):
                    for follower in self.followers(example):
                        self.run_one(follower, workdir,
                                     f"{follower.label()} after {example.name}")
                else:
                    for follower in self.followers(example):
                        print(f"not run: {follower.label()} after {example.name}")
            finally:
                stop_servers(workdir)
                REAPER.unwatch(workdir)
            shutil.rmtree(workdir)  # the shards of one example are tens of megabytes

    def run_one(self, example, workdir, label=None):
        """Runs one example in workdir; says whether it passed."""
        label = label or example.label()
        env = dict(self.env)
        # Each example's own home and scratch directory, for what its programs keep.
        env.update(HOME=os.path.join(workdir, "home"), TMPDIR=os.path.join(workdir, "tmp"))
        user = []
        if example.server and self.server_user:
            user = ["setpriv", "--reuid", str(self.server_user.pw_uid), "--regid",
                    str(self.server_user.pw_gid), "--clear-groups"]
        for package, command in example.needs:
            if run(["bash", "-c", command], workdir, env,
                   time.monotonic() + EXAMPLE_SECONDS) != 0:
                return self.skip(example, f"Debian's {package} is not installed")
        if example.library:
            if not self.library:
                return self.skip(example, "no build was given to take the library from")
            try:
                self.library.add_to(env)
            except (OSError, RuntimeError, subprocess.SubprocessError) as e:
                return self.fail(example, label, f"no library: {e}")
        if example.python:
            module_dir = os.environ.get("SKEWGEN_PYTHONPATH")
            if not module_dir:
                return self.skip(example, "the build made no Python module "
                                 "(SKEWGEN_PYTHONPATH is not set)")
            env["PYTHONPATH"] = module_dir

        logs = os.path.join(self.root, "logs", label.replace(" ", "-").replace("/", "-"))
        os.makedirs(logs)
        output = os.path.join(logs, "output")
        errors = os.path.join(logs, "errors")
        env.update(output=output, errors=errors)
        deadline = time.monotonic() + EXAMPLE_SECONDS
        for command in example.given:
            status = run(user + ["bash", "-e", "-o", "pipefail", "-c", command], workdir, env,
                         deadline, errors)
            if status != 0:
                return self.fail(example, label, f"given: {command}\n  {self.said(status)}",
                                 errors)

        script = os.path.join(workdir if example.file else logs,
                              example.file or "block." + example.language)
        with open(script, "w") as f:
            f.write(example.code)
        done = f"wrote {example.file}"
        if not example.file:
            interpreter = (["bash", "-e", "-o", "pipefail"] if example.language == "sh"
                           else ["python3"])
            started = time.monotonic()
            status = run(user + interpreter + [script], workdir, env, deadline, output, errors)
            if status != 0:
                return self.fail(example, label, f"the block {self.said(status)}", errors,
                                 output)
            done = f"{time.monotonic() - started:.1f} s"

        for number, command in enumerate(example.checks, 1):
            log = os.path.join(logs, f"check-{number}")
            status = run(user + ["bash", "-c", CHECK_HELPERS + command], workdir, env,
                         deadline, log)
            if status != 0:
                return self.fail(example, label,
                                 f"check: {command}\n  {self.said(status)}", log, errors,
                                 output)
        print(f"ok: {label} ({done})")
        return True

    @staticmethod
    def said(status):
        if status is None:
            return f"did not finish within {EXAMPLE_SECONDS} s"
        return f"exited with status {status}"

    def skip(self, example, why):
        print(f"SKIPPED: {example.where()}: {why}")
        self.skipped.append(example.label())
        return False

    def fail(self, example, label, what, *logs):
        print(f"FAILED: {example.where(label)}: {what}")
        for log in logs:
            text = tail(log)
            if text:
                print(f"  {os.path.basename(log)}, last lines:\n{text}")
        self.failed.append(label)
        return False


# Links: [text](target) and ![alt](target), with an optional "title".
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"(#{1,6})\s+(.*?)\s*#*\s*$")
HTML_ANCHOR = re.compile(r"<a\s+(?:id|name)=\"([^\"]+)\"")
FENCE_LINE = re.compile(r"\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")


def prose_lines(text):
    """Yields (line number, line) of a Markdown page outside its fenced code blocks and
    HTML comments, with its code spans blanked out."""
    fenced = commented = False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE_LINE.match(line):
            fenced = not fenced
            continue
        if fenced:
            continue
        if commented or line.lstrip().startswith("<!--"):
            commented = "-->" not in line
            continue
        yield number, CODE_SPAN.sub(lambda m: " " * len(m[0]), line)


def anchors(text):
    """The anchors of a Markdown page: its headings' (as GitHub makes them, the second
    of two alike with -1 after it) and those of its <a id> and <a name> elements."""
    found, seen = set(), {}
    for _, line in prose_lines(text):
        found.update(HTML_ANCHOR.findall(line))
        heading = HEADING.fullmatch(line)
        if not heading:
            continue
        title = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading[2])  # a link's text
        slug = re.sub(r"[^\w\- ]", "", title.replace("`", "").lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def check_links(source_dir, pages):
    """Checks every link of the pages that is not a URL; returns what is wrong."""
    source_dir = os.path.realpath(source_dir)
    texts, problems = {}, []

    def text_of(path):
        if path not in texts:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
        return texts[path]

    for page in pages:
        path = os.path.join(source_dir, page)
        for number, line in prose_lines(text_of(path)):
            for target in LINK.findall(line):
                if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):
                    continue  # a URL, such as https: or mailto:
                where = f"{page} line {number}: the link to {target}"
                file, _, anchor = target.partition("#")
                linked = os.path.realpath(os.path.join(os.path.dirname(path), file)
                                          if file else path)  # #name: in the page itself
                if os.path.commonpath([linked, source_dir]) != source_dir:
                    problems.append(f"{where} leads out of the source tree")
                elif not os.path.exists(linked):
                    problems.append(f"{where}: no such file in the source tree")
                elif anchor and not linked.endswith(".md"):
                    problems.append(f"{where}: an anchor into a page that is not Markdown")
                elif anchor and anchor not in anchors(text_of(linked)):
                    problems.append(f"{where}: {os.path.relpath(linked, source_dir)} has no "
                                    f"anchor #{anchor}")
    return problems


def pages_of(source_dir):
    """The documents, relative to the source tree: README.md, then doc/*.md by name."""
    doc = sorted(os.path.relpath(p, source_dir)
                 for p in glob.glob(os.path.join(source_dir, "doc", "*.md")))
    return ["README.md"] + doc


def main(argv):
    if len(argv) not in (3, 4):
        print(f"usage: {argv[0]} SKEWGEN SOURCE_DIR [BUILD_DIR]", file=sys.stderr)
        return 2
    skewgen, source_dir = argv[1:3]
    build = argv[3] if len(argv) == 4 else None
    pages = pages_of(source_dir)
    examples = []
    try:
        for page in pages:
            with open(os.path.join(source_dir, page), encoding="utf-8") as f:
                examples += parse(f.read(), page)
        if not examples:
            raise Malformed("no example markers in any page")
        problems = check_links(source_dir, pages)
    except (OSError, Malformed) as e:
        print(f"{e}", file=sys.stderr)
        return 1
    for problem in problems:
        print(f"FAILED: {problem}")
    if not problems:
        print(f"ok: the links of {', '.join(pages)}")
    if not os.access(skewgen, os.X_OK):
        print(f"no program to run at {skewgen}", file=sys.stderr)
        return 1

    global REAPER
    REAPER = Reaper()

    def terminate(signum, frame):
        raise Terminated(signal.Signals(signum).name)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, terminate)

    # CTest runs tests side by side: everything here lives in this run's own directory.
    root = tempfile.mkdtemp(prefix="skewgen-readme.")
    REAPER.remove(root)
    runner = None
    try:
        runner = Runner(skewgen, source_dir, examples, root, build)
        runner.run_all()
    except Terminated as e:
        print(f"stopped by {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)

    failed = runner.failed + [f"link: {p}" for p in problems]
    if failed:
        print(f"{len(runner.failed)} example(s) and {len(problems)} link(s) failed: "
              f"{' '.join(runner.failed)}")
        return 1
    if runner.skipped:
        print(f"every example that ran passed; skipped: {' '.join(runner.skipped)}")
        return SKIPPED
    print(f"all {len(examples)} examples of {len(pages)} pages passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
