#!/usr/bin/env zsh
# Prints what zsh's completion system offers at the end of a command line, one
# "match<TAB>description" a line: an interactive zsh on a pseudo-terminal loads
# the completion functions of a directory and reports what they add.
#
# Usage: zsh_complete.zsh FUNCTION_DIR LINE   (LINE is typed as it is, then TAB)
emulate -L zsh
zmodload zsh/zpty || exit 1
(($# == 2)) || { print -u2 "usage: $0 FUNCTION_DIR LINE"; exit 2 }
local dir=$1 typed=$2

zpty shell zsh -f -i || exit 1
# In that shell: completion with nothing but the given directory's functions, and
# compadd replaced by a report of each match between two NUL lines.
zpty -w shell "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "stty columns 1000 2>/dev/null; COLUMNS=1000"
zpty -w shell "zstyle ':completion:*' list-grouped false"
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits descriptions
  local -i at=${@[(i)-d]}
  ((at < $#)) && descriptions=("${(@P)${@[at+1]}}")
  builtin compadd -A hits -D descriptions "$@"
  local -i i
  for ((i = 1; i <= $#hits; i++)); do
    print -r -- "$hits[i]"$'\''\t'\''"${descriptions[i]#*-- }"
  done
}'
zpty -w shell 'mark() { print -r -- $'\''\0'\'' }; compprefuncs=(mark); comppostfuncs=(mark exit)'
zpty -w shell 'bindkey "^I" complete-word'
zpty -w shell "$typed"$'\t'

local line
local -i marks=0
while zpty -r shell line; do
  line=${line%$'\r'}
  line=${line%$'\n'}
  line=${line%$'\r'}
  if [[ $line == *$'\0'* ]]; then
    ((++marks == 2)) && break
    continue
  fi
  ((marks == 1)) && print -r -- "$line"
done
zpty -d shell
((marks == 2))
