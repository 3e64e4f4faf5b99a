// End to end through the MCP client library: the client connects straight to
// the MCP server's socket (mcp_test_server), whose peer check accepts this
// Node program.
// Usage: node server_sdk_test.mjs <mcp_test_server>

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { SocketTransport } from './socket_transport.mjs';

const [serverProgram] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), 'ov-srv-sdk-'));
// Removed however the run ends, a failed start included.
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
const server = spawn(serverProgram, [folder, realpathSync(process.execPath), '7.5.3'], { stdio: ['pipe', 'pipe', 'pipe'] });
let errors = '';
server.stderr.on('data', (chunk) => { errors += chunk; });
const lines = createInterface({ input: server.stdout })[Symbol.asyncIterator]();
const nextLine = async () => (await lines.next()).value;

async function open(path) {
  const client = new Client({ name: 'orvane-server-test', version: '1.0.0' });
  await client.connect(new SocketTransport(path));
  return client;
}

try {
  const path = await nextLine();
  assert.ok(path?.endsWith('/s/v1.sock'), `no socket path: ${path} ${errors}`);

  const client = await open(path);
  assert.equal(client.getServerVersion().name, 'orvane');
  assert.equal(client.getServerVersion().title, 'Orvane');
  assert.equal(client.getServerVersion().version, '7.5.3');

  const { tools } = await client.listTools();
  assert.equal(tools.length, 18);
  assert.equal(tools[0].name, 'Find');
  assert.equal(tools.at(-1).name, 'SetCsvMode');
  for (const tool of tools) {
    assert.equal(tool.title, undefined, tool.name);
    assert.deepEqual(Object.keys(tool.annotations ?? {}).sort(),
      ['destructiveHint', 'idempotentHint', 'openWorldHint', 'readOnlyHint'], tool.name);
  }
  const macro = tools.find((t) => t.name === 'RunMacro');
  assert.equal(macro.inputSchema.properties.timeoutSeconds.default, 600);

  const count = await client.callTool({ name: 'GetLinesCount', arguments: {} });
  assert.equal(count.structuredContent.lineCount, 4, JSON.stringify(count));

  // A line of 1,000,000 UTF-16 units, surrogate pairs included, comes back intact.
  const big = 'aé€😀'.repeat(200000);
  assert.equal(big.length, 1000000);
  const range = await client.callTool({ name: 'GetLinesRange', arguments: { startLine: 1, endLine: 2 } });
  assert.equal(range.structuredContent.text, big + '\n');

  const rejects = [
    [{ name: 'Find', arguments: {} }, 'invalid arguments: missing field `findString`'],
    [{ name: 'find', arguments: {} }, 'unknown tool: find'],
  ];
  for (const [call, message] of rejects) {
    await assert.rejects(client.callTool(call), (e) => {
      assert.ok(e instanceof McpError, String(e));
      assert.equal(e.code, -32602);
      assert.equal(e.message, `MCP error -32602: ${message}`);
      return true;
    });
  }

  // The server's own process is no trusted client: refused with the line, and the
  // next client of the library is served.
  server.stdin.write('self\n');
  assert.equal(await nextLine(), 'closed');
  assert.match(errors, /^MCP: refused a socket client: /m);
  const second = await open(path);
  assert.equal((await second.callTool({ name: 'GetLinesCount', arguments: {} })).structuredContent.lineCount, 4);
  await second.close();

  // Calls per second of the library's client over the socket (information only).
  const rounds = 1000;
  const started = process.hrtime.bigint();
  for (let i = 0; i < rounds; ++i) await client.callTool({ name: 'GetLinesCount', arguments: {} });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`GetLinesCount through the client library: ${Math.round(rounds / seconds)} calls per second`);
  await client.close();

  server.stdin.end('stop\n');
  const code = await new Promise((resolve) => server.once('exit', resolve));
  assert.equal(code, 0, errors);
  console.log('ok');
} catch (e) {
  server.kill('SIGKILL');
  console.error(errors);
  throw e;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
