// The text tools end to end (a phase of editor_sdk_test.mjs): an agent opens a fixture by its
// path and pages through it, replaces, filters, types, counts and replaces the whole text,
// reading back each change; then a first SIGTERM names the unsaved document and the editor
// keeps answering, and a second one ends it.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError ?? false, false, `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  return result.structuredContent;
}

async function wholeText(client) {
  const page = await call(client, 'GetText', { startLine: 0 });
  assert.equal(page.hasMore, false);
  return page.text;
}

// editor: { child, errors, exited } of a running `Orvane --mcp-server`.
export async function textToolsPhase({ client, editor, folder, waitFor }) {
  const lines = [];
  for (let i = 1; i <= 40; ++i) lines.push(i % 7 === 0 ? `line ${i} ERROR disk full` : `line ${i} INFO ok`);
  const content = lines.join('\n') + '\n';
  const fixture = join(folder, 'fixture.log');
  writeFileSync(fixture, content);

  // GetLinesRange with the fixture's path opens it; pages resumed from endLine and endChar
  // give its whole text.
  let text = '';
  let args = { filepath: fixture, startLine: 0, maxChars: 45 };
  for (let page = 0; page < 1000; ++page) {
    const range = await call(client, 'GetLinesRange', args);
    assert.equal(range.documentLineCount, 41);
    assert.ok(range.text.length <= 45, range.text);
    text += range.text;
    if (!range.hasMore) break;
    args = { filepath: fixture, startLine: range.endLine, maxChars: 45 };
    if (range.endChar !== undefined) args.startChar = range.endChar;
  }
  assert.equal(text, content);

  // Replace all, then GetText shows the new text (the opened file is the active document).
  const replaced = await call(client, 'Replace', {
    findString: 'INFO', replaceString: 'NOTE', FLAG_REPLACE_ALL: true,
  });
  const infos = lines.filter((l) => l.includes('INFO')).length;
  assert.equal(replaced.matchCount, infos);
  assert.equal(await wholeText(client), content.replaceAll('INFO', 'NOTE'));

  // Filter by "ERROR" reports the matching lines; an empty filter clears it.
  const errors = lines.filter((l) => l.includes('ERROR')).length;
  assert.equal((await call(client, 'Filter', { filterString: 'ERROR' })).matchedLines, errors);
  assert.equal((await call(client, 'Filter', { filterString: '' })).matchedLines, 0);

  // Overwrite types at the caret; the count of lines follows.
  await call(client, 'ReplaceDocumentText', { string: 'alpha\nbeta\n' });
  assert.equal(await wholeText(client), 'alpha\nbeta\n');
  assert.equal((await call(client, 'GetLinesCount', {})).lineCount, 3);
  await call(client, 'Overwrite', { string: 'gamma' });
  assert.equal(await wholeText(client), 'alpha\nbeta\ngamma');
  assert.equal((await call(client, 'GetLinesCount', { filepath: fixture })).lineCount, 3);

  // The whole text replaced reads back the same.
  const replacement = 'one\ntwo \u00e9\u{1F600}\nthree';
  await call(client, 'ReplaceDocumentText', { filepath: fixture, string: replacement });
  assert.equal(await wholeText(client), replacement);

  // A folder is no document.
  const folderCall = await client.callTool({ name: 'GetLinesCount', arguments: { filepath: folder } });
  assert.equal(folderCall.isError, true);
  assert.equal(folderCall.structuredContent.code, 'openDocumentFailed');

  // The first SIGTERM names the unsaved document and the editor keeps answering.
  const before = editor.errors.length;
  editor.child.kill('SIGTERM');
  await waitFor(() => editor.errors.slice(before).includes('Orvane: unsaved: fixture.log\n'),
    'the unsaved document is named');
  assert.equal(editor.exit, null);
  assert.equal((await call(client, 'GetLinesCount', {})).lineCount, 3);
  editor.child.kill('SIGTERM');
  assert.deepEqual(await editor.exited, { code: 0, signal: null });
}
