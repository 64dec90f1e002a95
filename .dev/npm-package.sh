# Sourced by the install scripts that take a pinned package from the npm registry: makes sure npm is
# there and fetches a package's tarball with `npm pack`, refusing it unless it matches its pinned hash.
# Needs .dev/common.sh sourced first. Never runs the package's scripts.

# The registry's integrity value of a file: "sha512-" and the base64 of its SHA-512 digest.
integrity_of() {
  printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
}

# Installs npm from Debian when the command is missing (a Node.js that brings its own npm is kept).
ensure_npm() {
  command -v npm >/dev/null 2>&1 && return 0
  say "installing npm"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends npm
}

# fetch_npm_package PACKAGE VERSION INTEGRITY FOLDER: fetches PACKAGE@VERSION into FOLDER and prints
# the tarball's path. Fails (status 1, with a message) when npm gives nothing or the tarball does not
# match INTEGRITY.
fetch_npm_package() {
  local package="$1" version="$2" integrity="$3" folder="$4" tarball got
  say "fetching $package@$version"
  (cd "$folder" && npm pack --silent --ignore-scripts "$package@$version" >/dev/null) || {
    say "npm pack $package@$version failed"; return 1
  }
  tarball="$(find "$folder" -maxdepth 1 -name '*.tgz' | head -n 1)"
  if [ -z "$tarball" ]; then
    say "npm pack gave no package"; return 1
  fi
  got="$(integrity_of "$tarball")"
  if [ "$got" != "$integrity" ]; then
    say "$package@$version does not match its pinned hash (got $got); not using it"; return 1
  fi
  printf '%s\n' "$tarball"
}
