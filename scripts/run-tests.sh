#!/usr/bin/env bash
# Runs every test of build/ (the sandboxed build's folder access among them) and the core's tests
# of build-sanitize/ through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
echo "== core tests with AddressSanitizer and UBSan (build-sanitize/)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600
