#!/bin/sh
# The demo's update installer. The simulator serves this script as the installer of the version
# it offers; the shell downloads it, checks its digest, saves it in the temporary folder and
# starts it with "/S /RUN". Like the real installer it then starts the shell again, here after
# noting how it was started (it installs nothing: the shell keeps its version).
folder=${BRISKO_DATA_DIR:-${TMPDIR:-/tmp}}
echo $$ > "$folder/demo-installer.pid"  # demo.sh waits for the shell started below
printf '%s %s %s\n' "$(date '+%F %T')" "$0" "$*" >> "$folder/demo-installer.log"
# The old shell is ending through its event loop; the real installer waits for it as well.
sleep 3
[ -n "${BRISKO_DEMO_SHELL:-}" ] || exit 0
exec "$BRISKO_DEMO_SHELL"
