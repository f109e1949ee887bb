#!/usr/bin/env python3
"""Runs the README's marked examples exactly as written and checks what each states.

Usage: readme_examples.py SKEWGEN README [BUILD_DIR]

An example is a fenced ```sh, ```python, ```cpp or ```cmake block right after a
comment such as

    <!-- example sqlite
    needs sqlite3: command -v sqlite3
    given: skewgen -outputlinecount 1000 > data.csv 2>/dev/null
    check: test "$(wc -l < data.csv)" -eq 1001
    -->

whose lines, one per line, say:
  needs PACKAGE: COMMAND   skip the example, naming the Debian PACKAGE, unless COMMAND succeeds
  with: postgresql         run it against a throwaway PostgreSQL server (PG* variables set)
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
  after: NAME...           run it in the directory each named example left, once that passed
  check: COMMAND           must succeed after the block; $output names the block's output
Commands are bash, in the example's directory, with the helpers in CHECK_HELPERS, and
$source_dir naming the README's directory. Each example runs in a directory of its own
with the given skewgen first on the PATH; those after the same one run in the README's
order.

Exits 0 when every example passed, 1 when any failed or the markers are malformed, and
77 (a skip, to CTest) when none failed but some could not run for want of a package.
"""

import contextlib
import glob
import os
import pwd
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
EXAMPLE_SECONDS = 30  # a whole example: given, block and checks
SERVER_START_SECONDS = 20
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
    without killing them itself, as when it is killed outright: a process of its own,
    in a session of its own, is told of each group as it starts and ends, and kills the
    ones left when its pipe from this script closes, as it does when this script ends."""

    def __init__(self):
        read_end, self.pipe = os.pipe()  # neither end passes to a command
        if os.fork() == 0:
            os.close(self.pipe)
            self.watch(read_end)
        os.close(read_end)

    @staticmethod
    def watch(read_end):
        try:
            os.setsid()  # out of reach of whatever ends this script's process group
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):  # holding no stream of CTest's open
                os.dup2(null, fd)
            groups = set()
            with os.fdopen(read_end, "rb") as lines:
                for line in lines:
                    (groups.add if line[:1] == b"+" else groups.discard)(int(line[1:]))
            for group in groups:
                with contextlib.suppress(OSError):
                    os.killpg(group, signal.SIGKILL)
        finally:
            os._exit(0)

    def started(self, group):
        os.write(self.pipe, b"+%d\n" % group)

    def ended(self, group):
        os.write(self.pipe, b"-%d\n" % group)


REAPER = None  # made by main, before the first command


class Terminated(Exception):
    pass


class Example:
    def __init__(self, name, line):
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
        return f"{label or self.name} (README line {self.line})"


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


def parse(text):
    lines = text.split("\n")
    examples = []
    i = 0
    while i < len(lines):
        marker = MARKER.match(lines[i])
        if not marker:
            if lines[i].startswith("<!-- example"):
                raise Malformed(f"README line {i + 1}: an example marker needs a name alone")
            i += 1
            continue
        example = Example(marker[1], i + 1)
        i += 1
        while i < len(lines) and lines[i].strip() != "-->":
            key = lines[i].strip()
            matched = [(rx.match(key), add) for rx, add in KEYS]
            matched = [(m, add) for m, add in matched if m]
            if key and not matched:
                raise Malformed(f"README line {i + 1}: not a line of an example marker: {key}")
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
    if not examples:
        raise Malformed("no example markers in the README")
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


class Postgres:
    """A throwaway server on a Unix socket in its own directory, for as long as the run."""

    def __init__(self, root):
        self.root = root
        self.bindir = self.find_bindir()
        self.psql = self.bindir and (shutil.which("psql", path=self.bindir) or "psql")
        self.proc = None
        self.databases = 0

    @staticmethod
    def find_bindir():
        # Debian keeps the server's programs out of the PATH, one directory per version.
        found = glob.glob("/usr/lib/postgresql/*/bin/initdb")
        found.sort(key=lambda p: [int(n) for n in re.findall(r"\d+", p)])
        initdb = found[-1] if found else shutil.which("initdb")
        return os.path.dirname(os.path.realpath(initdb)) if initdb else None

    def as_server_user(self, extra=()):
        """The prefix that runs a command as the server's user, who may not be root."""
        command = ["setpriv", *extra]
        if os.geteuid() == 0:
            command += ["--reuid", str(self.user.pw_uid), "--regid", str(self.user.pw_gid),
                        "--clear-groups"]
        return command

    def start(self):
        self.dir = os.path.join(self.root, "server")
        os.mkdir(self.dir, 0o700)
        if os.geteuid() == 0:
            # The server refuses to run as root; it gets the unprivileged "nobody".
            self.user = pwd.getpwnam("nobody")
            os.chmod(self.root, 0o711)
            os.chown(self.dir, self.user.pw_uid, self.user.pw_gid)
        data = os.path.join(self.dir, "data")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
        log = os.path.join(self.root, "initdb.log")
        initdb = run(self.as_server_user() + [
            os.path.join(self.bindir, "initdb"), "-D", data, "--auth=trust",
            "--username=skewgen", "--encoding=UTF8", "--no-sync"],
            self.dir, env, time.monotonic() + SERVER_START_SECONDS, log)
        if initdb != 0:
            raise RuntimeError(f"initdb {Runner.said(initdb)}:\n{tail(log)}")

        # Found free on this machine; with no TCP listener it only names the socket.
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = str(s.getsockname()[1])
        with open(os.path.join(self.root, "server.log"), "ab") as out:
            # Killed with this run, should the run itself be killed before it can stop it.
            self.proc = subprocess.Popen(
                self.as_server_user(["--pdeathsig", "INT"]) + [
                    os.path.join(self.bindir, "postgres"), "-D", data, "-k", self.dir,
                    "-p", self.port, "-c", "listen_addresses=", "-c", "fsync=off"],
                cwd=self.dir, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                preexec_fn=limit_file_size)
        deadline = time.monotonic() + SERVER_START_SECONDS
        while self.query("SELECT 1", "postgres") != 0:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the PostgreSQL server did not start:\n" +
                                   tail(os.path.join(self.root, "server.log")))
            time.sleep(0.1)

    def query(self, sql, database):
        return subprocess.run(
            [self.psql, "-X", "-q", "-h", self.dir, "-p", self.port, "-U", "skewgen",
             "-d", database, "-c", sql],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            timeout=SERVER_START_SECONDS).returncode

    def new_database(self, env):
        """A fresh database for one example: sets the PG* variables psql reads in env."""
        if not self.proc:
            self.start()
        self.databases += 1
        name = f"example{self.databases}"
        if self.query(f"CREATE DATABASE {name}", "postgres") != 0:
            raise RuntimeError(f"could not create the database {name}")
        env.update(PGHOST=self.dir, PGPORT=self.port, PGUSER="skewgen", PGDATABASE=name)
        env["PATH"] += os.pathsep + self.bindir

    def stop(self):
        if not self.proc:
            return
        self.proc.send_signal(signal.SIGINT)  # a fast shutdown
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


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
    def __init__(self, skewgen, readme, examples, root, build=None):
        self.examples = examples
        self.root = root
        self.postgres = Postgres(root)
        self.library = Library(root, build) if build else None
        self.failed = []
        self.skipped = []
        env = {k: v for k, v in os.environ.items() if not k.startswith(("PG", "PARALLEL"))}
        home = os.path.join(root, "home")
        scratch = os.path.join(root, "tmp")
        os.mkdir(home)
        os.mkdir(scratch)
        # The build's program first; then the system's own programs, which the recipes name
        # by their Debian packages, ahead of others the caller may have on the PATH.
        path = [os.path.dirname(os.path.abspath(skewgen)), "/usr/bin", "/bin",
                os.environ.get("PATH", "")]
        env.update(PATH=os.pathsep.join(path), HOME=home, TMPDIR=scratch,
                   source_dir=os.path.dirname(os.path.abspath(readme)))
        self.env = env

    def run_all(self):
        for example in self.examples:
            if example.after:
                continue
            workdir = os.path.join(self.root, "examples", example.name)
            os.makedirs(workdir)
            if self.run_one(example, workdir):
                for follower in self.examples:
                    if example.name in follower.after:
                        self.run_one(follower, workdir, f"{follower.name} after {example.name}")
            else:
                for follower in self.examples:
                    if example.name in follower.after:
                        print(f"not run: {follower.name} after {example.name}")
            shutil.rmtree(workdir)  # the shards of one example are tens of megabytes

    def run_one(self, example, workdir, label=None):
        """Runs one example in workdir; says whether it passed."""
        label = label or example.name
        env = dict(self.env)
        for package, command in example.needs:
            if run(["bash", "-c", command], workdir, env,
                   time.monotonic() + EXAMPLE_SECONDS) != 0:
                return self.skip(example, f"Debian's {package} is not installed")
        if example.server:
            if not self.postgres.bindir:
                return self.skip(example, "Debian's postgresql is not installed (no initdb)")
            try:
                self.postgres.new_database(env)
            except (OSError, RuntimeError, subprocess.SubprocessError) as e:
                return self.fail(example, label, f"no server: {e}")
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

        logs = os.path.join(self.root, "logs", label.replace(" ", "-"))
        os.makedirs(logs)
        output = os.path.join(logs, "output")
        errors = os.path.join(logs, "errors")
        env["output"] = output
        deadline = time.monotonic() + EXAMPLE_SECONDS
        for command in example.given:
            status = run(["bash", "-e", "-o", "pipefail", "-c", command], workdir, env,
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
            status = run(interpreter + [script], workdir, env, deadline, output, errors)
            if status != 0:
                return self.fail(example, label, f"the block {self.said(status)}", errors,
                                 output)
            done = f"{time.monotonic() - started:.1f} s"

        for number, command in enumerate(example.checks, 1):
            log = os.path.join(logs, f"check-{number}")
            status = run(["bash", "-c", CHECK_HELPERS + command], workdir, env, deadline, log)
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
        self.skipped.append(example.name)
        return False

    def fail(self, example, label, what, *logs):
        print(f"FAILED: {example.where(label)}: {what}")
        for log in logs:
            text = tail(log)
            if text:
                print(f"  {os.path.basename(log)}, last lines:\n{text}")
        self.failed.append(label)
        return False


def main(argv):
    if len(argv) not in (3, 4):
        print(f"usage: {argv[0]} SKEWGEN README [BUILD_DIR]", file=sys.stderr)
        return 2
    skewgen, readme = argv[1:3]
    build = argv[3] if len(argv) == 4 else None
    try:
        with open(readme, encoding="utf-8") as f:
            examples = parse(f.read())
    except (OSError, Malformed) as e:
        print(f"{readme}: {e}", file=sys.stderr)
        return 1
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
    runner = None
    try:
        runner = Runner(skewgen, readme, examples, root, build)
        runner.run_all()
    except Terminated as e:
        print(f"stopped by {e}", file=sys.stderr)
        return 1
    finally:
        if runner:
            runner.postgres.stop()
        shutil.rmtree(root, ignore_errors=True)

    if runner.failed:
        print(f"{len(runner.failed)} example(s) failed: {' '.join(runner.failed)}")
        return 1
    if runner.skipped:
        print(f"every example that ran passed; skipped: {' '.join(runner.skipped)}")
        return SKIPPED
    print(f"all {len(examples)} examples passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
