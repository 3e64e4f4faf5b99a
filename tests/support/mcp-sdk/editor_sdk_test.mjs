// End to end through the MCP client library and the relay to the real editor: the library
// starts bin/orvane-mcp, which finds the socket of `Orvane --mcp-server` (private XDG
// folders, runtime folder and ORVANE_MCP_TMPDIR; the display of the run).
// Usage: node editor_sdk_test.mjs <Orvane> <orvane-mcp>

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { documentToolsPhase } from './document_tools_phase.mjs';
import { textToolsPhase } from './text_tools_phase.mjs';

const LOST = 'error: the connection to Orvane was lost before this request was answered.';
const OWNED = 'MCP: the listener is owned by another Orvane process.';
const NEEDS_DISPLAY = 'Orvane: --mcp-server needs a display; run: xvfb-run -a Orvane --mcp-server';
// Far beyond what a load of 40 delays; a wait that succeeds ends at once.
const PATIENCE_MS = 120000;
// The text tools, whose phase checks them on a fixture of its own.
const TEXT_TOOLS = new Set(['GetLinesRange', 'GetText', 'GetLinesCount', 'GetSelText', 'Overwrite', 'Replace',
  'ReplaceDocumentText', 'Filter']);

const [orvane, relay] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), 'ov-editor-sdk-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
const runtime = join(folder, 'run');
mkdirSync(runtime, { mode: 0o700 });
const socketPath = join(runtime, 'orvane', 'orvane-mcp-v1.sock');

function editorEnv(extra = {}) {
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime, ORVANE_MCP_TMPDIR: runtime, HOME: folder, ...extra };
  for (const name of ['XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME']) {
    env[name] = join(folder, name);
    mkdirSync(env[name], { recursive: true });
  }
  return env;
}

// Every editor started, so that a failed run ends them all.
const editors = [];

// Starts `Orvane --mcp-server`; its standard error is collected.
function startEditor(env = editorEnv()) {
  const child = spawn(orvane, ['--mcp-server'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  editors.push(child);
  const editor = { child, errors: '', exit: null };
  child.stderr.on('data', (chunk) => { editor.errors += chunk; process.stderr.write(chunk); });
  editor.exited = new Promise((resolve) => child.once('exit', (code, signal) => {
    editor.exit = { code, signal };
    resolve(editor.exit);
  }));
  return editor;
}

async function waitFor(predicate, what) {
  const end = Date.now() + PATIENCE_MS;
  while (!predicate() && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
  assert.ok(predicate(), what);
}

async function listening(editor) {
  await waitFor(() => existsSync(socketPath) || editor.exit, 'the editor listens');
  assert.equal(editor.exit, null, `the editor ended: ${JSON.stringify(editor.exit)} ${editor.errors}`);
}

async function connect() {
  const transport = new StdioClientTransport({
    command: relay, args: [], env: { XDG_RUNTIME_DIR: runtime, ORVANE_MCP_TMPDIR: runtime }, stderr: 'pipe',
  });
  const client = new Client({ name: 'orvane-editor-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// Whether bytes wait unread on a connection the process accepted on the MCP socket (ss of
// iproute2; its other connections, the display's and the bus's, do not count).
function unreadBytes(pid) {
  const lines = execFileSync('ss', ['-x', '-p', '-H'], { encoding: 'utf8' }).split('\n');
  return lines.some((line) => {
    const fields = line.trim().split(/\s+/);
    return line.includes(`pid=${pid},`) && fields[4] === socketPath && Number(fields[2]) > 0;
  });
}

// Whether every thread of the process is stopped. A stop signal takes effect when each thread
// next runs, so a thread already inside a read could still take a request off the socket.
function stopped(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).every((task) => {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
      return state === 'T' || state === 't';
    });
  } catch {
    return false;
  }
}

// The smallest arguments a tool's schema accepts.
function minimalArguments(tool) {
  // The one rule a schema cannot say: exactly one of the two script sources.
  if (tool.name === 'RunMacro') return { inlineScript: 'a' };
  const args = {};
  const properties = tool.inputSchema.properties ?? {};
  for (const name of tool.inputSchema.required ?? []) {
    const given = properties[name]?.type;
    const type = Array.isArray(given) ? given.find((t) => t !== 'null') : given;
    if (type === 'string') args[name] = 'a';
    else if (type === 'integer' || type === 'number') args[name] = 1;
    else if (type === 'boolean') args[name] = false;
    else if (type === 'array') args[name] = [join(folder, 'none.txt')];
    else if (type === 'object') args[name] = { x: 1, y: 1 };
    else args[name] = 'a';
  }
  return args;
}

async function main() {
  // Without a display the editor says what to run instead.
  const env = editorEnv();
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const blind = startEditor(env);
  assert.deepEqual(await blind.exited, { code: 1, signal: null });
  assert.ok(blind.errors.includes(NEEDS_DISPLAY + '\n'), blind.errors);

  let editor = startEditor();
  await listening(editor);
  const client = await connect();
  const { tools } = await client.listTools();
  assert.equal(tools.length, 18);
  // Every other tool answers for itself (its own tests check how).
  for (const tool of tools) {
    if (TEXT_TOOLS.has(tool.name)) continue;
    const args = minimalArguments(tool);
    const result = await client.callTool({ name: tool.name, arguments: args }).catch((e) => {
      throw new Error(`${tool.name} ${JSON.stringify(args)}: ${e.message}`);
    });
    assert.notEqual(result.structuredContent?.code, 'toolNotAvailableOverMcp', `${tool.name}: ${JSON.stringify(result)}`);
  }

  // A second editor for agents finds the listener taken: the line, and status 1.
  const second = startEditor();
  assert.deepEqual(await second.exited, { code: 1, signal: null });
  assert.ok(second.errors.includes(OWNED + '\n'), second.errors);

  // The editor dies while it holds a call: the relay answers for it.
  editor.child.kill('SIGSTOP');
  await waitFor(() => stopped(editor.child.pid), 'the editor stopped');
  const outcome = client.callTool({ name: 'GetLinesCount', arguments: {} }).then(
    (result) => ({ result }), (error) => ({ error }));
  // The relay has handed the call to the stopped editor's socket.
  await waitFor(() => unreadBytes(editor.child.pid), 'the relay forwarded the call');
  editor.child.kill('SIGKILL');
  await editor.exited;
  const { error } = await outcome;
  assert.ok(error instanceof McpError, String(error));
  assert.equal(error.code, -32000);
  assert.ok(error.message.includes(LOST), error.message);

  // A new editor takes the listener; the same client reaches it; SIGTERM ends it (nothing
  // edited) and its socket goes.
  editor = startEditor();
  await listening(editor);
  const again = await client.callTool({ name: 'GetSelText', arguments: {} });
  assert.equal(again.isError ?? false, false, JSON.stringify(again));
  assert.equal(again.structuredContent.text, '');
  editor.child.kill('SIGTERM');
  assert.deepEqual(await editor.exited, { code: 0, signal: null });
  assert.equal(existsSync(socketPath), false, 'the socket file is gone');

  editor = startEditor();
  await listening(editor);
  await textToolsPhase({ client, editor, folder, waitFor });

  editor = startEditor();
  await listening(editor);
  await documentToolsPhase({ client, folder, minimalArguments });
  await client.close();
  // The last calls edited documents: the first SIGTERM names them, the second ends the editor.
  editor.child.kill('SIGTERM');
  await waitFor(() => editor.exit || editor.errors.includes('Orvane: unsaved: '), 'the first SIGTERM is heard');
  if (!editor.exit) editor.child.kill('SIGTERM');
  assert.deepEqual(await editor.exited, { code: 0, signal: null });
  // The options --mcp-server turns on are the process's own: none was written.
  const options = join(folder, 'XDG_CONFIG_HOME', 'orvane', 'options.json');
  const written = existsSync(options) ? readFileSync(options, 'utf8') : '';
  assert.ok(!written.includes('EnableAI') && !written.includes('MCPEnabled'), written);
  console.log('editor end to end: passed');
}

try {
  await main();
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  for (const child of editors) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  rmSync(folder, { recursive: true, force: true });
  process.exit();
}
