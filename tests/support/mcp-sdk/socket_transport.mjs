// An MCP client transport over a Unix-domain socket: newline-delimited JSON-RPC
// framed with the client library's own ReadBuffer and serializeMessage.
import { connect } from 'node:net';
import { ReadBuffer, serializeMessage } from '@modelcontextprotocol/sdk/shared/stdio.js';

export class SocketTransport {
  constructor(path) { this.path = path; this.buffer = new ReadBuffer(); }
  start() {
    return new Promise((resolve, reject) => {
      this.socket = connect(this.path, resolve);
      this.socket.once('error', reject);
      this.socket.on('error', (e) => this.onerror?.(e));
      this.socket.on('close', () => this.onclose?.());
      this.socket.on('data', (chunk) => {
        this.buffer.append(chunk);
        for (let m; (m = this.buffer.readMessage()) !== null;) this.onmessage?.(m);
      });
    });
  }
  send(message) {
    return new Promise((resolve, reject) => this.socket.write(serializeMessage(message), (e) => (e ? reject(e) : resolve())));
  }
  async close() { this.socket?.end(); this.buffer.clear(); }
}
