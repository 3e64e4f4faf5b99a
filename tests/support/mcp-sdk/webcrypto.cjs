// Preloaded into Node for the MCP library's servers: Node 18 defines the global Web Crypto
// object only behind a flag, and the servers call globalThis.crypto. Newer Node has it.
'use strict';
if (typeof globalThis.crypto === 'undefined')
  globalThis.crypto = require('node:crypto').webcrypto;
