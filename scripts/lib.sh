# scripts/lib.sh: what the project's shell scripts share. Sourced, never run:
#   . "$(dirname "$0")/lib.sh"        (a script in scripts/; others give their
#                                      own path to it, e.g. ../scripts/lib.sh)
# It does no work of its own but one: a script given --help as its first
# argument prints its usage and exits 0 before anything else runs. The usage
# is the script's header, the comment block under its #! line, so that the
# text a reader sees at the top of a file is the text --help prints.
#
# After sourcing, a script has:
#   zim_root               the source tree's root, an absolute path
#   zim_name               the script's path under the root, for messages
#   die MESSAGE...         "NAME: MESSAGE" on standard error, then exit 1:
#                          the script cannot go on
#   zim_usage_error TEXT   "NAME: TEXT", the usage, exit 2: a wrong command line
#   as_root COMMAND...     COMMAND as root: itself when root, else through sudo
#   zim_become_root VAR... the script again as root through sudo unless it is
#                          root already, keeping the named environment variables
#   on_exit COMMAND        COMMAND (one shell word list, run by eval) joins the
#                          clean-up that runs once when the script ends: on
#                          EXIT, INT or TERM, the latest first, so that what a
#                          script starts (containers, daemons, mounts) goes with it
#   check_pass NAME        counted checks, for the check-* scripts: "ok    NAME"
#   check_fail NAME TEXT   "FAIL  NAME: TEXT", counted, repeated in the summary
#   check_skip NAME REASON "skip  NAME: REASON", counted; a failure where CI=true,
#                          since nothing may skip in CI
#   check_summary          the failures and skips again, then "PATH: P passed,
#                          F failed, S skipped", PATH being zim_name; its
#                          status is 0 when nothing failed
#   zim_ci                 true where CI=true, false elsewhere (a command)

zim_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zim_self=$(realpath "$0")
zim_name=${zim_self#"$zim_root/"}

# The header of the sourcing script: its comment lines after #!, up to the
# first line that is not a comment, with "# " taken off.
zim_print_usage() {
  sed -n '2,${/^#/!q;s/^# \{0,1\}//;p}' "$zim_self"
}
if [ "${1-}" = --help ]; then
  zim_print_usage
  exit 0
fi

die() {
  echo "$zim_name: $*" >&2
  exit 1
}

zim_usage_error() {
  echo "$zim_name: $*" >&2
  zim_print_usage >&2
  exit 2
}

if [ "${CI:-}" = true ]; then zim_ci() { true; }; else zim_ci() { false; }; fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

zim_become_root() {
  [ "$(id -u)" -ne 0 ] || return 0
  local keep=() var
  for var in CI "$@"; do
    [ -z "${!var+set}" ] || keep+=("$var=${!var}")
  done
  exec sudo ${keep[@]+"${keep[@]}"} "$zim_self" ${zim_args[@]+"${zim_args[@]}"}
}
# The script's own arguments, kept for zim_become_root.
zim_args=("$@")

zim_cleanups=()
on_exit() { zim_cleanups+=("$1"); }
zim_run_cleanups() {
  local i
  for ((i = ${#zim_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${zim_cleanups[i]}" || true
  done
  zim_cleanups=()
}
trap 'zim_run_cleanups' EXIT
trap 'zim_run_cleanups; trap - EXIT; exit 130' INT
trap 'zim_run_cleanups; trap - EXIT; exit 143' TERM

zim_passed=0 zim_failed=0 zim_skipped=0
zim_notes=()
check_pass() { zim_passed=$((zim_passed + 1)); echo "ok    $1"; }
check_fail() {
  zim_failed=$((zim_failed + 1))
  zim_notes+=("FAIL $1: $2")
  echo "FAIL  $1: $2"
}
check_skip() {
  if zim_ci; then check_fail "$1" "cannot run here: $2"; return; fi
  zim_skipped=$((zim_skipped + 1))
  zim_notes+=("skipped $1: $2")
  echo "skip  $1: $2"
}
check_summary() {
  echo
  local note
  for note in ${zim_notes[@]+"${zim_notes[@]}"}; do echo "$note"; done
  echo "$zim_name: $zim_passed passed, $zim_failed failed, $zim_skipped skipped"
  [ "$zim_failed" -eq 0 ]
}
