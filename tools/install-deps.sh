#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt (what the run command needs)
# and tools/packages-test.txt (what the tests, benchmarks, fuzzers and checks add), or the
# first list alone with --run. Idempotent: when every package is already installed it
# returns at once without touching apt.
#   tools/install-deps.sh [--run] [build-dir]
# Prints one line per step; apt's own output goes to install-deps.log in the build
# directory (build/ by default), and its tail is shown only when the install fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
lists=("$here/packages.txt" "$here/packages-test.txt")
if [[ "${1:-}" == "--run" ]]; then
    lists=("$here/packages.txt")
    shift
fi
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | grep -v '^$')

missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    echo "packages present"
    exit 0
fi

build="${1:-$here/../build}"
mkdir -p "$build"
log="$(cd "$build" && pwd)/install-deps.log"
: > "$log"
fail() {
    echo "$1; the end of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
}

echo "installing ${#missing[@]} packages (apt's output in $log)..."
echo "missing: ${missing[*]}" >> "$log"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Another apt (unattended upgrades on a fresh machine) may hold the dpkg lock for a while:
# wait for it, bounded, instead of failing at once. apt itself waits on the dpkg lock with
# the option below; the loop also covers the package lists' lock and says why we pause.
lock_wait=600
apt_opts=(-o "DPkg::Lock::Timeout=$lock_wait")
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
if command -v fuser >/dev/null; then
    waited=0
    while $sudo fuser "${locks[@]}" >/dev/null 2>&1; do
        if ((waited == 0)); then
            echo "waiting (up to ${lock_wait} s) for another package manager to release the dpkg/apt lock..."
        fi
        if ((waited >= lock_wait)); then
            echo "gave up waiting for the dpkg/apt lock after ${lock_wait} s" >&2
            exit 1
        fi
        sleep 5
        waited=$((waited + 5))
    done
fi

# A mirror hiccup during the index download is common enough to deserve one retry.
if ! $sudo apt-get "${apt_opts[@]}" update >> "$log" 2>&1; then
    echo "apt-get update failed; retrying once in 10 s"
    sleep 10
    $sudo apt-get "${apt_opts[@]}" update >> "$log" 2>&1 || fail "apt-get update failed"
fi
# dpkg without its fsync after every unpacked file: the install of a fresh machine takes
# about half as long, and one cut short by a crash is run again either way.
$sudo apt-get "${apt_opts[@]}" -o Dpkg::Options::=--force-unsafe-io \
    install -y --no-install-recommends "${missing[@]}" >> "$log" 2>&1 ||
    fail "installing the packages failed"
echo "installed ${#missing[@]} packages"
