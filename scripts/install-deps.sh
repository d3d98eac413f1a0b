#!/usr/bin/env bash
# Installs the Debian packages that the project's builds need and that are
# not installed yet. The one list of what the project needs:
#   ./scripts/install-deps.sh       everything the test command builds and runs
#   ./scripts/install-deps.sh job   only what the job runner's build needs
set -euo pipefail
want="${1:-test}"
case "$want" in
  job | test) ;;
  *) echo "usage: $0 [job|test]" >&2; exit 2 ;;
esac

# package                 needed by
packages="
cmake                     job test
ninja-build               job test
g++                       job test
googletest                job test
libfec-dev                job test
libbenchmark-dev          test
g++-powerpc-linux-gnu     test
qemu-user                 test
clang                     test
libclang-rt-dev           test
"

need=()
while read -r pkg uses; do
  [ -n "$pkg" ] || continue
  case " $uses " in *" $want "*) ;; *) continue ;; esac
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || need+=("$pkg")
done <<<"$packages"

[ ${#need[@]} -eq 0 ] && exit 0
echo "installing: ${need[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
