#!/usr/bin/env bash
# The host core cross-compiled for Windows and run under Wine.
exec "$(dirname "$0")/../test-windows.sh"
