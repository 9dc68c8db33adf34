#!/usr/bin/env bash
# Builds the page that converts letters in the browser (the wasm preset)
# and serves it on this machine only, at the address printed; Ctrl-C stops
# it.  The port is the first argument, 8000 unless it is taken.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --web
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target page
echo "The page's files: $PWD/build-wasm/web (index.html opens from the folder too)"
exec /usr/bin/python3 - "${1:-8000}" "$PWD/build-wasm/web" <<'PY'
import functools, http.server, sys

port, folder = int(sys.argv[1]), sys.argv[2]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(f"Open http://127.0.0.1:{server.server_port}/ in a browser (Ctrl-C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
