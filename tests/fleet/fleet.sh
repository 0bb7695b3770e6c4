# A fleet of Podman container hosts for Ansible, shared by tests/fleet/run and
# bench/fleet (sourced by them, not run). Each host is a container whose root
# is an overlay of this machine's own (so Python is there), with its own
# SMBIOS tables bound read-only at /sys/firmware/dmi/tables and the tool at
# /usr/local/bin/zim-serial. Everything lives in one temporary folder: the
# containers' storage (scripts/podman with ZIM_SERIAL_PODMAN_DIR), Ansible's
# home, the tables, the inventory and the tree that `cmake --install` stages,
# whose playbook and tool are the ones run. An EXIT trap removes the
# containers and the folder.
#
#   fleet_begin BUILD-TREE       the folder, Ansible, the staged install, the trap
#   fleet_host NAME [--tables DIR] [--tool PATH | --no-tool | --capability]
#              [--absent] [--var NAME=VALUE]...
#                                starts a host and names it in the inventory
#                                (--capability: the tool copied into the host
#                                with cap_dac_read_search, as an administrator
#                                grants it; --absent: named, never started)
#   fleet_clear                  removes every host and empties the inventory
#   fleet_playbook [OPTION...]   runs the staged inventory playbook over the
#                                inventory, in the folder $fleet_out
#   fleet_in_tables DIR|"" COMMAND...
#                                runs COMMAND with DIR's tables (or none) at the
#                                real paths, in a private mount namespace
# Needs root: outside CI, fleet_begin ends the caller with status 77 and the reason.

fleet_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

fleet_begin() {
  local build=$1 line
  if [ "$(id -u)" -ne 0 ]; then
    echo "fleet: needs root (container hosts with tables of their own, private mount namespaces)" >&2
    [ "${CI:-}" = true ] && exit 1
    echo "fleet: skipped" >&2
    exit 77
  fi
  "$fleet_root/scripts/apt-install" --for "the fleet tests (Ansible and its podman connection, setcap)" \
    --no-install-recommends ansible libcap2-bin
  fleet_work=$(mktemp -d "${TMPDIR:-/tmp}/zim-fleet.XXXXXX")
  trap fleet_end EXIT
  fleet_out=$fleet_work/out
  mkdir -p "$fleet_out"
  export ZIM_SERIAL_PODMAN_DIR=$fleet_work/podman
  # The first call installs Podman where it is missing.
  fleet_podman_options=$("$fleet_root/scripts/podman" --global-options)
  while IFS= read -r line; do export "${line?}"; done < <("$fleet_root/scripts/podman" --environment)
  # Ansible's files stay in the folder, and no configuration of the user's applies.
  export ANSIBLE_HOME=$fleet_work/ansible ANSIBLE_LOCAL_TEMP=$fleet_work/ansible/tmp \
    ANSIBLE_CONFIG=$fleet_work/ansible.cfg ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=false
  : >"$ANSIBLE_CONFIG"
  DESTDIR=$fleet_work/stage cmake --install "$build" --prefix /usr >/dev/null
  fleet_tool=$fleet_work/stage/usr/bin/zim-serial
  fleet_playbook_file=$fleet_work/stage/usr/share/zim-serial/ansible/zim-serial-inventory.yml
  fleet_inventory=$fleet_work/inventory.ini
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
  local status=$? runroot
  if [ -n "${fleet_work:-}" ] && [ -d "$fleet_work" ]; then
    # The hosts alone: `system reset` would also empty the machine's shared
    # Podman state. The storage and the run root are the test's own folders.
    "$fleet_root/scripts/podman" rm -a -f -t 0 >/dev/null 2>&1 || status=1
    runroot=$("$fleet_root/scripts/podman" --run-root)
    rm -rf "$fleet_work" "$runroot"
  fi
  exit "$status"
}

fleet_host() {
  local name=$1 tables="" tool=$fleet_tool absent=false capability=false vars=() mounts
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --tables) tables=$2; shift ;;
      --tool) tool=$2; shift ;;
      --no-tool) tool="" ;;
    --capability) tool="" capability=true ;;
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
  # A file capability takes only what the bounding set holds, and Podman's
  # default set lacks this one; an exec'd user still starts without it.
  ! "$capability" || mounts+=(--cap-add DAC_READ_SEARCH)
  "$fleet_root/scripts/podman" run -d --name "$name" --network none "${mounts[@]}" --rootfs /:O sleep infinity >/dev/null
  if [ -z "$tool" ]; then
    # Whatever this machine has installed stays out of the host's overlay.
    # shellcheck disable=SC2016
    "$fleet_root/scripts/podman" exec "$name" sh -c \
      'for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do rm -f "$d/zim-serial"; done'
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
