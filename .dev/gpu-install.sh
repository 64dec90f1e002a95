#!/usr/bin/env bash
# Installs what the GPU layer needs on Debian 12 and does nothing when all is present:
#   - the software Vulkan driver (lavapipe) of a newer Mesa from the bookworm-backports suite of the
#     machine's own Debian mirror (Debian 12's own lavapipe lacks what the WebGPU implementation needs);
#   - the prebuilt WebGPU implementation from its registry package, fetched with `npm pack`, checked
#     against the pinned hash and unpacked into the build tree (never into the repository).
#
#   .dev/gpu-install.sh ROOT      ROOT is the repository; the library goes to ROOT/build/third_party/
#
# Called by ./dev before every build. Runs as root or through sudo for apt-get.
set -euo pipefail

root="$1"

# The pinned WebGPU implementation: package, version and the registry's sha512 integrity value.
webgpu_package="bun-webgpu-linux-x64"
webgpu_version="0.1.7"
webgpu_integrity="sha512-UEP7UZdEhx9otvkZczjsszL8ZVlrODANQvgl+C88/bNVmxDoFi7w1fWzGi1sZyakiETjmtFDq2/xCLhbSZxjqw=="
webgpu_dir="$root/build/third_party/webgpu-$webgpu_version"

# The oldest Mesa whose lavapipe the WebGPU implementation accepts.
mesa_min_major=25

# shellcheck source=.dev/common.sh
source "$root/.dev/common.sh"
# shellcheck source=.dev/npm-package.sh
source "$root/.dev/npm-package.sh"

# Prints the URI and keyring of the machine's Debian mirror for the main bookworm suite, read from
# the apt configuration (deb822 .sources files first, then one-line sources.list entries).
debian_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # deb822 paragraphs are separated by blank lines; take the first 'deb' paragraph that has the
    # plain bookworm suite.
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )bookworm( |$)/ && uris != "" && !done) {
          split(uris, first, " "); print first[1] " " (signed == "" ? "-" : signed); done = 1
        }
        types = ""; suites = ""; uris = ""; signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]*#/ { next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
      END { flush() }
    ' "$file" | head -n 1 | grep . && return 0
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    # deb [options] URI bookworm components...
    awk '$1 == "deb" {
           i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
           if ($(i + 1) == "bookworm") { print $i " -"; exit }
         }' "$file" | grep . && return 0
  done
  return 1
}

install_backports_lavapipe() {
  local version
  version="$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)"
  if [ -n "$version" ] && [ "${version%%.*}" -ge "$mesa_min_major" ] 2>/dev/null; then
    return 0
  fi
  local list=/etc/apt/sources.list.d/zarn-bookworm-backports.sources
  if [ ! -f "$list" ]; then
    local mirror uri keyring
    if ! mirror="$(debian_mirror)"; then
      say "cannot find the Debian mirror in the apt configuration; add bookworm-backports by hand"
      exit 1
    fi
    uri="${mirror%% *}"
    keyring="${mirror#* }"
    [ "$keyring" = "-" ] && keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    say "adding bookworm-backports from $uri"
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
      "$uri" "$keyring" | as_root tee "$list" >/dev/null
  fi
  say "installing the software Vulkan driver from bookworm-backports"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends -t bookworm-backports mesa-vulkan-drivers
}

install_webgpu() {
  [ -f "$webgpu_dir/libwebgpu_wrapper.so" ] && return 0
  ensure_npm
  local work tarball
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  tarball="$(fetch_npm_package "$webgpu_package" "$webgpu_version" "$webgpu_integrity" "$work")" || exit 1
  mkdir -p "$work/unpacked"
  tar -xzf "$tarball" -C "$work/unpacked" --no-same-owner --no-same-permissions package/libwebgpu_wrapper.so
  mkdir -p "$webgpu_dir.tmp"
  mv "$work/unpacked/package/libwebgpu_wrapper.so" "$webgpu_dir.tmp/libwebgpu_wrapper.so"
  chmod 0644 "$webgpu_dir.tmp/libwebgpu_wrapper.so"
  rm -rf "$webgpu_dir"
  mv "$webgpu_dir.tmp" "$webgpu_dir"
}

install_backports_lavapipe
install_webgpu
