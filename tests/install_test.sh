#!/usr/bin/env bash
# Installs a build into a private directory and checks the installed tree: the
# program, a manual page that renders without warnings, completions for bash, zsh
# and fish that offer exactly the options the program defines, the same for
# skewgen-keys where the build makes it, and the library with its public header
# alone, its CMake package and its pkg-config file; and where the build makes the
# Python module, the module, which draws the known answer.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
#   Exits 0 when every check passed, 1 when any failed, and 77 (a skip, to CTest)
#   when none failed but some could not run for want of a program (groff, zsh, fish)
#   or of CLI11, without which the build leaves skewgen-keys out.
#   The environment names CMAKE, the install's library directory LIBDIR, SHARED (1
#   when the library is a shared one), VERSION (the project's) and, where the build
#   makes skewgen-keys, SKEWGEN_KEYS (the build's program), and for the
#   Python module, if the build makes it, PYTHON_MODULE (its file name), PYTHON_SITE
#   (its directory in the prefix) and PYTHON (the interpreter it is built for).
set -u

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$1
source_dir=$2
cmake=${CMAKE:-cmake}
libdir=${LIBDIR:?}
shared=${SHARED:?}
version=${VERSION:?}
soversion=${SOVERSION:?}
keys=0
[[ -n ${SKEWGEN_KEYS:-} ]] && keys=1
python_module=${PYTHON_MODULE:-}
python_site=${PYTHON_SITE:-}
python=${PYTHON:-python3}

# shellcheck source=check_support.sh source-path=SCRIPTDIR
source "$(dirname "$0")/check_support.sh"

# Runs a command with each file it writes capped at 64 KiB (bash's ulimit -f counts
# KiB), so that a program that writes without end stops at once, and with SIGKILL
# for it should this script end first.
capped() { (ulimit -f 64 && exec setpriv --pdeathsig KILL "$@"); }
# What a completion offers is a few lines; a shell that goes on past 64 KiB is cut
# off there and fails.
first_64k() { head -c 65536; }

# CTest runs tests in parallel; everything here lives in this test's own directory.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/skewgen-install.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install $build --prefix $prefix failed" >&2
  exit 1
fi

program=$prefix/bin/skewgen
manual=$prefix/share/man/man1/skewgen.1
completion=$prefix/share/bash-completion/completions/skewgen
zsh_dir=$prefix/share/zsh/vendor-completions
fish_dir=$prefix/share/fish/vendor_completions.d
[[ -x $program ]] || fail "no executable bin/skewgen in the installed tree"
for file in "$manual" "$completion" "$zsh_dir/_skewgen" "$fish_dir/skewgen.fish"; do
  [[ -f $file ]] || fail "no ${file#"$prefix/"} in the installed tree"
done
# The compressed page and the copyright file are the package's alone.
for file in "$manual.gz" "$prefix/share/doc/skewgen"; do
  [[ -e $file ]] && fail "${file#"$prefix/"} is installed, but only the package should carry it"
done

# Nothing more: of the library, its public header but none of the engine's own.
files=(
  bin/skewgen include/skewgen/skewgen.h include/skewgen/distributions.h
  include/skewgen/internal/draw_cursor.h include/skewgen/internal/draw_facts.h
  include/skewgen/internal/drawn_ahead.h include/skewgen/internal/pick.h
  include/skewgen/internal/run_guide_view.h
  share/bash-completion/completions/skewgen
  share/fish/vendor_completions.d/skewgen.fish share/man/man1/skewgen.1
  share/zsh/vendor-completions/_skewgen "$libdir"/pkgconfig/skewgen.pc
  "$libdir"/cmake/skewgen/{skewgenConfig,skewgenConfigVersion,skewgenTargets}.cmake
  "$libdir"/cmake/skewgen/skewgenTargets-CONFIG.cmake
)
if ((shared)); then
  files+=("$libdir"/libskewgen.so{,."$soversion",."$soversion.$version"})
else
  files+=("$libdir"/libskewgen.a)
fi
[[ -n $python_module ]] && files+=("$python_site"/{"$python_module",skewgen.pyi}
  "$python_site"/skewgen-stubs/{__init__.pyi,py.typed})
((keys)) && files+=(bin/skewgen-keys share/man/man1/skewgen-keys.1
  share/bash-completion/completions/skewgen-keys share/zsh/vendor-completions/_skewgen-keys
  share/fish/vendor_completions.d/skewgen-keys.fish)
expected=$(printf '%s\n' "${files[@]}" | sort)
# The imported target's file for the build's configuration, whichever it is.
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' |
  sed 's|/skewgenTargets-[a-z]*\.cmake$|/skewgenTargets-CONFIG.cmake|' | sort)
[[ $installed == "$expected" ]] ||
  fail "the installed tree holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
((status == 0)) || exit 1

# The installed module, found where the interpreter is told to look, draws what the
# C++ library draws: the consumer's known answer.
if [[ -n $python_module ]]; then
  PYTHONPATH=$prefix/$python_site capped "$python" "$source_dir/tests/consumer/consumer.py" \
    >"$tmp/python.out" 2>&1
  diff "$source_dir/tests/consumer/expected_output" "$tmp/python.out" >"$tmp/diff" ||
    fail "the installed module does not draw the known answer:"$'\n'"$(cat "$tmp/diff")"
fi

# The option names the program defines, from usage lines like "  -digitcountskew int".
capped "$program" -h >"$tmp/help-out" 2>"$tmp/usage"
help_status=$?
((help_status == 0)) || fail "skewgen -h exited with status $help_status, not 0"
defined=$(sed -n 's/^  -\([a-z]*\) u\{0,1\}int$/\1/p' "$tmp/usage" | sort)
[[ -n $defined ]] || fail "no options found in the usage listing of skewgen -h"
# "name<TAB>help" for each option, the help line as the listing writes it.
described=$(awk '/^  -[a-z]+ u?int$/ { name = substr($1, 2); next }
                 name != "" && sub(/^    \t/, "") { print name "\t" $0 }
                 { name = "" }' "$tmp/usage" | sort)

if command -v groff >/dev/null; then
  groff -ww -man -Tutf8 "$manual" >/dev/null 2>"$tmp/groff.log" ||
    fail "groff could not render the manual page"
  [[ -s $tmp/groff.log ]] && fail "groff warns about the manual page: $(cat "$tmp/groff.log")"
else
  skip groff "that the manual page renders"
fi
for name in $defined; do
  grep -qF -- ".BI \\-$name " "$manual" || fail "the manual page does not describe -$name"
done
# A pointer such as "(see EXIT STATUS)" names a section that the page has.
sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$manual")
while read -r section; do
  grep -qxF -- "$section" <<<"$sections" ||
    fail "the manual page points to a section it does not have: $section"
done < <(grep -o '(see [A-Z][A-Z ]*)' "$manual" | sed 's/^(see //; s/)$//' | sort -u)

# What the completion offers after "skewgen <prefix>": one option per line, sorted.
complete_words() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    complete -p skewgen >/dev/null || exit 1
    COMP_WORDS=(skewgen "${@:2}")
    COMP_CWORD=$(($# - 1))
    _skewgen
    printf "%s\n" "${COMPREPLY[@]}"
  ' complete_words "$completion" "$@" | first_64k | sed '/^$/d' | sort
}

for dashes in - --; do
  expected=$(sed "s/^/$dashes/" <<<"$defined")
  offered=$(complete_words "$dashes")
  [[ $offered == "$expected" ]] ||
    fail "completing \"$dashes\" offers [$(echo $offered)], the program defines [$(echo $expected)]"
done
# Values are integers: nothing is offered for them, in either form.
offered=$(complete_words -skewseed "")$(complete_words --valueperline = "")
[[ -z $offered ]] || fail "completing an option's value offers [$(echo $offered)]"

# zsh and fish complete every option with one dash or two, with its help text,
# and -h and -help besides; nothing for a value or once the options have ended.
expected_names=$(for dashes in - --; do
  printf -- "$dashes%s\n" $defined h help
done | sort)
expected_described=$(for dashes in - --; do
  sed "s/^/$dashes/" <<<"$described"
done | sort)
check_shell() {
  local shell=$1 complete=$2 offered names
  offered=$("$complete" "skewgen -" | sort)
  names=$(cut -f1 <<<"$offered")
  [[ $names == "$expected_names" ]] ||
    fail "$shell: completing \"-\" offers [$(echo $names)], expected [$(echo $expected_names)]"
  offered=$(grep -Ev $'^--?(h|help)\t' <<<"$offered")
  [[ $offered == "$expected_described" ]] ||
    fail "$shell: the help texts differ from skewgen -h:$(diff <(echo "$expected_described") <(echo "$offered"))"
  local line
  for line in "skewgen -skewseed " "skewgen --valueperline=" "skewgen -- -" "skewgen - -" \
    "skewgen data -" "skewgen -outputlinecount 5 x -"; do
    offered=$("$complete" "$line")
    [[ -z $offered ]] || fail "$shell: completing \"$line\" offers [$(echo $offered)], not nothing"
  done
}
zsh_complete() {
  timeout 60 zsh "$source_dir/tests/zsh_complete.zsh" "$zsh_dir" "$1" | first_64k
  ((PIPESTATUS[0] == 0)) || fail "zsh: cannot complete \"$1\""
}
fish_complete() {
  # Only the installed directory, from which fish loads a completion the way it
  # does for any command on the PATH.
  PATH=$prefix/bin:$PATH timeout 60 fish --no-config \
    -c 'set fish_complete_path $argv[1]; complete -C $argv[2]' "$fish_dir" "$1" | first_64k
  ((PIPESTATUS[0] == 0)) || fail "fish: cannot complete \"$1\""
}
shells="bash"
for shell in zsh fish; do
  if command -v $shell >/dev/null; then
    check_shell $shell ${shell}_complete
    shells+=", $shell"
  else
    skip $shell "its completion"
  fi
done

# skewgen-keys: its page describes, and each shell's completion offers, exactly the
# options that its --help lists, each with the help's text in zsh and fish, the names
# that --distribution and --format take, files for a file's value, and nothing for a
# number or after "--".
check_keys() {
  local program=$prefix/bin/skewgen-keys manual=$prefix/share/man/man1/skewgen-keys.1
  local completion=$prefix/share/bash-completion/completions/skewgen-keys
  capped "$program" --help >"$tmp/keys-help" 2>"$tmp/keys-help-err"
  local help_status=$?
  ((help_status == 0)) || fail "skewgen-keys --help exited with status $help_status, not 0"
  [[ -s $tmp/keys-help-err ]] && fail "skewgen-keys --help wrote to standard error: $(cat "$tmp/keys-help-err")"
  # "name<TAB>help" for each name of each option: an option's line starts with its
  # names ("  -h,--help"), then its value's type, and its help follows after a gap,
  # or on the next line, going on over lines indented further. The number of cores
  # that the help of --threads gives is this machine's, which no completion knows.
  local listed
  listed=$(awk '
    function flush(   n, i, each) {
      n = split(names, each, ",")
      for (i = 1; i <= n; i++) print each[i] "\t" text
      names = ""
    }
    names != "" && /^     +[^ -]/ {
      line = $0; sub(/^ +/, "", line)
      text = text == "" ? line : text " " line
      next
    }
    names != "" { flush() }
    /^  -/ {
      line = substr($0, 3)
      names = line; sub(/ .*/, "", names)
      text = ""
      if (match(line, /  +[^ ]/)) text = substr(line, RSTART + RLENGTH - 1)
    }
    END { if (names != "") flush() }' "$tmp/keys-help" |
    sed -E 's/, here [0-9]+\)/)/' | sort)
  local names
  names=$(cut -f1 <<<"$listed")
  [[ $names == *--distribution* && $names == *--version* ]] ||
    fail "skewgen-keys --help lists no options that the checks recognise: [$(echo $names)]"
  # The names an option's value takes, as its help lists them: "csv, tsv, raw
  # (little-endian int64), npy (default csv)".
  choices() {
    grep -P "^$1\t" <<<"$listed" | cut -f2 | sed -E 's/ *\([^)]*\)//g; s/ or /, /g' |
      tr -d ' ' | tr , '\n' | sort
  }
  local distributions formats
  distributions=$(choices --distribution)
  formats=$(choices --format)
  local word_list="^[a-z0-9]+("$'\n'"[a-z0-9]+)+$"
  [[ $distributions =~ $word_list && $formats =~ $word_list ]] ||
    fail "skewgen-keys --help lists [$(echo $distributions)] for --distribution and [$(echo $formats)] for --format"

  if command -v groff >/dev/null; then
    groff -ww -man -Tutf8 "$manual" >/dev/null 2>"$tmp/groff.log" ||
      fail "groff could not render the manual page of skewgen-keys"
    [[ -s $tmp/groff.log ]] && fail "groff warns about the manual page of skewgen-keys: $(cat "$tmp/groff.log")"
  fi
  # What the page describes: the words of its tagged paragraphs' tags, as
  # ".BI \-\-keys " n"" or ".BR \-h ", " \-\-help", and those of its distributions
  # and formats, as ".B zipf".
  local tagged name
  tagged=$(grep -A1 -x '\.TP' "$manual" | grep '^\.B' | cut -d ' ' -f 2- | tr -d '\\",' |
    tr ' ' '\n' | sed '/^$/d' | sort -u)
  for name in $names $distributions $formats; do
    grep -qxF -- "$name" <<<"$tagged" || fail "the manual page of skewgen-keys does not describe $name"
  done
  # The page and the help agree on the numbers that define a data set: the block
  # size, and each numeric default, which the page gives as "Default N." in the
  # option's entry.
  local block
  block=$(grep -oE 'blocks of [0-9]+ keys' "$tmp/keys-help" | grep -oE '[0-9]+')
  [[ -n $block ]] || fail "skewgen-keys --help does not say how many keys a block holds"
  grep -qF "$block keys" "$manual" ||
    fail "the manual page of skewgen-keys does not give the help's block of $block keys"
  local default entry
  while IFS=$'\t' read -r name default; do
    entry=$(awk -v tag="$(sed 's/-/\\\\-/g' <<<"$name")" '
      /^\.(TP|SH|SS)/ { inside = 0 }
      prev == ".TP" && index($0, tag " ") { inside = 1 }
      inside { print }
      { prev = $0 }' "$manual")
    grep -qx "Default $default\." <<<"$entry" ||
      fail "the manual page of skewgen-keys does not give $name the help's default, $default"
  done < <(sed -nE 's/^(--[a-z-]+)\t.*\(default ([0-9]+)\)$/\1\t\2/p' <<<"$listed")

  keys_bash() {
    bash --norc --noprofile -c '
      source "$1" || exit 1
      complete -p skewgen-keys >/dev/null || exit 1
      cd "$2" || exit 1
      COMP_WORDS=(skewgen-keys "${@:3}")
      COMP_CWORD=$(($# - 2))
      _skewgen_keys
      printf "%s\n" "${COMPREPLY[@]}"
    ' keys_bash "$completion" "$tmp/files" "$@" | first_64k | sed '/^$/d' | sort
  }
  mkdir -p "$tmp/files" && : >"$tmp/files/map.csv" && : >"$tmp/files/my keys.csv"
  local offered expected
  offered=$(keys_bash "")
  [[ $offered == "$names" ]] ||
    fail "bash: completing skewgen-keys offers [$(echo $offered)], --help lists [$(echo $names)]"
  offered=$(keys_bash --)
  expected=$(grep -- '^--' <<<"$names")
  [[ $offered == "$expected" ]] ||
    fail "bash: completing \"--\" offers [$(echo $offered)], --help lists [$(echo $expected)]"
  local words
  # Each case: what follows "skewgen-keys", as bash splits it, then what is offered
  # ("_" standing for a space within a word).
  while IFS='|' read -r words expected; do
    read -ra words <<<"$words"
    [[ ${words[-1]} == '""' ]] && words[-1]=
    offered=$(keys_bash "${words[@]}")
    [[ $offered == "$(tr ' _' '\n ' <<<"$expected" | sed '/^$/d' | sort)" ]] ||
      fail "bash: completing [${words[*]}] offers [$(echo $offered)], not [$expected]"
  done <<CASES
--distribution ""|$(echo $distributions)
--distribution = ""|$(echo $distributions)
--format = t|$(grep '^t' <<<"$formats" | paste -s -d ' ')
--keys 5 --format ""|$(echo $formats)
--map ""|map.csv my_keys.csv
--output m|map.csv my_keys.csv
--truth = ""|map.csv my_keys.csv
--keys ""|
--seed = 1|
--shard ""|
--header ""|$(echo $names)
-- --|
CASES

  check_keys_shell() {
    local shell=$1 complete=$2 line
    offered=$("$complete" "skewgen-keys -" | sort)
    [[ $(cut -f1 <<<"$offered") == "$names" ]] ||
      fail "$shell: completing skewgen-keys offers [$(cut -f1 <<<"$offered" | paste -s -d ' ')], --help lists [$(echo $names)]"
    [[ $offered == "$listed" ]] ||
      fail "$shell: the help texts differ from skewgen-keys --help:$(diff <(echo "$listed") <(echo "$offered"))"
    for line in "--distribution " "--distribution=" "--format " "--format="; do
      case $line in --d*) expected=$distributions ;; *) expected=$formats ;; esac
      # fish offers a value written with "=" as the whole word.
      offered=$("$complete" "skewgen-keys $line" | cut -f1 | sed 's/^--[a-z-]*=//; /^$/d' | sort)
      [[ $offered == "$expected" ]] ||
        fail "$shell: completing \"$line\" offers [$(echo $offered)], not [$(echo $expected)]"
    done
    for line in "--keys " "--seed=" "--shard " "--keys 5 -- -"; do
      offered=$("$complete" "skewgen-keys $line")
      [[ -z $offered ]] || fail "$shell: completing \"$line\" offers [$(echo $offered)], not nothing"
    done
    offered=$(cd "$tmp/files" && "$complete" "skewgen-keys --map " | cut -f1)
    [[ $offered == *map.csv* ]] || fail "$shell: completing \"--map \" offers [$(echo $offered)], not the files"
  }
  for shell in zsh fish; do
    command -v $shell >/dev/null && check_keys_shell $shell ${shell}_complete
  done
}
if ((keys)); then
  check_keys
else
  skip libcli11-dev "skewgen-keys, which the build leaves out without it"
fi

python_part=
[[ -n $python_module ]] && python_part=", Python module"
keys_part=
((keys)) && keys_part=", skewgen-keys"
finish "installed tree in order: bin, manual page, completions for $shells, library$python_part$keys_part"
