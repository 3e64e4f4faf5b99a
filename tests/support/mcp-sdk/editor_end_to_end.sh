#!/bin/sh
# Runs the MCP client library's end-to-end test of the editor in a work folder: installs the
# locked library with npm ci, then runs the Node script (under the run's X server).
# Usage: editor_end_to_end.sh <Orvane> <orvane-mcp> <folder of package.json> <work folder>
# Exit 77 (skipped) when the library cannot be installed, unless CI=true.
set -u
orvane=$1 relay=$2 source=$3 work=$4
mkdir -p "$work" || exit 1
cp "$source/package.json" "$source/package-lock.json" "$source/editor_sdk_test.mjs" "$source/text_tools_phase.mjs" "$source/document_tools_phase.mjs" "$work/" || exit 1
cd "$work" || exit 1
installed=0
if command -v node >/dev/null 2>&1; then
    # Warnings (an engine a package asks for, say) are shown, not hidden.
    npm ci --no-audit --no-fund --loglevel=warn >npm.log 2>&1 && installed=1
    cat npm.log
fi
if [ "$installed" -ne 1 ]; then
    if [ "${CI:-}" = "true" ]; then
        echo "the MCP client library could not be installed"
        exit 1
    fi
    echo "skipped: the MCP client library could not be installed"
    exit 77
fi
exec node --require "$source/webcrypto.cjs" editor_sdk_test.mjs "$orvane" "$relay"
