#!/usr/bin/env bash
# Fetches the glTF validator that the model-file tests check their written files with: the registry
# package `gltf-validator` (pinned version and hash, fetched with `npm pack`, its scripts never run),
# unpacked into the build tree (never into the repository). Node.js runs it.
#
#   .dev/gltf-validator-install.sh ROOT   ROOT is the repository; the package goes to ROOT/build/third_party/
#
# Called by ./dev before test builds; does nothing when the package is present. A failure only warns:
# the test that needs the validator then says why it is skipped.
set -euo pipefail

root="$1"

# The pinned validator: package, version and the registry's sha512 integrity value. The folder name
# is also in libs/zarn_render/CMakeLists.txt.
validator_package="gltf-validator"
validator_version="2.0.0-dev.3.10"
validator_integrity="sha512-odJ4k0tRkGXiDGn78yDBg+fBbAIvBnXxh3RwAta0emSxGtyagFE8B4xELB1oYe3S5RD8Ci3uZAsZaascH2LAEQ=="
validator_dir="$root/build/third_party/gltf-validator-$validator_version"

# shellcheck source=.dev/common.sh
source "$root/.dev/common.sh"
# shellcheck source=.dev/npm-package.sh
source "$root/.dev/npm-package.sh"

install_validator() {
  [ -f "$validator_dir/package.json" ] && return 0
  ensure_npm || return 1
  local work tarball
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  tarball="$(fetch_npm_package "$validator_package" "$validator_version" "$validator_integrity" "$work")" || return 1
  # Called as a condition, so errexit is off here: every step checks its own status.
  mkdir -p "$work/unpacked" "$(dirname "$validator_dir")" || return 1
  tar -xzf "$tarball" -C "$work/unpacked" --no-same-owner --no-same-permissions || return 1
  rm -rf "$validator_dir.tmp" "$validator_dir" || return 1
  mv "$work/unpacked/package" "$validator_dir.tmp" || return 1
  chmod -R u+rwX,go+rX "$validator_dir.tmp" || return 1
  mv "$validator_dir.tmp" "$validator_dir"
}

if ! install_validator; then
  say "the glTF validator is not available; the test that checks written model files will be skipped"
fi
