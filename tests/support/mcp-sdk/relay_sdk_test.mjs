// End to end through the MCP client library: the library starts a copy of
// orvane-mcp whose editor is a copy of the stand-in editor named "Orvane".
// Usage: node relay_sdk_test.mjs <orvane-mcp> <mcp_test_peer>

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const LOST = 'error: the connection to Orvane was lost before this request was answered.';
const LOST_COUNT = 'error: the connection to Orvane was lost; 1 pending request answered with an error.';
const NOT_RUNNING = 'error: no running Orvane was found. Start Orvane and turn on MCP in its settings.';

const [relaySource, peerSource] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), 'ov-relay-sdk-'));
// Removed however the run ends, a failed start included.
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
const relay = join(folder, 'bin', 'orvane-mcp');
const editor = join(folder, 'bin', 'Orvane');
mkdirSync(join(folder, 'bin'));
for (const [from, to] of [[relaySource, relay], [peerSource, editor]]) {
  copyFileSync(from, to);
  chmodSync(to, 0o755);
}

// Starts the stand-in editor for `runtime`; resolves once it listens.
function startEditor(runtime) {
  const child = spawn(editor, [], { env: { XDG_RUNTIME_DIR: runtime }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiters = [];
  lines.on('line', (line) => {
    const index = waiters.findIndex((w) => w.line === line);
    if (index >= 0) waiters.splice(index, 1)[0].resolve();
  });
  const said = (line) => new Promise((resolve) => waiters.push({ line, resolve }));
  return said('ready').then(() => ({ child, said }));
}

function stopEditor(editorProcess) {
  return new Promise((resolve) => {
    editorProcess.child.once('exit', resolve);
    editorProcess.child.kill('SIGKILL');
  });
}

function connectClient(runtime) {
  // ORVANE_MCP_TMPDIR keeps the relay away from the machine-wide socket under /tmp.
  const transport = new StdioClientTransport({
    command: relay, args: [], env: { XDG_RUNTIME_DIR: runtime, ORVANE_MCP_TMPDIR: runtime }, stderr: 'pipe',
  });
  let errors = '';
  transport.stderr.on('data', (chunk) => { errors += chunk; });
  const client = new Client({ name: 'orvane-relay-test', version: '1.0.0' });
  return { client, transport, errors: () => errors };
}

async function waitFor(predicate, what) {
  for (let i = 0; i < 500 && !predicate(); ++i) await new Promise((r) => setTimeout(r, 10));
  assert.ok(predicate(), what);
}

async function main() {
  const runtime = join(folder, 'run');
  mkdirSync(runtime);
  let editorProcess = await startEditor(runtime);
  const session = connectClient(runtime);
  await session.client.connect(session.transport);

  const { tools } = await session.client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ['echo', 'hang']);
  const echoed = await session.client.callTool({ name: 'echo', arguments: { text: 'héllo "there"' } });
  assert.deepEqual(echoed.content, [{ type: 'text', text: 'héllo "there"' }]);

  // The editor dies while it holds a call: the relay answers for it.
  // The outcome is taken at once: the answer may come before the editor's exit is seen.
  const outcome = session.client.callTool({ name: 'hang', arguments: {} }).then(
    (result) => ({ result }), (error) => ({ error }));
  await editorProcess.said('hang');
  await stopEditor(editorProcess);
  const { error } = await outcome;
  assert.ok(error instanceof McpError, String(error));
  assert.equal(error.code, -32000);
  assert.ok(error.message.includes(LOST), error.message);
  await waitFor(() => session.errors().includes(LOST_COUNT + '\n'), 'the count line on standard error');

  // A new editor: the next call connects again and succeeds.
  editorProcess = await startEditor(runtime);
  const again = await session.client.callTool({ name: 'echo', arguments: { text: 'again' } });
  assert.deepEqual(again.content, [{ type: 'text', text: 'again' }]);
  await session.client.close();
  await stopEditor(editorProcess);

  // No editor at all: connecting fails once the relay's connect window is over.
  const empty = join(folder, 'empty');
  mkdirSync(empty);
  const lonely = connectClient(empty);
  const started = Date.now();
  await assert.rejects(lonely.client.connect(lonely.transport), (error) => {
    assert.ok(error instanceof McpError, String(error));
    assert.equal(error.code, -32000);
    assert.ok(error.message.includes(NOT_RUNNING), error.message);
    return true;
  });
  const waited = Date.now() - started;
  assert.ok(waited >= 1900, `connect failed after ${waited} ms, before the 2 s window ended`);
  await waitFor(() => lonely.errors().includes(NOT_RUNNING + '\n'), 'the failure on standard error');
  await lonely.client.close();
  console.log(`relay end to end: passed (no editor: failed after ${waited} ms)`);
}

try {
  await main();
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
