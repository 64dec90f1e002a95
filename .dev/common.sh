# Sourced by the install scripts: messages in ./dev's style and running a command as root.

say() { printf '\033[1m[dev]\033[0m %s\n' "$*" >&2; }

# Runs the command as root, through sudo when not root; fails (status 1) when neither is possible.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else say "need root to run: $*"; return 1
  fi
}
