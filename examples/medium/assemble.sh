#!/usr/bin/env bash
# Assembles the sample media from their sources: the built programs under their medium names,
# the plug-in libraries, archives zipped from content/, and the definition file, licence and
# launcher menu of each language, converted to code page 1251 with CR LF line ends.
#
#   assemble.sh SOURCE_DIR BIN_DIR PLUGIN_DIR ARTWORK_DIR OUT_RU OUT_EN [EXE_SUFFIX]
#
# EXE_SUFFIX is ".exe" for a Windows build, whose programs carry it already.
set -euo pipefail

src=$1 bin=$2 plugins=$3 artwork=$4 out=$5 out_en=$6 exe=${7:-}

# A program must keep its own directory when started from the medium, so it is a hard link
# or a copy, never a symbolic link (a symlink would resolve to the build's bin/).
place() { ln -f "$1" "$2" 2>/dev/null || cp -f "$1" "$2"; }
# UTF-8 source text to the files' form: code page 1251 and CR LF.
ansi() { iconv -f UTF-8 -t CP1251 "$1" | sed 's/\r*$/\r/' > "$2"; }

rm -rf "$out" "$out_en"
mkdir -p "$out" "$out_en"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

place "$bin/setup$exe" "$out/setup.exe"
place "$bin/vlmuinst$exe" "$out/vlmuinst.exe"
[[ -x $bin/install$exe ]] && place "$bin/install$exe" "$out/install.exe"
for dll in VLMCONF.DLL VLMREGS.DLL; do place "$plugins/$dll" "$out/$dll"; done

# One archive per content folder. The run-time archive also brings the plug-in libraries
# into EXE, beside the installed setup, where an uninstallation looks for them.
cp -r "$src/content/." "$stage/"
mkdir -p "$stage/runtime/EXE"
cp "$plugins/VLMCONF.DLL" "$plugins/VLMREGS.DLL" "$stage/runtime/EXE/"
# Archivers of the medium's platform write names in the OEM code page (866) without the UTF-8
# flag; the medium's archives do the same, so the installer's conversion is exercised.
find "$stage" -depth -name '*[! -~]*' | while IFS= read -r path; do
  mv "$path" "$(dirname "$path")/$(basename "$path" | iconv -f UTF-8 -t CP866)"
done
for dir in "$stage"/*/; do
  name=$(basename "$dir")
  (cd "$dir" && zip -q -r -X "$out/$name.zip" .)
done

ansi "$src/setup.ru.idf" "$out/setup.idf"
ansi "$src/licence.ru.txt" "$out/licence.txt"
ansi "$src/Run.ru.inf" "$out/Run.inf"
sed 's/\r*$/\r/' "$src/OID_ZUP_3.reg" > "$out/OID_ZUP_3.reg"
cp "$src/reports.dat" "$out/reports.dat"
# The wizard's own picture ("Logo file"); a logo.bmp beside setup would become the
# full-screen background instead.
cp "$artwork/leftlogo.bmp" "$out/leftlogo.bmp"

# The English medium shares everything but its texts.
for file in "$out"/*; do
  case $(basename "$file") in
    setup.idf | licence.txt | Run.inf) ;;
    *) place "$file" "$out_en/$(basename "$file")" ;;
  esac
done
ansi "$src/setup.en.idf" "$out_en/setup.idf"
ansi "$src/licence.en.txt" "$out_en/licence.txt"
ansi "$src/Run.en.inf" "$out_en/Run.inf"
