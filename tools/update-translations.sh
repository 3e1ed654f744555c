#!/usr/bin/env bash
# Gathers every tr() text of src/ into the translation files, keeping the
# translations they already hold; new texts come in unfinished, for Qt
# Linguist (or an editor) to fill in. Run it after adding or changing texts;
# `cmake --build build --target update_translations` does the same.
#   tools/update-translations.sh
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=""
for candidate in "${LUPDATE:-}" /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    lupdate="$candidate"
    break
  fi
done
if [ -z "$lupdate" ]; then
  echo "lupdate not found: install qt6-l10n-tools (tools/install-deps.sh)" >&2
  exit 1
fi

# The texts in the code are Chinese; English is the translation. Texts gone
# from the code are dropped, not kept as vanished entries.
"$lupdate" -locations relative -source-language zh_CN -target-language en -no-obsolete \
  src -ts translations/meter_console_en.ts
