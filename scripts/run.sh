#!/usr/bin/env bash
# Sets up the machine, builds the console and the demonstration's programs, and starts the
# console. Where the console has no server of its own configured, the bundled scripted alerting
# server plays one on 127.0.0.1: log in with any user name and password, and a lone worker's SOS
# arrives.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# The console brings what it looks for beside itself; the tests and benchmarks are not built.
"$root/scripts/build.sh" dovrane alertserver demoseed
bin="${BUILD_DIR:-$root/build}/bin"

data="${XDG_DATA_HOME:-$HOME/.local/share}/Corvane Systems Data/2.7/Dovrane"
case " $* " in
  *" /-nonuserprofile "*|*" /-roamingprofile "*) exec "$bin/dovrane" "$@" ;;
esac

work=$(mktemp -d)
# The server holds the link for as long as the console runs, and goes with the console however it
# ends (it also ends by itself once the console closes the link).
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
"$bin/alertserver" --port 0 "$root/tools/alertserver/scenarios/demo.scn" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 50); do
  grep -q '^listening on' "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")

status=0
[ -n "$port" ] && { "$bin/demoseed" "$data" "$port" || status=$?; } || status=2
if [ "$status" -ne 0 ]; then
  kill "$server" 2>/dev/null || true
  [ "$status" -eq 3 ] || echo "the demonstration server could not be set up; starting without it" >&2
else
  echo "demonstration server on 127.0.0.1:$port (log in with any user name and password)"
fi
"$bin/dovrane" "$@"
