# tests/image/lib.sh: what the image's checks share (tests/image/layout,
# podman, rootless, kube, docker, containerd, arm64; scripts/check-image runs
# them all). Sourced, never run, after "set -euo pipefail", as
#   . "$(dirname "$0")/lib.sh"
# It sources scripts/lib.sh (--help, die, the counted checks, on_exit), and
# image_begin then does what every check needs before its engine: root
# (through sudo), the image built (scripts/image, or the archives that
# scripts/check-image built and names in ZIM_IMAGE_ARCHIVES), a work folder
# of its own under /tmp removed on EXIT, INT and TERM with everything the
# engines started in it, the tables, the archives unpacked (each platform's
# binaries from its layer) and every expected output: the same binary outside
# any container, in a private mount namespace with the same tables
# (tests/image/in-tables). image_end prints the summary.
#
# After image_begin a check has:
#   work, version, host_arch, single[ARCH] (each platform's archive), archive
#   (both platforms'), image (Podman's name for it), config_digest[ARCH],
#   binary and publisher (the host platform's binaries), tables (their names),
#   publish_tables (NAME:STATE), layout_problems (what tests/image/layout
#   reports, which sets image_reports_layout; the others refuse to run on a
#   broken layout)
#   ref/NAME MODE, ref/nobody MODE, ref/none, ref/none-r, ref/publish-NAME:
#   the outputs outside (OUT.out, OUT.err, OUT.status), and nfd/ref-NAME
#   the publisher's feature folders outside
# and the functions below: outcome, in_parallel, outside, with_tables, same,
# same_everywhere, refused, feature_file, modes_for, args, lap, podman_ready,
# start_containerd, stop_pid.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# lap WHAT: says how long WHAT took, since the last lap.
lap() { echo "$zim_name: $1: $((SECONDS - lap_start)) s"; lap_start=$SECONDS; }

# outcome OUT COMMAND...: COMMAND's standard output, standard error and exit
# status in OUT.out, OUT.err and OUT.status.
outcome() {
  local out=$1 status=0
  shift
  "$@" >"$out.out" 2>"$out.err" </dev/null || status=$?
  echo "$status" >"$out.status"
}
# in_parallel COMMAND...: COMMAND in the background, at most four at a time,
# since each container takes a quarter of a second to start.
in_parallel() {
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
  "$@" &
}
# with_tables TABLES USER COMMAND...: COMMAND in a private mount namespace
# with a tmpfs on /sys/firmware and the TABLES folder (or "none") bound
# read-only on /sys/firmware/dmi/tables, as USER (root or nobody, without
# capabilities).
with_tables() {
  unshare --mount --propagation private -- "$zim_root/tests/image/in-tables" "$@"
}
# outside OUT TABLES USER COMMAND...: the outcome of COMMAND under with_tables.
outside() {
  local out=$1
  shift
  outcome "$out" with_tables "$@"
}

# Every mode that reads the tables, on every table; those that read none, once.
table_modes=(default -u -r -c -v)
once_modes=(-V -x)
# modes_for NAME: the modes run on the table NAME, one a line.
modes_for() {
  printf '%s\n' "${table_modes[@]}"
  [ "$1" != sample ] || printf '%s\n' "${once_modes[@]}"
}
# args MODE: the tool's arguments for MODE, one a line.
args() { [ "$1" = default ] || printf '%s\n' "$1"; }

# same NAME GOT EXPECTED: passes NAME where both runs printed the same bytes on
# each stream and ended with the same status.
same() {
  local name=$1 got=$2 want=$3 stream differ=()
  for stream in out err status; do
    cmp -s "$got.$stream" "$want.$stream" || differ+=("$stream")
  done
  if [ ${#differ[@]} -eq 0 ]; then
    check_pass "$name"
    return
  fi
  check_fail "$name" "differs from the binary outside the container on ${differ[*]}"
  for stream in "${differ[@]}"; do
    diff -u --label "outside.$stream" --label "inside.$stream" "$want.$stream" "$got.$stream" | head -n 12 | sed "s/^/      /" || true
  done
}
# same_everywhere ENGINE PREFIX: compares every table's runs that ENGINE made
# into got/PREFIX-NAME-MODE with the runs outside.
same_everywhere() {
  local name mode modes
  for name in "${tables[@]}"; do
    mapfile -t modes < <(modes_for "$name")
    for mode in "${modes[@]}"; do
      same "$1 $name $mode" "$work/got/$2-$name$mode" "$work/ref/$name$mode"
    done
  done
}
# refused NAME GOT MODE: passes where GOT is the refusal of uid 65534 outside.
refused() {
  local mode=$3
  if ! grep -q "Permission denied (os error 13)" "$work/ref/nobody$mode.err" ||
     [ "$(cat "$work/ref/nobody$mode.status")" != 1 ]; then
    check_fail "$1" "nobody outside was not refused with os error 13 and status 1"
  else
    same "$1" "$2" "$work/ref/nobody$mode"
  fi
}
# feature_file WHAT NAME STATE FOLDER: passes where FOLDER holds the feature
# file of the tables NAME in STATE, as zim-serial -r reported them, the same
# bytes as the publisher's outside.
feature_file() {
  local problem
  if ! problem=$(tests/image/feature_file.py "$4" "$work/ref/$2-r.out" "$3" 2>&1); then
    check_fail "$1 $2: the feature file" "$problem"
  elif ! cmp -s "$4/zim-serial" "$work/nfd/ref-$2/zim-serial"; then
    check_fail "$1 $2: the feature file" "not the bytes of the publisher's outside"
  else
    check_pass "$1 $2: the feature file says $(paste -sd ' ' "$4/zim-serial")"
  fi
}
# publish_source NAME: the folder of the tables NAME, or none.
publish_source() { if [ "$1" = none ]; then echo none; else echo "$work/tables/$1"; fi; }

# The README's commands, run as they stand (tests/image/readme_command.py
# takes them from it) from the tree's root, with sudo, podman, docker and ctr
# the check's own: sudo runs the command as it is (the check is root), and
# each engine's client is that of the check's storage or daemons.
# readme_shims: makes the folder of those commands (once) and prints it, to
# put first in PATH.
readme_shims() {
  local shims=$work/readme-bin
  if [ ! -d "$shims" ]; then
    mkdir -p "$shims"
    printf '#!/bin/sh\nexec env "$@"\n' >"$shims/sudo"
    # Where the package is not installed, Podman's settings that it installs
    # are read from the tree.
    cat >"$shims/podman" <<SHIM
#!/bin/sh
[ "\${CONTAINERS_CONF-}" != /usr/share/zim-serial/containers.conf ] || [ -e "\$CONTAINERS_CONF" ] ||
  CONTAINERS_CONF=$zim_root/packaging/podman/containers.conf
export CONTAINERS_CONF
exec $(type -P podman) $("${podman[0]}" --global-options) --log-level=fatal "\$@"
SHIM
    printf '#!/bin/sh\nexec env DOCKER_HOST=unix://%s/docker.sock DOCKER_CONFIG=%s/client %s "$@"\n' \
      "$docker_dir" "$docker_dir" "$(type -P docker || echo docker)" >"$shims/docker"
    printf '#!/bin/sh\nexec timeout 20 %s --address %s/ctd.sock -n %s "$@"\n' \
      "$(type -P ctr || echo ctr)" "$ctd" "$ctr_namespace" >"$shims/ctr"
    chmod 0755 "$shims"/*
  fi
  echo "$shims"
}
# readme_run OUT TABLES PREFIX [CONTAINS]: the outcome of the README's command
# that starts with PREFIX (and holds CONTAINS) in OUT, under with_tables
# TABLES, outside any namespace for "-", or in the mount namespace of the
# check's containerd for "containerd", as a user's shell on its machine.
readme_run() {
  local out=$1 tables=$2 command shims
  shift 2
  shims=$(readme_shims)
  if ! command=$(tests/image/readme_command.py README.md "$@" 2>&1); then
    printf '%s\n' "$command" >"$out.err"
    : >"$out.out"
    echo 127 >"$out.status"
    return
  fi
  # The README names the amd64 archive, and the machine's own for arm64.
  command=${command//-linux-amd64.tar/-linux-$host_arch.tar}
  if [ "$tables" = - ]; then
    outcome "$out" env PATH="$shims:$PATH" bash -c "$command"
  elif [ "$tables" = containerd ]; then
    outcome "$out" nsenter --mount="/proc/$(cat "$ctd/containerd.pid")/ns/mnt" --wd="$zim_root" env PATH="$shims:$PATH" \
      bash -c "$command"
  else
    outcome "$out" with_tables "$tables" root env PATH="$shims:$PATH" bash -c "$command"
  fi
}

# readme_load NAME PREFIX [TABLES]: the README's load line that starts with
# PREFIX, run as it stands (readme_run): passes NAME where it ends with status
# 0 and its last line is what the README's comment after it says ("..."
# standing for anything).
readme_load() {
  local out=$work/got/readme-load-${1// /-} said got
  readme_run "$out" "${3:--}" "$2"
  said=$(tests/image/readme_command.py README.md "$2" | sed -n 's/^[^#]*# //p')
  got=$(tail -n 1 "$out.out")
  if [ "$(cat "$out.status")" = 0 ] && [ -n "$said" ] && [[ $got == ${said//.../*} ]]; then
    check_pass "$1: the README's $2, $got"
  else
    check_fail "$1: the README's $2" "status $(cat "$out.status"), printed \"$got\", not \"$said\": $(tail -n 1 "$out.err")"
  fi
}

# descendants PID: every process under PID, children before their parents'
# parents, none of them PID itself.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    descendants "$child"
    echo "$child"
  done
}
# stop_pid PID: TERM, then KILL after 10 s; waits until it is gone.
stop_pid() {
  kill "$1" 2>/dev/null || return 0
  local i
  for i in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    [[ $(ps -o stat= -p "$1") != Z* ]] || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
}
# wait_for SOCKET PID: waits up to 20 s for a daemon's socket while the
# daemon lives.
wait_for() {
  local i
  for i in $(seq 200); do
    [ -S "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Podman's own warnings (rootless ones above all) would land among the
# container's standard error; its errors still say "Error: ...".
podman=("$zim_root/scripts/podman" --log-level=fatal)
rootless=
nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
# as_rootless COMMAND...: runs COMMAND as nobody, with its own home and Podman storage.
as_rootless() {
  "${nobody[@]}" env -i -C "$rootless" HOME="$rootless" PATH="$PATH" ZIM_SERIAL_PODMAN_DIR="$rootless/podman" \
    XDG_RUNTIME_DIR="$rootless/run" "$@"
}
# Every run as root in the container, hardened as the README says.
hardened=(--rm --pull=never --network none --cap-drop=ALL --read-only --security-opt no-new-privileges)
# table_mounts TABLES: Podman's options that show the TABLES folder read-only at
# /sys/firmware/dmi/tables (a tmpfs first: the engine masks /sys/firmware, and
# sysfs takes no new folder).
table_mounts() {
  printf '%s\n' --security-opt unmask=/sys/firmware \
    --mount type=tmpfs,destination=/sys/firmware,notmpcopyup \
    -v "$1:/sys/firmware/dmi/tables:ro"
}
# podman_ready NAME: true where Podman runs and starts containers here (it
# needs cgroups, for one), whatever the image: the binary alone in a folder as
# the root; otherwise the check NAME skips, with the reason.
podman_ready() {
  if ! "${podman[@]}" --version >/dev/null 2>"$work/podman.err"; then
    check_skip "$1" "Podman does not run here: $(tail -n 1 "$work/podman.err")"
    return 1
  fi
  install -D -m 0755 "$binary" "$work/probe/zim-serial"
  outcome "$work/got/probe" "${podman[@]}" run --rm --network none --rootfs "$work/probe" /zim-serial -V
  if [ "$(cat "$work/got/probe.status")" != 0 ]; then
    check_skip "$1" "Podman starts no container here: $(tail -n 1 "$work/got/probe.err")"
    return 1
  fi
}

# The daemons of the docker and containerd checks: where they keep everything.
ctd=
ctr_namespace=zim-check-image
# ctr_call ARGUMENT...: ctr in the test's namespace of its containerd, which
# gives up after 20 s (ctr itself waits for ever on a daemon that is gone),
# run in the daemon's mount namespace (start_containerd), where a snapshot
# that ctr mounts is seen by the daemon, as on a machine of one namespace.
ctr_call() {
  timeout 20 nsenter --mount="/proc/$(cat "$ctd/containerd.pid")/ns/mnt" ctr --address "$ctd/ctd.sock" \
    -n "$ctr_namespace" "$@"
}
docker_dir=
# docker ARGUMENT...: the client of the test's dockerd. Its settings are not
# exported: Podman reads DOCKER_CONFIG too.
docker() { DOCKER_HOST=unix://$docker_dir/docker.sock DOCKER_CONFIG=$docker_dir/client command docker "$@"; }
# start_containerd NAME: a containerd of the check's own (no CRI plugin, which
# wants CNI and a kubelet; nothing on TCP), installed where missing, in
# $work/ctd, so that nothing reads or changes a containerd of the machine's;
# dockerd uses it too. Otherwise the check NAME skips, with the reason.
start_containerd() {
  if ! command -v containerd >/dev/null || ! command -v dockerd >/dev/null; then
    scripts/apt-install --for "the Docker and containerd tests" --no-install-recommends docker.io containerd runc ||
      true
  fi
  if ! command -v containerd >/dev/null || ! command -v dockerd >/dev/null; then
    check_skip "$1" "docker.io and containerd are not installed and could not be"
    return 1
  fi
  ctd=$work/ctd
  mkdir -p "$ctd"
  cat >"$ctd/config.toml" <<CONFIG
version = 2
root = "$ctd/root"
state = "$ctd/state"
disabled_plugins = ["io.containerd.grpc.v1.cri"]
[grpc]
  address = "$ctd/ctd.sock"
[ttrpc]
  address = "$ctd/ctd.ttrpc"
[debug]
  address = ""
[metrics]
  address = ""
CONFIG
  # Started from a subshell, so that it is no job of this script (wait would
  # wait for it), in a session of its own, so that a Ctrl-C meant for the
  # test does not stop it before its containers, and stopped by its pid. It
  # runs where the sample tables are the machine's (with_tables), so that the
  # README's commands, which bind /sys/firmware/dmi/tables, run as they stand.
  (setsid "${in_sample_tables[@]}" containerd --config "$ctd/config.toml" >"$ctd/log" 2>&1 </dev/null &
    echo $! >"$ctd/containerd.pid")
  if ! wait_for "$ctd/ctd.sock" "$(cat "$ctd/containerd.pid")"; then
    check_skip "$1" "containerd did not start: $(tail -n 1 "$ctd/log")"
    return 1
  fi
}
# stop_containerd: its containers, then the daemon, by its pid.
stop_containerd() {
  [ -n "$ctd" ] && [ -f "$ctd/containerd.pid" ] && kill -0 "$(cat "$ctd/containerd.pid")" 2>/dev/null || return 0
  local id
  for id in $(ctr_call tasks ls -q 2>/dev/null); do
    ctr_call tasks kill -s KILL "$id" >/dev/null 2>&1 || true
    ctr_call tasks rm -f "$id" >/dev/null 2>&1 || true
  done
  for id in $(ctr_call containers ls -q 2>/dev/null); do
    ctr_call containers rm "$id" >/dev/null 2>&1 || true
  done
  ctr_call images unmount --rm "$ctd/rootfs" >/dev/null 2>&1 || true
  stop_pid "$(cat "$ctd/containerd.pid")"
  rm -f "$ctd/containerd.pid"
}

# The clean-up, in this order: the check's own commands still running (the
# parallel runs, whatever an interruption caught), then each engine's
# containers by the engine itself, then the daemons by their pids, then any
# mount left under the work folder, then the folder. Whatever still holds the
# work folder after that is ended by its pid and named, so that a leak is seen
# (tests/image/interrupted fails on it) and still goes.
image_cleanup() {
  local pid pids
  pids=$(descendants $$)
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true

  if [ -d "$work/podman" ]; then
    "${podman[@]}" pod rm -a -f -t 0 >/dev/null 2>&1 || true
    "${podman[@]}" rm -a -f -t 0 >/dev/null 2>&1 || true
    "${podman[@]}" rmi -a -f >/dev/null 2>&1 || true
    rm -rf "$("${podman[0]}" --run-root)"
  fi
  if [ -n "$rootless" ] && [ -d "$rootless/podman" ]; then
    as_rootless "$rootless/tree/scripts/podman" --log-level=fatal rm -a -f -t 0 >/dev/null 2>&1 || true
    as_rootless "$rootless/tree/scripts/podman" --log-level=fatal rmi -a -f >/dev/null 2>&1 || true
    local rootless_run pause
    rootless_run=$(as_rootless "$rootless/tree/scripts/podman" --run-root)
    # Rootless Podman's pause process, which holds its user namespace.
    for pause in $(find "$rootless/run" "$rootless_run" -name pause.pid 2>/dev/null); do
      stop_pid "$(cat "$pause")"
    done
    rm -rf "$rootless_run"
  fi
  if [ -n "$docker_dir" ] && [ -f "$docker_dir/dockerd.pid" ] && kill -0 "$(cat "$docker_dir/dockerd.pid")" 2>/dev/null; then
    pids=$(timeout 20 docker ps -aq 2>/dev/null) || true
    [ -z "$pids" ] || timeout 20 docker rm -f $pids >/dev/null 2>&1 || true
    stop_pid "$(cat "$docker_dir/dockerd.pid")"
  fi
  stop_containerd
  # Mounts under the work folder, the deepest first.
  local mountpoint
  for mountpoint in $(awk -v work="$work" 'index($5, work "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r); do
    umount -l "$mountpoint" 2>/dev/null || true
  done
  local leaked=() entry
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    [ "$pid" != $$ ] || continue
    if { tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null | grep -q -F "$work/"; then leaked+=("$pid"); fi
  done
  if [ ${#leaked[@]} -gt 0 ]; then
    echo "$zim_name: ended leftover processes: $(ps -o pid=,args= -p "$(IFS=,; echo "${leaked[*]}")" | paste -sd ';')" >&2
    for pid in "${leaked[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  local folder
  for folder in ${made_run_folders[@]+"${made_run_folders[@]}"}; do
    find "$folder" -depth -type d -empty -delete 2>/dev/null || true
  done
  rm -rf "$work"
}

# image_begin ARGUMENT...: everything before the check's engine (above).
image_begin() {
  cd "$zim_root"
  [ $# -eq 0 ] || zim_usage_error "takes no arguments"
  # Private mount namespaces, root in and out of the container, another user.
  zim_become_root ZIM_IMAGE_ARCHIVES ZIM_IMAGE_COUNTS
  # The engines and the emulator are installed by the checks that need them,
  # which skip where they cannot be.
  scripts/apt-install --for "testing the image" --no-install-recommends python3 python3-yaml util-linux
  started=$SECONDS
  lap_start=$SECONDS
  local archives arch
  if [ -n "${ZIM_IMAGE_ARCHIVES-}" ]; then
    read -r -a archives <<<"$ZIM_IMAGE_ARCHIVES"
  else
    mapfile -t archives < <(scripts/image)
    lap "the archives, both platforms, built"
  fi
  archive=$zim_root/${archives[0]}
  version=$(basename "$archive" | sed -n 's/^zim-serial-\(.*\)-oci\.tar$/\1/p')
  [ -n "$version" ] || die "scripts/image printed no archive of both platforms first: ${archives[0]}"
  host_arch=$(scripts/architecture --machine debian)
  declare -g -A single
  for arch in amd64 arm64; do
    single[$arch]=$zim_root/build-image/zim-serial-$version-image-linux-$arch.tar
    [ -f "${single[$arch]}" ] || die "scripts/image wrote no $(basename "${single[$arch]}")"
  done
  [ -n "${single[$host_arch]-}" ] || die "no image for this machine's platform, $host_arch"
  image=localhost/zim-serial:$version

  # Short (sockets take at most 108 bytes) and lowercase.
  work=/tmp/zim-check-image.$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
  mkdir -m 0755 "$work"
  # For a test that interrupts this one: where to look for what it leaves.
  echo "$zim_name: working in $work"
  export ZIM_SERIAL_PODMAN_DIR=$work/podman
  # What starts a daemon under with_tables on the sample tables, keeping its
  # pid (unshare and in-tables exec what they run).
  in_sample_tables=(unshare --mount --propagation private -- "$zim_root/tests/image/in-tables" "$work/tables/sample" root)
  # What the daemons make outside their folders, whatever they are told: the
  # shims' sockets (/run/containerd/s), the plugin folder (/run/docker). Removed
  # at the end where the check made them.
  made_run_folders=()
  local folder
  for folder in /run/containerd /run/docker; do
    [ -e "$folder" ] || made_run_folders+=("$folder")
  done
  on_exit image_cleanup

  image_tables
  image_unpack
  image_references
}

# The tables: sample/ and every VM fixture, each in a folder of its own, the
# files root's and of mode 0400, as the kernel shows them.
image_tables() {
  tables=(sample)
  local fixture name source
  for fixture in tests/fixtures/vm/*/; do
    tables+=("$(basename "$fixture")")
  done
  for name in "${tables[@]}"; do
    source=sample
    [ "$name" = sample ] || source=tests/fixtures/vm/$name
    install -d -m 0755 "$work/tables/$name"
    install -m 0400 "$source/smbios_entry_point" "$source/DMI" "$work/tables/$name/"
  done
  mkdir -p "$work/ref" "$work/got"
}

# The archives unpacked: each platform's manifest, its layer and the binaries
# in it, the faults in layout_problems.
image_unpack() {
  mkdir -p "$work/oci"
  tar -xf "$archive" -C "$work/oci"
  local singles=() arch
  for arch in amd64 arm64; do
    mkdir -p "$work/oci-$arch"
    tar -xf "${single[$arch]}" -C "$work/oci-$arch"
    singles+=("$arch=$work/oci-$arch")
  done
  # The revision says when the tree was not the commit.
  local revision created layout_report problems
  revision=$(git rev-parse HEAD)
  [ -z "$(git status --porcelain)" ] || revision=$revision-dirty
  created=$(TZ=UTC date -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}" +%Y-%m-%dT%H:%M:%SZ)
  layout_report=$(tests/image/layout.py "$work/oci" "zim-serial:$version" "$version" "$revision" "$created" "${singles[@]}")
  problems=$(printf '%s\n' "$layout_report" | sed -n 's/^problem //p' | paste -sd ';')
  declare -g -A config_digest
  layout_problems=()
  [ -z "$problems" ] || layout_problems+=("layout|$problems")
  # The layer holds the recipe's files (FROM in the install tree, TO in the
  # image), root's and of mode 0755, and nothing else.
  local recipe_files digest layer listing wanted file
  mapfile -t recipe_files < <(awk '$1 == "file" { print $2, $3 }' packaging/image/recipe)
  while read -r arch digest layer; do
    [ "$arch" != problem ] || continue
    config_digest[$arch]=$digest
    listing=$(tar -tvzf "$layer" | awk '{ print $1, $2, $6 }' | sort)
    wanted=$(for file in "${recipe_files[@]}"; do echo "-rwxr-xr-x 0/0 ${file#* }"; done | sort)
    if [ "$listing" != "$wanted" ]; then
      layout_problems+=("layout $arch|the layer holds $(paste -sd ';' <<<"$listing"), not $(paste -sd ';' <<<"$wanted")")
      continue
    fi
    mkdir -p "$work/bin-$arch"
    tar -xzf "$layer" -C "$work/bin-$arch"
    for file in "${recipe_files[@]}"; do
      if ! cmp -s "$work/bin-$arch/${file#* }" "build-image/stage-$arch/${file%% *}"; then
        layout_problems+=("layout $arch|the layer's ${file#* } is not the stripped ${file%% *} of the $arch package")
      fi
    done
  done < <(printf '%s\n' "$layout_report")
  if [ -z "${config_digest[amd64]-}" ] || [ -z "${config_digest[arm64]-}" ]; then
    layout_problems+=("layout|the image index has not both linux/amd64 and linux/arm64")
  fi
  # Every check but the layout's runs the layers' binaries.
  if [ ${#layout_problems[@]} -gt 0 ] && [ -z "${image_reports_layout-}" ]; then
    die "the image's layout is wrong (tests/image/layout says how): ${layout_problems[*]}"
  fi
  binary=$work/bin-$host_arch/zim-serial
  publisher=$work/bin-$host_arch/zim-serial-publish
}

# What the binary prints outside any container: the expected outputs. The
# publisher as the DaemonSet runs it (nfd=FOLDER: the feature file alone) on
# tables of each state it reaches here, NAME:STATE; its feature folders in
# nfd/WHERE-NAME, root's and of mode 0755 as it wants them.
publish_tables=(sample:ok no-baseboard:no-serial none:tables-missing)
image_references() {
  [ ${#layout_problems[@]} -eq 0 ] || return 0
  local name mode modes arguments entry
  for name in "${tables[@]}"; do
    mapfile -t modes < <(modes_for "$name")
    for mode in "${modes[@]}"; do
      mapfile -t arguments < <(args "$mode")
      in_parallel outside "$work/ref/$name$mode" "$work/tables/$name" root "$binary" ${arguments[@]+"${arguments[@]}"}
    done
  done
  for mode in default -r; do
    mapfile -t arguments < <(args "$mode")
    in_parallel outside "$work/ref/nobody$mode" "$work/tables/sample" nobody "$binary" ${arguments[@]+"${arguments[@]}"}
  done
  in_parallel outside "$work/ref/none" none root "$binary"
  in_parallel outside "$work/ref/none-r" none root "$binary" -r
  for entry in "${publish_tables[@]}"; do
    name=${entry%%:*}
    install -d -m 0755 "$work/nfd/ref-$name"
    in_parallel outside "$work/ref/publish-$name" "$(publish_source "$name")" root "$publisher" "nfd=$work/nfd/ref-$name"
  done
  wait
  lap "the binary's runs outside"
}

# image_end: the time taken and the summary; where scripts/check-image runs
# the check (ZIM_IMAGE_COUNTS names a file), the counts and the notes in that
# file too, as "P F S" on the first line and one note a line.
image_end() {
  echo "$zim_name: $((SECONDS - started)) s in all"
  if [ -n "${ZIM_IMAGE_COUNTS-}" ]; then
    {
      echo "$zim_passed $zim_failed $zim_skipped"
      [ ${#zim_notes[@]} -eq 0 ] || printf '%s\n' "${zim_notes[@]}"
    } >"$ZIM_IMAGE_COUNTS"
  fi
  check_summary
}
