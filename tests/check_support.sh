# shellcheck shell=bash disable=SC2034
# How the shell tests report: a failed check, a check that cannot run, and the end
# of a test. Sourced.

# fail MESSAGE: reports a failed check; the test then ends with 1.
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# skip PROGRAM WHAT: reports a check that cannot run without PROGRAM; a test that
# failed nothing then ends with 77, which CTest shows as a skip.
skipped=()
skip() {
  echo "SKIPPED: $1 is not installed: not checking $2"
  skipped+=("$1")
}

# finish SUMMARY: ends the test: 1 where a check failed; else SUMMARY, and 77 where
# a check could not run, 0 where every one passed.
finish() {
  ((status == 0)) || exit 1
  echo "$1"
  if ((${#skipped[@]})); then
    echo "skipped for want of $(printf '%s\n' "${skipped[@]}" | sort -u | paste -s -d ' ')"
    exit 77
  fi
  exit 0
}
