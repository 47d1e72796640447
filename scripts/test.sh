#!/usr/bin/env bash
# Sets up, builds and runs every test, then the unit tests again under the sanitizers; exits non-zero
# on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)")

# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE="$BUILD/sanitize"
cmake -S "$ROOT" -B "$SANITIZE" -DCMAKE_BUILD_TYPE=Debug -DVENTROLA_SANITIZE=ON -DVENTROLA_WERROR=ON >/dev/null
cmake --build "$SANITIZE" -j "$(nproc)"
(cd "$SANITIZE" && ctest -L unit --output-on-failure -j "$(nproc)")
