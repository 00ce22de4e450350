# Shared by the scripts: where the cached dependencies and Wine template live.

# Debian's Wine has no preloader to reserve the addresses Wine maps at fixed
# places; with the loader's heap at a random start (up to 1 GiB above it) a
# start now and then finds its shared user data's page taken ("failed to map
# the shared user data: c0000018"). Without address randomization the heap
# begins right after the loader, far below. Runs the given command (the
# calling script and its arguments) that way once; every wine it starts
# inherits it.
run_without_address_randomization() {
  if (( (0x$(cat /proc/self/personality) & 0x0040000) == 0 )); then
    exec setarch "$(uname -m)" -R "$@"
  fi
}

crv_cache_root() {
  echo "${CRV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane}"
}

# Versions of a Debian source package that apt knows, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null \
    | sed -n 's/^Version: //p' | sort -u -r -V
}

# The dependency prefix: keyed by the source versions, the build script, its
# patches and the toolchain file, so changing any of them builds a new prefix.
deps_prefix() {
  local lib_dir top key
  lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  top=$(cd "$lib_dir/.." && pwd)
  key=$( { for p in openssl boost1.81 libtorrent-rasterbar; do echo "$p $(source_versions "$p" | tr '\n' ' ')"; done
           cat "$lib_dir/build-deps" "$lib_dir"/*.patch "$top/cmake/mingw-w64.cmake"; } | sha256sum | cut -c1-16)
  echo "$(crv_cache_root)/deps-$key"
}

# build-deps runs one at a time per prefix: a second run for the same key
# waits here, then finds the prefix built; a run for another key goes on.
if [ "$(basename "$0")" = build-deps ]; then
  mkdir -p "$(crv_cache_root)"
  exec 9>"$(deps_prefix).lock"
  flock 9
fi
