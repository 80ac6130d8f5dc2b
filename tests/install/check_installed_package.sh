#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and uses it as an application
# would.  Arguments: source tree, build tree, scratch folder, cmake, C++
# compiler, pkg-config.
set -euo pipefail
source_dir=$1 build_dir=$2 work=$3 cmake=$4 cxx=$5 pkg_config=$6

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "the README's example is the file examples/FastConeBeamExample.cpp"
awk '/^## Using the library/ { section = 1 } /^## / && !/Using the library/ { section = 0 }
     section && /^```cpp$/ { code = 1; next } code && /^```$/ { code = 0; section = 0 } code' \
  "$source_dir/README.md" > "$work/readme-example.cpp"
[ -s "$work/readme-example.cpp" ] || fail "no C++ block under 'Using the library' in README.md"
diff -u "$source_dir/examples/FastConeBeamExample.cpp" "$work/readme-example.cpp" ||
  fail "README.md and examples/FastConeBeamExample.cpp differ"

# Installed in one place and used from another: nothing installed may name
# the prefix it was installed into.
installed=$work/installed-here
step "install into $installed, then move it to $prefix"
"$cmake" --install "$build_dir" --prefix "$installed" > "$work/install.log"
if grep -rlF "$installed" "$installed" > "$work/naming-the-prefix.txt"; then
  cat "$work/naming-the-prefix.txt" >&2
  fail "installed files name the prefix $installed"
fi
mv "$installed" "$prefix"

step "the installed programs and libraries find their libraries in the prefix alone"
for binary in "$prefix"/bin/tomorecon "$prefix"/lib/lib*.so; do
  runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    '$ORIGIN' | '$ORIGIN/'*) ;;
    *) fail "$binary has the RUNPATH '$runpath', not one relative to itself" ;;
  esac
done
env -u LD_LIBRARY_PATH "$prefix/bin/tomorecon" --help > "$work/tomorecon-help.txt" ||
  fail "the installed tomorecon does not run"
grep -q '^Usage: tomorecon' "$work/tomorecon-help.txt" || fail "the installed tomorecon printed no usage"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
libdir=$("$pkg_config" --variable=libdir tomoReconstructionCG)
[ "$(cd "$libdir" && pwd)" = "$(cd "$prefix/lib" && pwd)" ] || fail "pkg-config's libdir $libdir is not in the prefix"
read -r -a cflags <<< "$("$pkg_config" --cflags tomoReconstructionCG)"
read -r -a libs <<< "$("$pkg_config" --libs tomoReconstructionCG)"

step "every installed header compiles on its own with the package's flags"
for header in "$prefix"/include/tomoReconstructionCG/*.h; do
  name=$(basename "$header")
  printf '#include "%s"\n#include "%s"\n' "$name" "$name" |
    "$cxx" -std=c++17 -fsyntax-only "${cflags[@]}" -x c++ - ||
    fail "$name does not compile on its own"
done

step "the example built with find_package"
"$cmake" -S "$source_dir/examples" -B "$work/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON > "$work/example-cmake.log"
grep -q "tomoReconstructionCG_DIR:PATH=$prefix/" "$work/example-cmake/CMakeCache.txt" ||
  fail "find_package found a package outside $prefix"
"$cmake" --build "$work/example-cmake" > "$work/example-build.log"

step "the example built with the pkg-config flags"
"$cxx" -std=c++17 -Wall -Wextra "${cflags[@]}" "$source_dir/examples/FastConeBeamExample.cpp" \
  -o "$work/example-pkg-config" "${libs[@]}" -Wl,-rpath,"$libdir"

for example in "$work/example-cmake/FastConeBeamExample" "$work/example-pkg-config"; do
  step "run $example"
  # The example reconstructs zeros: a volume of zeros is the right answer.
  env -u LD_LIBRARY_PATH "$example" > "$work/example.out" 2> "$work/example.err" ||
    { cat "$work/example.err"; fail "$example failed"; }
  grep -qx 'done 0' "$work/example.out" || { cat "$work/example.out"; fail "$example printed no 'done 0'"; }
  ldd "$example" | grep -E 'libtomo' | grep -v "$prefix/lib/" && fail "$example loads a library from outside the prefix"
done
step "tomorecon's formats, core and commands built against the package alone"
# The application's sources from the tree, the library only through the
# installed headers and find_package: an include of a private library header
# fails this build.
"$cmake" -S "$source_dir/tests/install/application" -B "$work/application" -DCMAKE_PREFIX_PATH="$prefix" \
  -DTOMO_SOURCE_DIR="$source_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_FIND_PACKAGE_NO_SYSTEM_PACKAGE_REGISTRY=ON -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON \
  > "$work/application-cmake.log" 2>&1 || { cat "$work/application-cmake.log"; fail "the application does not configure"; }
"$cmake" --build "$work/application" -j "$(nproc)" --target tomorecon > "$work/application-build.log" 2>&1 ||
  { tail -40 "$work/application-build.log"; fail "the application does not build against the package"; }
application=$work/application/tomorecon/tomorecon
(cd "$work" && env -u LD_LIBRARY_PATH "$application" phantom --beam cone --columns 16 --projections 12 -q -o app-scan.mha &&
  env -u LD_LIBRARY_PATH "$application" fdk app-scan.mha --geometry app-scan.json --engine native -q -o app-volume.mha) ||
  fail "tomorecon built against the package does not reconstruct"
echo "the installed package serves applications"
