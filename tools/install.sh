#!/usr/bin/env bash
# Installs DOV II for the user who runs it: the program folder (VAZ_EZ, dov,
# the desktop entry, manual pages, bash completion, the licences and the
# sample schedules in examples/) by `cmake --install --strip` of
# the build tools/run.sh makes, and links so that the shell, man, bash and the
# menu find them. The programs run from their folder through the links, so
# schedules and SendLog.Dat stay there.
#   bash tools/install.sh [FOLDER]      FOLDER: the program folder, default ~/DOV
# Links: ~/.local/bin/dov and VAZ_EZ, ~/.local/share/man/man1/dov.1 and VAZ_EZ.1,
# ~/.local/share/bash-completion/completions/dov; the desktop entry is copied
# to ~/.local/share/applications. Run again after a rebuild to update.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DOV_BUILD_ROOT:-$PWD/build}/native
folder=${1:-$HOME/DOV}
say() { printf '==== %s\n' "$*"; }

if [ ! -f "$build/build.ninja" ]; then
  say "no build in $build yet: configuring it (tools/run.sh does the same)"
  DOV_WINDOWS=0 DOV_ARM64=0 bash tools/setup.sh --run
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
say "building VAZ_EZ and dov in $build"
targets=(dov)
grep -q '^build VAZ_EZ:' "$build/build.ninja" && targets+=(VAZ_EZ)
cmake --build "$build" --target "${targets[@]}"
say "installing the program folder $folder"
# Stripped, as in the release archives: the build keeps its debugging
# information (RelWithDebInfo), which would make the programs twenty times larger.
cmake --install "$build" --prefix "$folder" --strip >/dev/null
folder=$(cd "$folder" && pwd)
for program in "$folder/dov" "$folder/VAZ_EZ"; do
  [ -f "$program" ] || continue
  if readelf -S "$program" 2>/dev/null | grep -q '\.debug_info'; then
    echo "  $program keeps its debugging information: no strip for it on this machine (binutils)"
  fi
done

data=${XDG_DATA_HOME:-$HOME/.local/share}
bin=$HOME/.local/bin
mkdir -p "$bin" "$data/man/man1" "$data/bash-completion/completions" "$data/applications"
link() { ln -sfn "$1" "$2" && echo "  $2 -> $1"; }
link "$folder/dov" "$bin/dov"
link "$folder/dov.1" "$data/man/man1/dov.1"
link "$folder/dov-completion.bash" "$data/bash-completion/completions/dov"
if [ -f "$folder/VAZ_EZ" ]; then
  link "$folder/VAZ_EZ" "$bin/VAZ_EZ"
  link "$folder/VAZ_EZ.1" "$data/man/man1/VAZ_EZ.1"
  cp "$folder/vaz_ez.desktop" "$data/applications/vaz_ez.desktop" && echo "  $data/applications/vaz_ez.desktop (a menu entry)"
fi

case ":$PATH:" in
  *":$bin:"*) say "done: dov and VAZ_EZ are on the PATH (dov --help, man dov)" ;;
  *)
    say "done; $bin is not on the PATH of this shell. Add it (Debian's ~/.profile does at the next login when the folder exists):"
    echo "  echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> ~/.bashrc && . ~/.bashrc"
    ;;
esac
