# Sourced by the bench scripts that drive CRV.exe from Python: the checkout,
# the build, no proxies, and `bench_display N`, an Xvfb of its own on :N
# unless DISPLAY is set, stopped at exit.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY

bench_display() {
  bench_xvfb=
  trap '[ -n "$bench_xvfb" ] && kill "$bench_xvfb" 2>/dev/null' EXIT
  if [ -z "${DISPLAY:-}" ]; then
    Xvfb ":$1" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    bench_xvfb=$!
    export DISPLAY=":$1"
    sleep 1
  fi
}
