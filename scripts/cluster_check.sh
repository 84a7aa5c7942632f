#!/usr/bin/env bash
# Runs the Slurm recipe of docs/cluster.md for real on this one machine: a
# controller, a node daemon and munge on loopback, with a configuration,
# state, spool, logs and ports of their own in a temporary folder; a
# four-task job array converts a tree of 240 photos with a "%n%" mask and
# a resize, one share per task. Every output must equal, byte for byte,
# the output of one run of the same batch, and the merged reports its
# report (times aside). Then part of the outputs goes, as if a node had
# failed, and resubmitting the same array must finish the batch.
# Every daemon it started is stopped by its pid, whatever happens.
# If the daemons cannot start it says so: under CI=true that fails,
# elsewhere it ends as skipped. Needs scripts/setup.sh --cluster and a
# build (BUILD, default build). A minute or two on two cores.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)
build=${BUILD:-build}
tarnwick=$source_dir/$build/bin/tarnwick
photo_count=240

say() { echo "cluster check: $*"; }

if [[ ! -x $tarnwick ]]; then
  say "no $tarnwick: build first"
  exit 1
fi
tools=(munged mungekey slurmctld slurmd sbatch sinfo scancel scontrol unshare ip /usr/bin/python3)
missing() {
  local tool
  for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || return 0; done
  return 1
}
if missing; then
  say "installing slurm-wlm and munge"
  bash scripts/setup.sh --cluster >/dev/null || say "scripts/setup.sh --cluster failed"
fi
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    say "$tool is missing (scripts/setup.sh --cluster installs it)"
    [[ ${CI:-} == true ]] && exit 1
    say "skipped"
    exit 0
  fi
done

# Loopback only: where the kernel lets it, everything runs in a network
# namespace of its own, which has no other interface than lo.
if [[ -z ${TARNWICK_CLUSTER_NETNS:-} ]] && unshare --net true 2>/dev/null; then
  exec env TARNWICK_CLUSTER_NETNS=1 unshare --net bash "$0" "$@"
fi
if [[ ${TARNWICK_CLUSTER_NETNS:-} == 1 ]]; then
  # Slurm looks for a configured IPv4 address before it listens; one more
  # on lo gives it that without any way out.
  if ! ip link set lo up || ! ip addr add 10.254.0.1/32 dev lo; then
    say "loopback cannot be set up in a network namespace of its own"
    exit 1
  fi
fi

tmp=$(mktemp -d /tmp/tarnwick-cluster.XXXXXX)
chmod 755 "$tmp"
export SLURM_CONF=$tmp/slurm.conf
daemon_pids=()
submit_pid=

stop_daemons() {
  # The jobs first, so that no job step outlives its node daemon.
  if [[ -f $SLURM_CONF ]] && [[ ${#daemon_pids[@]} -gt 1 ]]; then
    timeout 10 scancel --quiet --partition=check >/dev/null 2>&1
  fi
  local pid
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
    pid=${daemon_pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  daemon_pids=()
}
finish() {
  [[ -n $submit_pid ]] && kill "$submit_pid" 2>/dev/null
  stop_daemons
  rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cannot_start() {
  say "$1 cannot start; its log:"
  tail -n 20 "$2" 2>/dev/null | sed 's/^/  /'
  [[ ${CI:-} == true ]] && exit 1
  say "skipped"
  exit 0
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Two free TCP ports on loopback.
read -r ctld_port node_port < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in socks])')

mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log" "$tmp/run" "$tmp/job-logs"
chmod 700 "$tmp/munge"
mungekey --create --keyfile="$tmp/munge/munge.key" || cannot_start mungekey /dev/null
munge_socket=$tmp/munge/munge.socket
munged --foreground --force --socket="$munge_socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munged.seed" --log-file="$tmp/log/munged.log" \
  >>"$tmp/log/munged.log" 2>&1 &
daemon_pids+=($!)
wait_for 100 test -S "$munge_socket" || cannot_start munged "$tmp/log/munged.log"

node="tarnwick-check"
host=$(hostname -s)
cpus=$(nproc)
cat >"$SLURM_CONF" <<EOF
ClusterName=tarnwickcheck
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$(id -un)
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$cpus State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -i -f "$SLURM_CONF" >>"$tmp/log/slurmctld.log" 2>&1 &
daemon_pids+=($!)
wait_for 150 timeout 5 scontrol ping || cannot_start slurmctld "$tmp/log/slurmctld.log"
slurmd -D -f "$SLURM_CONF" -N "$node" >>"$tmp/log/slurmd.log" 2>&1 &
daemon_pids+=($!)
node_idle() { [[ $(timeout 5 sinfo -h -n "$node" -o %T) == idle ]]; }
wait_for 300 node_idle || cannot_start slurmd "$tmp/log/slurmd.log"
say "munged, slurmctld and slurmd up on 127.0.0.1 (ports $ctld_port, $node_port)"

# The photos: a tree of small JPEGs of different sizes and pictures.
photos=$tmp/photos
/usr/bin/python3 - "$photos" "$photo_count" <<'EOF' || exit 1
import os, sys
from PIL import Image, ImageDraw
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "roll%d" % (i % 4), "day%d" % (i % 3) if i % 5 else "")
    os.makedirs(folder, exist_ok=True)
    w, h = 40 + (i * 7) % 90, 30 + (i * 11) % 70
    img = Image.new("RGB", (w, h), ((i * 37) % 256, (i * 59) % 256, (i * 83) % 256))
    draw = ImageDraw.Draw(img)
    draw.ellipse((w // 5, h // 5, w - w // 4, h - h // 6), fill=((i * 13) % 256, 200 - i % 150, 90))
    draw.line((0, h - 1, w - 1, 0), fill=(255, 255, 255), width=2)
    img.save(os.path.join(folder, "img_%04d.jpg" % ((i * 7919) % 10000)), quality=85)
EOF

# Every run of tarnwick gets configuration and runtime folders of its own.
export XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/xdg-run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
batch=(--input-folder="$photos" --recursive --filename-mask=%n%_%filename%.%ext% --width=64 --height=64
  --keep-aspect-ratio --resize-algorithm=lanczos)
single=$tmp/single cluster=$tmp/cluster reports=$tmp/reports
mkdir -p "$single" "$cluster" "$reports"
"$tarnwick" -q "${batch[@]}" -o "$single" --report="$tmp/single.jsonl" --jobs=2 || {
  say "the one-machine run failed"
  exit 1
}

cat >"$tmp/job.sh" <<EOF
#!/bin/bash
exec "$tarnwick" -q ${batch[*]} -o "$cluster" --jobs=1 --skip-existing \\
  --shard=\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT --report="$reports/report-\$SLURM_ARRAY_TASK_ID.jsonl"
EOF
# In the background, so that a signal to this script stops it at once.
submit() {
  timeout 300 sbatch --wait --quiet --array=0-3 --chdir="$tmp" --output="$tmp/job-logs/task-%a.out" "$tmp/job.sh" &
  submit_pid=$!
  wait "$submit_pid"
  local status=$?
  submit_pid=
  return "$status"
}
if ! submit; then
  say "the job array failed; its logs:"
  tail -n 5 "$tmp"/job-logs/* "$tmp/log/slurmd.log" 2>/dev/null | sed 's/^/  /'
  exit 1
fi

# Outputs byte for byte, and the merged reports against the one run's.
compare() {
  local what=$1
  if ! diff -r "$single" "$cluster" >"$tmp/diff" 2>&1; then
    say "$what: the outputs differ from the one-machine run:"
    head -n 20 "$tmp/diff" | sed 's/^/  /'
    return 1
  fi
  local files
  files=$(find "$cluster" -type f | wc -l)
  if [[ $files -ne $photo_count ]]; then
    say "$what: $files outputs for $photo_count photos"
    return 1
  fi
  say "$what: $files outputs identical to the one-machine run"
}
compare "job array" || exit 1
/usr/bin/python3 - "$tmp/single.jsonl" "$single/" "$cluster/" "$reports"/report-*.jsonl <<'EOF' || exit 1
import base64, json, sys
single_report, single_out, cluster_out, shares = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

def records(path, out):
    found = []
    for line in open(path, encoding="utf-8"):
        r = json.loads(line)
        del r["milliseconds"]
        r["output"] = r["output"].replace(out, "OUT/", 1)
        found.append(r)
    return found

def path_bytes(r):
    return base64.b64decode(r["input_base64"]) if "input_base64" in r else r["input"].encode()

whole = records(single_report, single_out)
merged = sorted((r for share in shares for r in records(share, cluster_out)), key=path_bytes)
if len(shares) != 4 or merged != whole:
    print("cluster check: the merged reports differ from the one-machine report")
    sys.exit(1)
print("cluster check: %d reports merged, %d records, equal to the one-machine report" % (len(shares), len(merged)))
EOF

# A node that failed half way: some outputs and its report are gone.
# Resubmitting the same array converts what is missing and skips the rest.
find "$cluster/roll2" -type f -name '*.tga' | sort | sed -n '1~3p' | xargs rm -f
rm -f "$reports/report-1.jsonl"
if ! submit; then
  say "the resubmitted job array failed"
  exit 1
fi
compare "resubmitted array" || exit 1
/usr/bin/python3 - "$reports"/report-*.jsonl <<'EOF' || exit 1
import json, sys
results = [json.loads(line)["result"] for share in sys.argv[1:] for line in open(share, encoding="utf-8")]
converted, skipped = results.count("converted"), results.count("skipped")
if len(sys.argv) != 5 or converted == 0 or converted + skipped != len(results):
    print("cluster check: the resubmitted array's reports are wrong")
    sys.exit(1)
print("cluster check: resubmitted: %d converted again, %d skipped" % (converted, skipped))
EOF
stop_daemons
say "ok"
