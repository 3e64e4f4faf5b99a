// The document tools end to end (a phase of editor_sdk_test.mjs): an agent makes a temporary
// document, opens a file beside it, writes into the temporary document, describes it by its
// "tempdoc://" path and saves it to a file whose bytes are then the text; opens two fixtures
// and a missing file; closes a modified document without and with force; then lists the
// tools and calls each once: none answers that it is not built, and RunMacro says that the
// macro engine is missing.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError ?? false, false, `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  return result.structuredContent;
}

async function failure(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, true, `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  return result.structuredContent;
}

// client: a connected MCP client of a running `Orvane --mcp-server`; minimalArguments(tool)
// the smallest arguments its schema accepts.
export async function documentToolsPhase({ client, folder, minimalArguments }) {
  // A temporary document, written into, described and saved to a file.
  const { tempPath } = await call(client, 'EditTemp', {});
  assert.match(tempPath, /^tempdoc:\/\/[1-9][0-9]*$/);
  // A file opened after it leaves the empty temporary document open; naming it brings it
  // to the front.
  const first = join(folder, 'first.txt');
  writeFileSync(first, 'first\n');
  await call(client, 'OpenDocument', { paths: [first] });
  assert.equal((await call(client, 'GetDocumentInfo', {})).filepath, first);
  assert.equal((await call(client, 'GetDocumentInfo', { filepath: tempPath })).isModified, false);
  const text = 'first line\nzweite Zeile \u00e9\u{1F600}\nlast';
  await call(client, 'Overwrite', { string: text });
  const info = await call(client, 'GetDocumentInfo', { filepath: tempPath });
  assert.equal(info.kind, 'temp');
  assert.equal(info.isTempDoc, true);
  assert.equal(info.filepath, tempPath);
  assert.equal(info.isModified, true);
  assert.equal(info.isActiveDocument, true);
  const saved = join(folder, 'saved.txt');
  await call(client, 'SaveDocument', { path: saved });
  assert.deepEqual(readFileSync(saved), Buffer.from(text, 'utf8'));
  const after = await call(client, 'GetDocumentInfo', {});
  assert.equal(after.isModified, false);
  assert.equal(after.fileSize, Buffer.byteLength(text));
  assert.match(after.lastWriteTime, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  // A relative path is refused and writes nothing.
  const relative = await failure(client, 'SaveDocument', { path: 'relative.txt' });
  assert.equal(relative.code, 'saveFailed');
  assert.equal(relative.detail, 'the path is not absolute');
  assert.equal(existsSync(join(process.cwd(), 'relative.txt')), false);

  // Two fixtures open; the missing file is the one failure line.
  const one = join(folder, 'one.txt');
  const two = join(folder, 'two.txt');
  const missing = join(folder, 'missing.txt');
  writeFileSync(one, 'one\n');
  writeFileSync(two, 'two\n');
  const opened = await failure(client, 'OpenDocument', { paths: [one, missing, two] });
  assert.equal(opened.code, 'openDocumentsFailed');
  assert.ok(opened.detail.startsWith(`${missing}: `), opened.detail);
  assert.ok(!opened.detail.includes('\n'), opened.detail);
  assert.equal((await call(client, 'GetDocumentInfo', { filepath: one })).kind, 'file');
  assert.equal((await call(client, 'GetDocumentInfo', {})).filepath, one);
  assert.equal((await call(client, 'GetDocumentInfo', { filepath: two })).filepath, two);

  // A modified document stays open without force and closes with it; its file keeps its bytes.
  await call(client, 'Overwrite', { string: 'unsaved ' });
  const kept = await failure(client, 'CloseDocument', { filepath: two });
  assert.equal(kept.code, 'modifiedDocument');
  assert.equal((await call(client, 'GetDocumentInfo', { filepath: two })).isModified, true);
  await call(client, 'CloseDocument', { filepath: two, force: true });
  const gone = await failure(client, 'CloseDocument', { filepath: two });
  assert.equal(gone.code, 'documentNotOpen');
  assert.deepEqual(readFileSync(two), Buffer.from('two\n'));

  // Every published tool answers from real documents.
  const { tools } = await client.listTools();
  assert.equal(tools.length, 18);
  for (const tool of tools) {
    const args = minimalArguments(tool);
    const result = await client.callTool({ name: tool.name, arguments: args });
    const content = result.structuredContent ?? {};
    assert.notEqual(content.code, 'toolNotAvailableOverMcp', `${tool.name}: ${JSON.stringify(result)}`);
    assert.notEqual(content.detail, 'not available in this build yet', tool.name);
    if (tool.name === 'RunMacro') {
      assert.equal(result.isError, true, JSON.stringify(result));
      assert.equal(content.code, 'macroFailed', JSON.stringify(result));
      assert.ok(`${content.message} ${content.description}`.includes('no macro engine'), JSON.stringify(result));
    }
  }
}
