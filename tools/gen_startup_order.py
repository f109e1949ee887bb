#!/usr/bin/env python3
"""Writes cmake/startup_order.ld, the linker script that gathers the code and the
constants a run of the static program with no options touches, each at the start of
its segment (the executable one, the read-only one), from a profile of such a run.

A short run's time goes mostly to the kernel faulting the program's pages in, one
fault per window of pages touched (64 KiB by default). The C and C++ libraries'
start-up, the allocator, the string functions and the program's own code lie
scattered over the whole image; gathered, the code fits in three windows and the
constants in one.

The profile is of every instruction and every load and store, from valgrind's lackey,
and of every instruction natively, single-stepped under ptrace: valgrind's run takes
other paths where it differs from the processor (the string functions picked for it)
and from the kernel (it maps no vDSO). The string functions are listed in each of the
variants a current x86-64 processor picks, so that the script is not this machine's
alone. The program's own functions that ran come first and the rest of their objects
last, so that a function renamed or added since the profile still lies close.

Usage: tools/gen_startup_order.py [BUILD_DIR] [OUTPUT]
  BUILD_DIR  a Release build of the fully static program, made by CMake's Makefile
             generator (default build)
  OUTPUT     default cmake/startup_order.ld
Needs x86-64 Linux and valgrind. Run it again when the toolchain changes or the
program calls on other parts of the libraries.
"""

import bisect
import ctypes
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
DEFAULT_OUTPUT = os.path.join(ROOT, 'cmake', 'startup_order.ld')

# How the script names the sections of the program's own objects that ran: the code
# all of it but what the compiler marked unlikely to run; the literals and constant
# pools whole (those of a function of their own as well, under -ffunction-sections).
OWN_TEXT = '.text .text.startup .text.startup.* .text.hot .text.hot.* .text._Z*'
OWN_RODATA = '.rodata.str* .rodata.cst* .rodata.*.str*'

# A string function's variants in the C library, each in its own member: NAME-VARIANT.o.
STRING_VARIANT = re.compile(r'^([a-z_]+?)-(sse2|ssse3|sse4|sse4_1|sse4_2|avx|avx2|evex|avx512)'
                            r'(-[\w-]+)?\.o$')
# The variants current processors pick: AVX2, and AVX-512's EVEX forms where it has
# them. The RTM variants are for processors with transactional memory only.
PICKED_VARIANTS = re.compile(r'^[a-z_]+?-(avx2|evex|avx512)(?!.*-rtm)[\w-]*\.o$')

HEADER = """\
/* The code and constants a run with no options touches, each first in its segment:
 * written by tools/gen_startup_order.py, linked by cmake/startup_layout.cmake. */
"""


def link_with_map(build, work):
    """Links the program again as the build does, into `work` with a link map.
    Returns the program's and the map's paths."""
    with open(os.path.join(build, 'CMakeFiles', 'skewgen.dir', 'link.txt')) as f:
        argv = shlex.split(f.read())
    program = os.path.join(work, 'skewgen')
    link_map = os.path.join(work, 'skewgen.map')
    argv[argv.index('-o') + 1] = program
    subprocess.run(argv + ['-Wl,-Map,' + link_map], cwd=build, check=True)
    return program, link_map


def input_sections(link_map):
    """Returns the input sections laid out in the image, sorted by address:
    (address, size, file, section name)."""
    with open(link_map) as f:
        lines = f.read().split('\n')
    start = lines.index('Linker script and memory map')
    sections = []
    pending = None  # a section name too long for its line, the figures on the next
    for line in lines[start:]:
        named = re.match(r'^ (\.\S+)\s*$', line)
        if named:
            pending = named.group(1)
            continue
        placed = re.match(r'^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        name = placed and (placed.group(1) or pending)
        pending = None
        if name:
            address, size = int(placed.group(2), 16), int(placed.group(3), 16)
            if address and size:
                sections.append((address, size, placed.group(4).strip(), name))
    sections.sort()
    return sections


def lackey_addresses(program, work):
    """Every address the run executes, loads or stores under valgrind's lackey."""
    log = os.path.join(work, 'lackey.log')
    with open(os.devnull, 'r+b') as null:
        subprocess.run(['valgrind', '--tool=lackey', '--trace-mem=yes', '--log-file=' + log,
                        program], stdin=null, stdout=null, stderr=null, check=True)
    addresses = set()
    with open(log) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2 and fields[0] in ('I', 'L', 'S', 'M'):
                addresses.add(int(fields[1].split(',')[0], 16))
    return addresses


class Registers(ctypes.Structure):
    """x86-64 Linux's user_regs_struct."""
    _fields_ = [(name, ctypes.c_ulonglong) for name in (
        'r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags '
        'rsp ss fs_base gs_base ds es fs gs').split()]


def native_run(program):
    """Every instruction address the run executes natively, one step at a time, and
    every argument of its system calls, some of which point into the image (the path
    that readlink reads, say), for the kernel's reads that no step shows."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.restype = ctypes.c_long
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    traceme, peektext, singlestep, getregs = 0, 1, 9, 12
    pid = os.fork()
    if pid == 0:
        try:
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            libc.ptrace(traceme, 0, None, None)
            os.execv(program, [program])
        finally:
            os._exit(127)
    instructions, arguments = set(), set()
    registers = Registers()
    _, status = os.waitpid(pid, 0)  # stopped at the exec
    while os.WIFSTOPPED(status):
        if libc.ptrace(getregs, pid, None, ctypes.byref(registers)) == 0:
            instructions.add(registers.rip)
            if libc.ptrace(peektext, pid, registers.rip, None) & 0xffff == 0x050f:  # syscall
                arguments.update((registers.rdi, registers.rsi, registers.rdx, registers.r10,
                                  registers.r8, registers.r9))
        signal = os.WSTOPSIG(status)
        libc.ptrace(singlestep, pid, None, signal if signal != 5 else None)  # 5: SIGTRAP
        _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f'gen_startup_order: {program} did not exit with status 0 under ptrace')
    return instructions, arguments


def touched(sections, addresses):
    """The input sections that hold any of the addresses."""
    starts = [s[0] for s in sections]
    hit = set()
    for address in addresses:
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < sections[i][0] + sections[i][1]:
            hit.add(i)
    return [sections[i] for i in sorted(hit)]


def file_pattern(path):
    """The script's name for an object of the toolchain: *ARCHIVE:MEMBER or *OBJECT,
    with an archive's version number left open (libm-2.36.a is *libm*.a)."""
    archived = re.match(r'^(.*)\((.*)\)$', path)
    if not archived:
        return '*' + os.path.basename(path)
    archive = re.sub(r'-[\d.]+\.a$', '*.a', os.path.basename(archived.group(1)))
    return f'*{archive}:{archived.group(2)}'


def member(path):
    """The member of an archive that `path` names, or None for an object of its own."""
    archived = re.match(r'^(.*)\((.*)\)$', path)
    return archived and archived.group(2)


def is_own(path):
    # The toolchain's objects are named by absolute paths, the build's own relative ones.
    return not path.startswith('/')


def own_pattern(path):
    """The script's name for one of the program's own objects."""
    return f'*libskewgen_core.a:{member(path)}' if member(path) else '*' + os.path.basename(path)


def is_text(name):
    return name.startswith('.text')


def is_rodata(name):
    return name.startswith('.rodata')


def is_pooled(name):
    """Whether the section is one of literals or constants that the linker merges."""
    return name.startswith(('.rodata.str', '.rodata.cst')) or '.str' in name


def string_family(path):
    """The string function whose variant `path` is, or None."""
    variant = STRING_VARIANT.match(member(path) or '')
    return variant and variant.group(1)


def script(sections, simulated, native, arguments):
    """The text of the linker script, from the input sections that the run touched under
    valgrind (`simulated`), that it executed natively (`native`), and that its system
    calls' arguments point into (`arguments`)."""
    simulated_files = {path for _, _, path, name in simulated if is_text(name)}

    # Code: the toolchain's as executed natively, and where valgrind took a path of its
    # own, that too, but for the string functions it picked for its processor; then each
    # string function in the variants current processors pick.
    toolchain_text = {(path, name) for _, _, path, name in native if is_text(name)
                      and not is_own(path)}
    toolchain_text |= {(path, name) for _, _, path, name in simulated if is_text(name)
                       and not is_own(path) and not string_family(path)}
    families = {string_family(path) for path, _ in toolchain_text} - {None}
    toolchain_text |= {(path, name) for _, _, path, name in sections if is_text(name)
                       and string_family(path) in families
                       and PICKED_VARIANTS.match(member(path))}
    # The program's own functions that ran, then the rest of their objects, last, so
    # that a function renamed since the profile still lies close.
    own_text = {(path, name) for _, _, path, name in simulated + native
                if is_text(name) and is_own(path)}
    own_objects = sorted({path for path, _ in own_text})

    # Constants: what valgrind saw loaded, all of those of the code that only the
    # native run executed, what the system calls were given, and the literals and
    # constant pools of all the code that ran, whole: the linker merges those across
    # objects, so that the map cannot tell whose an address is.
    rodata = {(path, name) for _, _, path, name in simulated + arguments if is_rodata(name)
              and not is_pooled(name)}
    native_only = {path for path, _ in toolchain_text} - simulated_files
    ran = {path for path, _ in toolchain_text}
    rodata |= {(path, name) for _, _, path, name in sections
               if is_rodata(name) and (path in native_only or (path in ran and is_pooled(name)))}

    def listed(pairs):
        return sorted(f'{own_pattern(p) if is_own(p) else file_pattern(p)}({n})' for p, n in pairs)

    # Each first in its own segment: the constants start the read-only one on a page
    # of their own, as the default script starts .rodata, so that they stay out of
    # the code's executable segment.
    lines = [HEADER + 'SECTIONS', '{', '  . = ALIGN(CONSTANT(MAXPAGESIZE));',
             '  . = SEGMENT_START("rodata-segment", ALIGN(CONSTANT(MAXPAGESIZE))'
             ' + (. & (CONSTANT(MAXPAGESIZE) - 1)));', '  .rodata.hot_start :', '  {']
    lines += [f'    {own_pattern(p)}({OWN_RODATA})' for p in own_objects]
    lines += [f'    {p}' for p in listed(rodata)]
    lines += ['  }', '}', 'INSERT BEFORE .rodata;', 'SECTIONS', '{', '  .text.hot_start :', '  {']
    lines += [f'    {p}' for p in listed(toolchain_text) + listed(own_text)]
    lines += [f'    {own_pattern(p)}({OWN_TEXT})' for p in own_objects]
    lines += ['  }', '}', 'INSERT BEFORE .text;']
    return '\n'.join(lines) + '\n'


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build')
    output = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    if not shutil.which('valgrind'):
        sys.exit('gen_startup_order: valgrind not found (apt-get install valgrind)')
    with tempfile.TemporaryDirectory() as work:
        program, link_map = link_with_map(build, work)
        sections = input_sections(link_map)
        simulated = touched(sections, lackey_addresses(program, work))
        instructions, arguments = native_run(program)
    with open(output, 'w') as f:
        f.write(script(sections, simulated, touched(sections, instructions),
                       touched(sections, arguments)))
    print(f'gen_startup_order: wrote {output}')


if __name__ == '__main__':
    main()
