#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL cluster: initdb into a new
# temporary directory, a server listening on a Unix socket in it only (no TCP
# port), the command run with MERVANE_TEST_SERVER holding the connection
# string of that server and MERVANE_TEST_ROOT an empty directory for the
# keyed files it serves, then the server stopped and the directory removed,
# whatever the command's outcome.  Started as root, the cluster runs as an
# unprivileged user (postgres, else nobody); the command itself runs as the
# caller.  The exit status is the command's.
#
#   scripts/with-server.sh ctest --test-dir build -j4
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 command [argument...]" >&2
  exit 2
fi
bin=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && bin=$d
done
if [ -z "$bin" ]; then
  echo "with-server: no PostgreSQL server programs (initdb) found; install postgresql" >&2
  exit 1
fi
base=$(mktemp -d /tmp/mervane-server.XXXXXX)
chmod 755 "$base"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  id "$user" >/dev/null 2>&1 || user=nobody
  chown "$user" "$base"
  as_user=(runuser -u "$user" --)
fi
stop() {
  if [ -f "$base/data/postmaster.pid" ]; then
    "${as_user[@]}" "$bin/pg_ctl" -D "$base/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$base"
}
trap stop EXIT
"${as_user[@]}" "$bin/initdb" -D "$base/data" -U mervane_test --auth=trust -E UTF8 \
  --locale=C >"$base/initdb.log" 2>&1 || { cat "$base/initdb.log" >&2; exit 1; }
# The start, kept as a script of its own so that a test that kills the
# server can start it again (MERVANE_TEST_START).
cat >"$base/start.sh" <<START
#!/usr/bin/env bash
exec ${as_user[*]} "$bin/pg_ctl" -D "$base/data" -l "$base/server.log" -w \\
  -o "-c listen_addresses='' -c unix_socket_directories='$base'" start
START
chmod 755 "$base/start.sh"
bash "$base/start.sh" >/dev/null || { cat "$base/server.log" >&2; exit 1; }
mkdir -p "$base/root"
chmod 1777 "$base/root"
export MERVANE_TEST_SERVER="host=$base dbname=postgres user=mervane_test"
export MERVANE_TEST_ROOT="$base/root"
# What a test needs to kill the server (its postmaster.pid is in the data
# directory) and start it again.
export MERVANE_TEST_CLUSTER="$base/data"
export MERVANE_TEST_START="$base/start.sh"
set +e
"$@"
status=$?
set -e
exit $status
