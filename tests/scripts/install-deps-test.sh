#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for dpkg-query, apt-get, sudo and
# systemctl, in a private mount namespace where the stand-ins also cover the real
# programs' paths: nothing is installed, started or disabled on this machine.
# Each case names the packages already installed and whose services run, and the
# services the script may disable; every other disable is a fault.
# Exit status 77: no root (the mount namespace needs it).
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh
[[ $(id -u) == 0 ]] || { echo "skipped: needs root (a private mount namespace)"; exit 77; }
if [[ ${1:-} != --inside ]]; then
  exec unshare -m --propagation private "$0" --inside
fi

work=$(mktemp -d)
bound=()
trap 'for path in ${bound[@]+"${bound[@]}"}; do umount "$path"; done; rm -rf "$work"' EXIT
stubs=$work/bin
mkdir -p "$stubs"
# Every package the script wants, from its own list.
mapfile -t wanted < <(sed -n '/^packages=(/,/^)/p' "$script" | grep -v '^ *#' | sed '1d;$d' | tr -s ' ' '\n' | sed '/^$/d')

cat > "$stubs/dpkg-query" <<'STUB'
#!/bin/sh
# dpkg-query -W -f=FORMAT <package>...: a package is installed when listed in
# $STATE/installed; a format naming the package gives a "name status" line for each.
shift
format=${1#-f=}
shift
status=1
for package in "$@"; do
  grep -qx "$package" "$STATE/installed" || continue
  status=0
  case $format in
    *Package*) printf '%s install ok installed\n' "$package" ;;
    *) printf 'install ok installed' ;;
  esac
done
exit $status
STUB
cat > "$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$STATE/calls"
[ "$1" = install ] || exit 0
for argument in "$@"; do
  case $argument in -*|install) ;; *) echo "$argument" >> "$STATE/installed"
    # Installing a daemon's package brings the package that ships its unit.
    [ "$argument" = nginx-light ] && echo nginx-common >> "$STATE/installed" ;;
  esac
done
exit 0
STUB
cat > "$stubs/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl $*" >> "$STATE/calls"
STUB
cat > "$stubs/sudo" <<'STUB'
#!/bin/sh
echo "sudo $*" >> "$STATE/calls"
exec "$@"
STUB
cat > "$stubs/locale" <<'STUB'
#!/bin/sh
echo de_DE.utf8
STUB
chmod 755 "$stubs"/*
# The stand-ins also where the real programs are; the policy file and systemd's
# run folder land in this namespace's own tmpfs.
for program in apt-get systemctl dpkg-query; do
  for path in /usr/bin/$program /bin/$program; do
    [[ -e $path && ! -L $path ]] || continue
    mount --bind "$stubs/$program" "$path"
    bound+=("$path")
  done
done
mount -t tmpfs tesmarin-test /usr/sbin
mount -t tmpfs tesmarin-test /run
mkdir -p /run/systemd/system

failures=0
# run_case <name> <packages missing> <services allowed to be disabled>
run_case() {
  local name=$1 missing=" $2 " allowed=" $3 " package
  export STATE=$work/$name
  mkdir -p "$STATE"
  : > "$STATE/calls"
  for package in "${wanted[@]}" nginx-common; do
    [[ $missing == *" $package "* ]] || echo "$package" >> "$STATE/installed"
  done
  # A user's nginx from another package: its unit's package is there, nginx-light is not.
  local output
  if ! output=$(PATH=$stubs:$PATH TMPDIR=$STATE bash "$script" 2>&1); then
    echo "FAIL $name: the script failed: $output"; failures=$((failures + 1)); return
  fi
  local disabled service
  disabled=$(awk '$1 == "systemctl" && $2 == "disable" { print $4 }' "$STATE/calls" | sort | tr '\n' ' ')
  for service in $disabled; do
    [[ $allowed == *" $service "* ]] || { echo "FAIL $name: disabled $service, which it did not install"; failures=$((failures + 1)); }
  done
  for service in $allowed; do
    [[ " $disabled" == *" $service "* ]] || { echo "FAIL $name: left $service enabled, which it installed"; failures=$((failures + 1)); }
  done
  grep -q "^apt-get install" "$STATE/calls" || { echo "FAIL $name: nothing installed"; failures=$((failures + 1)); }
  [[ ! -e /usr/sbin/policy-rc.d ]] || { echo "FAIL $name: policy-rc.d left behind"; failures=$((failures + 1)); }
  [[ -z $(ls "$STATE" | grep tesmarin-apt) ]] || { echo "FAIL $name: apt log left behind"; failures=$((failures + 1)); }
  echo "ok   $name: disabled [${disabled% }]"
}

# Only a tool missing: the four daemons' packages are the user's, their services untouched.
run_case tool-missing "wrk" ""
# The daemon packages missing: this run installed them, so it disables them.
run_case daemons-missing "minidlna gerbera gmediarender nginx-light nginx-common" "nginx minidlna gerbera gmediarender"
# nginx-light missing while the user's own nginx (another package of it) runs: left alone.
run_case user-nginx "nginx-light minidlna" "minidlna"

# An apt failure: the policy file goes, the log stays in a file of this run's own.
export STATE=$work/apt-fails
mkdir -p "$STATE"
: > "$STATE/calls"
printf '%s\n' "${wanted[@]}" | grep -vx wrk > "$STATE/installed"
printf '#!/bin/sh\necho "apt-get $*" >> "$STATE/calls"; echo broken; exit 100\n' > "$work/failing-apt-get"
chmod 755 "$work/failing-apt-get"
mkdir -p "$work/failing" && cp "$work/failing-apt-get" "$work/failing/apt-get"
if output=$(PATH=$work/failing:$stubs:$PATH TMPDIR=$STATE bash "$script" 2>&1); then
  echo "FAIL apt-fails: the script succeeded"; failures=$((failures + 1))
elif [[ -e /usr/sbin/policy-rc.d ]]; then
  echo "FAIL apt-fails: policy-rc.d left behind"; failures=$((failures + 1))
elif ! ls "$STATE"/tesmarin-apt.* >/dev/null 2>&1 || [[ $output != *"$STATE/tesmarin-apt."* ]]; then
  echo "FAIL apt-fails: no private log named: $output"; failures=$((failures + 1))
else
  echo "ok   apt-fails: log kept in $(ls "$STATE"/tesmarin-apt.*)"
fi
exit $((failures > 0))
