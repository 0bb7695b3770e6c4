# A fleet of Podman container hosts for Ansible, shared by tests/fleet/run,
# scripts/try-fleet and bench/fleet (sourced by them after scripts/lib.sh, not
# run). Each host is a container whose root
# is an overlay of this machine's own (so Python is there), with its own
# SMBIOS tables bound read-only at /sys/firmware/dmi/tables, the tool at
# /usr/local/bin/zim-serial and the publisher at
# /usr/local/sbin/zim-serial-publish. Everything lives in one temporary folder: the
# containers' storage (scripts/podman with ZIM_SERIAL_PODMAN_DIR), Ansible's
# home, the tables, the inventory and the tree that `cmake --install` stages,
# whose playbook and tool are the ones run. At the end (lib.sh's on_exit) the
# containers go, then Podman's own clean-up is waited for, then the folder goes.
#
#   fleet_begin BUILD-TREE       the folder, the staged install, the clean-up,
#                                and one container started to show that
#                                containers can start here (Ansible and Podman
#                                come from scripts/install-deps fleet, first)
#   fleet_host NAME [--tables DIR] [--tool PATH | --no-tool | --capability]
#              [--no-publisher] [--absent] [--var NAME=VALUE]...
#                                starts a host and names it in the inventory
#                                (--capability: the tool copied into the host
#                                with cap_dac_read_search, as an administrator
#                                grants it; any tool but the built one, and
#                                --no-publisher: no publisher in the host;
#                                --absent: named, never started)
#   fleet_clear                  removes every host and empties the inventory
#   fleet_playbook [OPTION...]   runs the staged inventory playbook over the
#                                inventory, in the folder $fleet_out
#   fleet_in_tables DIR|"" COMMAND...
#                                runs COMMAND with DIR's tables (or none) at the
#                                real paths, in a private mount namespace
# Needs root and a machine where Podman can start containers: outside CI,
# fleet_begin ends the caller with status 77 and the reason otherwise (in CI
# it fails).

# shellcheck shell=bash disable=SC2154 # zim_name and the rest: scripts/lib.sh, sourced first
fleet_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Ends the caller: skipped (77) with the reason outside CI, failed in CI.
fleet_cannot_run() {
  zim_ci && die "cannot run here: $*"
  echo "$zim_name: skipped: $*" >&2
  exit 77
}

fleet_begin() {
  local build=$1 line probe
  [ "$(id -u)" -eq 0 ] ||
    fleet_cannot_run "needs root (container hosts with tables of their own, private mount namespaces)"
  # Installed beforehand by the caller (scripts/install-deps fleet), so that
  # a test run installs nothing of its own.
  command -v ansible-playbook >/dev/null && command -v setcap >/dev/null && command -v podman >/dev/null &&
    command -v runc >/dev/null || fleet_cannot_run "needs Ansible, setcap and Podman: scripts/install-deps fleet installs them"
  fleet_work=$(mktemp -d "${TMPDIR:-/tmp}/zim-fleet.XXXXXX")
  on_exit fleet_end
  fleet_out=$fleet_work/out
  mkdir -p "$fleet_out"
  export ZIM_SERIAL_PODMAN_DIR=$fleet_work/podman
  fleet_podman_options=$("$fleet_root/scripts/podman" --global-options)
  while IFS= read -r line; do export "${line?}"; done < <("$fleet_root/scripts/podman" --environment)
  # Ansible's files stay in the folder, and no configuration of the user's applies.
  export ANSIBLE_HOME=$fleet_work/ansible ANSIBLE_LOCAL_TEMP=$fleet_work/ansible/tmp \
    ANSIBLE_CONFIG=$fleet_work/ansible.cfg ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=false
  : >"$ANSIBLE_CONFIG"
  DESTDIR=$fleet_work/stage cmake --install "$build" --prefix /usr >/dev/null
  fleet_tool=$fleet_work/stage/usr/bin/zim-serial
  fleet_publisher=$fleet_work/stage/usr/sbin/zim-serial-publish
  fleet_playbook_file=$fleet_work/stage/usr/share/zim-serial/ansible/zim-serial-inventory.yml
  fleet_inventory=$fleet_work/inventory.ini
  # A machine without a cgroup mount, for one, has Podman but starts nothing.
  if ! probe=$("$fleet_root/scripts/podman" run --rm --network none --rootfs /:O true 2>&1); then
    fleet_cannot_run "Podman cannot start a container here: $(printf '%s\n' "$probe" | tail -n 1)"
  fi
  fleet_clear
}

fleet_clear() {
  [ -z "$("$fleet_root/scripts/podman" ps -aq)" ] || "$fleet_root/scripts/podman" rm -a -f -t 0 >/dev/null
  rm -rf "$fleet_work/tables"
  mkdir "$fleet_work/tables"
  # The containers are root on this machine's own root as an overlay; su
  # stands in for sudo, which a minimal host lacks, to test become.
  cat >"$fleet_inventory" <<EOF
[fleet:vars]
ansible_connection=containers.podman.podman
ansible_podman_extra_args=$fleet_podman_options
ansible_python_interpreter=/usr/bin/python3
ansible_become_method=su

[fleet]
EOF
}

fleet_end() {
  local runroot storage tries mount
  [ -n "${fleet_work:-}" ] && [ -d "$fleet_work" ] || return 0
  # The hosts alone: `system reset` would also empty the machine's shared
  # Podman state. The storage and the run root are the test's own folders.
  "$fleet_root/scripts/podman" rm -a -f -t 0 >/dev/null 2>&1 || echo "$zim_name: podman rm failed" >&2
  runroot=$("$fleet_root/scripts/podman" --run-root)
  storage=$fleet_work/podman/storage
  # Each container's conmon starts `podman container cleanup` when it ends,
  # which unmounts the container's overlay in the storage after `rm` has
  # returned: the folder goes once none of them runs on it any more.
  for ((tries = 0; tries < 300; tries++)); do
    pgrep -f -- "$storage" >/dev/null || break
    sleep 0.1
  done
  # What a clean-up left mounted (one killed with the machine busy) goes too.
  while read -r mount; do
    umount -l "$mount" 2>/dev/null || true
  done < <(awk -v work="$fleet_work/" 'index($5, work) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
  rm -rf "$fleet_work" "$runroot" || echo "$zim_name: could not remove $fleet_work" >&2
}

fleet_host() {
  local name=$1 tables="" tool=$fleet_tool publisher=$fleet_publisher absent=false capability=false vars=() mounts
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --tables) tables=$2; shift ;;
      --tool) tool=$2 publisher=""; shift ;;
      --no-tool) tool="" publisher="" ;;
      --capability) tool="" publisher="" capability=true ;;
      --no-publisher) publisher="" ;;
      --absent) absent=true ;;
      --var) vars+=("$2"); shift ;;
      *) echo "fleet_host: unknown option $1" >&2; return 1 ;;
    esac
    shift
  done
  printf '%s\n' "$name${vars[*]:+ ${vars[*]}}" >>"$fleet_inventory"
  "$absent" && return 0
  # shellcheck disable=SC2054
  mounts=(--security-opt unmask=/sys/firmware --mount type=tmpfs,destination=/sys/firmware,notmpcopyup)
  if [ -n "$tables" ]; then
    # Readable by root alone, as the kernel exposes them.
    mkdir "$fleet_work/tables/$name"
    install -m 0400 "$tables/smbios_entry_point" "$tables/DMI" "$fleet_work/tables/$name/"
    mounts+=(-v "$fleet_work/tables/$name:/sys/firmware/dmi/tables:ro")
  fi
  [ -z "$tool" ] || mounts+=(-v "$tool:/usr/local/bin/zim-serial:ro")
  [ -z "$publisher" ] || mounts+=(-v "$publisher:/usr/local/sbin/zim-serial-publish:ro")
  # A file capability takes only what the bounding set holds, and Podman's
  # default set lacks this one; an exec'd user still starts without it.
  ! "$capability" || mounts+=(--cap-add DAC_READ_SEARCH)
  "$fleet_root/scripts/podman" run -d --name "$name" --network none "${mounts[@]}" --rootfs /:O sleep infinity >/dev/null
  if [ -z "$tool" ] || [ -z "$publisher" ]; then
    # Whatever this machine has installed stays out of the host's overlay.
    # shellcheck disable=SC2016
    "$fleet_root/scripts/podman" exec "$name" sh -c '
      for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
        [ -n "$1" ] || rm -f "$d/zim-serial"
        [ -n "$2" ] || rm -f "$d/zim-serial-publish"
      done' sh "$tool" "$publisher"
  fi
  if "$capability"; then
    "$fleet_root/scripts/podman" cp "$fleet_tool" "$name:/usr/local/bin/zim-serial"
    "$fleet_root/scripts/podman" exec "$name" setcap cap_dac_read_search+ep /usr/local/bin/zim-serial
  fi
}

fleet_playbook() {
  (cd "$fleet_out" && ansible-playbook -i "$fleet_inventory" "$fleet_playbook_file" "$@")
}

fleet_in_tables() {
  # shellcheck disable=SC2016
  unshare --mount bash -c 'set -e
    mount --make-rprivate /
    mount -t tmpfs -o mode=0755 zim-fleet /sys/firmware
    mkdir -p /sys/firmware/dmi/tables
    [ -z "$1" ] || install -m 0400 "$1/smbios_entry_point" "$1/DMI" /sys/firmware/dmi/tables/
    shift
    exec "$@"' zim-fleet "$@"
}
